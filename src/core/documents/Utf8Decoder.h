#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace tarnel {

// Strict UTF-8 to UTF-16 in one pass over bytes that arrive piece by piece (a character may be split
// between two pieces), so a file can be decoded as it is read without ever holding all of its bytes.
// Refuses exactly what QStringDecoder refuses: overlong forms, surrogates, code points above U+10FFFF,
// stray continuation bytes and truncated sequences. A byte-order mark is text here.
class Utf8Decoder {
public:
    // expectedBytes: how many bytes will come (the file's size); more or fewer still decode correctly.
    explicit Utf8Decoder(qsizetype expectedBytes = 0);

    // False, now and for every later piece, once the bytes are not valid UTF-8.
    bool feed(QByteArrayView piece);

    // The text of every piece fed; nothing when the bytes were not valid or ended inside a character.
    std::optional<QString> finish();

    // Whether the text holds a carriage return: only then do its line breaks need any work.
    bool sawCarriageReturn() const { return m_carriageReturn; }

private:
    bool decode(const unsigned char* p, const unsigned char* end);
    void ensureRoom(qsizetype units);

    QString m_text;
    qsizetype m_length = 0;
    unsigned char m_carry[4] = {};
    int m_carried = 0;
    bool m_valid = true;
    bool m_carriageReturn = false;
};

} // namespace tarnel
