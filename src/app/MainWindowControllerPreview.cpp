// Preview pane: rendering the editor text into the page and showing or hiding the pane.
#include "app/MainWindowController.h"
#include "app/MarkdownTextView.h"
#include "core/MarkdownRenderer.h"

#include <QDir>
#include <QFileInfo>
#include <QSplitter>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tarnel {

// Renders the editor text to HTML and loads it into a web view that is created late. A refresh
// asked for before the view exists only sets m_previewPending, and createWebView carries it out as
// its last step. updatePreviewVisibility queues that creation once m_windowPainted is set, and
// queues the centring of the divider too. Relative links resolve against the folder of the active
// tab's file, or the clipboard image folder when there is none.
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
    // Several calls can be queued before the first one runs; the later ones end here, so only one
    // view is made.
    if (m_webView) {
        return;
    }
    m_webView = new QWebEngineView(m_previewContainer);
    m_webView->setObjectName(QStringLiteral("webView"));
    // The panel colour shows through until the first page has painted.
    m_webView->page()->setBackgroundColor(Qt::transparent);
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    m_previewContainer->layout()->addWidget(m_webView);
    connect(m_webView, &QWebEngineView::loadFinished, this, &MainWindowController::previewLoaded);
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
    const std::optional<QString> base = previewBasePath();
    const QString page = MarkdownRenderer::html(m_textView->text(), base);
    QUrl baseUrl;
    if (base) {
        // The trailing slash makes the last folder part of the base: "a.png" against "/notes/"
        // gives "/notes/a.png", but against "/notes" it would give "/a.png".
        baseUrl = QUrl::fromLocalFile(QDir(*base).absolutePath() + QLatin1Char('/'));
    }
    m_webView->setHtml(page, baseUrl);
    Q_EMIT previewRefreshed();
}

void MainWindowController::debouncedPreview() {
    // Changes skipped while the pane is hidden are not lost, since togglePreview renders the
    // current text when it shows the pane.
    if (m_previewVisible) {
        refreshPreview();
    }
}

void MainWindowController::centreDivider() {
    const int width = m_splitView->width();
    if (width <= 0 || m_splitView->count() < 2) {
        return;
    }
    const int handle = m_splitView->handleWidth();
    const int left = width / 2;
    // The handle's width comes off the right pane: a width of 801 with a handle of 5 gives 400 and
    // 396.
    m_splitView->setSizes({left, width - left - handle});
}

void MainWindowController::updatePreviewVisibility() {
    m_previewContainer->setVisible(m_previewVisible);
    if (m_previewVisible && !m_webView && m_windowPainted) {
        QMetaObject::invokeMethod(this, &MainWindowController::createWebView, Qt::QueuedConnection);
    }
    if (m_previewVisible) {
        // After the splitter has laid the shown pane out again.
        QMetaObject::invokeMethod(
            this,
            [self = QPointer(this)] {
                if (self) {
                    self->centreDivider();
                }
            },
            Qt::QueuedConnection);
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

} // namespace tarnel
