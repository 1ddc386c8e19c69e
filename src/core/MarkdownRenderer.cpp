/*
 * Replaces &, <, > and the double quote with HTML entities in a single pass, so the ampersand of
 * an entity it has just written is never escaped again.
 */
#include "core/MarkdownRenderer.h"

namespace tarnel::MarkdownRenderer {

QString escapeHtml(QStringView text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace tarnel::MarkdownRenderer
