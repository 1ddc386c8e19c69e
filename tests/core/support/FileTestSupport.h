#pragma once

// Real files for the file and image tests: byte helpers, permission games that also work
// when the tests run as root, a file size limit and a tiny file system that really fills up.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <functional>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnel::testing {

inline QString fixturePath(const QString& relative) {
    return QStringLiteral(TARNEL_TEST_DATA_DIR "/files/") + relative;
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline void setMode(const QString& path, mode_t mode) {
    ::chmod(QFile::encodeName(path).constData(), mode);
}

inline mode_t modeOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// Every entry of a folder, hidden ones included: shows left-over temporary files.
inline QStringList entriesOf(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// Makes permission bits count. A normal user needs nothing; root ignores them, so while this
// lives a root process acts with the effective ids of "nobody" (the real ids stay root, which
// lets the destructor switch back). Paths the test uses must be reachable by others.
class AsOtherUser {
public:
    AsOtherUser() {
        if (::geteuid() != 0) {
            m_ready = true;
            return;
        }
        if (::setegid(65534) == 0) {
            if (::seteuid(65534) == 0) {
                m_switched = m_ready = true;
                return;
            }
            ::setegid(0);
        }
    }
    ~AsOtherUser() {
        if (m_switched) {
            ::seteuid(0);
            ::setegid(0);
        }
    }
    AsOtherUser(const AsOtherUser&) = delete;
    AsOtherUser& operator=(const AsOtherUser&) = delete;

    bool ready() const { return m_ready; }

private:
    bool m_ready = false;
    bool m_switched = false;
};

// Files may not grow beyond limit bytes while this lives: writes past it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_previousHandler)(int) = SIG_DFL;
};

// Runs body in a child process that has a private mount namespace with a tmpfs of sizeKiB
// mounted on mountPoint; the text body answers comes back. Answers "skip: …" when the system
// does not let the child mount (no privilege, no user namespaces).
inline std::string inTinyFileSystem(const QString& mountPoint, int sizeKiB,
                                    const std::function<std::string()>& body) {
#ifndef __linux__
    (void)mountPoint;
    (void)sizeKiB;
    (void)body;
    return "skip: mount namespaces are Linux only";
#else
    int channel[2];
    if (::pipe(channel) != 0)
        return "skip: no pipe";
    const QByteArray target = QFile::encodeName(mountPoint);
    const std::string options = "size=" + std::to_string(sizeKiB) + "k";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "skip: no fork";
    if (pid == 0) {
        ::close(channel[0]);
        const auto answer = [&](const std::string& text) {
            [[maybe_unused]] const ssize_t written = ::write(channel[1], text.data(), text.size());
            ::_exit(0);
        };
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid == 0) {
            if (::unshare(CLONE_NEWNS) != 0)
                answer("skip: unshare failed");
        } else {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                answer("skip: no user namespaces");
            const auto put = [](const char* file, const std::string& text) {
                QFile f(QString::fromLatin1(file));
                return f.open(QIODevice::WriteOnly) && f.write(text.data(), qint64(text.size())) > 0;
            };
            if (!put("/proc/self/setgroups", "deny") ||
                !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                answer("skip: no id maps");
        }
        // Private first, so the mount never shows outside this process.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", target.constData(), "tmpfs", 0, options.c_str()) != 0)
            answer("skip: mount failed");
        answer(body());
    }
    ::close(channel[1]);
    std::string result;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, size_t(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child crashed";
    return result;
#endif
}

} // namespace tarnel::testing
