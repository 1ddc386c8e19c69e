#pragma once

#include "core/documents/DocumentFormat.h"
#include "core/documents/LoadedDocument.h"
#include "core/documents/Utf8Decoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <functional>
#include <optional>

// Bytes of a Markdown file <-> editor text, without touching the disk.
// decode(encode(t, f)) gives back t and f, and encode(decode(b)) gives back b, for every valid
// UTF-8 input b: nothing but the line breaks and the byte-order mark is ever rewritten.
namespace tarnel::DocumentCodec {

// UTF-16 units encoded per step: the write never holds a second copy of the whole file.
inline constexpr qsizetype defaultEncodeChunk = 1 << 20;

// Strict UTF-8 (overlong forms, surrogates, code points above U+10FFFF and truncated
// sequences are refused); nothing when the bytes are not valid UTF-8. Line breaks are
// rewritten in place, so the text is the only copy made.
std::optional<LoadedDocument> decode(QByteArrayView bytes);

// The same for a file's bytes fed to `decoder` piece by piece as they were read, all of them.
std::optional<LoadedDocument> decode(Utf8Decoder& decoder);

// Hands the encoded file to sink piece by piece (each piece at most about 3 × chunkUnits
// bytes); stops and answers false as soon as sink answers false.
bool encode(QStringView editorText, const DocumentFormat& format,
            const std::function<bool(QByteArrayView)>& sink, qsizetype chunkUnits = defaultEncodeChunk);

// The whole file in memory.
QByteArray encode(QStringView editorText, const DocumentFormat& format);

} // namespace tarnel::DocumentCodec
