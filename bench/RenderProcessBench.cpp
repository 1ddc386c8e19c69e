// The renderer CLI as a whole process against md4c's (md2html's work: read, render, write), on one
// generated 30 MB document written to a file, output read from a pipe: wall time from start to exit,
// and the peak resident memory of each process. Runs alternate between the two; medians are shown.
//
//   RenderProcessBench [runs] [megabytes] [tarnel-render to run instead of the one built with it]
//
// md4c 0.4.8 stops rendering at a line that opens an HTML block it never sees closed (<pre, <script,
// <style, <textarea): such lines are left out of the document so that both do all the work.

#include "support/DocumentGenerator.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double ms = 0;
    double maxRssMb = 0;
    qsizetype outputBytes = 0;
    bool ok = false;
};

bool opensRawBlock(const QByteArray& line) {
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ') {
        ++i;
    }
    const QByteArray rest = line.mid(i, 10).toLower();
    for (const char* tag : {"<pre", "<script", "<style", "<textarea"}) {
        if (rest.startsWith(tag)) {
            return true;
        }
    }
    return false;
}

Run runOnce(const char* program, const QByteArray& file) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(file.constData()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    Run run;
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return run;
    }
    static std::vector<char> sink(1 << 20);
    for (ssize_t got; (got = ::read(pipeFds[0], sink.data(), sink.size())) > 0;) {
        run.outputBytes += got;
    }
    ::close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.maxRssMb = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Runs are started by a small process forked before the document is generated. A spawned child's peak
// memory counts the address space it was spawned from (the kernel keeps the larger of that and the new
// program's), so spawning from this process, which holds the document, would report its size for
// every program instead of their own.
class Launcher {
public:
    Launcher() {
        int requests[2];
        int replies[2];
        if (::pipe(requests) != 0 || ::pipe(replies) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(requests[1]);
            ::close(replies[0]);
            serve(requests[0], replies[1]);
            ::_exit(0);
        }
        ::close(requests[0]);
        ::close(replies[1]);
        m_requests = requests[1];
        m_replies = replies[0];
    }
    ~Launcher() {
        ::close(m_requests);
        ::close(m_replies);
        if (m_pid > 0) {
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    Run run(const char* program, const QByteArray& file) {
        Request request{};
        std::snprintf(request.program, sizeof request.program, "%s", program);
        std::snprintf(request.file, sizeof request.file, "%s", file.constData());
        Run result;
        if (m_pid <= 0 || ::write(m_requests, &request, sizeof request) != ssize_t(sizeof request) ||
            ::read(m_replies, &result, sizeof result) != ssize_t(sizeof result)) {
            return {};
        }
        return result;
    }

private:
    struct Request {
        char program[4096];
        char file[4096];
    };

    static void serve(int requests, int replies) {
        Request request{};
        while (::read(requests, &request, sizeof request) == ssize_t(sizeof request)) {
            const Run result = runOnce(request.program, QByteArray(request.file));
            if (::write(replies, &result, sizeof result) != ssize_t(sizeof result)) {
                return;
            }
        }
    }

    pid_t m_pid = -1;
    int m_requests = -1;
    int m_replies = -1;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const qsizetype megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    Launcher launcher;

    QByteArrayList lines = tarnel::bench::generateDocument({megabytes << 20, 30, {}}).split('\n');
    lines.removeIf(opensRawBlock);
    const QByteArray document = lines.join('\n');
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + QStringLiteral("/doc.md")).toLocal8Bit();
    if (std::FILE* f = std::fopen(path.constData(), "wb")) {
        std::fwrite(document.constData(), 1, size_t(document.size()), f);
        std::fclose(f);
    } else {
        std::perror("cannot write the document");
        return 1;
    }

    const char* programs[] = {argc > 3 ? argv[3] : TARNEL_RENDER_PATH, MD4C_RENDER_PATH};
    const char* names[] = {"tarnel-render", "md4c (md2html)"};
    std::vector<double> ms[2], rss[2];
    qsizetype output[2] = {0, 0};
    launcher.run(programs[0], path); // page cache and binaries warm
    launcher.run(programs[1], path);
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < 2; ++p) {
            const Run run = launcher.run(programs[p], path);
            if (!run.ok) {
                std::fprintf(stderr, "%s failed\n", names[p]);
                return 1;
            }
            ms[p].push_back(run.ms);
            rss[p].push_back(run.maxRssMb);
            output[p] = run.outputBytes;
        }
    }
    const double inMb = double(document.size()) / (1 << 20);
    std::printf("input %.1f MB, %d runs each, medians\n", inMb, runs);
    for (int p = 0; p < 2; ++p) {
        std::printf("%-15s %8.1f ms  peak RSS %7.1f MB  output %.1f MB\n", names[p], median(ms[p]),
                    median(rss[p]), double(output[p]) / (1 << 20));
    }
    const double outMb = double(output[0]) / (1 << 20);
    std::printf("tarnel / md4c time: %.2f (target <= 0.5)\n", median(ms[0]) / median(ms[1]));
    std::printf("tarnel peak RSS / (2 x input + output): %.2f (target <= 1)\n",
                median(rss[0]) / (2 * inMb + outMb));
    return 0;
}
