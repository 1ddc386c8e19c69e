// Preview pane: rendering the editor text into the page, showing or hiding the pane, and the task
// toggles that come back from the page.
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/preview/PreviewPane.h"
#include "core/diagnostics/LogCategories.h"
#include "core/markdown/MarkdownRenderer.h"
#include "core/preview/TaskToggle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QSplitter>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QWebEngineView>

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
    connect(m_previewPane, &PreviewPane::messageReceived, this, &MainWindowController::userContentController);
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
    ++m_renderGeneration; // a page still being rendered in the background is out of date now
    const std::optional<QString> base = previewBasePath();
    showPreviewPage(MarkdownRenderer::html(m_textView->text(), base), base);
}

void MainWindowController::showPreviewPage(const QString& page, const std::optional<QString>& base) {
    Q_ASSERT_X(QThread::currentThread() == thread(), "showPreviewPage",
               "the web view lives on the main thread");
    const TabWorkspace::TabPtr tab = m_workspace->activeTab();
    const QString document = tab ? tab->id().toString() : QString();
    // The page is served from the folder's own address, so relative references resolve against it.
    m_previewPane->show(page, base ? QDir(*base).absolutePath() : QDir::rootPath(), document);
    Q_EMIT previewRefreshed();
}

void MainWindowController::debouncedPreview() {
    if (!m_previewVisible) {
        return;
    }
    // Rendering a very large document takes longer than a pause in typing may freeze the window:
    // it is rendered on a worker, and only the newest page is shown.
    constexpr int kBackgroundRenderSize = 1 << 21;
    if (!m_webView || m_textView->document()->characterCount() < kBackgroundRenderSize) {
        refreshPreview();
        return;
    }
    const quint64 generation = ++m_renderGeneration;
    Q_ASSERT(generation != 0); // generations only grow, so a newer page always compares greater
    const std::optional<QString> base = previewBasePath();
    QThreadPool::globalInstance()->start(
        [self = QPointer(this), text = m_textView->text(), base, generation] {
            QString page = MarkdownRenderer::html(text, base);
            QMetaObject::invokeMethod(
                qApp,
                [self, page = std::move(page), base, generation] {
                    if (self && self->m_renderGeneration == generation && self->m_previewVisible) {
                        self->showPreviewPage(page, base);
                    } else if (self) {
                        qCDebug(logPreview) << "background render" << generation << "superseded by"
                                            << self->m_renderGeneration;
                    }
                },
                Qt::QueuedConnection);
        });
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
