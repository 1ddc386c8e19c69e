/*
 * Checks a palette of fixed greys, the application and window looks built from it, and the symbol
 * icons drawn in a given tint. Colours that are set on a palette are compared exactly, while looks
 * that depend on the style or font are judged from pixels of grabbed widgets. The application's
 * palette and style are shared state that outlasts a test, so the tests that show windows set up
 * what they need themselves.
 */
#include "app/theme/Theme.h"

#include "TestSupport.h"
#include "app/theme/IconFactory.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

using namespace tarnel;

namespace {

// Light text on dark surfaces, the reverse of the theme. If any of these colours shows through in
// a window, the theme has failed to override it.
QPalette darkDesktopPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    palette.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    palette.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    palette.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    return palette;
}

// Share of a rectangle's pixels darker than mid grey.
double darkShare(const QImage& image, const QRect& area) {
    // The area is in image pixels, must lie inside the image and must not be empty, because the
    // count is divided by its size. The loops include bottom() and right(), which are the last row
    // and column of a QRect.
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return double(dark) / double(area.width() * area.height());
}

// Stops at the first match. It serves to find text strokes, whose exact place depends on the font.
bool hasPixel(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test(image.pixelColor(x, y))) {
                return true;
            }
        }
    }
    return false;
}

// Feeds both the per-symbol test and the contact sheet, so a name added here is covered by both.
const QStringList kSymbols = {
    "doc.badge.plus", "folder",     "square.and.arrow.down",
    "bold",           "italic",     "list.bullet",
    "list.number",    "text.quote", "chevron.left.forwardslash.chevron.right",
    "link",           "photo",      "rectangle.split.2x1",
    "wand.and.stars", "gearshape",  "info.circle",
    "plus",           "xmark",      "doc.richtext",
};

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    // The expected values are literals, not other Theme calls, so a changed shade fails its own
    // named row.
    void paletteColours_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("hex");
        QTest::newRow("background") << Theme::background() << "#ffffff";
        QTest::newRow("panel") << Theme::panel() << "#f7f7f7";
        QTest::newRow("elevated") << Theme::elevated() << "#f0f0f0";
        QTest::newRow("toolbar") << Theme::toolbar() << "#f5f5f5";
        QTest::newRow("toolbarIcon") << Theme::toolbarIcon() << "#2e2e2e";
        QTest::newRow("line") << Theme::line() << "#dbdbdb";
        QTest::newRow("text") << Theme::text() << "#000000";
        QTest::newRow("secondary") << Theme::secondary() << "#595959";
        QTest::newRow("muted") << Theme::muted() << "#808080";
        QTest::newRow("selection") << Theme::selection() << "#dbdbdb";
    }
    void paletteColours() {
        QFETCH(QColor, colour);
        QFETCH(QString, hex);
        // QColor::name() leaves out the alpha, which is why opacity has its own check.
        QCOMPARE(colour.name(), hex);
        QCOMPARE(colour.alpha(), 255);
        // Equal channels mean a neutral grey without any colour cast.
        QCOMPARE(colour.red(), colour.green());
        QCOMPARE(colour.green(), colour.blue());
    }

    // Values outside 0 to 1 are clamped to black or white, and 0.5 * 255 = 127.5 rounds up to 128.
    void greyClampsAndRounds() {
        QCOMPARE(Theme::grey(-1.0), QColor(0, 0, 0));
        QCOMPARE(Theme::grey(2.0), QColor(255, 255, 255));
        QCOMPARE(Theme::grey(0.5), QColor(128, 128, 128));
    }

    // A dark desktop must not reach any window: the application look and every styled window stay light.
    void darkDesktopStillGivesLightWindows() {
        // Set before any widget exists, so the widgets below would inherit the dark colours if
        // nothing stopped them.
        QApplication::setPalette(darkDesktopPalette());

        QWidget unstyled;
        Theme::apply(&unstyled);
        // Created after apply(), so the label shows that later children take the window's light
        // palette too.
        auto* label = new QLabel(QStringLiteral("正文 Text"), &unstyled);
        // Large glyphs have strokes thick enough to contain fully covered pixels, which the exact
        // colour match below needs despite antialiasing.
        label->setFont(QFont(label->font().family(), 28));
        unstyled.resize(240, 80);
        unstyled.show();
        QVERIFY(QTest::qWaitForWindowExposed(&unstyled));
        QCOMPARE(unstyled.palette().color(QPalette::Window), Theme::background());
        QCOMPARE(label->palette().color(QPalette::WindowText), Theme::text());
        QVERIFY(unstyled.autoFillBackground());
        const QImage shot = unstyled.grab().toImage();
        // Ten pixels in from the lower right corner of the 240 by 80 window, away from the label.
        QCOMPARE(test::pixelAt(shot, QPoint(230, 70)), Theme::background());
        QVERIFY(hasPixel(shot, label->geometry(), [](QColor c) { return c == Theme::text(); }));
        test::saveScreenshot(&unstyled, QStringLiteral("theme-dark-desktop-window"));

        // Up to here only the one window was styled. This call replaces the dark palette for the
        // whole application.
        Theme::applyApplicationLook();
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), Theme::background());
        QCOMPARE(QApplication::palette().color(QPalette::Text), Theme::text());
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), Theme::selection());
        // Never passed to apply(), so its colours come from the application palette alone.
        QWidget plain;
        QCOMPARE(plain.palette().color(QPalette::Window), Theme::background());
        QCOMPARE(plain.palette().color(QPalette::WindowText), Theme::text());
    }

    void monochromeButtons() {
        Theme::applyApplicationLook();
        QWidget window;
        Theme::apply(&window);
        auto* layout = new QVBoxLayout(&window);
        // Made without a parent; adding it to the layout hands it to the window, which then owns
        // it. The other button gets its parent directly.
        QPushButton* cancel = Theme::monochromeButton(QStringLiteral("取消"));
        QPushButton* save = Theme::monochromeButton(QStringLiteral("保存"), true, &window);
        layout->addWidget(cancel);
        layout->addWidget(save);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        QCOMPARE(cancel->palette().color(QPalette::ButtonText), Theme::text());
        QCOMPARE(save->palette().color(QPalette::ButtonText), QColor(Qt::white));
        QCOMPARE(save->palette().color(QPalette::Button), QColor(Qt::black));

        // Drawn look: white title on a black bezel, black title on a light one.
        const QImage saveShot = save->grab().toImage();
        const QImage cancelShot = cancel->grab().toImage();
        // The 4-pixel inset keeps the bezel's edge and corners out of the measurement.
        const QRect saveInside = saveShot.rect().adjusted(4, 4, -4, -4);
        const QRect cancelInside = cancelShot.rect().adjusted(4, 4, -4, -4);
        // The white title takes up part of the area, so the dark share stays below 1; 0.6 leaves
        // room for it.
        QVERIFY2(darkShare(saveShot, saveInside) > 0.6, "emphasized bezel is not black");
        // Thin antialiased strokes may never reach pure white or black, so near-white (above 230)
        // and, for the other button, near-black (below 40) are enough.
        QVERIFY(hasPixel(saveShot, saveInside, [](QColor c) { return qGray(c.rgb()) > 230; }));
        QVERIFY2(darkShare(cancelShot, cancelInside) < 0.3, "plain bezel is not light");
        QVERIFY(hasPixel(cancelShot, cancelInside, [](QColor c) { return qGray(c.rgb()) < 40; }));
        test::saveScreenshot(&window, QStringLiteral("theme-monochrome-buttons"));
    }

    void everySymbolHasADrawing_data() {
        QTest::addColumn<QString>("symbol");
        // One row per symbol, so a failure names the symbol it concerns.
        for (const QString& symbol : kSymbols) {
            QTest::newRow(qPrintable(symbol)) << symbol;
        }
    }
    // Every drawn pixel carries the tint; only coverage (alpha) varies.
    void everySymbolHasADrawing() {
        QFETCH(QString, symbol);
        QVERIFY(IconFactory::hasSymbol(symbol));
        const QColor tint = Theme::toolbarIcon();
        // At ratio 1.0 the 24 logical pixels are 24 image pixels. ARGB32 stores colour without the
        // alpha multiplied in, so the tint can be read directly.
        const QImage image =
            IconFactory::pixmap(symbol, tint, 24, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(24, 24));
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    QCOMPARE(pixel.rgb(), tint.rgb());
                } else if (pixel.alpha() > 40) {
                    // Colour recovered from premultiplied storage is coarse at low alpha: at alpha
                    // 41 one stored step is about 255 / 41, or 6 levels. Fainter pixels are
                    // skipped, as their error would be larger still.
                    QVERIFY(qAbs(pixel.red() - tint.red()) <= 6);
                }
                // Counts only well-covered pixels, so a symbol drawn as a faint haze does not
                // pass.
                opaque += pixel.alpha() > 160 ? 1 : 0;
            }
        }
        QVERIFY2(opaque > 10, "symbol draws almost nothing");
    }

    void iconsFollowThePixelRatio() {
        // The size is logical: 16 at ratio 2.0 gives 32 by 32 pixels, marked with ratio 2.
        const QPixmap sharp = IconFactory::pixmap(QStringLiteral("folder"), Theme::muted(), 16, 2.0);
        QCOMPARE(sharp.size(), QSize(32, 32));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);

        const QIcon icon = IconFactory::icon(QStringLiteral("folder"), Theme::muted());
        QVERIFY(!icon.isNull());
        // The icon was made without a size, so it has to render at the size and ratio requested
        // here, not scale up a smaller picture.
        const QPixmap fromIcon = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(fromIcon.size(), QSize(32, 32));
        // Both images are brought to one format, so the comparison judges pixels and not how they
        // are stored.
        QCOMPARE(fromIcon.toImage().convertToFormat(QImage::Format_ARGB32),
                 sharp.toImage().convertToFormat(QImage::Format_ARGB32));
        // Disabled buttons are dimmed by their owner; the icon itself stays in its tint.
        QCOMPARE(icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage(),
                 icon.pixmap(QSize(16, 16), 1.0, QIcon::Normal).toImage());
    }

    // An unknown or empty name yields null objects rather than a placeholder, so callers can test
    // with isNull().
    void unknownSymbolGivesNothing() {
        QVERIFY(!IconFactory::hasSymbol(QStringLiteral("no.such.symbol")));
        QVERIFY(!IconFactory::hasSymbol(QString()));
        QVERIFY(IconFactory::pixmap(QStringLiteral("no.such.symbol"), Theme::text(), 16, 1.0).isNull());
        QVERIFY(IconFactory::icon(QStringLiteral("no.such.symbol"), Theme::text()).isNull());
    }

    // A contact sheet of every symbol at toolbar size, for a person to look at.
    void symbolSheet() {
        // Each symbol has a 40-pixel cell after an 8-pixel margin: 18 symbols make the sheet 728
        // wide, and the last one starts at 8 + 17 * 40 = 688.
        QImage sheet(kSymbols.size() * 40 + 8, 48, QImage::Format_ARGB32);
        // A new QImage has undefined contents, so it must be filled before anything is drawn on
        // it.
        sheet.fill(Theme::toolbar());
        QPainter painter(&sheet);
        for (int i = 0; i < kSymbols.size(); ++i) {
            painter.drawPixmap(8 + i * 40, 12,
                               IconFactory::pixmap(kSymbols.at(i), Theme::toolbarIcon(), 24, 1.0));
        }
        // Painting has to be finished before the image is saved.
        painter.end();
        QVERIFY(sheet.save(test::screenshotPath(QStringLiteral("theme-symbols"))));
    }
};

QTEST_MAIN(ThemeTest)
#include "ThemeTest.moc"
