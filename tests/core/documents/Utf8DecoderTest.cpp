// The one-pass decoder against Qt's strict UTF-8 decoder: every one- and two-byte input, every lead
// byte with the edges of the continuation range after it, and random texts broken and cut into
// pieces at every place, so that sequences split between pieces and the 16-byte ASCII steps meet
// every kind of neighbour.
#include "core/documents/Utf8Decoder.h"

#include <QStringDecoder>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace tarnel {
namespace {

std::optional<QString> qtDecode(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

struct Decoded {
    std::optional<QString> text;
    bool carriageReturn = false;
};

// Fed in pieces that end at each of `cuts` (increasing offsets into bytes).
Decoded decodeInPieces(QByteArrayView bytes, const std::vector<qsizetype>& cuts, qsizetype expected) {
    Utf8Decoder decoder(expected);
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        decoder.feed(bytes.sliced(from, cut - from));
        from = cut;
    }
    decoder.feed(bytes.sliced(from));
    Decoded out;
    out.carriageReturn = decoder.sawCarriageReturn();
    out.text = decoder.finish();
    return out;
}

// Whole, one byte per piece, cut once at every offset, and in pieces of two to five bytes.
void expectSameAsQt(const QByteArray& bytes) {
    SCOPED_TRACE(bytes.toHex(' ').toStdString());
    const std::optional<QString> expected = qtDecode(bytes);
    std::vector<std::vector<qsizetype>> splits = {{}};
    for (qsizetype size = 1; size <= (bytes.size() > 8 ? 5 : 1); ++size) {
        std::vector<qsizetype> cuts;
        for (qsizetype at = size; at < bytes.size(); at += size) {
            cuts.push_back(at);
        }
        splits.push_back(cuts);
    }
    for (qsizetype at = 1; at < bytes.size() && bytes.size() < 64; ++at) {
        splits.push_back({at});
    }
    for (const std::vector<qsizetype>& cuts : splits) {
        // Room for every unit from the start, and none (the decoder has to grow).
        for (const qsizetype expectedBytes : {bytes.size(), qsizetype(0)}) {
            const Decoded decoded = decodeInPieces(bytes, cuts, expectedBytes);
            ASSERT_EQ(decoded.text.has_value(), expected.has_value()) << cuts.size() << " pieces";
            if (expected) {
                ASSERT_EQ(decoded.text->toStdU16String(), expected->toStdU16String());
                ASSERT_EQ(decoded.carriageReturn, expected->contains(u'\r'));
            }
        }
    }
}

TEST(Utf8Decoder, EveryShortSequenceAsQt) {
    for (int a = 0; a < 256; ++a) {
        const char first = char(a);
        expectSameAsQt(QByteArray(1, first));
        for (int b = 0; b < 256; ++b) {
            const QByteArray two = QByteArray(1, first) + char(b);
            ASSERT_NO_FATAL_FAILURE(expectSameAsQt(two));
            ASSERT_NO_FATAL_FAILURE(expectSameAsQt(two + "ab"));
        }
    }
}

TEST(Utf8Decoder, ThreeAndFourByteSequencesAsQt) {
    // Every lead byte that can start a long sequence and every second byte, with the follow-up bytes at
    // the edges of the continuation range and just outside it.
    const std::vector<int> follow = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90,
                                     0x9F, 0xA0, 0xA1, 0xBF, 0xC0, 0xE0, 0xFF};
    for (int a = 0xC0; a < 0x100; ++a) {
        for (const int b : follow) {
            for (const int c : follow) {
                const QByteArray three = QByteArray(1, char(a)) + char(b) + char(c);
                ASSERT_NO_FATAL_FAILURE(expectSameAsQt(three));
                for (const int d : {0x20, 0x80, 0xBF, 0xC0}) {
                    ASSERT_NO_FATAL_FAILURE(expectSameAsQt(three + char(d) + "x"));
                }
            }
        }
    }
}

TEST(Utf8Decoder, NamedCases) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"empty", QByteArray(), true},
        {"byte-order mark stays text", QByteArray("\xEF\xBB\xBFx"), true},
        {"largest code point", QByteArray("\xF4\x8F\xBF\xBF"), true},
        {"beyond U+10FFFF", QByteArray("\xF4\x90\x80\x80"), false},
        {"overlong slash", QByteArray("\xC0\xAF"), false},
        {"overlong three bytes", QByteArray("\xE0\x80\xAF"), false},
        {"surrogate", QByteArray("\xED\xA0\x80"), false},
        {"last before surrogates", QByteArray("\xED\x9F\xBF"), true},
        {"noncharacter U+FFFF", QByteArray("\xEF\xBF\xBF"), true},
        {"truncated at the end", QByteArray("abc\xE4\xB8"), false},
        {"stray continuation", QByteArray("a\x80z"), false},
        {"NUL", QByteArray("a\0b", 3), true},
        {"CRLF after a long ASCII run", QByteArray(40, 'a') + "\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Utf8Decoder decoder(c.bytes.size());
        decoder.feed(c.bytes);
        const std::optional<QString> text = decoder.finish();
        EXPECT_EQ(text.has_value(), c.valid);
        ASSERT_NO_FATAL_FAILURE(expectSameAsQt(c.bytes));
    }
}

TEST(Utf8Decoder, RandomTextsInRandomPiecesAsQt) {
    const std::vector<char32_t> pool = {u'a',   u' ',   u'\n',  u'\r',  u'#',    0xA0,
                                        0x301,  0x4E2D, 0x6587, 0xFF0C, 0x1F600, 0x10FFFF,
                                        0xFEFF, 0xFFFF, 0x7FF,  0x800,  0xFFFD,  0x10000};
    std::mt19937 random(51);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = int(random() % 80);
        for (int i = 0; i < length; ++i) {
            // Long ASCII runs now and then, so the 16-byte steps run into every other kind of byte.
            if (random() % 8 == 0) {
                text += QString(int(random() % 40), QChar(u'x'));
            }
            const char32_t c = pool[random() % pool.size()];
            text += QString::fromUcs4(&c, 1);
        }
        QByteArray bytes = text.toUtf8();
        if (round % 3 == 0 && !bytes.isEmpty()) {
            bytes[qsizetype(random() % bytes.size())] = char(random() % 256);
        }
        if (round % 5 == 0 && !bytes.isEmpty()) {
            bytes.chop(qsizetype(random() % 3));
        }
        std::vector<qsizetype> cuts;
        for (qsizetype at = 0; at < bytes.size(); at += 1 + qsizetype(random() % 20)) {
            cuts.push_back(at);
        }
        const std::optional<QString> expected = qtDecode(bytes);
        const Decoded decoded = decodeInPieces(bytes, cuts, bytes.size() / 2);
        ASSERT_EQ(decoded.text.has_value(), expected.has_value()) << bytes.toHex(' ').toStdString();
        if (expected) {
            ASSERT_EQ(decoded.text->toStdU16String(), expected->toStdU16String());
            ASSERT_EQ(decoded.carriageReturn, expected->contains(u'\r'));
        }
    }
}

TEST(Utf8Decoder, AFailureStaysAFailure) {
    Utf8Decoder decoder;
    EXPECT_TRUE(decoder.feed("ab"));
    EXPECT_FALSE(decoder.feed("\xFF"));
    EXPECT_FALSE(decoder.feed("cd"));
    EXPECT_FALSE(decoder.finish().has_value());
}

} // namespace
} // namespace tarnel
