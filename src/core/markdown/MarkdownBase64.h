#pragma once

#include <QtGlobal>

namespace tarnel::MarkdownBase64 {

// Units the standard Base64 encoding (with "=" padding) of `bytes` bytes takes.
constexpr qsizetype encodedLength(qsizetype bytes) {
    return (bytes + 2) / 3 * 4;
}

// Writes the Base64 encoding of in[0, bytes) as UTF-16 to out (encodedLength(bytes) units), the
// same text QByteArray::toBase64() gives, without an intermediate byte array.
void encode(const unsigned char* in, qsizetype bytes, char16_t* out);

} // namespace tarnel::MarkdownBase64
