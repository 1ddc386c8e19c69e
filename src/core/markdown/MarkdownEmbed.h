#pragma once

#include "core/markdown/MarkdownBuffer.h"
#include "core/markdown/MarkdownImageEmbedder.h"
#include "core/markdown/MarkdownImageSource.h"

#include <QStringView>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnel {

// Image embedding on the preview page: the <img\s+([^>]*?)src="([^"]+)"([^>]*)> elements of the
// body whose source names a local image are rewritten to "<img " + $1 + "src=\"" + its data URL +
// "\"" + $3 + ">". All files are read first, so the size of the page is known exactly: the page
// buffer grows once and the body is rewritten in place, back to front, with the Base64 text
// written straight into it.
class MarkdownEmbed {
public:
    // Finds the elements of body whose source embeds, and reads their files (or asks images), once
    // for each distinct source of the page.
    void find(QStringView body, const std::optional<QString>& basePath,
              MarkdownImageEmbedder* images = nullptr);
    bool empty() const { return m_elements.empty(); }

    // Whether more text after the body could have changed what find found: an element that
    // might match ran into its end.
    bool truncated() const { return m_truncated; }

    // Moves ascending body offsets to where rewrite puts them; one that falls inside a rewritten
    // element becomes -1.
    void mapOffsets(std::vector<qsizetype>& offsets) const;

    // The body is page[bodyStart, page.size()): rewrites it and appends tail.
    void rewrite(MarkdownBuffer& page, qsizetype bodyStart, QLatin1StringView tail);

    // A data URL an embedder gave, and the body offset rewrite writes it at.
    struct Placed {
        qsizetype at = 0;
        QByteArray url;
    };
    // Those of every element found, in body order.
    std::vector<Placed> placedUrls() const;

private:
    // Positions in the body.
    struct Element {
        qsizetype tag;                    // "<img"
        qsizetype before;                 // group 1
        qsizetype source;                 // "src=\"", the end of group 1
        qsizetype quote;                  // the quote ending the source; group 3 follows
        qsizetype close;                  // ">"
        qsizetype length;                 // of the rewritten element
        qsizetype urlLength;              // of the data URL
        MarkdownImageSource::Image image; // read here, or
        QByteArray url;                   // the data URL an embedder gave
        bool given = false;               // url, not image
    };

    // Writes the rewritten element; its groups 1 and 3 are given (they may have been moved).
    static char16_t* write(char16_t* out, const Element& e, const char16_t* before, const char16_t* after);
    void rewriteInPlace(MarkdownBuffer& page, qsizetype bodyStart, qsizetype shift, QLatin1StringView tail);
    void rewriteCopy(MarkdownBuffer& page, qsizetype bodyStart, qsizetype total, QLatin1StringView tail);

    std::vector<Element> m_elements;
    // Each source of this page, with the element that first embedded it (-1: it does not embed).
    std::unordered_map<std::u16string_view, qsizetype> m_sources;
    bool m_truncated = false;
};

} // namespace tarnel
