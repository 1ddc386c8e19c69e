/*
 * Keeps a rendered page in step with the editor's text, caret and scrolling, and brings clicks and
 * task toggles from the page back into the editor. Text goes out through refresh to a render
 * queue, whose ready signal shows the finished page; a toggle edits the text and ends in another
 * refresh. The web view is created late, from the event loop, once the window has painted and the
 * pane is to be visible. A refresh asked for earlier only leaves a flag, which createWebView picks
 * up. The editor, container and splitter belong to others and must outlive this object.
 */
#include "app/mainwindow/PreviewController.h"

#include "app/editor/EditorPieces.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/DocumentFolders.h"
#include "app/mainwindow/TabSessions.h"
#include "app/preview/PreviewPane.h"
#include "core/diagnostics/LogCategories.h"
#include "core/preview/PreviewRenderQueue.h"
#include "core/preview/TaskToggle.h"
#include "core/workspace/TabWorkspace.h"

#include <QLayout>
#include <QScrollBar>
#include <QSplitter>
#include <QTextCursor>
#include <QThread>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnel {

// The call to showOrHide at the end emits visibilityChanged before anyone can be connected, so
// listeners do not hear of the initial state.
PreviewController::PreviewController(MarkdownTextView& view, QWidget& container, QSplitter& splitView,
                                     const TabWorkspace& workspace, const TabSessions& sessions,
                                     const DocumentFolders& folders, bool visible, QObject* parent)
    : QObject(parent), m_view(view), m_container(container), m_splitView(splitView), m_workspace(workspace),
      m_sessions(sessions), m_folders(folders), m_visible(visible) {
    // Restarting a running timer begins the 200 ms again: starts at 0, 100 and 150 ms give one
    // timeout, at 350 ms. A timeout while the pane is hidden does nothing, because setVisible
    // renders when the pane comes back.
    m_debounce.setSingleShot(true);
    m_debounce.setTimerType(Qt::PreciseTimer);
    m_debounce.setInterval(200);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        if (m_visible) {
            refresh();
        }
    });
    showOrHide();
}

void PreviewController::setVisible(bool visible) {
    // Without a change there is no signal, no new centring of the divider and no extra render.
    if (visible == m_visible) {
        return;
    }
    m_visible = visible;
    showOrHide();
    // Edits made while the preview was hidden were never rendered.
    if (m_visible) {
        refresh();
    }
}

void PreviewController::toggle() {
    setVisible(!m_visible);
    // setVisible has already switched the flag, so the message names the new state.
    Q_EMIT statusChanged(m_visible ? QStringLiteral("已显示预览") : QStringLiteral("已隐藏预览"));
}

// Applies the flag without asking whether it changed, which lets the constructor use it for the
// initial state. Hiding keeps an existing web view, so showing the pane again does not build
// another.
void PreviewController::showOrHide() {
    m_container.setVisible(m_visible);
    // Before the first paint nothing is queued here; windowPainted does it instead.
    if (m_visible && !m_webView && m_windowPainted) {
        QMetaObject::invokeMethod(this, &PreviewController::createWebView, Qt::QueuedConnection);
    }
    if (m_visible) {
        scheduleDividerCentring();
    }
    Q_EMIT visibilityChanged(m_visible);
}

void PreviewController::windowPainted() {
    // If the pane is hidden now, the flag alone is kept, and the next showOrHide that shows the
    // pane creates the view.
    m_windowPainted = true;
    if (m_visible) {
        QMetaObject::invokeMethod(this, &PreviewController::createWebView, Qt::QueuedConnection);
    }
}

void PreviewController::createWebView() {
    // Several calls can be queued before the first one runs, for instance when the pane is shown,
    // hidden and shown again in one turn. Without this check each would add a view and connect all
    // the signals again.
    if (m_webView) {
        return;
    }
    if (!m_pane) {
        m_pane = new PreviewPane(this);
    }
    m_webView = m_pane->createView(&m_container);
    m_container.layout()->addWidget(m_webView);
    connect(m_pane, &PreviewPane::loaded, this, &PreviewController::loaded);
    connect(m_pane, &PreviewPane::loaded, this, [](bool ok) {
        if (ok) {
            qCDebug(logPreview) << "page loaded";
        } else {
            qCWarning(logPreview) << "the preview page failed to load";
        }
    });
    connect(m_pane, &PreviewPane::updated, this,
            [](PreviewPane::Update how) { qCDebug(logPreview) << "page shown:" << how; });
    connect(m_pane, &PreviewPane::messageReceived, this, &PreviewController::onPageMessage);
    connect(m_pane, &PreviewPane::blockClicked, this, &PreviewController::blockClicked);
    // Connected only now, so the editor's movements cause no follow-up calls before there is a
    // page to move.
    connect(&m_view, &QPlainTextEdit::cursorPositionChanged, this, [this] { scheduleFollow(true); });
    connect(m_view.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleFollow(false); });
    // The view is assigned by this point; otherwise refresh would just set the flag again.
    if (m_pending) {
        m_pending = false;
        refresh();
    }
}

// A direct call replaces a delayed one still waiting, so the same edit is not rendered twice.
// Without a web view no text is kept, only the flag: any number of early calls become one render,
// of the text as it is when the view exists.
void PreviewController::refresh() {
    m_debounce.stop();
    if (!m_webView) {
        m_pending = true;
        return;
    }
    // Created once, together with its connection, so each finished page is shown once. The slot
    // can use the pane without a check, since the web view tested above came from it.
    if (!m_renderQueue) {
        m_renderQueue = new PreviewRenderQueue(this);
        connect(m_renderQueue, &PreviewRenderQueue::ready, this,
                [this](const PreviewRenderQueue::Result& page) {
                    Q_ASSERT_X(QThread::currentThread() == thread(), "refresh",
                               "the web view lives on the main thread");
                    qCDebug(logPreview) << "page" << page.serial << (page.patch ? "patches" : "loads");
                    m_pane->show(page);
                    Q_EMIT refreshed();
                });
    }
    // Rendered, compared with the shown page and encoded off this thread; only the newest page is shown.
    const TabWorkspace::TabPtr tab = m_workspace.activeTab();
    // Until the shown tab is edited its text is the editor's and already in memory: a large document
    // just opened is not copied out of the editor again.
    const bool tabIsCurrent = tab && tab->id() == m_sessions.shown() && !tab->hasPendingContent();
    // With no active tab the editor's text is sent with an empty tab id.
    m_renderQueue->request({tabIsCurrent ? tab->content() : m_view.text(), m_folders.previewBase(),
                            tab ? tab->id().toString() : QString()});
}

void PreviewController::scheduleFollow(bool caretMoved) {
    // A caret move and the scrolling it causes arrive as two signals: one follow-up for both.
    m_caretMoved = m_caretMoved || caretMoved;
    // The caret flag is merged before this return, so a caret move that arrives after a scroll
    // still counts in the call already queued.
    if (m_followQueued) {
        return;
    }
    m_followQueued = true;
    QMetaObject::invokeMethod(this, &PreviewController::followEditor, Qt::QueuedConnection);
}

void PreviewController::followEditor() {
    // Cleared before the early return below. Otherwise one run with the preview hidden would leave
    // the flag set, and scheduleFollow would never queue another.
    m_followQueued = false;
    const bool caretMoved = std::exchange(m_caretMoved, false);
    const TabWorkspace::TabPtr tab = m_workspace.activeTab();
    if (!m_pane || !m_visible || !tab) {
        return;
    }
    // At least 1, so a viewport without height causes no division by zero. As a double it also
    // keeps the fraction: a caret centred at 150 px in a 600 px viewport gives 0.25.
    const double height = std::max(1, m_view.viewport()->height());
    if (caretMoved) {
        const double at = m_view.cursorRect().center().y() / height;
        const EditorPieces::LinePlace caret =
            EditorPieces::linePlace(*m_view.document(), m_view.textCursor().position(), false);
        m_pane->reveal(tab->id().toString(), caret.line, caret.along, at, false);
    } else {
        // Scrolled with the caret in place: the reference is the text at the viewport's top left
        // corner, to be shown at the top of the page, hence 0.0.
        const EditorPieces::LinePlace top = EditorPieces::linePlace(
            *m_view.document(), m_view.cursorForPosition(QPoint(0, 0)).position(), true);
        m_pane->reveal(tab->id().toString(), top.line, top.along, 0.0, true);
    }
}

void PreviewController::blockClicked(int line, double fraction) {
    const int start = EditorPieces::lineStart(*m_view.document(), line);
    if (start < 0) {
        return;
    }
    QTextCursor cursor(m_view.document());
    cursor.setPosition(start);
    // Comes before the scroll bar is read: moving the caret may itself scroll the editor, and
    // cursorRect below has to measure the new caret.
    m_view.setTextCursor(cursor);
    // The line where the block was in the preview, so that the preview has no reason to move.
    QScrollBar* bar = m_view.verticalScrollBar();
    const int lineHeight = std::max(1, m_view.fontMetrics().lineSpacing());
    const double wanted = std::clamp(fraction, 0.0, 1.0) * m_view.viewport()->height();
    // QPlainTextEdit's vertical bar counts lines, not pixels, hence the division. With the caret
    // at 300 px, a fraction of 0.25 in a 400 px viewport and lines of 20 px, the bar moves by (300
    // - 100) / 20 = 10 lines. setValue keeps the result within the bar's range.
    bar->setValue(bar->value() + int(std::lround((m_view.cursorRect().top() - wanted) / lineHeight)));
    m_view.setFocus(Qt::MouseFocusReason);
}

void PreviewController::centreDivider() {
    const int width = m_splitView.width();
    // Before the first layout there is no width to share, and with one pane there is nothing to
    // divide.
    if (width <= 0 || m_splitView.count() < 2) {
        return;
    }
    const int handle = m_splitView.handleWidth();
    const int left = width / 2;
    // The handle's width comes off the right pane: 1001 px with a 1 px handle gives 500 and 500,
    // 1000 px gives 500 and 499.
    m_splitView.setSizes({left, width - left - handle});
}

void PreviewController::scheduleDividerCentring() {
    // After the splitter has laid the shown pane out.
    QMetaObject::invokeMethod(this, &PreviewController::centreDivider, Qt::QueuedConnection);
}

// Messages that do not parse as a task request are dropped silently. The line and the state are
// copied into the queued call, since the request is gone when it runs.
void PreviewController::onPageMessage(const QString& name, const QJsonValue& body) {
    const std::optional<TaskToggle::Request> request = TaskToggle::parseMessage(name, body, bridgeName());
    if (!request) {
        return;
    }
    // Outside the web view's callback (queued calls to this die with it).
    QMetaObject::invokeMethod(
        this, [this, line = request->line, checked = request->checked] { toggleTask(line, checked); },
        Qt::QueuedConnection);
}

// Reads the text when the queued call runs, so edits made since the click are included. No edit
// for that line means no change and no refresh; a mark that already matches is left alone, but the
// page is still rendered again.
void PreviewController::toggleTask(qint64 line, bool checked) {
    const QString text = m_view.text();
    const std::optional<TaskToggle::MarkEdit> edit = TaskToggle::markEdit(text, line, checked);
    if (!edit) {
        return;
    }
    // Only the mark changes, as one undoable edit on top of the history; it reaches the window like any
    // edit, which syncs the tab and the chrome.
    if (text.at(edit->position) != edit->mark) {
        // One character replaces one character, so the saved positions still fit the text
        // afterwards.
        const TextRange selection = m_view.selectedRange();
        if (!m_view.replaceRange(edit->position, 1, QString(edit->mark))) {
            return;
        }
        m_view.setSelectedRange(selection);
    }
    // One refresh now, instead of the delayed one the edit scheduled.
    refresh();
}

} // namespace tarnel
