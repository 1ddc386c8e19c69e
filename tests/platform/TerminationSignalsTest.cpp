// Termination signals reach the event loop through a pipe that programs started later do not inherit.
#include "platform/TerminationSignals.h"

#include <QSignalSpy>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace tarnel;

namespace {

// The descriptors open now that are inherited by programs this process starts.
QList<int> inheritedDescriptors() {
    QList<int> open;
    const int limit = int(::sysconf(_SC_OPEN_MAX));
    for (int fd = 0; fd < limit && fd < 65536; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags != -1 && (flags & FD_CLOEXEC) == 0) {
            open.append(fd);
        }
    }
    return open;
}

} // namespace

class TerminationSignalsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachSignalArrivesOnTheEventLoop();
    void thePipeIsNotInherited();
};

void TerminationSignalsTest::eachSignalArrivesOnTheEventLoop() {
    TerminationSignals handler;
    QSignalSpy received(&handler, &TerminationSignals::received);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        received.clear();
        QCOMPARE(::raise(number), 0);
        QVERIFY(received.wait(10000));
        QCOMPARE(received.takeFirst().at(0).toInt(), number);
    }
}

void TerminationSignalsTest::thePipeIsNotInherited() {
    const QList<int> before = inheritedDescriptors();
    TerminationSignals handler;
    QCOMPARE(inheritedDescriptors(), before);
    // The pipe works: it was made, and only with close-on-exec.
    QSignalSpy received(&handler, &TerminationSignals::received);
    QCOMPARE(::raise(SIGHUP), 0);
    QVERIFY(received.wait(10000));
}

QTEST_GUILESS_MAIN(TerminationSignalsTest)
#include "TerminationSignalsTest.moc"
