#include "core/preview/PreviewInertImages.h"

namespace tarnel::PreviewInertImages {

namespace {

constexpr QStringView kOpen = u"<img alt=\"";
constexpr QStringView kSource = u"\" src=\"";

char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool isAlpha(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSchemeChar(char16_t c) {
    return isAlpha(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// The renderer's element at `at`: the end of its alternative text, of its source and of the element.
struct Element {
    qsizetype altEnd = -1;
    qsizetype sourceStart = -1;
    qsizetype sourceEnd = -1;
    qsizetype end = -1;
};

// `next` is the first of the embedded data URLs not before this element: one that is its source is
// passed over by its known length.
Element elementAt(QStringView html, qsizetype at, const QList<MarkdownRenderer::Block::Embedded>& embedded,
                  qsizetype& next) {
    Element e;
    if (!html.sliced(at).startsWith(kOpen)) {
        return e;
    }
    const qsizetype altEnd = html.indexOf(u'"', at + kOpen.size());
    if (altEnd < 0 || !html.sliced(altEnd).startsWith(kSource)) {
        return e;
    }
    const qsizetype sourceStart = altEnd + kSource.size();
    while (next < embedded.size() && embedded[next].at < sourceStart) {
        ++next;
    }
    const bool given = next < embedded.size() && embedded[next].at == sourceStart;
    const qsizetype sourceEnd =
        given ? sourceStart + embedded[next].url.size() : html.indexOf(u'"', sourceStart);
    if (sourceEnd <= sourceStart || sourceEnd + 1 >= html.size() || html[sourceEnd] != u'"' ||
        html[sourceEnd + 1] != u'>') {
        return e;
    }
    return Element{altEnd, sourceStart, sourceEnd, sourceEnd + 2};
}

// Where the tag starting at `at` ends (after its ">"), quoted attribute values passed over.
qsizetype tagEnd(QStringView html, qsizetype at) {
    bool quoted = false;
    for (qsizetype i = at + 1; i < html.size(); ++i) {
        const char16_t c = html[i].unicode();
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u'>' && !quoted) {
            return i + 1;
        }
    }
    return html.size();
}

} // namespace

bool loadable(QStringView src) {
    // The URL parser drops leading and trailing C0 controls and spaces, and tabs and line breaks anywhere.
    qsizetype i = 0;
    while (i < src.size() && src[i].unicode() <= 0x20) {
        ++i;
    }
    QString scheme;
    for (; i < src.size(); ++i) {
        const char16_t c = src[i].unicode();
        if (c == u'\t' || c == u'\n' || c == u'\r') {
            continue;
        }
        if (c == u':') {
            break;
        }
        if (scheme.isEmpty() ? !isAlpha(c) : !isSchemeChar(c)) {
            return false;
        }
        scheme.append(QChar(lower(c)));
        if (scheme.size() > 5) {
            return false;
        }
    }
    if (i >= src.size()) {
        return false; // no scheme: an address relative to the page
    }
    return scheme == u"http" || scheme == u"https" || scheme == u"data";
}

qsizetype rewrite(MarkdownRenderer::Block& block) {
    QString& html = block.html;
    QList<MarkdownRenderer::Block::Embedded>& embedded = block.embedded;
    const QStringView view(html);
    // Every element rewritten starts with kOpen: a block without it is passed over by one vector search
    // instead of a walk over each of its tags.
    if (!view.contains(kOpen)) {
        return 0;
    }
    qsizetype count = 0;
    qsizetype next = 0;
    qsizetype moved = 0;  // how far left the text after the last rewritten element moves
    qsizetype placed = 0; // the embedded URLs before that element, already moved
    QString out;
    qsizetype copied = 0;
    qsizetype at = 0;
    while ((at = view.indexOf(u'<', at)) >= 0) {
        const Element e = elementAt(view, at, embedded, next);
        if (e.end < 0) {
            at = tagEnd(view, at);
            continue;
        }
        if (loadable(view.sliced(e.sourceStart, e.sourceEnd - e.sourceStart))) {
            at = e.end;
            continue;
        }
        if (count++ == 0) {
            out.reserve(html.size());
        }
        out.append(view.sliced(copied, at - copied));
        out.append(u"<span class=\"");
        out.append(kClass);
        out.append(u"\">");
        // The attribute's text as the browser shows it: its entities stay, its markup is text.
        for (const QChar c : view.sliced(at + kOpen.size(), e.altEnd - at - kOpen.size())) {
            if (c == u'<') {
                out.append(u"&lt;");
            } else if (c == u'>') {
                out.append(u"&gt;");
            } else {
                out.append(c);
            }
        }
        out.append(u"</span>");
        for (; placed < embedded.size() && embedded[placed].at < at; ++placed) {
            embedded[placed].at -= moved;
        }
        moved = e.end - out.size();
        copied = at = e.end;
    }
    if (count > 0) {
        for (; placed < embedded.size(); ++placed) {
            embedded[placed].at -= moved;
        }
        out.append(view.sliced(copied));
        html = std::move(out);
    }
    return count;
}

} // namespace tarnel::PreviewInertImages
