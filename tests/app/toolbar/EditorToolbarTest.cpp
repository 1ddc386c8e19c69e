/*
 * Checks the editor toolbar against a real set of command actions that have no target, so a press
 * is observed as the triggered signal of the matching QAction. Each test builds the actions first
 * and then a toolbar of 1280 by 44 pixels on top of them, and finds buttons by object name. A data
 * table ties each button to its tooltip, title and command; the other tests cover geometry,
 * colours, the preview and AI button states, and a toolbar whose actions are gone. State reaches
 * the buttons by two routes: setPreviewVisible() on the toolbar and setAIBusy() on the actions.
 */
#include "app/toolbar/EditorToolbar.h"

#include "TestSupport.h"
#include "app/commands/CommandActions.h"
#include "app/theme/Theme.h"

#include <QAccessible>
#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace tarnel;

namespace {

// Object names of the buttons from left to right. layoutGeometry() relies on this order, so a
// button that moves in the toolbar has to move here too.
const QStringList kButtonOrder = {"tapNew",   "tapOpen",     "tapSave", "tapBold",   "tapItalic",
                                  "tapH1",    "tapH2",       "tapH3",   "tapBullet", "tapNumber",
                                  "tapQuote", "tapCode",     "tapLink", "tapImage",  "tapPreview",
                                  "tapAI",    "tapSettings", "tapAbout"};

// What a screen reader is told about the widget, through the accessibility interface it queries.
QString accessibleDescription(QWidget* widget) {
    // The query may return null for a widget without an accessibility interface; that reads as an
    // empty description and fails the comparison instead of crashing.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Description) : QString();
}

// No effect counts as fully opaque, so the tests accept both ways of showing a button at full
// strength: without an effect, or with one set to 1.0.
qreal opacityOf(QWidget* widget) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect != nullptr ? effect->opacity() : 1.0;
}

// The colour of the most covered pixel of a button's icon: its tint, up to rounding of the coverage.
QColor iconTint(QToolButton* button) {
    // Rendered at a pixel ratio of 1 whatever the screen, and in the icon's normal mode, so a
    // disabled button's greyed variant is not what gets measured. ARGB32 keeps colours
    // unmultiplied by alpha.
    const QImage image =
        button->icon().pixmap(button->iconSize(), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts at alpha 0, so an icon that draws nothing returns a transparent colour, which
    // isTint() rejects.
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > best.alpha()) {
                best = pixel;
            }
        }
    }
    return best;
}

// Alpha must be at least 128 because thin coverage loses colour precision. An error of half a step
// in a premultiplied channel grows to 0.5 * 255 / 128, about 1, when divided back, which is the
// tolerance used here; at alpha 64 it would be about 2.
bool isTint(const QColor& drawn, const QColor& tint) {
    return drawn.alpha() >= 128 && qAbs(drawn.red() - tint.red()) <= 1 &&
           qAbs(drawn.green() - tint.green()) <= 1 && qAbs(drawn.blue() - tint.blue()) <= 1;
}

} // namespace

class EditorToolbarTest : public QObject {
    Q_OBJECT
private:
    // Commands without a target: the toolbar's job ends at triggering the right action.
    std::unique_ptr<CommandActions> actions;
    // Built from a reference to the actions, so init() has to create those first.
    std::unique_ptr<EditorToolbar> toolbar;

    // Never returns null, so callers can use the result directly. A wrong name ends the whole test
    // program through qFatal(), naming the button, and no later test runs.
    QToolButton* button(const QString& name) {
        auto* found = toolbar->findChild<QToolButton*>(name);
        if (found == nullptr) {
            qFatal("no toolbar button %s", qPrintable(name));
        }
        return found;
    }

private slots:
    void initTestCase() { Theme::applyApplicationLook(); }

    // Runs before every test and every data row, so a preview or busy state set by one test cannot
    // reach the next. The expected positions are worked out from 1280 by 44.
    void init() {
        actions = std::make_unique<CommandActions>(nullptr);
        toolbar = std::make_unique<EditorToolbar>(*actions);
        toolbar->resize(1280, 44);
        toolbar->show();
        QVERIFY(QTest::qWaitForWindowExposed(toolbar.get()));
    }
    // The toolbar goes before the actions it was built on. A test that has already dropped the
    // actions is fine here, since resetting an empty pointer does nothing.
    void cleanup() {
        toolbar.reset();
        actions.reset();
    }

    // One row per button, its values given in the order of the columns. An empty title marks an
    // icon button, and the command is the key under which the action is looked up.
    void buttonsTriggerTheirCommands_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("command");
        QTest::newRow("new") << "tapNew"
                             << "新建"
                             << ""
                             << "newDocument";
        QTest::newRow("open") << "tapOpen"
                              << "打开"
                              << ""
                              << "openDocument";
        QTest::newRow("save") << "tapSave"
                              << "保存"
                              << ""
                              << "saveDocument";
        QTest::newRow("bold") << "tapBold"
                              << "加粗"
                              << ""
                              << "bold";
        QTest::newRow("italic") << "tapItalic"
                                << "斜体"
                                << ""
                                << "italic";
        // The heading rows are the ones with a title, which sends them down the text button branch
        // of the test.
        QTest::newRow("h1") << "tapH1"
                            << "一级标题"
                            << "H1"
                            << "heading1";
        QTest::newRow("h2") << "tapH2"
                            << "二级标题"
                            << "H2"
                            << "heading2";
        QTest::newRow("h3") << "tapH3"
                            << "三级标题"
                            << "H3"
                            << "heading3";
        QTest::newRow("bullet") << "tapBullet"
                                << "无序列表"
                                << ""
                                << "bulletList";
        QTest::newRow("number") << "tapNumber"
                                << "有序列表"
                                << ""
                                << "numberedList";
        QTest::newRow("quote") << "tapQuote"
                               << "引用"
                               << ""
                               << "quote";
        QTest::newRow("code") << "tapCode"
                              << "代码块"
                              << ""
                              << "codeBlock";
        QTest::newRow("link") << "tapLink"
                              << "链接"
                              << ""
                              << "link";
        QTest::newRow("image") << "tapImage"
                               << "插入图片"
                               << ""
                               << "insertImage";
        QTest::newRow("preview") << "tapPreview"
                                 << "切换预览"
                                 << ""
                                 << "togglePreview";
        QTest::newRow("ai") << "tapAI"
                            << "AI 补全"
                            << ""
                            << "aiComplete";
        QTest::newRow("settings") << "tapSettings"
                                  << "设置"
                                  << ""
                                  << "openSettings";
        QTest::newRow("about") << "tapAbout"
                               << "关于"
                               << ""
                               << "showAbout";
    }
    void buttonsTriggerTheirCommands() {
        QFETCH(QString, name);
        QFETCH(QString, tooltip);
        QFETCH(QString, title);
        QFETCH(QString, command);
        QToolButton* pressed = button(name);
        // Compares pointers: the button must hold the very action the command set hands out, not a
        // copy with the same text.
        QCOMPARE(pressed->defaultAction(), actions->action(command));
        QCOMPARE(pressed->toolTip(), tooltip);
        QVERIFY(pressed->isEnabled());
        // A press must not take keyboard focus away from the widget that has it.
        QCOMPARE(pressed->focusPolicy(), Qt::NoFocus);
        // Icon buttons are 28 pixels wide and have no visible text, so their accessible name must
        // repeat the tooltip. Text buttons are 30 wide and carry no icon.
        if (title.isEmpty()) {
            QCOMPARE(pressed->size(), QSize(28, 28));
            QCOMPARE(pressed->accessibleName(), tooltip);
            QVERIFY(!pressed->icon().isNull());
            QVERIFY(isTint(iconTint(pressed), Theme::toolbarIcon()));
            QCOMPARE(pressed->toolButtonStyle(), Qt::ToolButtonIconOnly);
        } else {
            QCOMPARE(pressed->size(), QSize(30, 28));
            QCOMPARE(pressed->text(), title);
            QVERIFY(pressed->icon().isNull());
            QCOMPARE(pressed->font().pixelSize(), 12);
            QCOMPARE(pressed->font().weight(), QFont::DemiBold);
            QCOMPARE(pressed->palette().color(QPalette::ButtonText), Theme::toolbarIcon());
        }
        // Holds for the preview button too: until setPreviewVisible() is called it looks like the
        // others.
        QCOMPARE(opacityOf(pressed), 1.0);

        // The spy has to be in place before the click, as it counts only what is emitted after its
        // creation.
        QSignalSpy triggered(actions->action(command), &QAction::triggered);
        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(triggered.count(), 1);
        // Nothing is remembered between presses.
        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(triggered.count(), 2);
    }

    // Groups of 2-pixel steps, 10 pixels between groups, 16 from either edge, centred vertically.
    void layoutGeometry() {
        // -1 lets the first button start at any x from 0. After that each button must begin beyond
        // the last pixel of the one before, which checks order and overlap together.
        int previousRight = -1;
        for (const QString& name : kButtonOrder) {
            QToolButton* current = button(name);
            QCOMPARE(current->y(), (44 - 28) / 2);
            QVERIFY2(current->x() > previousRight, qPrintable(name + " is out of order"));
            previousRight = current->geometry().right();
        }
        QCOMPARE(button("tapNew")->x(), 16);
        QCOMPARE(toolbar->width() - 1 - button("tapAbout")->geometry().right(), 16);
        // Free pixels between two buttons. The first covers 16 to 43 and the next starts at 46, so
        // 46 - 43 - 1 = 2.
        auto gap = [this](const QString& left, const QString& right) {
            return button(right)->x() - button(left)->geometry().right() - 1;
        };
        QCOMPARE(gap("tapNew", "tapOpen"), 2);
        QCOMPARE(gap("tapBold", "tapItalic"), 2);
        QCOMPARE(gap("tapH1", "tapH2"), 2);
        QCOMPARE(gap("tapPreview", "tapAI"), 2);
        QCOMPARE(gap("tapSettings", "tapAbout"), 2);

        const QList<QWidget*> tall = toolbar->findChildren<QWidget*>("tallSeparator");
        QCOMPARE(tall.size(), 1);
        QCOMPARE(tall.first()->size(), QSize(1, 18));
        // The save button ends at 103, the separator stands at 114 and the bold button starts at
        // 125, leaving 10 free pixels on each side. Being one pixel wide, the separator has its x
        // as its right edge too.
        QCOMPARE(tall.first()->x() - button("tapSave")->geometry().right() - 1, 10);
        QCOMPARE(button("tapBold")->x() - tall.first()->x() - 1, 10);
        QCOMPARE(tall.first()->y(), (44 - 18) / 2);

        // Short separators sit after italic, after H3 and after the code button, 2 pixels from each side.
        QList<QWidget*> shortOnes = toolbar->findChildren<QWidget*>("separator");
        // The name is matched in full, so the tall separator is not among these.
        QCOMPARE(shortOnes.size(), 3);
        // findChildren() follows the object tree, not the screen; sorting by x lines the
        // separators up with the two name lists below.
        std::sort(shortOnes.begin(), shortOnes.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        const QStringList before = {"tapItalic", "tapH3", "tapCode"};
        const QStringList after = {"tapH1", "tapBullet", "tapLink"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(shortOnes.at(i)->size(), QSize(1, 14));
            QCOMPARE(shortOnes.at(i)->x() - button(before.at(i))->geometry().right() - 1, 2);
            QCOMPARE(button(after.at(i))->x() - shortOnes.at(i)->x() - 1, 2);
        }
        // The filler takes the rest: the right group ends at the trailing margin at any width.
        const int imageX = button("tapImage")->x();
        toolbar->resize(1600, 44);
        // At 1600 the last button must end at pixel 1583. The new layout may arrive with a later
        // event, so the check is repeated until it holds or times out.
        QTRY_COMPARE(toolbar->width() - 1 - button("tapAbout")->geometry().right(), 16);
        QCOMPARE(button("tapImage")->x(), imageX);
    }

    void colours() {
        const QImage shot = toolbar->grab().toImage();
        // (4, 4) lies inside the 16 pixel margin, clear of any button.
        QCOMPARE(test::pixelAt(shot, QPoint(4, 4)), Theme::toolbar());
        // Row 43 is the last one and holds the bottom line. Row 42 is plain toolbar again, so the
        // line is one pixel thick.
        QCOMPARE(test::pixelAt(shot, QPoint(640, 43)), Theme::line());
        QCOMPARE(test::pixelAt(shot, QPoint(640, 42)), Theme::toolbar());
        QWidget* tall = toolbar->findChild<QWidget*>("tallSeparator");
        QCOMPARE(test::pixelAt(shot, tall->geometry().center()), Theme::line());
        test::saveScreenshot(toolbar.get(), QStringLiteral("toolbar-initial"));
    }

    void previewLook() {
        QToolButton* preview = button("tapPreview");
        // Hidden preview is shown by a dimmed, muted icon only. The button stays enabled, because
        // a press on it has to be able to bring the preview back.
        toolbar->setPreviewVisible(false);
        QVERIFY(isTint(iconTint(preview), Theme::muted()));
        // QCOMPARE compares floating point values with a small relative tolerance, so 0.45 need
        // not match bit for bit.
        QCOMPARE(opacityOf(preview), 0.45);
        QVERIFY(preview->isEnabled());
        test::saveScreenshot(toolbar.get(), QStringLiteral("toolbar-preview-hidden"));
        QSignalSpy toggled(actions->action(QStringLiteral("togglePreview")), &QAction::triggered);
        QTest::mouseClick(preview, Qt::LeftButton);
        QCOMPARE(toggled.count(), 1);

        toolbar->setPreviewVisible(true);
        // The visible state has its own tint, unlike that of the other buttons, so it differs from
        // the look before the first call.
        QVERIFY(isTint(iconTint(preview), Theme::text()));
        QCOMPARE(opacityOf(preview), 1.0);
        QVERIFY(preview->isEnabled());
        // Only the preview button changes.
        QVERIFY(isTint(iconTint(button("tapAI")), Theme::toolbarIcon()));
    }

    void busyLook() {
        QToolButton* ai = button("tapAI");
        QSignalSpy triggered(actions->action(QStringLiteral("aiComplete")), &QAction::triggered);
        // Set on the actions, not on the toolbar: the button has to follow its action's enabled
        // state and tooltip.
        actions->setAIBusy(true);
        QVERIFY(!ai->isEnabled());
        QCOMPARE(opacityOf(ai), 0.45);
        QCOMPARE(ai->toolTip(), QStringLiteral("补全中…"));
        // The text must end in the single ellipsis character U+2026, not in three dots.
        QCOMPARE(ai->toolTip().back(), QChar(0x2026));
        QCOMPARE(accessibleDescription(ai), QStringLiteral("补全中…"));
        test::saveScreenshot(toolbar.get(), QStringLiteral("toolbar-ai-busy"));
        // The spy was attached before the busy state, so a count of 0 shows that the disabled
        // button lets no press through.
        QTest::mouseClick(ai, Qt::LeftButton);
        QCOMPARE(triggered.count(), 0);

        // Leaving the busy state must restore everything it changed, including the description
        // read by screen readers.
        actions->setAIBusy(false);
        QVERIFY(ai->isEnabled());
        QCOMPARE(opacityOf(ai), 1.0);
        QCOMPARE(ai->toolTip(), QStringLiteral("AI 补全"));
        QCOMPARE(accessibleDescription(ai), QStringLiteral("AI 补全"));
        QTest::mouseClick(ai, Qt::LeftButton);
        QCOMPARE(triggered.count(), 1);
    }

    // The actions go with the controller that owns them; a toolbar that outlives them stays inert.
    void pressesAfterTheActionsAreGoneDoNothing() {
        // The reverse of the order in cleanup(): the toolbar now lives on without the object it
        // was given a reference to.
        actions.reset();
        for (const QString& name : kButtonOrder) {
            // Qt takes a destroyed action off its widgets, which leaves the buttons with no
            // default action and the click with nothing to trigger.
            QVERIFY(button(name)->defaultAction() == nullptr);
            QTest::mouseClick(button(name), Qt::LeftButton);
        }
        // There is no result to compare; the call has to return normally with the actions gone.
        toolbar->setPreviewVisible(false);
    }
};

// Supplies main() with an application object and runs the private slots, calling a test once per
// row where a slot of the same name ending in _data exists.
QTEST_MAIN(EditorToolbarTest)
#include "EditorToolbarTest.moc"
