#include "app/preview/PreviewSchemeHandler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tarnel {

QByteArray PreviewSchemeHandler::schemeName() {
    return QByteArrayLiteral("tarnel-preview");
}

void PreviewSchemeHandler::registerScheme() {
    if (!QWebEngineUrlScheme::schemeByName(schemeName()).name().isEmpty()) {
        return;
    }
    // A standard scheme with a host, so that the page is an origin of its own; not local and not
    // secure: it reaches no file:// address.
    QWebEngineUrlScheme scheme(schemeName());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl PreviewSchemeHandler::publish(const QByteArray& page, quint64 serial) {
    m_page = page;
    m_pageUrl = QUrl(QStringLiteral("%1://preview/?v=%2").arg(QLatin1StringView(schemeName())).arg(serial));
    return m_pageUrl;
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != QByteArrayLiteral("GET") || m_pageUrl.isEmpty() ||
        url.adjusted(QUrl::RemoveFragment) != m_pageUrl) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The device is read after this returns and must outlive the job, not go with it.
    auto* buffer = new QBuffer;
    buffer->setData(m_page);
    connect(job, &QObject::destroyed, buffer, &QObject::deleteLater);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
}

} // namespace tarnel
