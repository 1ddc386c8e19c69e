#include "platform/TerminationSignals.h"

#include "core/diagnostics/LogCategories.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnel {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int s_pipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int signalNumber) {
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Without the pipe the signals keep their default action: the process ends without journaling.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_pipe) != 0) {
        const int error = errno;
        qCWarning(logPlatform) << "termination signals not handled: socketpair failed:"
                               << qt_error_string(error);
        return;
    }
    // Programs started from here (a browser for a link) must not inherit the pipe; SOCK_CLOEXEC would
    // say so at once but is Linux's own.
    for (const int end : s_pipe) {
        ::fcntl(end, F_SETFD, ::fcntl(end, F_GETFD) | FD_CLOEXEC);
    }
    // A full pipe must never block the handler.
    ::fcntl(s_pipe[1], F_SETFL, ::fcntl(s_pipe[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    // No notifier means the socket pair failed and no handler was installed, so there is nothing
    // to undo.
    if (m_notifier == nullptr) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void TerminationSignals::readPipe() {
    unsigned char number = 0;
    // Takes one byte per activation; if more are waiting, the notifier fires again.
    if (::read(s_pipe[0], &number, 1) == 1) {
        Q_EMIT received(number);
    }
}

} // namespace tarnel
