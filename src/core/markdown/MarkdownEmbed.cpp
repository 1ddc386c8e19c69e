#include "core/markdown/MarkdownEmbed.h"

#include "core/markdown/MarkdownChars.h"

#include <cstring>

namespace tarnel {

namespace {

char16_t* copy(char16_t* out, const char16_t* in, qsizetype n) {
    if (n > 0) {
        std::memcpy(out, in, size_t(n) * sizeof(char16_t));
    }
    return out + n;
}

template <size_t N>
char16_t* ascii(char16_t* out, const char (&text)[N]) {
    for (size_t i = 0; i + 1 < N; ++i) {
        *out++ = char16_t(text[i]);
    }
    return out;
}

} // namespace

void MarkdownEmbed::find(QStringView body, const std::optional<QString>& basePath,
                         MarkdownImageEmbedder* images) {
    m_elements.clear();
    m_sources.clear();
    m_truncated = false;
    const char16_t* s = body.utf16();
    const qsizetype n = body.size();
    qsizetype from = 0;
    while (from < n) {
        const qsizetype tag = MarkdownChars::findLiteral(s, from, n, QLatin1StringView("<img"));
        if (tag >= n) {
            break;
        }
        qsizetype before = tag + 4;
        qsizetype next;
        while (before < n && MarkdownChars::isSpace(MarkdownChars::codePointAt(body, before, &next))) {
            before = next;
        }
        if (before == tag + 4) {
            from = tag + 1;
            continue;
        }
        // Group 1 is lazy and stops at ">": try each "src=\"" before the first ">" in turn. The
        // source runs to the next quote, group 3 to the next ">" after it.
        qsizetype source = -1;
        qsizetype quote = -1;
        qsizetype close = -1;
        qsizetype p = before;
        for (; p < n && s[p] != u'>'; ++p) {
            if (s[p] != u's' || !body.sliced(p).startsWith(u"src=\"")) {
                continue;
            }
            const qsizetype q = body.indexOf(u'"', p + 5);
            if (q < 0) {
                m_truncated = true;
                break; // no later "src=\"" can close its quote either
            }
            if (q == p + 5) {
                continue;
            }
            const qsizetype r = body.indexOf(u'>', q + 1);
            if (r < 0) {
                m_truncated = true;
                break;
            }
            source = p;
            quote = q;
            close = r;
            break;
        }
        if (source < 0) {
            m_truncated = m_truncated || p == n;
            from = tag + 1;
            continue;
        }
        // The element matched whether or not its source embeds: the next match starts after it.
        from = close + 1;
        const QStringView src = body.sliced(source + 5, quote - source - 5);
        Element element{tag, before, source, quote, close, 0, 0, {}, {}, images != nullptr};
        // A source met before in this page gives what it gave then: its file is not looked at again.
        const auto [seen, isNew] =
            m_sources.try_emplace(std::u16string_view(src.utf16(), size_t(src.size())), qsizetype(-1));
        if (!isNew) {
            if (seen->second < 0) {
                continue;
            }
            const Element& first = m_elements[size_t(seen->second)];
            element.image = first.image;
            element.url = first.url;
            element.urlLength = first.urlLength;
        } else if (images) {
            std::optional<QByteArray> url = images->dataUrl(src, basePath);
            if (!url) {
                continue;
            }
            element.url = std::move(*url);
            element.urlLength = element.url.size();
        } else {
            std::optional<MarkdownImageSource::Image> image = MarkdownImageSource::load(src, basePath);
            if (!image) {
                continue;
            }
            element.image = std::move(*image);
            element.urlLength = MarkdownImageSource::urlLength(element.image);
        }
        element.length = 5 + (source - before) + 5 + element.urlLength + 1 + (close - quote - 1) + 1;
        if (isNew) {
            seen->second = qsizetype(m_elements.size());
        }
        m_elements.push_back(std::move(element));
    }
}

char16_t* MarkdownEmbed::write(char16_t* out, const Element& e, const char16_t* before,
                               const char16_t* after) {
    out = ascii(out, "<img ");
    out = copy(out, before, e.source - e.before);
    out = ascii(out, "src=\"");
    if (!e.given) {
        out = MarkdownImageSource::writeUrl(e.image, out);
    } else {
        out = MarkdownChars::widenLatin1(e.url.constData(), e.url.size(), out);
    }
    *out++ = u'"';
    out = copy(out, after, e.close - e.quote - 1);
    *out++ = u'>';
    return out;
}

std::vector<MarkdownEmbed::Placed> MarkdownEmbed::placedUrls() const {
    std::vector<Placed> placed;
    qsizetype shift = 0;
    for (const Element& e : m_elements) {
        if (e.given) {
            placed.push_back(Placed{e.tag + shift + 5 + (e.source - e.before) + 5, e.url});
        }
        shift += e.length - (e.close + 1 - e.tag);
    }
    return placed;
}

void MarkdownEmbed::mapOffsets(std::vector<qsizetype>& offsets) const {
    qsizetype shift = 0;
    auto element = m_elements.begin();
    for (qsizetype& offset : offsets) {
        for (; element != m_elements.end() && element->close < offset; ++element) {
            shift += element->length - (element->close + 1 - element->tag);
        }
        const bool inside = element != m_elements.end() && element->tag < offset;
        offset = inside ? -1 : offset + shift;
    }
}

void MarkdownEmbed::rewrite(MarkdownBuffer& page, qsizetype bodyStart, QLatin1StringView tail) {
    // Where the text after each element moves: the lengths added by the elements before it.
    qsizetype shift = 0;
    bool rightward = true;
    for (const Element& e : m_elements) {
        shift += e.length - (e.close + 1 - e.tag);
        rightward = rightward && shift >= 0;
    }
    const qsizetype total = page.size() + shift + tail.size();
    if (rightward) {
        page.reserve(total);
        rewriteInPlace(page, bodyStart, shift, tail);
    } else {
        // A source longer than its data URL (a tiny file behind a long name) would move text to
        // the left of where it is read from: build the page anew instead.
        rewriteCopy(page, bodyStart, total, tail);
    }
}

void MarkdownEmbed::rewriteInPlace(MarkdownBuffer& page, qsizetype bodyStart, qsizetype shift,
                                   QLatin1StringView tail) {
    char16_t* const body = page.data() + bodyStart;
    const qsizetype bodyEnd = page.size() - bodyStart;
    // Groups 1 and 3 are kept aside: an element written where it was may cover them.
    std::u16string groups;
    for (const Element& e : m_elements) {
        groups.append(body + e.before, size_t(e.source - e.before));
        groups.append(body + e.quote + 1, size_t(e.close - e.quote - 1));
    }
    size_t groupsEnd = groups.size();
    char16_t* end = body + bodyEnd + shift;
    for (const char c : tail) {
        *end++ = char16_t(static_cast<unsigned char>(c));
    }
    // Back to front: every piece of text moves right (or stays), and the text before it, not yet
    // moved, lies to its left.
    qsizetype segmentEnd = bodyEnd;
    for (auto it = m_elements.rbegin(); it != m_elements.rend(); ++it) {
        const Element& e = *it;
        const qsizetype segmentStart = e.close + 1;
        std::memmove(body + segmentStart + shift, body + segmentStart,
                     size_t(segmentEnd - segmentStart) * sizeof(char16_t));
        shift -= e.length - (e.close + 1 - e.tag);
        const size_t afterLength = size_t(e.close - e.quote - 1);
        const size_t beforeLength = size_t(e.source - e.before);
        groupsEnd -= afterLength + beforeLength;
        write(body + e.tag + shift, e, groups.data() + groupsEnd, groups.data() + groupsEnd + beforeLength);
        segmentEnd = e.tag;
    }
    page.commit(end);
}

void MarkdownEmbed::rewriteCopy(MarkdownBuffer& page, qsizetype bodyStart, qsizetype total,
                                QLatin1StringView tail) {
    MarkdownBuffer fresh;
    fresh.reserve(total);
    const char16_t* old = page.data();
    const char16_t* body = old + bodyStart;
    char16_t* out = fresh.prepare(total);
    out = copy(out, old, bodyStart);
    qsizetype copied = 0;
    for (const Element& e : m_elements) {
        out = copy(out, body + copied, e.tag - copied);
        out = write(out, e, body + e.before, body + e.quote + 1);
        copied = e.close + 1;
    }
    out = copy(out, body + copied, page.size() - bodyStart - copied);
    for (const char c : tail) {
        *out++ = char16_t(static_cast<unsigned char>(c));
    }
    fresh.commit(out);
    page.swap(fresh);
}

} // namespace tarnel
