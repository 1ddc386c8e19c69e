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
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray encoded(const QImage& image, const char* format,
                   QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    if (!writer.write(image)) {
        qFatal("cannot encode %s: %s", format, qPrintable(writer.errorString()));
    }
    return buffer.data();
}

const QImage kPng = sample(3, 2, Qt::red);
const QImage kTiff = sample(4, 3, Qt::green);
const QImage kJpeg = sample(16, 8, Qt::blue);
const QImage kBmp = sample(6, 5, Qt::yellow);
const QImage kObject = sample(7, 7, Qt::cyan);

using Recipe = std::function<void(QMimeData&, const QTemporaryDir&)>;

QUrl fileUrl(const QTemporaryDir& dir, const QString& name) {
    return QUrl::fromLocalFile(dir.filePath(name));
}

} // namespace

Q_DECLARE_METATYPE(Recipe)

class ClipboardImageTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

private slots:
    void initTestCase() {
        QVERIFY(m_files.isValid());
        QVERIFY(kPng.save(m_files.filePath("shot.png")));
        QVERIFY(kJpeg.save(m_files.filePath("photo.jpg"), "jpeg"));
        QFile text(m_files.filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("just text\n");
        text.close();
        QFile fake(m_files.filePath("fake.png"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("not an image at all");
        fake.close();
        QFile spaced(m_files.filePath("my shot 1.png"));
        QVERIFY(spaced.open(QIODevice::WriteOnly));
        spaced.write(encoded(kBmp, "png"));
    }

    void extractImage_data() {
        QTest::addColumn<Recipe>("recipe");
        QTest::addColumn<QSize>("expectedSize"); // invalid: no image
        QTest::addColumn<bool>("keepsPngBytes");

        const QSize none;
        QTest::newRow("png bytes") << Recipe([](QMimeData& d, auto&) {
            d.setData("image/png", encoded(kPng, "png"));
        }) << kPng.size() << true;
        QTest::newRow("png wins over tiff") << Recipe([](QMimeData& d, auto&) {
            d.setData("image/tiff", encoded(kTiff, "tiff"));
            d.setData("image/png", encoded(kPng, "png"));
        }) << kPng.size() << true;
        QTest::newRow("broken png falls back to tiff") << Recipe([](QMimeData& d, auto&) {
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
        QTest::newRow("png bytes labelled as jpeg are decoded by content")
            << Recipe([](QMimeData& d, auto&) { d.setData("image/jpeg", encoded(kPng, "png")); })
            << kPng.size() << true;
        QTest::newRow("undecodable heic") << Recipe([](QMimeData& d, auto&) {
            d.setData("image/heic", QByteArray("\0\0\0\x18"
                                               "ftypheic garbage",
                                               20));
        }) << none << false;
        QTest::newRow("image object")
            << Recipe([](QMimeData& d, auto&) { d.setImageData(kObject); }) << kObject.size() << false;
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
        QTest::newRow("first image file in order") << Recipe([](QMimeData& d, const QTemporaryDir& dir) {
            d.setUrls({fileUrl(dir, "photo.jpg"), fileUrl(dir, "shot.png")});
        }) << kJpeg.size() << false;
        QTest::newRow("non-image and missing files skipped")
            << Recipe([](QMimeData& d, const QTemporaryDir& dir) {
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
        QTest::newRow("remote url") << Recipe([](QMimeData& d, auto&) {
            d.setUrls({QUrl("https://example.com/shot.png")});
        }) << none << false;
        QTest::newRow("gnome copied files") << Recipe([](QMimeData& d, const QTemporaryDir& dir) {
            d.setData("x-special/gnome-copied-files", "copy\n" + fileUrl(dir, "notes.txt").toEncoded() +
                                                          "\n" + fileUrl(dir, "photo.jpg").toEncoded());
        }) << kJpeg.size() << false;
        QTest::newRow("nautilus clipboard text") << Recipe([](QMimeData& d, const QTemporaryDir& dir) {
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
            QCOMPARE(QImage::fromData(image->pngBytes).size(), expectedSize);
        }
    }

    void extractImageOfNothing() { QVERIFY(!ClipboardImage::extractImage(nullptr).has_value()); }

    void mayHoldImage_data() {
        QTest::addColumn<Recipe>("recipe");
        QTest::addColumn<bool>("expected");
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
        const std::optional<QByteArray> png = ClipboardImage::pngData(PastedImage{image, {}});
        QVERIFY(png.has_value());
        QVERIFY(png->startsWith("\x89PNG\r\n\x1a\n"));
        const QImage decoded = QImage::fromData(*png, "png");
        QCOMPARE(decoded.size(), image.size());
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGBA64),
                 image.convertToFormat(QImage::Format_RGBA64));
    }

    void pngDataOfUnusableImages() {
        QVERIFY(!ClipboardImage::pngData(QImage()).has_value());
        QVERIFY(!ClipboardImage::pngData(QImage(0, 2, QImage::Format_RGB32)).has_value());
        QVERIFY(!ClipboardImage::pngData(PastedImage{QImage(), encoded(kPng, "png")}).has_value());
    }
};

QTEST_MAIN(ClipboardImageTest)
#include "ClipboardImageTest.moc"
