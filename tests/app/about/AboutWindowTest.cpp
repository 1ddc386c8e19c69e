/*
 * Checks the shared About window: its version line, texts, fonts, pixel layout, icon and behaviour
 * when shown or closed. Labels are looked up by object name in that one window, so a visible or
 * moved window left by one test is what the next one starts with. Qt Test runs initTestCase()
 * first, which sets the look and the version before a test asks for the window. Texts and geometry
 * are compared with literal values, so a change of wording or spacing in the window needs the same
 * change here.
 */
#include "TestSupport.h"
#include "app/about/AboutWindowController.h"
#include "app/theme/IconFactory.h"
#include "app/theme/Theme.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTest>

using namespace tarnel;

namespace {

// Differs from the 1.0.0 that versionLine() falls back to, so finding it in the window shows that
// the application's version was used.
const QString kVersion = QStringLiteral("9.8.7");

// Aborts the whole run when the label is missing, because the callers dereference the result
// straight away and QVERIFY can only be used in a function returning void.
QLabel* part(const QString& name) {
    auto* found = AboutWindowController::shared().window()->findChild<QLabel*>(name);
    if (found == nullptr) {
        qFatal("no About element %s", qPrintable(name));
    }
    return found;
}

// Counts visible windows by title, so a closed but still existing window adds nothing and a second
// open copy would give 2.
int topLevelAboutWindows() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += widget->isVisible() && widget->windowTitle() == QStringLiteral("关于 Tarnel") ? 1 : 0;
    }
    return count;
}

QPoint screenCentre() {
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

// Uses the frame, title bar included, and not just the content. One pixel of slack is needed
// because QRect::center() rounds to whole pixels: for a width of 440 starting at 0 it gives 219,
// not 220.
bool isCentred(QWidget* window) {
    const QPoint offset = window->frameGeometry().center() - screenCentre();
    return qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1;
}

// The view's coordinates of a child's rectangle.
QRect inView(QWidget* child) {
    // Measuring inside this view keeps the layout checks independent of the window's position on
    // screen. mapTo() requires the view to be an ancestor of the child.
    QWidget* view =
        AboutWindowController::shared().window()->findChild<QWidget*>(QStringLiteral("aboutView"));
    return QRect(child->mapTo(view, QPoint(0, 0)), child->size());
}

} // namespace

class AboutWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        Theme::applyApplicationLook();
        // The version shown comes from the application object, as main() sets it from the build.
        QCoreApplication::setApplicationVersion(kVersion);
    }

    // The two parts fall back separately: an empty short version becomes 1.0.0 and an empty build
    // becomes 100, so "" with "5" gives 1.0.0 and 5.
    void versionLine_data() {
        QTest::addColumn<QString>("shortVersion");
        QTest::addColumn<QString>("buildVersion");
        QTest::addColumn<QString>("line");
        QTest::newRow("both") << "2.1"
                              << "37" << QStringLiteral("版本 2.1（37）");
        QTest::newRow("no build number") << "1.0.0"
                                         << "" << QStringLiteral("版本 1.0.0（100）");
        QTest::newRow("nothing") << ""
                                 << "" << QStringLiteral("版本 1.0.0（100）");
        QTest::newRow("no short version") << ""
                                          << "5" << QStringLiteral("版本 1.0.0（5）");
    }
    void versionLine() {
        QFETCH(QString, shortVersion);
        QFETCH(QString, buildVersion);
        QFETCH(QString, line);
        const QString shown = AboutWindowController::versionLine(shortVersion, buildVersion);
        QCOMPARE(shown, line);
        // Pins the full-width parentheses by code point, since they are easily mistaken for the
        // ASCII ones when reading or editing the literals.
        QVERIFY(shown.contains(QChar(0xFF08)) && shown.endsWith(QChar(0xFF09)));
    }

    void windowAndTexts() {
        AboutWindowController& about = AboutWindowController::shared();
        QCOMPARE(&AboutWindowController::shared(), &about);
        QWidget* window = about.window();
        QCOMPARE(window->windowTitle(), QStringLiteral("关于 Tarnel"));
        QCOMPARE(window->size(), QSize(440, 560));
        // Equal minimum and maximum sizes are what stops the user from resizing the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // With this attribute set, closing would destroy the window that shared() keeps handing
        // out; closingOnlyHides() depends on it being off.
        QVERIFY(!window->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(window->palette().color(QPalette::Window), Theme::background());

        QCOMPARE(part("aboutName")->text(), QStringLiteral("Tarnel"));
        // Only the version is set in initTestCase(), and 100 is the same build number that
        // versionLine() gives for an empty build.
        QCOMPARE(part("aboutVersion")->text(), QStringLiteral("版本 9.8.7（100）"));
        QCOMPARE(part("aboutFeedback")->text(), QStringLiteral("欢迎投递意见和建议，包括商业合作。"));
        const QString description = part("aboutDescription")->text();
        QVERIFY(description.startsWith(QStringLiteral(
            "Tarnel 是一款原生 macOS Markdown 写作工具。\n\n功能：\n"
            "· 多标签页编写、打开、保存 Markdown 文件\n· 实时预览，支持任务勾选列表\n"
            "· 插入或粘贴图片，自动生成 Markdown 地址\n· 配置 DeepSeek API，一键 AI 补全续写\n\n")));
        // The prefix checked above already holds four bullets, so a count of 4 means that none
        // follow in the closing text.
        QCOMPARE(description.count(QStringLiteral("\u00B7 ")), 4);
        // Splitting at blank lines gives the introduction as section 0, the feature list as
        // section 1 and the rest from section 2 on. A further paragraph would remain in that rest
        // and fail the newline check.
        const QString closing = description.section(QStringLiteral("\n\n"), 2);
        QVERIFY(!closing.isEmpty() && !closing.contains('\n'));
        QVERIFY(part("aboutDescription")->wordWrap());
        QVERIFY(part("aboutFeedback")->wordWrap());

        QLabel* contact = part("aboutContact");
        QVERIFY(contact->text().contains(QStringLiteral("href=\"mailto:")));
        QVERIFY(contact->openExternalLinks());
        QVERIFY(contact->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(contact->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse));
        // These three texts are only required to be present; the name is passed along so that a
        // failure says which one was empty.
        for (const char* name : {"aboutCredit", "aboutTagline", "aboutCopyright"}) {
            QVERIFY2(!part(name)->text().isEmpty(), name);
        }
    }

    void fontsAndColours_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("name") << "aboutName" << 24 << int(QFont::DemiBold) << Theme::text();
        QTest::newRow("version") << "aboutVersion" << 12 << int(QFont::Normal) << Theme::secondary();
        QTest::newRow("description") << "aboutDescription" << 13 << int(QFont::Normal) << Theme::text();
        QTest::newRow("credit") << "aboutCredit" << 13 << int(QFont::Medium) << Theme::text();
        // The invalid colour tells fontsAndColours() to skip the colour check for this label.
        QTest::newRow("contact") << "aboutContact" << 12 << int(QFont::Normal) << QColor();
        QTest::newRow("feedback") << "aboutFeedback" << 12 << int(QFont::Normal) << Theme::secondary();
        QTest::newRow("tagline") << "aboutTagline" << 12 << int(QFont::Medium) << Theme::secondary();
        QTest::newRow("copyright") << "aboutCopyright" << 11 << int(QFont::Normal) << Theme::muted();
    }
    void fontsAndColours() {
        QFETCH(QString, name);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QFETCH(QColor, colour);
        QLabel* label = part(name);
        // pixelSize() is -1 for a font sized in points, so this also requires the size to have
        // been set in pixels.
        QCOMPARE(label->font().pixelSize(), pixelSize);
        QCOMPARE(int(label->font().weight()), weight);
        if (colour.isValid()) {
            QCOMPARE(label->palette().color(QPalette::WindowText), colour);
        }
    }

    // Walks down the window and checks each gap against the label above it. QRect::bottom() is the
    // last row inside the rectangle, so the next free row is bottom() + 1. The icon covers rows 24
    // to 103, which puts the name at 103 + 1 + 12 = 116.
    void placement() {
        QWidget* window = AboutWindowController::shared().window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect icon = inView(part("aboutIcon"));
        // The left edge of 180 centres the icon: (440 - 80) / 2.
        QCOMPARE(icon, QRect(180, 24, 80, 80));
        const QRect name = inView(part("aboutName"));
        QCOMPARE(name.top(), icon.bottom() + 1 + 12);
        QVERIFY(qAbs(name.center().x() - 220) <= 1);
        const QRect version = inView(part("aboutVersion"));
        QCOMPARE(version.top(), name.bottom() + 1 + 4);
        const QRect description = inView(part("aboutDescription"));
        QCOMPARE(description.top(), version.bottom() + 1 + 16);
        QCOMPARE(description.left(), 36);
        // Leaves the same margin of 36 on both sides: 440 - 2 * 36 = 368.
        QCOMPARE(description.width(), 368);
        const QRect credit = inView(part("aboutCredit"));
        QCOMPARE(credit.top(), description.bottom() + 1 + 16);
        const QRect contact = inView(part("aboutContact"));
        QCOMPARE(contact.top(), credit.bottom() + 1 + 4);
        const QRect feedback = inView(part("aboutFeedback"));
        QCOMPARE(feedback.top(), contact.bottom() + 1 + 6);
        QCOMPARE(feedback.left(), 36);
        QCOMPARE(feedback.width(), 368);
        // Both labels fill the full text width, so their rectangles do not reveal how the text is
        // aligned; the mask drops the vertical part of the flags.
        QCOMPARE(part("aboutFeedback")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(part("aboutDescription")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        const QRect tagline = inView(part("aboutTagline"));
        QCOMPARE(tagline.top(), feedback.bottom() + 1 + 14);
        const QRect copyright = inView(part("aboutCopyright"));
        QCOMPARE(copyright.bottom() + 1, 560 - 16);
        QVERIFY(copyright.top() > tagline.bottom());
        for (QLabel* label :
             {part("aboutCredit"), part("aboutContact"), part("aboutTagline"), part("aboutCopyright")}) {
            QVERIFY(qAbs(inView(label).center().x() - 220) <= 1);
        }
        const QImage shot = window->grab().toImage();
        // Both sample points lie in the side margins, left of 36 and right of 404, where no label
        // covers the background.
        QCOMPARE(test::pixelAt(shot, QPoint(5, 5)), Theme::background());
        QCOMPARE(test::pixelAt(shot, QPoint(435, 300)), Theme::background());
        test::saveScreenshot(window, QStringLiteral("about-window"));
    }

    void iconFromTheApplicationResource() {
        QVERIFY(AboutWindowController::appIconCandidates().contains(QStringLiteral(":/AppIcon.svg")));
        QVERIFY(QFile::exists(QStringLiteral(":/AppIcon.svg")));
        const QPixmap icon =
            AboutWindowController::iconPixmap(AboutWindowController::appIconCandidates(), 80, 1.0);
        QCOMPARE(icon.size(), QSize(80, 80));
        // The application icon is a dark tile with a light face, not the black fallback symbol.
        const QImage image = icon.toImage();
        // The point is halfway across and a quarter of the way down the tile. A black symbol would
        // give a grey value of 0 here.
        QVERIFY(qGray(image.pixel(40, 20)) > 200);
        // QImage compares unequal when the pixel formats differ, so both sides are converted to
        // the same one first.
        QCOMPARE(part("aboutIcon")->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                 AboutWindowController::iconPixmap(AboutWindowController::appIconCandidates(), 80,
                                                   qApp->devicePixelRatio())
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32));
    }

    void withoutAppIconTheSymbolInBlack() {
        const QPixmap icon = AboutWindowController::iconPixmap(
            {QStringLiteral(":/missing/AppIcon.png"), QStringLiteral(":/missing.svg")}, 80, 2.0);
        // The size of 80 is in logical pixels; at a ratio of 2.0 the pixmap holds 160 by 160
        // device pixels.
        QCOMPARE(icon.size(), QSize(160, 160));
        QCOMPARE(icon.devicePixelRatio(), 2.0);
        const QImage expected =
            IconFactory::pixmap(QStringLiteral("doc.richtext"), Theme::text(), 80, 2.0).toImage();
        QCOMPARE(icon.toImage(), expected);
        const QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Partly transparent edge pixels are left out, because their stored colour can be
                // off through rounding.
                if (pixel.alpha() == 255) {
                    ++opaque;
                    QCOMPARE(pixel.rgb(), QColor(Qt::black).rgb());
                }
            }
        }
        // Guards against an empty picture, for which the loop above would pass without having
        // compared a pixel.
        QVERIFY(opaque > 100);
    }

    void showTwiceKeepsOneCentredWindow() {
        AboutWindowController& about = AboutWindowController::shared();
        QWidget* window = about.window();
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Moves the window off centre so that the second show() has to place it again. The checks
        // below retry because a window manager may apply position and focus later.
        window->move(0, 0);
        about.show();
        QCOMPARE(about.window(), window);
        QCOMPARE(topLevelAboutWindows(), 1);
        QTRY_VERIFY(isCentred(window));
        QTRY_VERIFY(window->isActiveWindow());
    }

    void closingOnlyHides() {
        AboutWindowController& about = AboutWindowController::shared();
        // QPointer turns null when the window is destroyed, so the test can ask about it after
        // closing.
        QPointer<QWidget> window = about.window();
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->close();
        QTRY_VERIFY(!window->isVisible());
        // Carries out a pending deleteLater() now, so that a window scheduled for deletion on
        // close is noticed by the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window.isNull());
        window->move(10, 10);
        about.show();
        QVERIFY(window->isVisible());
        QTRY_VERIFY(isCentred(window));
        QCOMPARE(topLevelAboutWindows(), 1);
    }
};

QTEST_MAIN(AboutWindowTest)
#include "AboutWindowTest.moc"
