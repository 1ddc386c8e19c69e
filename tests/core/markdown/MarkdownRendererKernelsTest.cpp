// The renderer's vectorised and table-driven kernels against plain implementations.
#include "core/markdown/MarkdownBase64.h"
#include "core/markdown/MarkdownBuffer.h"
#include "core/markdown/MarkdownChars.h"
#include "core/markdown/MarkdownScan.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace tarnel {
namespace {

// Units that must and must not be taken for markers: every marker, their neighbours in the nibble
// tables, and units whose low byte is a marker.
const char16_t kUnits[] = {u'[',   u']',   u')',   u'(',   u'`',   u'*',   u'!',  u'|',   u'&',   u'<',
                           u'>',   u'"',   u'a',   u' ',   u'\n',  u',',   u'.',  u'+',   u'-',   u'2',
                           u'6',   u'9',   u':',   u';',   u'=',   u'\\',  u'Y',  u'p',   u'{',   u'}',
                           u'~',   0x00,   0x7F,   0x80,   0xA2,   0xDB,   0xFF,  0x015B, 0x0160, 0x0A7C,
                           0x2A2A, 0x5B00, 0x8000, 0xD83D, 0xDE00, 0xFF5B, 0xFFFF};

// The plain reference the kernels are measured against. It compares whole 16-bit units, so 0x015B,
// whose low byte equals "[", is no marker, and neither is "(". Units from n onwards are not looked
// at.
std::vector<qsizetype> expectedMarkers(const QString& text, qsizetype n) {
    std::vector<qsizetype> positions;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.utf16()[i];
        const bool marker = c == u'[' || c == u']' || c == u')' || c == u'`' || c == u'*' || c == u'!' ||
                            c == u'|' || c == u'&' || c == u'<' || c == u'>' || c == u'"';
        if (marker) {
            positions.push_back(i);
        }
    }
    return positions;
}

TEST(MarkdownRendererKernelsTest, EveryScanKernelFindsExactlyTheMarkers) {
    std::mt19937 random(20240611u);
    const MarkdownScan::Kernel kernels[] = {MarkdownScan::Kernel::Scalar, MarkdownScan::Kernel::Ssse3,
                                            MarkdownScan::Kernel::Avx2, MarkdownScan::Kernel::Best};
    // Shared by all rounds and kernels, so each scan starts with a vector that has already been
    // used.
    std::vector<qsizetype> markers;
    for (int round = 0; round < 3000; ++round) {
        // A text with slack after it: the kernels may read ahead into it but must not report it.
        const qsizetype n = qsizetype(random() % 300);
        QString text;
        for (qsizetype i = 0; i < n + 80; ++i) {
            // About a third of the units come from kUnits and the rest are plain letters, which
            // mixes crowded stretches with runs that hold no marker.
            const bool dense = random() % 3 == 0;
            text.append(QChar(dense ? kUnits[random() % std::size(kUnits)] : char16_t(u'a' + random() % 26)));
        }
        const std::vector<qsizetype> expected = expectedMarkers(text, n);
        const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
        for (const MarkdownScan::Kernel kernel : kernels) {
            // A kernel this processor cannot run is skipped, so what the test covers depends on
            // the machine.
            if (!MarkdownScan::supports(kernel)) {
                continue;
            }
            // First with nothing readable past the end, then with the 80 units of slack. The slack
            // holds markers too, so a kernel that reports what it read ahead fails the comparison.
            for (const char16_t* readable : {s + n, s + text.size()}) {
                // The vector starts with 0 to 4 entries, fewer than most texts need, so scan has
                // to make room itself. -1 is no valid position, so an entry left unwritten shows
                // up.
                markers.assign(size_t(round % 5), -1); // stale content and a small start
                const qsizetype count = MarkdownScan::scan(s, n, readable, markers, kernel);
                // Only the first count entries are results; whatever the vector holds after them
                // is not compared.
                ASSERT_EQ(std::vector<qsizetype>(markers.begin(), markers.begin() + count), expected)
                    << "kernel " << int(kernel) << ", length " << n << ", reading ahead "
                    << (readable - s - n);
            }
        }
    }
}

TEST(MarkdownRendererKernelsTest, Base64MatchesQt) {
    std::mt19937 random(7u);
    // Lengths 0 to 40 one by one, then steps of 37. As 37 leaves remainder 1 when divided by 3,
    // the later lengths still go through the three padding cases in turn.
    for (qsizetype n = 0; n < 700; n += n < 40 ? 1 : 37) {
        QByteArray bytes(n, Qt::Uninitialized);
        for (char& b : bytes) {
            b = char(random());
        }
        // encode writes into a buffer of exactly encodedLength(n) units: 4 bytes need 8, padding
        // included. A wrong length shows up in the comparison with Qt.
        QString encoded(MarkdownBase64::encodedLength(n), Qt::Uninitialized);
        MarkdownBase64::encode(reinterpret_cast<const unsigned char*>(bytes.constData()), n,
                               reinterpret_cast<char16_t*>(encoded.data()));
        EXPECT_EQ(encoded, QString::fromLatin1(bytes.toBase64())) << n;
    }
}

TEST(MarkdownRendererKernelsTest, EscapingCopiesAcrossBlockBoundariesAndGrowth) {
    std::mt19937 random(99u);
    // Half of the units expand when escaped. The apostrophe, the CJK character and the unpaired
    // surrogate must come through unchanged.
    const char16_t pieces[] = {u'&', u'<', u'>', u'"', u'\'', u'a', 0x4E2D, 0xD83D};
    for (int round = 0; round < 500; ++round) {
        QString text;
        QString expected;
        // Up to 99 units, which in the worst case, all double quotes, grow to 594, so room for the
        // input's length alone is not enough.
        for (qsizetype i = 0, n = qsizetype(random() % 100); i < n; ++i) {
            const char16_t c = pieces[random() % std::size(pieces)];
            text.append(QChar(c));
            switch (c) {
            case u'&':
                expected.append(u"&amp;");
                break;
            case u'<':
                expected.append(u"&lt;");
                break;
            case u'>':
                expected.append(u"&gt;");
                break;
            case u'"':
                expected.append(u"&quot;");
                break;
            default:
                expected.append(QChar(c));
            }
        }
        MarkdownBuffer out;
        // One unit in front makes the buffer non-empty, so the escaped text starts at index 1 and
        // must be added after what is there.
        out.append(u"x");
        out.appendEscaped(text);
        EXPECT_EQ(out.take(), QStringLiteral("x") + expected) << text.toStdString();
    }
}

TEST(MarkdownRendererKernelsTest, WideningMatchesQtAtEveryLengthAndAlignment) {
    std::mt19937 random(31u);
    QByteArray bytes(300, Qt::Uninitialized);
    for (char& b : bytes) {
        // Bytes from 0x80 up matter most here: 0xE9 must become U+00E9, not the 0xFFE9 that
        // widening a signed char would give.
        b = char(random());
    }
    // Shifting the start by 0, 1 and 2 bytes changes the source's alignment; the condition on n
    // keeps offset plus length within the 300 bytes.
    for (qsizetype offset = 0; offset < 3; ++offset) {
        for (qsizetype n = 0; n + offset <= bytes.size(); n += n < 40 ? 1 : 29) {
            // One unit more than written, to see that nothing is written past the end.
            QString out(n + 1, u'#');
            char16_t* end = MarkdownChars::widenLatin1(bytes.constData() + offset, n,
                                                       reinterpret_cast<char16_t*>(out.data()));
            // The returned pointer is one past the last unit written, so callers can go on writing
            // from there.
            EXPECT_EQ(end - reinterpret_cast<const char16_t*>(out.constData()), n);
            // The expected text ends in the "#" that out was filled with, so a write beyond n
            // units fails here.
            EXPECT_EQ(out, QString::fromLatin1(bytes.sliced(offset, n)) + u'#') << n << " at " << offset;
        }
    }
}

} // namespace
} // namespace tarnel
