#include "app/preview/PreviewSchemeHandler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tarnel {

namespace {

const QLatin1StringView kHost("preview");

QString withoutTrailingSlash(QString path) {
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

} // namespace

QByteArray PreviewSchemeHandler::schemeName() {
    return QByteArrayLiteral("tarnel-preview");
}

void PreviewSchemeHandler::registerScheme() {
    if (!QWebEngineUrlScheme::schemeByName(schemeName()).name().isEmpty()) {
        return;
    }
    // A standard scheme with a host, so that the page is an origin of its own and relative references
    // resolve as in a folder; not local and not secure: it reaches no file:// address.
    QWebEngineUrlScheme scheme(schemeName());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl PreviewSchemeHandler::folderUrl(const QString& folder) {
    QUrl url;
    url.setScheme(QString::fromLatin1(schemeName()));
    url.setHost(kHost);
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.startsWith(u'/')) {
        path.prepend(u'/');
    }
    url.setPath(withoutTrailingSlash(path) + u'/', QUrl::DecodedMode);
    return url;
}

QUrl PreviewSchemeHandler::publish(const QByteArray& page, const QString& folder, quint64 serial) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    m_folder = withoutTrailingSlash(canonical.isEmpty() ? QDir::cleanPath(folder) : canonical);
    m_page = page;
    m_pageUrl = folderUrl(folder);
    m_pageUrl.setQuery(QStringLiteral("v=%1").arg(serial));
    return m_pageUrl;
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != QByteArrayLiteral("GET") || url.host() != kHost) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (!m_pageUrl.isEmpty() && url.adjusted(QUrl::RemoveFragment) == m_pageUrl) {
        // The device is read after this returns and must outlive the job, not go with it.
        auto* buffer = new QBuffer;
        buffer->setData(m_page);
        connect(job, &QObject::destroyed, buffer, &QObject::deleteLater);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
        return;
    }
    // Below the page's address: a file of the document's folder, never one outside it.
    const QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    const QFileInfo file(path);
    const QString real = file.canonicalFilePath();
    if (m_pageUrl.isEmpty() || !real.startsWith(m_folder + u'/') || !file.isFile()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* device = new QFile(real);
    if (!device->open(QIODevice::ReadOnly)) {
        delete device;
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    connect(job, &QObject::destroyed, device, &QObject::deleteLater);
    const QByteArray type =
        QMimeDatabase().mimeTypeForFile(real, QMimeDatabase::MatchExtension).name().toUtf8();
    job->reply(type, device);
}

} // namespace tarnel
