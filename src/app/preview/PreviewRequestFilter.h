#pragma once

#include <QByteArray>
#include <QWebEngineUrlRequestInterceptor>

namespace tarnel {

// The preview's network rule, below its page policy: the preview's own page, embedded images and
// images from the web; every other request (scripts, frames, connections, pings, fonts, media, prefetches,
// favicons, pages elsewhere) is blocked before it leaves.
class PreviewRequestFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit PreviewRequestFilter(QByteArray ownScheme, QObject* parent = nullptr)
        : QWebEngineUrlRequestInterceptor(parent), m_ownScheme(std::move(ownScheme)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    QByteArray m_ownScheme;
};

} // namespace tarnel
