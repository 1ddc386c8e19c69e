#include "app/editor/EditorDocumentText.h"

#include "app/editor/EditorPieces.h"

#include <QTextBlock>
#include <QTextDocument>

namespace tarnel::EditorDocumentText {

namespace {

constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kFrameStart = 0xFDD0;
constexpr char16_t kFrameEnd = 0xFDD1;

} // namespace

QString toDocument(QString text) {
    const qsizetype size = text.size();
    // This first scan reads through constData(), so a text with nothing to replace is returned
    // without its shared buffer being copied.
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype i = 0;
    // Setting the lowest bit maps U+2028 to U+2029 and leaves U+2029 as it is, so one comparison
    // catches both.
    while (i < size && units[i] != u'\r' && (units[i] | 1) != kParagraphSeparator &&
           units[i] != kFrameStart && units[i] != kFrameEnd) {
        ++i;
    }
    if (i == size) {
        return text;
    }
    // data() may detach and move the buffer, so the pointer is taken anew; the units before i need
    // no second look.
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (; i < size; ++i) {
        switch (out[i]) {
        case u'\r':
            out[i] = kCarriageReturnStandIn;
            break;
        case kParagraphSeparator:
            out[i] = kParagraphSeparatorStandIn;
            break;
        case kLineSeparator:
            out[i] = kLineSeparatorStandIn;
            break;
        case kFrameStart:
            out[i] = kFrameStartStandIn;
            break;
        case kFrameEnd:
            out[i] = kFrameEndStandIn;
            break;
        default:
            break;
        }
    }
    return text;
}

QString fromDocument(QString documentText) {
    const qsizetype size = documentText.size();
    char16_t* units = reinterpret_cast<char16_t*>(documentText.data());
    // One branch-free pass turns block breaks and joints (U+2029, U+2028) back into line feeds and
    // notes whether any stand-in is present; the rare second pass restores those.
    unsigned standIns = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        units[i] = char16_t(unit | 1) == kParagraphSeparator ? u'\n' : unit;
        standIns |= unsigned(char16_t(unit - kCarriageReturnStandIn) < 5);
    }
    if (standIns == 0) {
        return documentText;
    }
    // Restoring has to wait until the first pass is over: a genuine U+2028 or U+2029 put back
    // earlier would be turned into a line feed by it.
    for (qsizetype i = 0; i < size; ++i) {
        switch (units[i]) {
        case kCarriageReturnStandIn:
            units[i] = u'\r';
            break;
        case kParagraphSeparatorStandIn:
            units[i] = kParagraphSeparator;
            break;
        case kFrameStartStandIn:
            units[i] = kFrameStart;
            break;
        case kFrameEndStandIn:
            units[i] = kFrameEnd;
            break;
        case kLineSeparatorStandIn:
            units[i] = kLineSeparator;
            break;
        default:
            break;
        }
    }
    return documentText;
}

QString text(const QTextDocument& document) {
    return EditorPieces::text(document);
}

// block.text() holds no block break, so the line feeds in the result come from joints alone.
QString blockText(const QTextBlock& block) {
    return fromDocument(block.text());
}

} // namespace tarnel::EditorDocumentText
