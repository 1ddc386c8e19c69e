#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <functional>

namespace tarnel {

// The preview's page. It never navigates away: it loads only the address its owner publishes, hands
// clicked http, https and mailto links to the link opener and drops every other navigation, new
// window, dialog and permission request.
class PreviewPage : public QWebEnginePage {
    Q_OBJECT
public:
    using LinkOpener = std::function<void(const QUrl&)>;

    explicit PreviewPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    // The one address the page may load (the preview's own page).
    void setOwnUrl(const QUrl& url) { m_ownUrl = url; }
    QUrl ownUrl() const { return m_ownUrl; }
    // Null means the system's handler for the link's scheme (QDesktopServices).
    void setLinkOpener(LinkOpener opener) { m_opener = std::move(opener); }

    static bool opensExternally(const QUrl& url);

Q_SIGNALS:
    // The page tried to show an alert, confirm or prompt dialog; none is shown.
    void dialogRefused();
    void consoleMessage(const QString& message);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    void openLink(const QUrl& url);

    QUrl m_ownUrl;
    LinkOpener m_opener;
};

} // namespace tarnel
