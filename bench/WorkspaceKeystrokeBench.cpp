// One keystroke in a large document: ten tabs, each a 1 MB, 20,000-line mixed Chinese and Latin Markdown
// file opened through the Open command, the active one being typed in at positions spread over the
// whole text. Measured per keystroke:
//   - whole key event: what the user waits for before the next key is read (the editor's insert and
//     layout, the character counter, the window's reaction);
//   - paint: the event-loop turn after it (the repaint and whatever was posted);
//   - chrome: the window's reaction alone, textDidChange + updateChrome (tab sync, titles, character
//     count, tab strip). It is timed on the same edits with the editor detached from the controller,
//     calling what textDidChange calls, so the editor's own work is not counted in it;
//   - editor alone: the key event once the controller no longer listens, for comparison.
// Key presses, input-method commits and replaceRange are driven separately. After the runs a table gives
// median, p90 and worst per part, and the costs of the single steps on the path.
// Run under scripts/headless.sh with QT_QUICK_BACKEND=software.

#include "app/editor/EditorDocumentText.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindowController.h"
#include "core/workspace/EditorTab.h"
#include "support/WorkspaceDocuments.h"
#include "support/WorkspaceFixture.h"
#include "support/WorkspaceSamples.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace tarnel;
using bench::WorkspaceSamples;
using Clock = std::chrono::steady_clock;

constexpr int kTabs = 10;
constexpr qsizetype kDocumentBytes = 1 << 20;
constexpr int kDocumentLines = 20000;
constexpr int kPositions = 64;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The window with its ten large tabs, built once for every benchmark.
struct Workspace {
    bench::WorkspaceFixture fixture{false};
    qsizetype documentUnits = 0;
    qsizetype documentBytes = 0;
    int documentLines = 0;
    bool detached = false;

    Workspace() {
        if (!fixture.exposed()) {
            qFatal("the window was not exposed; run under scripts/headless.sh");
        }
        QStringList paths;
        for (int i = 0; i < kTabs; ++i) {
            const QByteArray bytes = bench::linedDocument(kDocumentBytes, kDocumentLines, 100 + i);
            if (i == 0) {
                documentBytes = bytes.size();
                documentLines = bench::lineCount(bytes);
            }
            paths << fixture.writeFile(QStringLiteral("document-%1.md").arg(i), bytes);
        }
        MainWindowController& controller = fixture.controller();
        if (!fixture.open(paths)) {
            qFatal("opening the documents failed");
        }
        // The welcome tab goes, unchanged, so exactly the ten documents are open.
        controller.workspace().closeTab(0);
        if (controller.workspace().count() != kTabs) {
            qFatal("expected %d tabs, have %d", kTabs, controller.workspace().count());
        }
        // Two background tabs carry unsaved edits, as they would during a working session.
        for (int index : {2, 5}) {
            controller.workspace().selectTab(index);
            controller.editing().insertText(QStringLiteral("编辑"), 10);
        }
        controller.workspace().selectTab(0);
        controller.textView()->setFocus();
        bench::WorkspaceFixture::settle();
        documentUnits = controller.textView()->document()->characterCount() - 1;
    }

    // From now on edits reach only the editor: the controller's reaction is called by the benchmark.
    void detach() {
        if (!detached) {
            QObject::disconnect(view(), &MarkdownTextView::textEdited, &controller(), nullptr);
            detached = true;
        }
    }

    MainWindowController& controller() { return fixture.controller(); }
    MarkdownTextView* view() { return controller().textView(); }

    // Positions spread over the whole text, from just after the first character to the end (so a
    // Backspace always has something to delete).
    qsizetype position(int64_t iteration) const {
        const auto slot = qsizetype(iteration % kPositions);
        return 1 + slot * (documentUnits - 1) / (kPositions - 1);
    }
};

// Destroyed before the application object (see main).
std::unique_ptr<Workspace>& workspaceHolder() {
    static std::unique_ptr<Workspace> instance;
    return instance;
}

Workspace& workspace() {
    if (!workspaceHolder()) {
        workspaceHolder() = std::make_unique<Workspace>();
    }
    return *workspaceHolder();
}

struct Figures {
    WorkspaceSamples keystroke;
    WorkspaceSamples paint;
    WorkspaceSamples chrome;
    WorkspaceSamples editorAlone;
};

std::map<std::string, Figures>& figures() {
    static std::map<std::string, Figures> table;
    return table;
}

// One measured keystroke: `send` delivers it; the caret is placed first (not measured) and the view
// settled, so each keystroke starts from an idle window. Attached, the whole key event and the paint
// after it are timed; detached, the editor alone and then the controller's reaction to the edit.
template <typename Send>
void measureKeystrokes(benchmark::State& state, const std::string& name, bool detached, Send send) {
    Workspace& ws = workspace();
    if (detached) {
        ws.detach();
    } else if (ws.detached) {
        state.SkipWithError("the attached runs must come before the detached ones");
        return;
    }
    Figures& out = figures()[name];
    const qsizetype before = ws.view()->document()->characterCount();
    int64_t iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ws.view()->setSelectedRange(ws.position(iteration++), 0);
        bench::WorkspaceFixture::settle();
        const QString activeText = ws.controller().workspace().activeTab()->content();
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        send(ws);
        const double keystroke = millisecondsSince(start);
        if (detached) {
            out.editorAlone.add(keystroke);
            // What textDidChange does (its debounce timer aside).
            const Clock::time_point chromeStart = Clock::now();
            ws.controller().workspace().syncEditorToActiveTab();
            ws.controller().updateChrome();
            out.chrome.add(millisecondsSince(chromeStart));
        } else {
            out.keystroke.add(keystroke);
        }
        const Clock::time_point paintStart = Clock::now();
        bench::WorkspaceFixture::settle();
        if (!detached) {
            out.paint.add(millisecondsSince(paintStart));
        }
        if (ws.controller().workspace().activeTab()->content() == activeText) {
            state.SkipWithError("the keystroke did not reach the tab");
            return;
        }
    }
    if (ws.view()->document()->characterCount() == before) {
        state.SkipWithError("the keystrokes changed nothing");
    }
}

void keyPress(Workspace& ws) {
    QTest::keyClick(ws.view(), Qt::Key_A);
}

void inputMethodCommit(Workspace& ws) {
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("文"));
    QApplication::sendEvent(ws.view(), &commit);
}

void backspace(Workspace& ws) {
    QTest::keyClick(ws.view(), Qt::Key_Backspace);
}

void replaceRange(Workspace& ws) {
    const TextRange at = ws.view()->selectedRange();
    ws.view()->replaceRange(at.location, 0, QStringLiteral("x"));
}

// The single steps on the path, for the table's second half, in the order they ran.
std::vector<std::pair<QString, WorkspaceSamples>>& steps() {
    static std::vector<std::pair<QString, WorkspaceSamples>> table;
    return table;
}

// Times `step` once per iteration; `prepare` runs before each, untimed, and hands the step its input.
template <typename Prepare, typename Step>
void measureStep(benchmark::State& state, const QString& label, Prepare prepare, Step step) {
    Workspace& ws = workspace();
    steps().emplace_back(label, WorkspaceSamples{});
    WorkspaceSamples& samples = steps().back().second;
    int64_t iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto input = prepare(ws, iteration++);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        step(ws, input);
        samples.add(millisecondsSince(start));
    }
}

constexpr int kStepRuns = 100;

template <typename Function>
void registerStep(const char* name, Function function) {
    benchmark::RegisterBenchmark(name, function)->Iterations(kStepRuns);
}

void registerSteps() {
    auto nothing = [](Workspace&, int64_t) { return 0; };
    auto rawText = [](Workspace& ws, int64_t) { return ws.view()->document()->toRawText(); };
    registerStep("step/toRawText", [=](benchmark::State& state) {
        measureStep(state, QStringLiteral("step: QTextDocument::toRawText()"), nothing,
                    [](Workspace& ws, int) { benchmark::DoNotOptimize(ws.view()->document()->toRawText()); });
    });
    registerStep("step/fromDocument", [=](benchmark::State& state) {
        measureStep(state, QStringLiteral("step: EditorDocumentText::fromDocument()"), rawText,
                    [](Workspace&, QString& raw) {
                        benchmark::DoNotOptimize(EditorDocumentText::fromDocument(std::move(raw)));
                    });
    });
    registerStep("step/editorText", [=](benchmark::State& state) {
        measureStep(state, QStringLiteral("step: editorText() (the whole text read)"), nothing,
                    [](Workspace& ws, int) { benchmark::DoNotOptimize(ws.controller().editorText()); });
    });
    registerStep("step/syncEditorToActiveTab", [=](benchmark::State& state) {
        measureStep(state, QStringLiteral("step: TabWorkspace::syncEditorToActiveTab()"), nothing,
                    [](Workspace& ws, int) { ws.controller().workspace().syncEditorToActiveTab(); });
    });
    // A tab whose text differs from the saved text by one character, near the start or at the end (the
    // comparison reads up to the first real difference).
    auto editedTab = [](bool atEnd) {
        return [atEnd](Workspace& ws, int64_t iteration) {
            const QString& saved = ws.controller().workspace().activeTab()->savedContent();
            auto tab = std::make_shared<EditorTab>(saved);
            QString edited = saved;
            edited.insert(atEnd ? saved.size() - 1 : ws.position(iteration) % 1000, u'x');
            tab->setContent(edited);
            return tab;
        };
    };
    auto isChanged = [](Workspace&, std::shared_ptr<EditorTab>& tab) {
        if (!tab->isChanged()) {
            qFatal("an edited tab reads as unchanged");
        }
    };
    registerStep("step/isChangedEditNearStart", [=](benchmark::State& state) {
        measureStep(state, QStringLiteral("step: EditorTab::isChanged(), 1-char edit near the start"),
                    editedTab(false), isChanged);
    });
    registerStep("step/isChangedEditAtEnd", [=](benchmark::State& state) {
        measureStep(state, QStringLiteral("step: EditorTab::isChanged(), 1-char edit at the end"),
                    editedTab(true), isChanged);
    });
    registerStep("step/isChangedUnchanged", [=](benchmark::State& state) {
        measureStep(
            state, QStringLiteral("step: EditorTab::isChanged(), same text in another buffer"),
            [](Workspace& ws, int64_t) {
                const QString& saved = ws.controller().workspace().activeTab()->savedContent();
                auto tab = std::make_shared<EditorTab>(saved);
                tab->setContent(QString(saved.constData(), saved.size()));
                return tab;
            },
            [](Workspace&, std::shared_ptr<EditorTab>& tab) {
                if (tab->isChanged()) {
                    qFatal("an unedited tab reads as changed");
                }
            });
    });
    // What isChanged cost per keystroke before it compared only where the texts part: the content
    // normalised whole against the saved text's cached NFC.
    registerStep("step/wholeTextNfc", [=](benchmark::State& state) {
        const QString savedNfc = workspace().controller().workspace().activeTab()->savedContent().normalized(
            QString::NormalizationForm_C);
        measureStep(state, QStringLiteral("step: before the fix, isChanged's whole-text NFC"),
                    editedTab(false), [&savedNfc](Workspace&, std::shared_ptr<EditorTab>& tab) {
                        if (tab->content().normalized(QString::NormalizationForm_C) == savedNfc) {
                            qFatal("an edited tab reads as unchanged");
                        }
                    });
    });
    registerStep("step/updateChrome", [=](benchmark::State& state) {
        measureStep(state, QStringLiteral("step: updateChrome(), titles cached"), nothing,
                    [](Workspace& ws, int) { ws.controller().updateChrome(); });
    });
}

void printReport() {
    Workspace& ws = workspace();
    bench::WorkspaceReport report(
        QStringLiteral("Keystroke in a %1-byte, %2-line document (%3 UTF-16 units), %4 tabs open")
            .arg(ws.documentBytes)
            .arg(ws.documentLines)
            .arg(ws.documentUnits)
            .arg(ws.controller().workspace().count()));
    for (const auto& [name, parts] : figures()) {
        const QString label = QString::fromStdString(name);
        report.add(label + QStringLiteral(": chrome (textDidChange+updateChrome)"), parts.chrome,
                   QStringLiteral("<= 3 median, <= 16 worst"));
        report.add(label + QStringLiteral(": whole key event"), parts.keystroke);
        report.add(label + QStringLiteral(": paint after it"), parts.paint);
        report.add(label + QStringLiteral(": editor alone (detached)"), parts.editorAlone);
    }
    for (const auto& [label, samples] : steps()) {
        report.add(label, samples);
    }
    report.print();
}

constexpr int kKeystrokes = 200;

void registerBenchmarks() {
    struct Driver {
        const char* name;
        const char* label;
        void (*send)(Workspace&);
    };
    const Driver drivers[] = {
        {"keyPress", "key press (QTest::keyClick 'a')", keyPress},
        {"inputMethodCommit", "input method commit (\"文\")", inputMethodCommit},
        {"backspace", "Backspace (QTest::keyClick)", backspace},
        {"replaceRange", "replaceRange (one character)", replaceRange},
    };
    // Attached first, detached after: detaching cannot be undone.
    for (const Driver& driver : drivers) {
        benchmark::RegisterBenchmark(
            (std::string("attached/") + driver.name).c_str(),
            [driver](benchmark::State& state) { measureKeystrokes(state, driver.label, false, driver.send); })
            ->Iterations(kKeystrokes);
    }
    registerSteps();
    for (const Driver& driver : drivers) {
        benchmark::RegisterBenchmark(
            (std::string("detached/") + driver.name).c_str(),
            [driver](benchmark::State& state) { measureKeystrokes(state, driver.label, true, driver.send); })
            ->Iterations(kKeystrokes);
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::WorkspaceFixture::runApplication(argc, argv, [&] {
        registerBenchmarks();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        printReport();
        workspaceHolder().reset();
        benchmark::Shutdown();
        return 0;
    });
}
