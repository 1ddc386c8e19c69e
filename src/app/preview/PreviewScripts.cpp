#include "app/preview/PreviewScripts.h"

#include "core/markdown/MarkdownPageFrame.h"
#include "core/preview/PreviewGroups.h"
#include "core/preview/PreviewInertImages.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <algorithm>

namespace tarnel::PreviewScripts {

namespace {

// A script compiled into the application. Without it the preview can show nothing: the build is broken.
QString resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("The script %s is missing from the application's resources", qUtf8Printable(path));
    }
    return QString::fromUtf8(file.readAll());
}

// A script of resources/preview, which is one function expression for the caller to call.
QString scriptFunction(const QString& name) {
    const QString path = QStringLiteral(":/preview/") + name;
    QString text = resourceText(path).trimmed();
    if (!text.endsWith(u')')) {
        qFatal("The script %s does not end with its function expression", qUtf8Printable(path));
    }
    return text;
}

// `before`, `config` as JSON, then `after`: the configuration enters the script as one JSON value,
// nothing of it as code. It is serialised once and decoded straight into the script, with no copy in
// between: a patch's configuration holds the new blocks' HTML, megabytes of it.
QString compose(QStringView before, const QJsonObject& config, QStringView after) {
    const QByteArray json = QJsonDocument(config).toJson(QJsonDocument::Compact);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString script(before.size() + utf8.requiredSpace(json.size()) + after.size(), Qt::Uninitialized);
    QChar* out = std::copy(before.begin(), before.end(), script.data());
    out = utf8.appendToBuffer(out, json);
    out = std::copy(after.begin(), after.end(), out);
    script.truncate(out - script.constData());
    return script;
}

// Shared by the patch and the lone reveal, so the names must be those that align() and follow() in
// the bridge read. within is a share of the block's height, fraction one of the view's. A block at
// 100, 200 high, with within 0.5 has its place at 200; in a view of 800 with fraction 0.2 that
// place belongs at 160. The 40 between them is less than an eighth of the view (100), so the page
// moves only if always is set. An index below 0 scrolls nothing.
QJsonObject revealObject(const Reveal& r) {
    return QJsonObject{
        {"index", r.index}, {"within", r.within}, {"fraction", r.fraction}, {"always", r.always}};
}

} // namespace

QString bridge(const QString& token, const ScrollTarget& scroll, int group, const QList<int>& estimates) {
    // qwebchannel.js declares QWebChannel in a function of its own, strict as the bridge is, and the
    // bridge is called with it and with the page frame's task box listener: code of the application's
    // own, never built from a page or a document.
    static const QString before = QStringLiteral("(function () {\n'use strict';\n") +
                                  resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
                                  QStringLiteral("\n;\n") + scriptFunction(QStringLiteral("bridge.js")) +
                                  u'(';
    static const QString after = QStringLiteral(", QWebChannel, ") +
                                 QString(MarkdownPageFrame::kCheckboxListener) +
                                 QStringLiteral(");\n})();\n");
    const QJsonObject config{
        {"token", token},
        {"scroll", QJsonObject{{"x", scroll.x}, {"y", scroll.y}, {"bottom", scroll.bottom}}},
        {"groupSize", group},
        {"estimates", QJsonArray::fromVariantList(QVariantList(estimates.begin(), estimates.end()))},
        {"selector", QString(MarkdownPageFrame::kCheckboxSelector)},
        {"groupClass", QString(PreviewGroups::kClass)},
        {"nearClass", QString(PreviewGroups::kNearClass)},
        {"missingImageClass", QString(PreviewInertImages::kClass)},
    };
    return compose(before, config, after);
}

QString reveal(const Reveal& r) {
    static const QString before = scriptFunction(QStringLiteral("reveal.js")) + u'(';
    return compose(before, revealObject(r), u")");
}

QString patch(const Patch& p) {
    static const QString before = scriptFunction(QStringLiteral("patch.js")) + u'(';
    const QJsonObject config{
        {"page", p.pageQuery},          {"sequence", p.sequence},           {"first", p.blocks.first},
        {"removed", p.blocks.removed},  {"count", p.blocks.count},          {"html", p.blocks.html},
        {"resetChecks", p.resetChecks}, {"reveal", revealObject(p.reveal)},
    };
    return compose(before, config, u")");
}

} // namespace tarnel::PreviewScripts
