#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

namespace tarnel {

// The object the preview page reaches over the web channel. It only passes calls on: whether a call
// comes from the page being shown is decided by its owner from the token.
class PreviewBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A message of the page's bridge (a task the user toggled, under the name "tarnel").
    Q_INVOKABLE void postMessage(const QString& token, const QString& name, const QJsonValue& body);
    // The page's document has been parsed whole: its blocks are all there, images may still be coming.
    Q_INVOKABLE void pageParsed(const QString& token);
    // A frame has been drawn since the page was parsed (0) or since its patch `sequence` was made.
    Q_INVOKABLE void pageDrawn(const QString& token, int sequence);
    // The user clicked element `index` of the page's wrapper, whose top was at `fraction` of the view.
    Q_INVOKABLE void blockClicked(const QString& token, int index, double fraction);

Q_SIGNALS:
    void messagePosted(const QString& token, const QString& name, const QJsonValue& body);
    void parsed(const QString& token);
    void drawn(const QString& token, int sequence);
    void clicked(const QString& token, int index, double fraction);
};

} // namespace tarnel
