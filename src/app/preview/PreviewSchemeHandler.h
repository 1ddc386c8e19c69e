#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace tarnel {

// Serves the preview from memory, whatever its size: the page at the address of the document's folder,
// and, below that address, the files of that folder, so that relative references in the page resolve
// against the folder without the page reaching any other file.
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    static QByteArray schemeName();
    // Must run before the application object exists.
    static void registerScheme();

    // Makes `page` the page served at the address of `folder` (an absolute path), numbered `serial` so
    // that each published page has an address of its own; returns that address.
    QUrl publish(const QByteArray& page, const QString& folder, quint64 serial);

    // The address of a folder (with a trailing slash); the folder's files lie below it.
    static QUrl folderUrl(const QString& folder);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QUrl m_pageUrl;
    QByteArray m_page;
    QString m_folder; // canonical, without a trailing slash ("" for the root)
};

} // namespace tarnel
