#include "core/preview/PreviewContentPolicy.h"

#include "core/markdown/MarkdownRenderer.h"
#include "core/preview/PreviewGroups.h"

#include <QCryptographicHash>

namespace tarnel::PreviewContentPolicy {

namespace {

// 'sha256-…' of the text between `open` and `close` in the renderer's own page frame.
QString hashSource(QStringView frame, QLatin1StringView open, QLatin1StringView close) {
    const qsizetype start = frame.indexOf(open);
    const qsizetype end = start < 0 ? -1 : frame.indexOf(close, start + open.size());
    if (end < 0) {
        return QStringLiteral("'none'");
    }
    const QByteArray content = frame.sliced(start + open.size(), end - start - open.size()).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toBase64();
    return QStringLiteral("'sha256-%1'").arg(QString::fromLatin1(digest));
}

QString buildPolicy() {
    // The frame of an empty document: the fixed head, style sheet and script every page carries.
    const QString frame = MarkdownRenderer::html(u"", std::nullopt);
    const QString script = hashSource(frame, QLatin1StringView("<script>"), QLatin1StringView("</script>"));
    const QString style = hashSource(frame, QLatin1StringView("<style>"), QLatin1StringView("</style>"));
    // base-uri and form-action do not fall back to default-src. Without 'unsafe-inline' and
    // 'unsafe-hashes', event-handler attributes, style attributes and javascript: URLs are refused.
    return QStringLiteral("default-src 'none'; script-src %1; style-src %2; img-src data: http: https:; "
                          "base-uri 'none'; form-action 'none'")
        .arg(script, style);
}

} // namespace

QString policy() {
    static const QString text = buildPolicy();
    return text;
}

QString apply(QStringView page) {
    static const QString meta =
        QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">\n").arg(policy());
    // Right after the charset declaration, which must come first, and before the base element.
    static const QLatin1StringView charset("<meta charset=\"utf-8\">\n");
    static const QLatin1StringView head("<head>\n");
    qsizetype at = page.indexOf(charset);
    if (at >= 0) {
        at += charset.size();
    } else if ((at = page.indexOf(head)) >= 0) {
        at += head.size();
    } else {
        at = 0;
    }
    QString result;
    result.reserve(page.size() + meta.size());
    result.append(page.first(at));
    result.append(meta);
    result.append(page.sliced(at));
    return result;
}

QByteArray served(const MarkdownRenderer::Page& page, int groupSize) {
    // The policy goes into the head; the blocks are encoded one by one, without a joined copy.
    QByteArray bytes = apply(page.head).toUtf8();
    PreviewGroups::appendBody(bytes, page.blocks, groupSize);
    bytes += page.tail.toUtf8();
    return bytes;
}

} // namespace tarnel::PreviewContentPolicy
