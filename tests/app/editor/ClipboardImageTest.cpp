// Reading images out of clipboard and drag data, and encoding them as PNG, with real encoded images
// (QImageWriter) and real files in a temporary folder.
#include "app/editor/ClipboardImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <memory>

using namespace tarnel;

namespace {

// Every source gets its own size and colour, so a result tells which one won.
QImage sample(int width, int height, QColor colour) {
    // The QImage constructor leaves the pixels uninitialised, so the fill is what makes two
    // samples of the same size and colour equal.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Encodes into memory and aborts the whole run through qFatal if the format has no working writer.
// QVERIFY can't be used here: on failure it returns without a value, and this function must return
// bytes.
QByteArray encoded(const QImage& image, const char* format,
                   QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // For JPEG the rotation is written as orientation metadata and the stored pixels stay as they
    // are. A reader has to apply it to get the turned picture.
    writer.setTransformation(transformation);
    if (!writer.write(image)) {
        qFatal("cannot encode %s: %s", format, qPrintable(writer.errorString()));
    }
    return buffer.data();
}

// These are built during static initialisation, before the application object exists. QImage
// allows that, QPixmap would not.
const QImage kPng = sample(3, 2, Qt::red);
const QImage kTiff = sample(4, 3, Qt::green);
// Must not be square: the orientation row tells a rotated result (8×16) from an unrotated one
// (16×8) by size alone.
const QImage kJpeg = sample(16, 8, Qt::blue);
const QImage kBmp = sample(6, 5, Qt::yellow);
const QImage kObject = sample(7, 7, Qt::cyan);

using Recipe = std::function<void(QMimeData&, const QTemporaryDir&)>;

QUrl fileUrl(const QTemporaryDir& dir, const QString& name) {
    return QUrl::fromLocalFile(dir.filePath(name));
}

// Bitwise CRC-32 as PNG chunks need it: start from all ones, take each byte lowest bit first, and
// complement at the end. It needs no lookup table.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a 0xFF byte, as in the encoded width 65535, would
        // otherwise extend to 0xFFFFFFFF and disturb the upper 24 bits.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
            // polynomial is mixed in only for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value) {
    // PNG stores integers with the highest byte first. Shifting gives that order on every host:
    // 65535 becomes 00 00 FF FF.
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    // The length is given because the array has no terminator and may hold zero bytes.
    return QByteArray(bytes, 4);
}

// Builds one PNG chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data, so an empty IEND chunk has length 0 and takes 12 bytes.
QByteArray chunk(const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type) + data;
    return bigEndian(quint32(data.size())) + body + bigEndian(crc32(body));
}

// An 8-bit RGB PNG of black pixels whose header claims width × height; `rows` rows are really stored
// (compressed, so a huge image stays small on disk and in the test).
QByteArray blackPng(quint32 width, quint32 height, quint32 rows) {
    QByteArray header = bigEndian(width) + bigEndian(height);
    // The explicit length 5 keeps the trailing zero bytes, which a plain C string would lose. With
    // the two sizes before them the header reaches the 13 bytes that IHDR must have.
    header += QByteArray("\x08\x02\x00\x00\x00", 5);
    // Each row is one filter byte plus three bytes per pixel, all zero: 10000 rows of width 10000
    // make 10000 × 30001 = 300,010,000 bytes. The operands are widened first because 32-bit
    // arithmetic would wrap for larger sizes. With `rows` 0 the array is empty.
    const QByteArray raw(qsizetype(rows) * (1 + qsizetype(width) * 3), '\0');
    // qCompress puts the uncompressed size before the zlib stream.
    const QByteArray stream = qCompress(raw, 1).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", stream) +
           chunk("IEND", {});
}

} // namespace

// Lets a Recipe travel through a test table column and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Recipe)

class ClipboardImageTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

private slots:
    // Runs once before the other tests, which then share these files. A test that adds its own
    // file must pick a name not used here.
    void initTestCase() {
        QVERIFY(m_files.isValid());
        QVERIFY(kPng.save(m_files.filePath("shot.png")));
        QVERIFY(kJpeg.save(m_files.filePath("photo.jpg"), "jpeg"));
        QFile text(m_files.filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("just text\n");
        text.close();
        // The name promises a PNG but the content is none, so a reader that trusts the extension
        // gets nothing from it.
        QFile fake(m_files.filePath("fake.png"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("not an image at all");
        fake.close();
        QFile spaced(m_files.filePath("my shot 1.png"));
        QVERIFY(spaced.open(QIODevice::WriteOnly));
        // Holds the 6×5 picture in PNG encoding, so a result from this file differs in size from
        // shot.png while its bytes still count as PNG.
        spaced.write(encoded(kBmp, "png"));
    }

    // Each row stores a recipe instead of finished data, because QMimeData can't be copied;
    // extractImage() runs it on a fresh object. The expected size identifies the winning source,
    // and the last column says whether its bytes were PNG and must be handed on.
    void extractImage_data() {
        QTest::addColumn<Recipe>("recipe");
        QTest::addColumn<QSize>("expectedSize"); // invalid: no image
        QTest::addColumn<bool>("keepsPngBytes");

        // A default QSize is -1×-1 and thus invalid, which extractImage() reads as "no image". A
        // size of 0×0 would count as valid and not work as this marker.
        const QSize none;
        QTest::newRow("png bytes") << Recipe([](QMimeData& d, auto&) {
            d.setData("image/png", encoded(kPng, "png"));
        }) << kPng.size() << true;
        // TIFF is added first, so taking the first format on offer would give 4×3 instead of the
        // expected 3×2.
        QTest::newRow("png wins over tiff") << Recipe([](QMimeData& d, auto&) {
            d.setData("image/tiff", encoded(kTiff, "tiff"));
            d.setData("image/png", encoded(kPng, "png"));
        }) << kPng.size() << true;
        QTest::newRow("broken png falls back to tiff") << Recipe([](QMimeData& d, auto&) {
            // The 8 signature bytes are genuine and only the 6 after them are junk, so the data is
            // recognised as PNG and fails later, in decoding.
            d.setData("image/png", QByteArray("\x89PNG\r\n\x1a\nbroken", 14));
            d.setData("image/tiff", encoded(kTiff, "tiff"));
        }) << kTiff.size() << false;
        QTest::newRow("tiff bytes") << Recipe([](QMimeData& d, auto&) {
            d.setData("image/tiff", encoded(kTiff, "tiff"));
        }) << kTiff.size() << false;
        QTest::newRow("jpeg bytes") << Recipe([](QMimeData& d, auto&) {
            d.setData("image/jpeg", encoded(kJpeg, "jpeg"));
        }) << kJpeg.size() << false;
        QTest::newRow("jpeg under image/jpg")
            << Recipe([](QMimeData& d, auto&) { d.setData("image/jpg", encoded(kJpeg, "jpeg")); })
            << kJpeg.size() << false;
        QTest::newRow("jpeg orientation applied") << Recipe([](QMimeData& d, auto&) {
            d.setData("image/jpeg", encoded(kJpeg, "jpeg", QImageIOHandler::TransformationRotate90));
        }) << kJpeg.size().transposed() << false;
        // The label decides neither the decoder nor the flag: the content is PNG, so its bytes are
        // kept although the type says JPEG.
        QTest::newRow("png bytes labelled as jpeg are decoded by content")
            << Recipe([](QMimeData& d, auto&) { d.setData("image/jpeg", encoded(kPng, "png")); })
            << kPng.size() << true;
        QTest::newRow("undecodable heic") << Recipe([](QMimeData& d, auto&) {
            // The length 20 keeps the leading zero bytes. The literal is split after \x18 because
            // the following "f" is a hex digit and would be read as part of the escape.
            d.setData("image/heic", QByteArray("\0\0\0\x18"
                                               "ftypheic garbage",
                                               20));
        }) << none << false;
        QTest::newRow("image object")
            << Recipe([](QMimeData& d, auto&) { d.setImageData(kObject); }) << kObject.size() << false;
        // The object is 7×7 and the bytes are 3×2, so the size shows that encoded data is
        // preferred even when the object was set first.
        QTest::newRow("raw bytes before image object") << Recipe([](QMimeData& d, auto&) {
            d.setImageData(kObject);
            d.setData("image/png", encoded(kPng, "png"));
        }) << kPng.size() << true;
        QTest::newRow("zero-size image object")
            << Recipe([](QMimeData& d, auto&) { d.setImageData(QImage(0, 4, QImage::Format_RGB32)); }) << none
            << false;
        QTest::newRow("other image format")
            << Recipe([](QMimeData& d, auto&) { d.setData("image/bmp", encoded(kBmp, "bmp")); })
            << kBmp.size() << false;
        // This row and the next but one mark the limit for unusual types: a type with "png" in its
        // name is tried although it is not under image/, while the same bytes as
        // application/octet-stream are ignored.
        QTest::newRow("type naming png") << Recipe([](QMimeData& d, auto&) {
            d.setData("application/x-vendor-png", encoded(kPng, "png"));
        }) << kPng.size() << true;
        QTest::newRow("image bytes under a type that names no image") << Recipe([](QMimeData& d, auto&) {
            d.setData("application/octet-stream", encoded(kPng, "png"));
        }) << none << false;
        QTest::newRow("plain text") << Recipe([](QMimeData& d, auto&) { d.setText("hello"); }) << none
                                    << false;
        QTest::newRow("text and png") << Recipe([](QMimeData& d, auto&) {
            d.setText("hello");
            d.setData("image/png", encoded(kPng, "png"));
        }) << kPng.size() << true;
        QTest::newRow("png file url")
            << Recipe([](QMimeData& d, const QTemporaryDir& dir) { d.setUrls({fileUrl(dir, "shot.png")}); })
            << kPng.size() << true;
        QTest::newRow("file name with spaces") << Recipe([](QMimeData& d, const QTemporaryDir& dir) {
            d.setUrls({fileUrl(dir, "my shot 1.png")});
        }) << kBmp.size() << true;
        QTest::newRow("jpg file url")
            << Recipe([](QMimeData& d, const QTemporaryDir& dir) { d.setUrls({fileUrl(dir, "photo.jpg")}); })
            << kJpeg.size() << false;
        // Among files the order of the list decides: the JPEG comes first and wins, although PNG
        // is preferred among raw clipboard formats.
        QTest::newRow("first image file in order") << Recipe([](QMimeData& d, const QTemporaryDir& dir) {
            d.setUrls({fileUrl(dir, "photo.jpg"), fileUrl(dir, "shot.png")});
        }) << kJpeg.size() << false;
        QTest::newRow("non-image and missing files skipped")
            << Recipe([](QMimeData& d, const QTemporaryDir& dir) {
                   // Three different reasons to move on, one after the other: not an image, not
                   // there, and an image name over other content. Only the fourth entry is usable.
                   d.setUrls({fileUrl(dir, "notes.txt"), fileUrl(dir, "missing.png"),
                              fileUrl(dir, "fake.png"), fileUrl(dir, "shot.png")});
               })
            << kPng.size() << true;
        QTest::newRow("only a non-image file")
            << Recipe([](QMimeData& d, const QTemporaryDir& dir) { d.setUrls({fileUrl(dir, "notes.txt")}); })
            << none << false;
        QTest::newRow("only a missing file") << Recipe([](QMimeData& d, const QTemporaryDir& dir) {
            d.setUrls({fileUrl(dir, "missing.png")});
        }) << none << false;
        // The address ends in .png, yet only local files count as a source, so the result is
        // empty.
        QTest::newRow("remote url") << Recipe([](QMimeData& d, auto&) {
            d.setUrls({QUrl("https://example.com/shot.png")});
        }) << none << false;
        QTest::newRow("gnome copied files") << Recipe([](QMimeData& d, const QTemporaryDir& dir) {
            // The format is an action line followed by one encoded URL per line. The text file
            // comes first, so skipping has to work on this path too.
            d.setData("x-special/gnome-copied-files", "copy\n" + fileUrl(dir, "notes.txt").toEncoded() +
                                                          "\n" + fileUrl(dir, "photo.jpg").toEncoded());
        }) << kJpeg.size() << false;
        QTest::newRow("nautilus clipboard text") << Recipe([](QMimeData& d, const QTemporaryDir& dir) {
            // The same kind of list, but offered as plain text behind a marker line. Full encoding
            // turns the spaces of the file name into %20, so the file is found only if the URL is
            // decoded again.
            d.setText("x-special/nautilus-clipboard\ncopy\n" +
                      fileUrl(dir, "my shot 1.png").toString(QUrl::FullyEncoded) + "\n");
        }) << kBmp.size() << true;
    }

    void extractImage() {
        QFETCH(Recipe, recipe);
        QFETCH(QSize, expectedSize);
        QFETCH(bool, keepsPngBytes);
        QMimeData data;
        recipe(data, m_files);
        const std::optional<PastedImage> image = ClipboardImage::extractImage(&data);
        if (!expectedSize.isValid()) {
            QVERIFY(!image.has_value());
            return;
        }
        QVERIFY(image.has_value());
        QCOMPARE(image->image.size(), expectedSize);
        QCOMPARE(!image->pngBytes.isEmpty(), keepsPngBytes);
        if (keepsPngBytes) {
            // Decoding the kept bytes shows that they belong to the winning picture and not to
            // another source in the same data.
            QCOMPARE(QImage::fromData(image->pngBytes).size(), expectedSize);
        }
    }

    void extractImageOfNothing() { QVERIFY(!ClipboardImage::extractImage(nullptr).has_value()); }

    void unusableImagesSayWhy_data() {
        QTest::addColumn<Recipe>("recipe");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // The lambdas below capture this by value because they run after this function has
        // returned.
        const QByteArray png = encoded(sample(40, 30, Qt::red), "png");
        const int unreadable = int(ImageProblem::Kind::Unreadable);
        const int tooLarge = int(ImageProblem::Kind::TooLarge);
        QTest::newRow("truncated PNG bytes")
            << Recipe([png](QMimeData& d, auto&) { d.setData("image/png", png.left(png.size() / 2)); })
            << unreadable << QStringLiteral("图片无法读取：剪贴板图片（数据不完整或格式不支持）");
        QTest::newRow("bytes of no known format")
            << Recipe([](QMimeData& d, auto&) { d.setData("image/png", "not an image at all"); })
            << unreadable << QStringLiteral("图片无法读取：剪贴板图片（数据不完整或格式不支持）");
        QTest::newRow("truncated file") << Recipe([png](QMimeData& d, const QTemporaryDir& dir) {
            QFile file(dir.filePath("cut.png"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The closing IEND chunk takes 12 bytes, so cutting 20 damages the chunk before it as
            // well.
            file.write(png.left(png.size() - 20));
            file.close();
            d.setUrls({fileUrl(dir, "cut.png")});
        }) << unreadable << QStringLiteral("图片无法读取：cut.png（数据不完整或格式不支持）");
        // The header claims 65535×65535 pixels but no row is stored. Expecting "too large" and not
        // "unreadable" fixes the order: the size is judged before the missing pixel data is
        // noticed.
        QTest::newRow("decompression bomb")
            << Recipe([](QMimeData& d, auto&) { d.setData("image/png", blackPng(65535, 65535, 0)); })
            << tooLarge << QStringLiteral("图片过大，无法粘贴");
    }

    void unusableImagesSayWhy() {
        QFETCH(Recipe, recipe);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QMimeData data;
        recipe(data, m_files);
        const ClipboardImage::ImageExtraction found = ClipboardImage::extract(&data);
        QVERIFY(!found.image.has_value());
        QVERIFY(found.problem.has_value());
        QCOMPARE(int(found.problem->kind), kind);
        QCOMPARE(found.problem->message(), message);

        // A usable image offered as well wins, and nothing is reported.
        data.setData("image/tiff", encoded(kTiff, "tiff"));
        // The bad source is still in `data`, so this also shows that a failure on one source does
        // not end the search.
        const ClipboardImage::ImageExtraction withGood = ClipboardImage::extract(&data);
        QVERIFY(withGood.image.has_value());
        QCOMPARE(withGood.image->image.size(), kTiff.size());
        QVERIFY(!withGood.problem.has_value());
    }

    void bombIsRefusedFromItsHeader() {
        const QByteArray bomb = blackPng(65535, 65535, 0);
        // Guards the test itself: with no rows stored, only the signature, a 25-byte IHDR chunk
        // and two nearly empty chunks remain.
        QVERIFY(bomb.size() < 100);
        QFile file(m_files.filePath("bomb.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bomb);
        // Closing flushes the bytes to disk before the check opens the file by name.
        file.close();
        const std::optional<ImageProblem> problem = ClipboardImage::checkImageFile(file.fileName());
        QVERIFY(problem.has_value());
        QCOMPARE(problem->kind, ImageProblem::Kind::TooLarge);
    }

    // Qt's default decode limit (128 MiB) would refuse it.
    void largeRealImageIsUsable() {
        QMimeData data;
        // At 4 bytes a pixel this decodes to 400,000,000 bytes, about 381 MiB. All rows are really
        // stored, so decoding can succeed.
        data.setData("image/png", blackPng(10000, 10000, 10000));
        const ClipboardImage::ImageExtraction found = ClipboardImage::extract(&data);
        QVERIFY(found.image.has_value());
        QCOMPARE(found.image->image.size(), QSize(10000, 10000));
        QVERIFY(!found.problem.has_value());
        QVERIFY(!ClipboardImage::checkImageFile(m_files.filePath("shot.png")).has_value());
    }

    void mayHoldImage_data() {
        QTest::addColumn<Recipe>("recipe");
        QTest::addColumn<bool>("expected");
        // The single byte "x" is no PNG, yet the answer is yes: this check goes by what is offered
        // and does not decode. extractImage() may still find nothing afterwards.
        QTest::newRow("png") << Recipe([](QMimeData& d, auto&) { d.setData("image/png", "x"); }) << true;
        QTest::newRow("image object") << Recipe([](QMimeData& d, auto&) { d.setImageData(kObject); }) << true;
        QTest::newRow("text") << Recipe([](QMimeData& d, auto&) { d.setText("a"); }) << false;
        QTest::newRow("html") << Recipe([](QMimeData& d, auto&) { d.setHtml("<b>a</b>"); }) << false;
        QTest::newRow("image file url")
            << Recipe([](QMimeData& d, const QTemporaryDir& dir) { d.setUrls({fileUrl(dir, "photo.jpg")}); })
            << true;
        QTest::newRow("text file url")
            << Recipe([](QMimeData& d, const QTemporaryDir& dir) { d.setUrls({fileUrl(dir, "notes.txt")}); })
            << false;
        QTest::newRow("gnome copied files") << Recipe([](QMimeData& d, auto&) {
            // The test creates no such file, so the yes rests on the listed name.
            d.setData("x-special/gnome-copied-files", "copy\nfile:///tmp/a.png");
        }) << true;
    }

    void mayHoldImage() {
        QFETCH(Recipe, recipe);
        QFETCH(bool, expected);
        QMimeData data;
        recipe(data, m_files);
        QCOMPARE(ClipboardImage::mayHoldImage(&data), expected);
    }

    void usableImages() {
        QVERIFY(!ClipboardImage::isUsable(QImage()));
        QVERIFY(!ClipboardImage::isUsable(QImage(0, 3, QImage::Format_RGB32)));
        QVERIFY(!ClipboardImage::isUsable(QImage(3, 0, QImage::Format_RGB32)));
        QVERIFY(ClipboardImage::isUsable(QImage(1, 1, QImage::Format_Mono)));
    }

    // The clipboard's own PNG is stored byte for byte, metadata included.
    void pngDataKeepsSourcePngBytes() {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // The text entry makes the expected bytes carry more than pixels, so the comparison below
        // covers metadata too.
        writer.setText("Software", "screenshot tool");
        QVERIFY(writer.write(kPng));
        QMimeData data;
        data.setData("image/png", buffer.data());
        const std::optional<PastedImage> image = ClipboardImage::extractImage(&data);
        QVERIFY(image.has_value());
        QCOMPARE(ClipboardImage::pngData(*image), std::optional<QByteArray>(buffer.data()));
    }

    void pngDataEncodesDecodedImages_data() {
        QTest::addColumn<QImage>("image");
        QImage alpha(5, 4, QImage::Format_ARGB32);
        alpha.fill(QColor(10, 20, 30, 40));
        QImage indexed = sample(4, 4, Qt::magenta).convertToFormat(QImage::Format_Indexed8);
        QImage deep(3, 3, QImage::Format_RGBA64);
        // The values need all 16 bits: 1000 squeezed into 8 bits becomes 4 and comes back as 1028,
        // which the comparison would catch.
        deep.fill(QColor::fromRgba64(1000, 20000, 65535, 65535));
        QImage grey(6, 2, QImage::Format_Grayscale16);
        grey.fill(QColor::fromRgba64(30000, 30000, 30000));
        QTest::newRow("rgb") << kJpeg;
        QTest::newRow("alpha") << alpha;
        QTest::newRow("indexed") << indexed;
        QTest::newRow("16-bit rgba") << deep;
        QTest::newRow("16-bit grey") << grey;
    }

    void pngDataEncodesDecodedImages() {
        QFETCH(QImage, image);
        // The empty second member means there are no source bytes to reuse, so the picture has to
        // be encoded.
        const std::optional<QByteArray> png = ClipboardImage::pngData(PastedImage{image, {}});
        QVERIFY(png.has_value());
        QVERIFY(png->startsWith("\x89PNG\r\n\x1a\n"));
        const QImage decoded = QImage::fromData(*png, "png");
        QCOMPARE(decoded.size(), image.size());
        // The decoded format may differ from the source, for instance after a palette image, and
        // QImage compares formats as well. RGBA64 is a common ground wide enough to keep 16-bit
        // channels exact.
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGBA64),
                 image.convertToFormat(QImage::Format_RGBA64));
    }

    void pngDataOfUnusableImages() {
        QVERIFY(!ClipboardImage::pngData(QImage()).has_value());
        QVERIFY(!ClipboardImage::pngData(QImage(0, 2, QImage::Format_RGB32)).has_value());
        // Complete PNG bytes do not help when the decoded image is null: the image is what
        // decides, so nothing is returned.
        QVERIFY(!ClipboardImage::pngData(PastedImage{QImage(), encoded(kPng, "png")}).has_value());
    }
};

// Supplies main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ClipboardImageTest)
#include "ClipboardImageTest.moc"
