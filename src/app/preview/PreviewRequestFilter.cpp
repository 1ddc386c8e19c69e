/*
 * Judges a request by its scheme, resource type and method, starting from a refusal, so that a
 * scheme not named here is blocked.
 */
#include "app/preview/PreviewRequestFilter.h"

#include <QUrl>

namespace tarnel {

void PreviewRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QString scheme = info.requestUrl().scheme();
    const auto type = info.resourceType();
    const bool image = type == QWebEngineUrlRequestInfo::ResourceTypeImage;
    bool allowed = false;
    if (scheme == QLatin1StringView(m_ownScheme)) {
        // The preview's own address is let through as the main frame only, not as a subframe or
        // image.
        allowed = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    } else if (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https")) {
        allowed = image && info.requestMethod() == QByteArrayLiteral("GET");
    } else if (scheme == QLatin1StringView("data")) {
        allowed = image;
    }
    info.block(!allowed);
}

} // namespace tarnel
