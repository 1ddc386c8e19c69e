// Bytes <-> editor text, with the encoder's working chunks pushed down so that their edges
// meet multi-byte characters, surrogate pairs, marks and line breaks.
#include "core/documents/DocumentCodec.h"

#include "FileTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace tarnel {
namespace {

using namespace tarnel::testing;

// Reads the folder at run time, so a new fixture joins the chunk test without being listed.
// Sorting by name keeps the order stable.
QStringList fixturesIn(const QString& folder) {
    const QDir dir(fixturePath(folder));
    QStringList paths;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

// Collects the pieces back into one array. The sink gets a view, so the bytes are copied by
// append, and returning true asks the encoder to go on.
QByteArray encodeInChunks(QStringView text, const DocumentFormat& format, qsizetype chunk) {
    QByteArray bytes;
    const bool done = DocumentCodec::encode(
        text, format,
        [&](QByteArrayView piece) {
            bytes.append(piece);
            return true;
        },
        chunk);
    EXPECT_TRUE(done);
    return bytes;
}

TEST(DocumentCodec, ChunkSizesDoNotChangeTheResult) {
    const QStringList fixtures = fixturesIn("valid");
    // A missing or empty folder would otherwise let the loop below pass without testing anything.
    ASSERT_GE(fixtures.size(), 10);
    for (const QString& fixture : fixtures) {
        SCOPED_TRACE(fixture.toStdString());
        const QByteArray bytes = readBytes(fixture);
        const std::optional<LoadedDocument> whole = DocumentCodec::decode(bytes);
        ASSERT_TRUE(whole);
        // The default chunk is checked first, then sizes 1 to 8. At size 1 an edge can fall inside
        // a surrogate pair, which must still come out as one 4-byte sequence.
        EXPECT_TRUE(DocumentCodec::encode(whole->editorText, whole->format) == bytes);
        for (qsizetype chunk = 1; chunk <= 8; ++chunk)
            EXPECT_EQ(encodeInChunks(whole->editorText, whole->format, chunk).toStdString(),
                      bytes.toStdString())
                << chunk;
    }
}

// 10000 characters at a chunk of 100 need many pieces, so a single call proves that the encoder
// stops at the first refusal and returns false.
TEST(DocumentCodec, EncodingStopsWhenTheSinkRefuses) {
    const QString text(10000, u'x');
    int calls = 0;
    const bool done = DocumentCodec::encode(
        text, DocumentFormat{},
        [&](QByteArrayView) {
            ++calls;
            return false;
        },
        100);
    EXPECT_FALSE(done);
    EXPECT_EQ(calls, 1);
}

TEST(DocumentCodec, PiecesStayNearTheChunkSize) {
    // A 6 MB text goes out in pieces, not as one copy of the whole file.
    const QString text = QString(2'000'000, u'中');
    qsizetype largest = 0;
    qsizetype total = 0;
    DocumentCodec::encode(text, DocumentFormat{}, [&](QByteArrayView piece) {
        largest = std::max(largest, piece.size());
        total += piece.size();
        return true;
    });
    EXPECT_EQ(total, 6'000'000);
    // Allows 3 bytes for each unit of the chunk, the most one UTF-16 unit can need, plus a little
    // slack.
    EXPECT_LE(largest, 3 * DocumentCodec::defaultEncodeChunk + 16);
    EXPECT_LT(largest, total);
}

} // namespace
} // namespace tarnel
