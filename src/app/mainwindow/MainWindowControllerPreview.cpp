// Preview pane: rendering the editor text into the page, showing or hiding the pane, and the task
// toggles that come back from the page.
#include "app/editor/EditorPieces.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/preview/PreviewPane.h"
#include "core/diagnostics/LogCategories.h"
#include "core/markdown/MarkdownRenderer.h"
#include "core/preview/PreviewRenderQueue.h"
#include "core/preview/TaskToggle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QTextCursor>
#include <QThread>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnel {

QString MainWindowController::clipboardImagesDirectory() const {
    QString folder = m_services.clipboardImagesDirectory;
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Tarnel/clipboard-images");
    }
    // A failure here is reported by the image commands, which create the folder again.
    QDir().mkpath(folder);
    return folder;
}

std::optional<QString> MainWindowController::previewBasePath() const {
    const TabWorkspace::TabPtr tab = m_workspace ? m_workspace->activeTab() : nullptr;
    if (tab && tab->fileURL()) {
        return QFileInfo(tab->fileURL()->toLocalFile()).absolutePath();
    }
    return clipboardImagesDirectory();
}

void MainWindowController::createWebView() {
    if (m_webView) {
        return;
    }
    if (!m_previewPane) {
        m_previewPane = new PreviewPane(this);
    }
    m_webView = m_previewPane->createView(m_previewContainer);
    m_previewContainer->layout()->addWidget(m_webView);
    connect(m_previewPane, &PreviewPane::loaded, this, &MainWindowController::previewLoaded);
    connect(m_previewPane, &PreviewPane::loaded, this,
            [](bool ok) { qCDebug(logPreview) << "page loaded:" << ok; });
    connect(m_previewPane, &PreviewPane::updated, this,
            [](PreviewPane::Update how) { qCDebug(logPreview) << "page shown:" << how; });
    connect(m_previewPane, &PreviewPane::messageReceived, this, &MainWindowController::userContentController);
    connect(m_previewPane, &PreviewPane::blockClicked, this, &MainWindowController::previewBlockClicked);
    connect(m_textView, &QPlainTextEdit::cursorPositionChanged, this, [this] { scheduleFollow(true); });
    connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { scheduleFollow(false); });
    if (m_previewPending) {
        m_previewPending = false;
        refreshPreview();
    }
}

void MainWindowController::refreshPreview() {
    if (!m_webView) {
        m_previewPending = true;
        return;
    }
    if (!m_renderQueue) {
        m_renderQueue = new PreviewRenderQueue(this);
        connect(m_renderQueue, &PreviewRenderQueue::ready, this,
                [this](const PreviewRenderQueue::Result& page) {
                    Q_ASSERT_X(QThread::currentThread() == thread(), "refreshPreview",
                               "the web view lives on the main thread");
                    qCDebug(logPreview) << "page" << page.serial << (page.patch ? "patches" : "loads");
                    m_previewPane->show(page);
                    Q_EMIT previewRefreshed();
                });
    }
    // Rendered, compared with the shown page and encoded off this thread; only the newest page is shown.
    const TabWorkspace::TabPtr tab = m_workspace->activeTab();
    // Until the shown tab is edited its text is the editor's and already in memory: a large document
    // just opened is not copied out of the editor again.
    const bool tabIsCurrent = tab && tab->id() == m_shownTab && !tab->hasPendingContent();
    m_renderQueue->request({tabIsCurrent ? tab->content() : m_textView->text(), previewBasePath(),
                            tab ? tab->id().toString() : QString()});
}

void MainWindowController::debouncedPreview() {
    if (m_previewVisible) {
        refreshPreview();
    }
}

void MainWindowController::scheduleFollow(bool caretMoved) {
    // A caret move and the scrolling it causes arrive as two signals: one follow-up for both.
    m_caretMoved = m_caretMoved || caretMoved;
    if (m_followQueued) {
        return;
    }
    m_followQueued = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer(this)] {
            if (self) {
                self->followEditor();
            }
        },
        Qt::QueuedConnection);
}

void MainWindowController::followEditor() {
    m_followQueued = false;
    const bool caretMoved = std::exchange(m_caretMoved, false);
    const TabWorkspace::TabPtr tab = m_workspace->activeTab();
    if (!m_previewPane || !m_previewVisible || !tab) {
        return;
    }
    const double height = std::max(1, m_textView->viewport()->height());
    if (caretMoved) {
        const double at = m_textView->cursorRect().center().y() / height;
        const EditorPieces::LinePlace caret =
            EditorPieces::linePlace(*m_textView->document(), m_textView->textCursor().position(), false);
        m_previewPane->reveal(tab->id().toString(), caret.line, caret.along, at, false);
    } else {
        const EditorPieces::LinePlace top = EditorPieces::linePlace(
            *m_textView->document(), m_textView->cursorForPosition(QPoint(0, 0)).position(), true);
        m_previewPane->reveal(tab->id().toString(), top.line, top.along, 0.0, true);
    }
}

void MainWindowController::previewBlockClicked(int line, double fraction) {
    const int start = EditorPieces::lineStart(*m_textView->document(), line);
    if (start < 0) {
        return;
    }
    QTextCursor cursor(m_textView->document());
    cursor.setPosition(start);
    m_textView->setTextCursor(cursor);
    // The line where the block was in the preview, so that the preview has no reason to move.
    QScrollBar* bar = m_textView->verticalScrollBar();
    const int lineHeight = std::max(1, m_textView->fontMetrics().lineSpacing());
    const double wanted = std::clamp(fraction, 0.0, 1.0) * m_textView->viewport()->height();
    bar->setValue(bar->value() + int(std::lround((m_textView->cursorRect().top() - wanted) / lineHeight)));
    m_textView->setFocus(Qt::MouseFocusReason);
}

void MainWindowController::centreDivider() {
    const int width = m_splitView->width();
    if (width <= 0 || m_splitView->count() < 2) {
        return;
    }
    const int handle = m_splitView->handleWidth();
    const int left = width / 2;
    m_splitView->setSizes({left, width - left - handle});
}

void MainWindowController::scheduleDividerCentring() {
    // After the splitter has laid the shown pane out (the controller may be gone by then).
    QMetaObject::invokeMethod(
        this,
        [self = QPointer(this)] {
            if (self) {
                self->centreDivider();
            }
        },
        Qt::QueuedConnection);
}

void MainWindowController::updatePreviewVisibility() {
    m_previewContainer->setVisible(m_previewVisible);
    if (m_previewVisible && !m_webView && m_windowPainted) {
        QMetaObject::invokeMethod(this, &MainWindowController::createWebView, Qt::QueuedConnection);
    }
    if (m_previewVisible) {
        scheduleDividerCentring();
    }
}

void MainWindowController::togglePreview() {
    m_previewVisible = !m_previewVisible;
    updatePreviewVisibility();
    if (m_previewVisible) {
        refreshPreview();
    }
    setStatus(m_previewVisible ? QStringLiteral("已显示预览") : QStringLiteral("已隐藏预览"));
    updateChrome();
}

void MainWindowController::userContentController(const QString& name, const QJsonValue& body) {
    const std::optional<TaskToggle::Request> request =
        TaskToggle::parseMessage(name, body, previewBridgeName());
    if (!request) {
        return;
    }
    // Outside the web view's callback, and only while the controller still exists.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer(this), line = request->line, checked = request->checked] {
            if (self) {
                self->toggleTask(line, checked);
            }
        },
        Qt::QueuedConnection);
}

void MainWindowController::toggleTask(qint64 line, bool checked) {
    const QString text = m_textView->text();
    const std::optional<TaskToggle::MarkEdit> edit = TaskToggle::markEdit(text, line, checked);
    if (!edit) {
        return;
    }
    // Only the mark changes, as one undoable edit on top of the history; it reaches textDidChange like
    // any edit, which syncs the tab and the chrome.
    if (text.at(edit->position) != edit->mark) {
        const TextRange selection = m_textView->selectedRange();
        if (!m_textView->replaceRange(edit->position, 1, QString(edit->mark))) {
            return;
        }
        m_textView->setSelectedRange(selection);
    }
    // One refresh now, instead of the delayed one the edit scheduled.
    m_previewTimer.stop();
    refreshPreview();
}

} // namespace tarnel
