/*
 * Turns each call from the page into the matching signal, arguments unchanged and in the same
 * order, and keeps no state between calls.
 */
#include "app/preview/PreviewBridge.h"

namespace tarnel {

void PreviewBridge::postMessage(const QString& token, const QString& name, const QJsonValue& body) {
    Q_EMIT messagePosted(token, name, body);
}

void PreviewBridge::pageParsed(const QString& token) {
    Q_EMIT parsed(token);
}

void PreviewBridge::pageDrawn(const QString& token, int sequence) {
    Q_EMIT drawn(token, sequence);
}

void PreviewBridge::blockClicked(const QString& token, int index, double fraction) {
    Q_EMIT clicked(token, index, fraction);
}

} // namespace tarnel
