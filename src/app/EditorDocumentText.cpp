#include "app/EditorDocumentText.h"

#include <QTextBlock>
#include <QTextDocument>

namespace tarnel::EditorDocumentText {

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kFrameStart = 0xFDD0;
constexpr char16_t kFrameEnd = 0xFDD1;

} // namespace

QString toDocument(QString text) {
    const qsizetype size = text.size();
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype i = 0;
    // Read through constData, so a text with nothing to swap is returned without being copied.
    while (i < size && units[i] != u'\r' && units[i] != kParagraphSeparator && units[i] != kFrameStart &&
           units[i] != kFrameEnd) {
        ++i;
    }
    if (i == size) {
        return text;
    }
    // data() detaches a shared string, so the caller's copy is not changed.
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (; i < size; ++i) {
        switch (out[i]) {
        case u'\r':
            out[i] = kCarriageReturnStandIn;
            break;
        case kParagraphSeparator:
            out[i] = kParagraphSeparatorStandIn;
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
    const auto* units = reinterpret_cast<const char16_t*>(documentText.constData());
    qsizetype i = 0;
    while (i < size && units[i] != kParagraphSeparator && (units[i] < 0xFFF0 || units[i] > 0xFFF3)) {
        ++i;
    }
    if (i == size) {
        return documentText;
    }
    char16_t* out = reinterpret_cast<char16_t*>(documentText.data());
    for (; i < size; ++i) {
        switch (out[i]) {
        case kParagraphSeparator:
            out[i] = u'\n';
            break;
        case kCarriageReturnStandIn:
            out[i] = u'\r';
            break;
        case kParagraphSeparatorStandIn:
            out[i] = kParagraphSeparator;
            break;
        case kFrameStartStandIn:
            out[i] = kFrameStart;
            break;
        case kFrameEndStandIn:
            out[i] = kFrameEnd;
            break;
        default:
            break;
        }
    }
    return documentText;
}

QString text(const QTextDocument& document) {
    // The raw text, since toPlainText would also turn no-break spaces into ordinary ones.
    return fromDocument(document.toRawText());
}

QString blockText(const QTextBlock& block) {
    return fromDocument(block.text());
}

} // namespace tarnel::EditorDocumentText
