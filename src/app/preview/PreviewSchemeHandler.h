#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace tarnel {

// Serves the preview's page from memory, whatever its size (a page set directly is limited to 2 MB),
// and nothing else: images reach the page embedded in it.
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    static QByteArray schemeName();
    // Must run before the application object exists.
    static void registerScheme();

    // Makes `page` the page served, at an address of its own for each `serial`; returns that address.
    QUrl publish(const QByteArray& page, quint64 serial);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QUrl m_pageUrl;
    QByteArray m_page;
};

} // namespace tarnel
