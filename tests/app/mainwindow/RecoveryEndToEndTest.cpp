// The real tarnel binary, typed into through X input events, killed and started again: the unsaved
// text of every tab comes back byte for byte.
#include "MainWindowTestSupport.h"
#include "core/documents/RecoveryJournal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <csignal>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// The display the helpers talk to; empty: the test's own.
QString& display() {
    static QString name;
    return name;
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    if (!display().isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display());
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList& arguments) {
    return run(QStringLiteral("xdotool"), arguments);
}

// One run of the application with its own home and data folders.
class Tarnel {
public:
    explicit Tarnel(const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Started as a user starts it: no test-only rendering setting.
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        if (!display().isEmpty()) {
            env.insert(QStringLiteral("DISPLAY"), display());
        }
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(TARNEL_TEST_OUTPUT_DIR "/bin/tarnel"), {});
    }
    ~Tarnel() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

    // Its visible windows, or only those with this title.
    QStringList windows(const QString& name = QStringLiteral(".")) const {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(pid()), QStringLiteral("--name"), name})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The main window once it is on screen, with the keyboard focus in the editor.
    bool focusEditor() {
        QDeadlineTimer deadline(30000); // an outside process: bounded polls
        // No window manager: a click gives the focus, once the window takes input. Qt may replace the
        // native window while it starts (the web view needs another surface): look it up every time.
        while (!deadline.hasExpired()) {
            const QStringList main = windows(QStringLiteral("^Tarnel$"));
            if (!main.isEmpty()) {
                xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), main.last(),
                         QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("click"),
                         QStringLiteral("1")});
                QTest::qWait(200);
                if (xdotool({QStringLiteral("getwindowfocus")}) == main.last()) {
                    return true;
                }
            } else {
                QTest::qWait(100);
            }
        }
        return false;
    }

    void key(const QString& keys) {
        xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), keys});
    }
    void type(const QString& text) {
        // Characters outside the keyboard map would need a spare key remapped for each, which the
        // application may read after the key itself on a busy machine: those are pasted instead. Line
        // breaks are the Return key.
        QString ascii;
        QString other;
        auto flush = [&] {
            if (!ascii.isEmpty()) {
                xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), ascii});
                ascii.clear();
            }
            if (!other.isEmpty()) {
                QVERIFY(offer(other));
                key(QStringLiteral("ctrl+v"));
                other.clear();
            }
        };
        for (const QChar ch : text) {
            if (ch == QLatin1Char('\n')) {
                flush();
                key(QStringLiteral("Return"));
            } else if (ch.unicode() >= 0x80) {
                if (!ascii.isEmpty()) {
                    flush();
                }
                other += ch;
            } else {
                if (!other.isEmpty()) {
                    flush();
                }
                ascii += ch;
            }
        }
        flush();
    }

    // Puts `text` on the clipboard, served by xclip, and waits until the display hands it out.
    bool offer(const QString& text) {
        run(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("printf %s \"$1\" | xclip -selection clipboard"),
             QStringLiteral("sh"), text});
        return clipboardBecomes(text);
    }

    // Copies the active tab's whole text and waits until the clipboard holds `text`: once it does, the
    // application has handled every key sent before.
    bool hasText(const QString& text) {
        key(QStringLiteral("ctrl+a"));
        key(QStringLiteral("ctrl+c"));
        return clipboardBecomes(text);
    }

    static bool clipboardBecomes(const QString& text) {
        QDeadlineTimer deadline(30000); // an outside process: bounded polls
        while (!deadline.hasExpired()) {
            if (run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard")}) == text) {
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

    // Waits for a window that was not among `before` (a panel or a question) to hold the keyboard.
    // Without a window manager Qt focuses a window only once it hears the window was mapped, so it is
    // on screen a moment before it takes keys; keys sent in between reach the blocked main window and
    // are dropped.
    bool newWindowFocused(const QStringList& before, int ms) {
        QDeadlineTimer deadline(ms); // an outside process: bounded polls
        while (!deadline.hasExpired()) {
            const QString focused = xdotool({QStringLiteral("getwindowfocus")});
            if (!focused.isEmpty() && !before.contains(focused) && windows().contains(focused)) {
                return true;
            }
            QTest::qWait(100);
        }
        return false;
    }

    // Through the open command's own file panel: the path typed into its name field.
    bool open(const QString& path) {
        const QStringList before = windows();
        key(QStringLiteral("ctrl+o"));
        if (!newWindowFocused(before, 30000)) {
            return false;
        }
        QDeadlineTimer deadline(30000);
        type(path);
        key(QStringLiteral("Return"));
        // Closed, and the keyboard back in the main window for the keys that follow.
        auto back = [&] {
            const QStringList now = windows();
            return now.size() == 1 && now.contains(xdotool({QStringLiteral("getwindowfocus")}));
        };
        while (!back() && !deadline.hasExpired()) {
            QTest::qWait(100);
        }
        return windows().size() == 1;
    }

    bool endsWithin(int ms) { return m_process.waitForFinished(ms); }

private:
    QProcess m_process;
};

QStringList texts(const RecoverySession& session) {
    QStringList result;
    for (const RecoveryEntry& entry : session.entries) {
        result << entry.text;
    }
    return result;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class RecoveryEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedAndTerminatedRunsComeBack();
    void lostDisplayKeepsTheText();
};

void RecoveryEndToEndTest::killedAndTerminatedRunsComeBack() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString doc = home.filePath(QStringLiteral("doc.md"));
    {
        QFile file(doc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("disk\n");
    }
    RecoveryJournal journal(home.filePath(QStringLiteral("data/Tarnel/recovery")));
    const QString first = QStringLiteral("alpha 你好\nβ line");
    const QString second = QStringLiteral("second tab");
    const QString third = QStringLiteral("disk\n edited");

    // 1. Type into the welcome tab, a new tab and an opened file; kill -9 once the journal has it,
    // which it must within 2 s of the last key.
    {
        Tarnel app(home.path());
        QVERIFY(app.focusEditor());
        app.key(QStringLiteral("ctrl+a"));
        app.type(first);
        app.key(QStringLiteral("ctrl+n"));
        app.type(second);
        QVERIFY(app.open(doc));
        app.key(QStringLiteral("ctrl+End"));
        app.type(QStringLiteral(" edited"));
        // How soon the journal has it is measured by the recovery benchmark; here only that it does.
        QTRY_COMPARE_WITH_TIMEOUT(texts(journal.read()), (QStringList{first, second, third}), 30000);
        ::kill(pid_t(app.pid()), SIGKILL);
        QVERIFY(app.endsWithin(10000));
    }

    // 2. The next start restores the three tabs, the file's one active and bound to it; the texts are
    // journaled again from the restored editor documents. Then one more key and SIGTERM at once.
    {
        Tarnel app(home.path());
        QVERIFY(app.focusEditor());
        QTRY_VERIFY_WITH_TIMEOUT(
            journal.read().entries.size() == 3 && !journal.read().entries.first().id.isNull(), 10000);
        const RecoverySession restored = journal.read();
        QCOMPARE(texts(restored), (QStringList{first, second, third}));
        QCOMPARE(restored.activeIndex, 2);
        QCOMPARE(restored.entries[2].filePath, doc);
        app.key(QStringLiteral("ctrl+End"));
        app.type(QStringLiteral("!"));
        // X hands the keys over asynchronously: the signal follows once the application has them.
        QVERIFY(app.hasText(third + QStringLiteral("!")));
        ::kill(pid_t(app.pid()), SIGTERM);
        QVERIFY(app.endsWithin(10000));
        QCOMPARE(app.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process().exitCode(), 128 + SIGTERM);
        QCOMPARE(texts(journal.read()), (QStringList{first, second, third + QStringLiteral("!")}));
    }

    // 3. Restored once more: saving writes the restored text of the file exactly; quitting and agreeing
    // to lose the other two tabs removes the journal.
    {
        Tarnel app(home.path());
        QVERIFY(app.focusEditor());
        QTRY_COMPARE_WITH_TIMEOUT(journal.read().entries.size(), 3, 10000);
        app.key(QStringLiteral("ctrl+s"));
        QTRY_COMPARE_WITH_TIMEOUT(readFile(doc), QByteArray("disk\n edited!"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(journal.read().entries.size(), 2, 5000);
        const QStringList before = app.windows();
        app.key(QStringLiteral("ctrl+q"));
        QVERIFY(app.newWindowFocused(before, 30000));
        app.key(QStringLiteral("Return")); // "继续"
        QVERIFY(app.endsWithin(20000));
        QVERIFY(!QFileInfo::exists(journal.folder()));
    }
}

void RecoveryEndToEndTest::lostDisplayKeepsTheText() {
    // A display of its own, to pull from under the application.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1400x1000x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    QVERIFY(xvfb.waitForStarted(10000));
    QDeadlineTimer deadline(15000);
    while (!xvfb.canReadLine() && !deadline.hasExpired()) {
        xvfb.waitForReadyRead(100);
    }
    const QString number = QString::fromLatin1(xvfb.readLine()).trimmed();
    QVERIFY(!number.isEmpty());
    display() = QLatin1Char(':') + number;
    const auto restore = qScopeGuard([] { display().clear(); });

    QTemporaryDir home;
    RecoveryJournal journal(home.filePath(QStringLiteral("data/Tarnel/recovery")));
    Tarnel app(home.path());
    QVERIFY(app.focusEditor());
    app.key(QStringLiteral("ctrl+a"));
    app.type(QStringLiteral("display gone"));
    // The keys must arrive before the display goes.
    QVERIFY(app.hasText(QStringLiteral("display gone")));
    xvfb.kill();
    QVERIFY(xvfb.waitForFinished(10000));
    QVERIFY(app.endsWithin(20000));
    QCOMPARE(texts(journal.read()), QStringList{QStringLiteral("display gone")});
}

TARNEL_APP_TEST_MAIN(RecoveryEndToEndTest)
#include "RecoveryEndToEndTest.moc"
