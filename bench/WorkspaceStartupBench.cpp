// Start-up: from exec of bin/tarnel (fresh HOME and XDG folders each time, so every run is a first
// launch) to its main window on screen. The X server is watched directly: the window counts as mapped
// at the MapNotify of a top-level window of the child process titled "… — Tarnel", and as painted once its
// toolbar, tab strip and editor show what they show at the end of the run (compared on a grid of
// sampled pixels, so the blinking caret does not count). With the preview on, the preview pane counts
// as shown once it too looks as it does at the end. The same with the preview off tells whether
// starting the web engine delays the window's first paint.
// When ghostwriter is installed it is started in alternation and the ratio of the times to the first
// window is reported.
// Usage: WorkspaceStartupBench [runs] [path to tarnel] [path to ghostwriter]; run under scripts/headless.sh.

#include "platform/QSettingsPreferencesStore.h"
#include "support/WorkspaceSamples.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using namespace tarnel;
using bench::WorkspaceSamples;
using Clock = std::chrono::steady_clock;

constexpr int kWatchMilliseconds = 6000;
constexpr int kGrid = 6; // every sixth pixel in both directions

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* value) {
    return Reply<T>(value, &std::free);
}

class XWatch {
public:
    XWatch() {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection)) {
            std::fprintf(stderr, "no X display; run under scripts/headless.sh\n");
            std::exit(2);
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber; ++i) {
            xcb_screen_next(&screens);
        }
        m_root = screens.data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = atom("_NET_WM_PID");
        m_nameAtom = atom("_NET_WM_NAME");
        m_utf8Atom = atom("UTF8_STRING");
        xcb_flush(m_connection);
    }
    ~XWatch() { xcb_disconnect(m_connection); }

    // Waits for the MapNotify of a top-level window of `pid` whose title ends with `titleEnd` (any
    // title when empty); 0 on timeout.
    xcb_window_t waitForMap(pid_t pid, Clock::time_point deadline, Clock::time_point& mappedAt,
                            const std::string& titleEnd) {
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const auto now = Clock::now();
                xcb_window_t window = 0;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                }
                std::free(event);
                if (window != 0 && belongsTo(window, pid) && name(window).ends_with(titleEnd)) {
                    mappedAt = now;
                    return window;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            ::poll(&descriptor, 1, int(std::max<long long>(1, left.count())));
        }
        return 0;
    }

    struct Size {
        int width = 0;
        int height = 0;
    };
    Size size(xcb_window_t window) {
        auto geometry =
            reply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        return geometry ? Size{geometry->width, geometry->height} : Size{};
    }

    // The pixels of a rectangle on a grid, as 32-bit values; empty when the window is gone.
    std::vector<uint32_t> sample(xcb_window_t window, int x, int y, int width, int height) {
        auto image = reply(
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x),
                                              int16_t(y), uint16_t(width), uint16_t(height), ~0u),
                                nullptr));
        std::vector<uint32_t> grid;
        if (!image || xcb_get_image_data_length(image.get()) < width * height * 4) {
            return grid;
        }
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
        for (int row = 0; row < height; row += kGrid) {
            for (int column = 0; column < width; column += kGrid) {
                grid.push_back(pixels[row * width + column] & 0xffffff);
            }
        }
        return grid;
    }

private:
    xcb_atom_t atom(const char* name) {
        auto answer = reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
        return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    bool belongsTo(xcb_window_t window, pid_t pid) {
        auto property = reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        return property && xcb_get_property_value_length(property.get()) == 4 &&
               *static_cast<const uint32_t*>(xcb_get_property_value(property.get())) == uint32_t(pid);
    }

    std::string name(xcb_window_t window) {
        auto property = reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_nameAtom, m_utf8Atom, 0, 64), nullptr));
        if (!property) {
            return {};
        }
        return std::string(static_cast<const char*>(xcb_get_property_value(property.get())),
                           size_t(xcb_get_property_value_length(property.get())));
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    xcb_atom_t m_nameAtom = XCB_ATOM_NONE;
    xcb_atom_t m_utf8Atom = XCB_ATOM_NONE;
};

// The share of equal pixels; 0 when the grids differ in size.
double likeness(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) {
        return 0;
    }
    size_t same = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        same += a[i] == b[i] ? 1 : 0;
    }
    return double(same) / double(a.size());
}

struct Snapshot {
    Clock::time_point at;
    std::vector<uint32_t> chrome;  // toolbar and tab strip
    std::vector<uint32_t> editor;  // the editor's first lines
    std::vector<uint32_t> preview; // the preview pane's upper part
};

struct Run {
    double mapped = -1;
    double painted = -1;
    double previewShown = -1;
};

// The first snapshot from which the part looks like its final state from then on.
double settledAt(const std::vector<Snapshot>& shots, Clock::time_point start,
                 std::vector<uint32_t> Snapshot::*part) {
    const std::vector<uint32_t>& last = shots.back().*part;
    size_t first = shots.size();
    for (size_t i = shots.size(); i-- > 0;) {
        if (likeness(shots[i].*part, last) < 0.98) {
            break;
        }
        first = i;
    }
    return first < shots.size() ? millisecondsBetween(start, shots[first].at) : -1;
}

// One launch with fresh HOME and XDG folders. Only Tarnel's window is watched until it has settled;
// another program (`titleEnd` empty) is timed to its first mapped window.
Run launch(XWatch& x, const QString& program, bool previewEnabled,
           const std::string& titleEnd = " — Tarnel") {
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    QSettingsPreferencesStore(config + QStringLiteral("/Tarnel/Tarnel.conf"))
        .setBool(QStringLiteral("previewEnabled"), previewEnabled);
    for (const char* folder : {"data", "cache", "state", "runtime"}) {
        QDir().mkpath(home.filePath(QString::fromLatin1(folder)));
    }
    // A runtime folder of its own: the launch must not find a Tarnel the user runs and hand over to it.
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray programPath = program.toLocal8Bit();
    const QByteArray homePath = home.path().toLocal8Bit();
    const QByteArray configPath = config.toLocal8Bit();
    const QByteArray dataPath = home.filePath(QStringLiteral("data")).toLocal8Bit();
    const QByteArray cachePath = home.filePath(QStringLiteral("cache")).toLocal8Bit();
    const QByteArray statePath = home.filePath(QStringLiteral("state")).toLocal8Bit();
    const QByteArray runtimePath = home.filePath(QStringLiteral("runtime")).toLocal8Bit();

    Run run;
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("HOME", homePath.constData(), 1);
        ::setenv("XDG_CONFIG_HOME", configPath.constData(), 1);
        ::setenv("XDG_DATA_HOME", dataPath.constData(), 1);
        ::setenv("XDG_CACHE_HOME", cachePath.constData(), 1);
        ::setenv("XDG_STATE_HOME", statePath.constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtimePath.constData(), 1);
        if (::geteuid() == 0) {
            // As Tarnel does for itself: Chromium (in ghostwriter's preview too) refuses root otherwise.
            ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        }
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        char* const arguments[] = {const_cast<char*>(programPath.constData()), nullptr};
        ::execv(programPath.constData(), arguments);
        ::_exit(127);
    }
    Clock::time_point mappedAt;
    const xcb_window_t window = x.waitForMap(child, start + std::chrono::seconds(10), mappedAt, titleEnd);
    if (window != 0) {
        run.mapped = millisecondsBetween(start, mappedAt);
    }
    if (window != 0 && !titleEnd.empty()) {
        const XWatch::Size size = x.size(window);
        const int half = size.width / 2;
        std::vector<Snapshot> shots;
        while (millisecondsBetween(mappedAt, Clock::now()) < kWatchMilliseconds) {
            Snapshot shot;
            shot.chrome = x.sample(window, 0, 0, size.width, 78);
            shot.editor = x.sample(window, 0, 90, half - 20, 120);
            shot.preview = x.sample(window, half + 20, 90, half - 40, 200);
            shot.at = Clock::now();
            if (shot.chrome.empty()) {
                break;
            }
            shots.push_back(std::move(shot));
        }
        if (!shots.empty()) {
            run.painted = std::max(settledAt(shots, start, &Snapshot::chrome),
                                   settledAt(shots, start, &Snapshot::editor));
            if (previewEnabled) {
                run.previewShown = settledAt(shots, start, &Snapshot::preview);
            }
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return run;
}

QString defaultProgram() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/tarnel");
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : defaultProgram();
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "not a program: %s\n", qPrintable(program));
        return 2;
    }
    // ghostwriter, another Qt Markdown editor, when installed: timed in the same runs for a ratio.
    const QString other = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                   : QStandardPaths::findExecutable(QStringLiteral("ghostwriter"));
    const bool compare = !other.isEmpty() && QFileInfo(other).isExecutable();
    XWatch x;
    // One launch first, so that the program's files are in the page cache as after any earlier start.
    launch(x, program, true);
    if (compare) {
        launch(x, other, true, std::string());
    }
    WorkspaceSamples otherMapped;
    WorkspaceSamples ownMapped;

    bench::WorkspaceReport report(
        QStringLiteral("Start-up of %1, %2 runs each, fresh HOME (ms from fork+exec)")
            .arg(program)
            .arg(runs));
    for (const bool preview : {true, false}) {
        WorkspaceSamples mapped;
        WorkspaceSamples painted;
        WorkspaceSamples previewShown;
        int failures = 0;
        for (int i = 0; i < runs; ++i) {
            const Run run = launch(x, program, preview);
            if (run.mapped < 0 || run.painted < 0) {
                ++failures;
                continue;
            }
            mapped.add(run.mapped);
            painted.add(run.painted);
            if (preview && compare) {
                // Alternating, so both see the same load on the machine.
                if (const Run theirs = launch(x, other, true, std::string()); theirs.mapped >= 0) {
                    otherMapped.add(theirs.mapped);
                    ownMapped.add(run.mapped);
                }
            }
            if (run.previewShown >= 0) {
                previewShown.add(run.previewShown);
            }
        }
        const QString label = preview ? QStringLiteral("preview on") : QStringLiteral("preview off");
        report.add(label + QStringLiteral(": window mapped"), mapped, QStringLiteral("<= 250"));
        report.add(label + QStringLiteral(": window painted (chrome and editor final)"), painted);
        if (preview) {
            report.add(label + QStringLiteral(": preview page shown"), previewShown);
        }
        if (failures > 0) {
            report.note(
                QStringLiteral("%1: %2 runs without a mapped, painted window").arg(label).arg(failures));
        }
    }
    if (!otherMapped.empty()) {
        report.add(QStringLiteral("ghostwriter: window mapped"), otherMapped);
        report.note(
            QStringLiteral("time to the first window, Tarnel / ghostwriter (medians of %1 alternating runs): "
                           "%2 (target <= 0.5)")
                .arg(otherMapped.size())
                .arg(ownMapped.median() / otherMapped.median(), 0, 'f', 2));
    } else {
        report.note(QStringLiteral("ghostwriter not found: no start-up ratio"));
    }
    report.print();
    return 0;
}
