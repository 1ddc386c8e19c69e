/*
 * Keeps the preview on its own document and turns down what a page may ask of a browser:
 * permissions, full screen, file access, new windows and dialogs. Clicked links arrive either
 * through acceptNavigationRequest() or through the new-window handler set up in the constructor.
 * Both test the address with opensExternally() and pass it to openLink(), so it opens outside the
 * preview. Refused dialogs and console text leave as signals.
 */
#include "app/preview/PreviewPage.h"

#include <QDesktopServices>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace tarnel {

PreviewPage::PreviewPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    // A middle click or a target attribute asks for a new window: the link opens as a click would,
    // and no window is made.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // A window requested by a script without a user action opens nothing.
        if (request.isUserInitiated() && opensExternally(request.requestedUrl())) {
            openLink(request.requestedUrl());
        }
    });
}

bool PreviewPage::opensExternally(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https") ||
                             scheme == QLatin1StringView("mailto"));
}

bool PreviewPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // Typed is the type of loads started by the application itself. The address must equal
    // m_ownUrl exactly, and while that is empty no load is accepted.
    if (isMainFrame && type == NavigationTypeTyped && !m_ownUrl.isEmpty() && url == m_ownUrl) {
        return true;
    }
    if (isMainFrame && type == NavigationTypeLinkClicked && opensExternally(url)) {
        // The link opens outside and the request is still refused below, so the preview stays
        // where it is.
        openLink(url);
    }
    return false;
}

void PreviewPage::openLink(const QUrl& url) {
    if (m_opener) {
        m_opener(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

QWebEnginePage* PreviewPage::createWindow(WebWindowType) {
    return nullptr;
}

QStringList PreviewPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    // An empty list tells the page that no file was chosen.
    return {};
}

void PreviewPage::javaScriptAlert(const QUrl&, const QString&) {
    Q_EMIT dialogRefused();
}

bool PreviewPage::javaScriptConfirm(const QUrl&, const QString&) {
    Q_EMIT dialogRefused();
    // The page sees the same answer as if the user had pressed Cancel.
    return false;
}

bool PreviewPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
    Q_EMIT dialogRefused();
    return false;
}

void PreviewPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                           const QString&) {
    // Refused loads and scripts are reported here; they are expected, and never shown.
    Q_EMIT consoleMessage(message);
}

} // namespace tarnel
