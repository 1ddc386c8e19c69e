#include "app/preview/PreviewBridge.h"

namespace tarnel {

void PreviewBridge::postMessage(const QString& token, const QString& name, const QJsonValue& body) {
    Q_EMIT messagePosted(token, name, body);
}

void PreviewBridge::pageDrawn(const QString& token, int sequence) {
    Q_EMIT drawn(token, sequence);
}

} // namespace tarnel
