/*
 * Converts between the UTF-8 bytes of a file and the text in the editor. Decoding takes the
 * finished text out of a Utf8Decoder, strips the leading mark and normalizes line breaks,
 * recording both in the document's format. Encoding walks the text line by line and uses that
 * format to put the mark and each break back, passing the bytes through one reused buffer to a
 * sink.
 */
#include "core/documents/DocumentCodec.h"

#include <QStringEncoder>
#include <algorithm>
#include <cstring>

namespace tarnel::DocumentCodec {

namespace {

constexpr char utf8Bom[] = "\xEF\xBB\xBF";
constexpr char16_t kByteOrderMark = 0xFEFF;

} // namespace

std::optional<LoadedDocument> decode(QByteArrayView bytes) {
    Utf8Decoder decoder(bytes.size());
    // The answer of feed is not needed here, since finish decides whether there is a text.
    decoder.feed(bytes);
    return decode(decoder);
}

std::optional<LoadedDocument> decode(Utf8Decoder& decoder) {
    std::optional<QString> text = decoder.finish();
    if (!text) {
        return std::nullopt;
    }
    LoadedDocument document;
    // Only the file's own mark is taken off (from the front, which moves no text); a further U+FEFF is text.
    if (text->startsWith(QChar(kByteOrderMark))) {
        document.format.byteOrderMark = true;
        text->remove(0, 1);
    }
    // Without a carriage return the default line endings already fit, and the pass over the text
    // is spared.
    if (decoder.sawCarriageReturn()) {
        document.format.lineEndings = LineEndings::normalize(*text);
    }
    document.editorText = std::move(*text);
    return document;
}

bool encode(QStringView editorText, const DocumentFormat& format,
            const std::function<bool(QByteArrayView)>& sink, qsizetype chunkUnits) {
    // Two units at least, so a piece never has to end inside a surrogate pair.
    chunkUnits = std::max<qsizetype>(chunkUnits, 2);
    // Stateless means no half surrogate pair is carried from one call to the next, so each piece
    // must hold whole pairs.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Room for one full piece, with a little over for the mark or a line break: makeRoom does not
    // measure again after a flush, so no single request may exceed this.
    const qsizetype capacity = encoder.requiredSpace(chunkUnits) + 8;
    QByteArray buffer(capacity, Qt::Uninitialized);
    char* const begin = buffer.data();
    char* out = begin;

    const auto flush = [&] {
        // The sink never sees an empty piece; for an empty text without a mark it is not called at
        // all.
        if (out == begin)
            return true;
        const bool accepted = sink(QByteArrayView(begin, out - begin));
        out = begin;
        return accepted;
    };
    const auto makeRoom = [&](qsizetype bytesNeeded) {
        return capacity - (out - begin) >= bytesNeeded || flush();
    };
    const auto putRaw = [&](QByteArrayView raw) {
        if (!makeRoom(raw.size()))
            return false;
        std::memcpy(out, raw.data(), size_t(raw.size()));
        out += raw.size();
        return true;
    };

    if (format.byteOrderMark && !putRaw(QByteArrayView(utf8Bom, 3)))
        return false;

    const LineEndings& endings = format.lineEndings;
    // Plain "\n" files need no per-line work: the text is written as it is.
    const bool asIs = !endings.isMixed() && endings.dominant() == LineEndings::Style::Lf;
    const qsizetype n = editorText.size();
    qsizetype pos = 0;
    // Counts the breaks written so far, because the format knows each break's style by its
    // position in the text.
    qsizetype breakIndex = 0;
    while (pos < n) {
        qsizetype lineEnd = asIs ? n : editorText.indexOf(u'\n', pos);
        if (lineEnd < 0)
            lineEnd = n;
        while (pos < lineEnd) {
            qsizetype take = std::min(chunkUnits, lineEnd - pos);
            // With chunkUnits 2 and "a" followed by an emoji (3 units), the first take of 2 would
            // end on the high surrogate, so it shrinks to 1 and the pair goes out whole in the
            // next round.
            if (pos + take < lineEnd && editorText[pos + take - 1].isHighSurrogate())
                --take;
            const QStringView piece = editorText.sliced(pos, take);
            if (!makeRoom(encoder.requiredSpace(piece.size())))
                return false;
            out = encoder.appendToBuffer(out, piece);
            pos += take;
        }
        // A last line without a break ends at n and gets none added.
        if (lineEnd < n) {
            if (!putRaw(LineEndings::bytes(endings.at(breakIndex++))))
                return false;
            pos = lineEnd + 1;
        }
    }
    return flush();
}

QByteArray encode(QStringView editorText, const DocumentFormat& format) {
    QByteArray bytes;
    // Enough for ASCII text with "\n" breaks and a mark; other text makes the array grow.
    bytes.reserve(editorText.size() + 3);
    encode(editorText, format, [&](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

} // namespace tarnel::DocumentCodec
