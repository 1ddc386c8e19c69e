#include "app/toolbar/EditorToolbar.h"

#include "TestSupport.h"
#include "app/theme/Theme.h"
#include "app/toolbar/EditorToolbarDelegate.h"

#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace tarnel;

namespace {

// Writes down every call as "name|argument|argument…".
class RecordingDelegate : public QObject, public EditorToolbarDelegate {
public:
    QStringList calls;

    void toolbarNewDocument() override { calls << QStringLiteral("toolbarNewDocument"); }
    void toolbarOpenDocument() override { calls << QStringLiteral("toolbarOpenDocument"); }
    void toolbarSaveDocument() override { calls << QStringLiteral("toolbarSaveDocument"); }
    void toolbarTogglePreview() override { calls << QStringLiteral("toolbarTogglePreview"); }
    void toolbarInsertImage() override { calls << QStringLiteral("toolbarInsertImage"); }
    void toolbarAIComplete() override { calls << QStringLiteral("toolbarAIComplete"); }
    void toolbarOpenSettings() override { calls << QStringLiteral("toolbarOpenSettings"); }
    void toolbarShowAbout() override { calls << QStringLiteral("toolbarShowAbout"); }
    void toolbarWrapSelection(const QString& prefix, const QString& suffix,
                              const QString& placeholder) override {
        calls << QStringList{QStringLiteral("toolbarWrapSelection"), prefix, suffix, placeholder}.join('|');
    }
    void toolbarInsertLinePrefix(const QString& prefix) override {
        calls << QStringLiteral("toolbarInsertLinePrefix|") + prefix;
    }
    void toolbarInsertSnippet(const QString& snippet) override {
        calls << QStringLiteral("toolbarInsertSnippet|") + snippet;
    }
};

const QStringList kButtonOrder = {"tapNew",   "tapOpen",     "tapSave", "tapBold",   "tapItalic",
                                  "tapH1",    "tapH2",       "tapH3",   "tapBullet", "tapNumber",
                                  "tapQuote", "tapCode",     "tapLink", "tapImage",  "tapPreview",
                                  "tapAI",    "tapSettings", "tapAbout"};

qreal opacityOf(QWidget* widget) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect != nullptr ? effect->opacity() : 1.0;
}

// The colour of the most covered pixel of a button's icon: its tint, up to rounding of the coverage.
QColor iconTint(QToolButton* button) {
    const QImage image =
        button->icon().pixmap(button->iconSize(), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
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

bool isTint(const QColor& drawn, const QColor& tint) {
    return drawn.alpha() >= 128 && qAbs(drawn.red() - tint.red()) <= 1 &&
           qAbs(drawn.green() - tint.green()) <= 1 && qAbs(drawn.blue() - tint.blue()) <= 1;
}

} // namespace

class EditorToolbarTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<EditorToolbar> toolbar;
    std::unique_ptr<RecordingDelegate> delegate;

    QToolButton* button(const QString& name) {
        auto* found = toolbar->findChild<QToolButton*>(name);
        if (found == nullptr) {
            qFatal("no toolbar button %s", qPrintable(name));
        }
        return found;
    }

private slots:
    void initTestCase() { Theme::applyApplicationLook(); }

    void init() {
        toolbar = std::make_unique<EditorToolbar>();
        delegate = std::make_unique<RecordingDelegate>();
        toolbar->setDelegate(delegate.get(), delegate.get());
        toolbar->resize(1280, 44);
        toolbar->show();
        QVERIFY(QTest::qWaitForWindowExposed(toolbar.get()));
    }
    void cleanup() {
        toolbar.reset();
        delegate.reset();
    }

    void buttonsForwardToDelegate_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("call");
        const QString snippet = QStringLiteral("toolbarInsertSnippet|\n```\ncode\n```\n");
        QTest::newRow("new") << "tapNew"
                             << "新建"
                             << ""
                             << "toolbarNewDocument";
        QTest::newRow("open") << "tapOpen"
                              << "打开"
                              << ""
                              << "toolbarOpenDocument";
        QTest::newRow("save") << "tapSave"
                              << "保存"
                              << ""
                              << "toolbarSaveDocument";
        QTest::newRow("bold") << "tapBold"
                              << "加粗"
                              << ""
                              << "toolbarWrapSelection|**|**|粗体";
        QTest::newRow("italic") << "tapItalic"
                                << "斜体"
                                << ""
                                << "toolbarWrapSelection|*|*|斜体";
        QTest::newRow("h1") << "tapH1"
                            << "一级标题"
                            << "H1"
                            << "toolbarInsertLinePrefix|# ";
        QTest::newRow("h2") << "tapH2"
                            << "二级标题"
                            << "H2"
                            << "toolbarInsertLinePrefix|## ";
        QTest::newRow("h3") << "tapH3"
                            << "三级标题"
                            << "H3"
                            << "toolbarInsertLinePrefix|### ";
        QTest::newRow("bullet") << "tapBullet"
                                << "无序列表"
                                << ""
                                << "toolbarInsertLinePrefix|- ";
        QTest::newRow("number") << "tapNumber"
                                << "有序列表"
                                << ""
                                << "toolbarInsertLinePrefix|1. ";
        QTest::newRow("quote") << "tapQuote"
                               << "引用"
                               << ""
                               << "toolbarInsertLinePrefix|> ";
        QTest::newRow("code") << "tapCode"
                              << "代码块"
                              << "" << snippet;
        QTest::newRow("link") << "tapLink"
                              << "链接"
                              << ""
                              << "toolbarWrapSelection|[|](url)|链接文字";
        QTest::newRow("image") << "tapImage"
                               << "插入图片"
                               << ""
                               << "toolbarInsertImage";
        QTest::newRow("preview") << "tapPreview"
                                 << "切换预览"
                                 << ""
                                 << "toolbarTogglePreview";
        QTest::newRow("ai") << "tapAI"
                            << "AI 补全"
                            << ""
                            << "toolbarAIComplete";
        QTest::newRow("settings") << "tapSettings"
                                  << "设置"
                                  << ""
                                  << "toolbarOpenSettings";
        QTest::newRow("about") << "tapAbout"
                               << "关于"
                               << ""
                               << "toolbarShowAbout";
    }
    void buttonsForwardToDelegate() {
        QFETCH(QString, name);
        QFETCH(QString, tooltip);
        QFETCH(QString, title);
        QFETCH(QString, call);
        QToolButton* pressed = button(name);
        QCOMPARE(pressed->toolTip(), tooltip);
        QVERIFY(pressed->isEnabled());
        QCOMPARE(pressed->focusPolicy(), Qt::NoFocus);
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
        QCOMPARE(opacityOf(pressed), 1.0);

        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(delegate->calls, QStringList{call});
        // Nothing is remembered between presses.
        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(delegate->calls, (QStringList{call, call}));
    }

    void exactArgumentLengths() {
        QTest::mouseClick(button("tapH2"), Qt::LeftButton);
        QTest::mouseClick(button("tapCode"), Qt::LeftButton);
        QCOMPARE(delegate->calls.size(), 2);
        QCOMPARE(delegate->calls.at(0).section('|', 1).size(), 3);
        QCOMPARE(EditorToolbar::codeBlockSnippet().size(), 14);
        QCOMPARE(delegate->calls.at(1).section('|', 1), EditorToolbar::codeBlockSnippet());
    }

    // Groups of 2-pixel steps, 10 pixels between groups, 16 from either edge, centred vertically.
    void layoutGeometry() {
        int previousRight = -1;
        for (const QString& name : kButtonOrder) {
            QToolButton* current = button(name);
            QCOMPARE(current->y(), (44 - 28) / 2);
            QVERIFY2(current->x() > previousRight, qPrintable(name + " is out of order"));
            previousRight = current->geometry().right();
        }
        QCOMPARE(button("tapNew")->x(), 16);
        QCOMPARE(toolbar->width() - 1 - button("tapAbout")->geometry().right(), 16);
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
        QCOMPARE(tall.first()->x() - button("tapSave")->geometry().right() - 1, 10);
        QCOMPARE(button("tapBold")->x() - tall.first()->x() - 1, 10);
        QCOMPARE(tall.first()->y(), (44 - 18) / 2);

        // Short separators sit after italic, after H3 and after the code button, 2 pixels from each side.
        QList<QWidget*> shortOnes = toolbar->findChildren<QWidget*>("separator");
        QCOMPARE(shortOnes.size(), 3);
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
        QTRY_COMPARE(toolbar->width() - 1 - button("tapAbout")->geometry().right(), 16);
        QCOMPARE(button("tapImage")->x(), imageX);
    }

    void colours() {
        const QImage shot = toolbar->grab().toImage();
        QCOMPARE(test::pixelAt(shot, QPoint(4, 4)), Theme::toolbar());
        QCOMPARE(test::pixelAt(shot, QPoint(640, 43)), Theme::line());
        QCOMPARE(test::pixelAt(shot, QPoint(640, 42)), Theme::toolbar());
        QWidget* tall = toolbar->findChild<QWidget*>("tallSeparator");
        QCOMPARE(test::pixelAt(shot, tall->geometry().center()), Theme::line());
        test::saveScreenshot(toolbar.get(), QStringLiteral("toolbar-initial"));
    }

    void previewLook() {
        QToolButton* preview = button("tapPreview");
        toolbar->setPreviewVisible(false);
        QVERIFY(isTint(iconTint(preview), Theme::muted()));
        QCOMPARE(opacityOf(preview), 0.45);
        QVERIFY(preview->isEnabled());
        test::saveScreenshot(toolbar.get(), QStringLiteral("toolbar-preview-hidden"));
        QTest::mouseClick(preview, Qt::LeftButton);
        QCOMPARE(delegate->calls, QStringList{"toolbarTogglePreview"});

        toolbar->setPreviewVisible(true);
        QVERIFY(isTint(iconTint(preview), Theme::text()));
        QCOMPARE(opacityOf(preview), 1.0);
        QVERIFY(preview->isEnabled());
        // Only the preview button changes.
        QVERIFY(isTint(iconTint(button("tapAI")), Theme::toolbarIcon()));
    }

    void busyLook() {
        QToolButton* ai = button("tapAI");
        toolbar->setAIBusy(true);
        QVERIFY(!ai->isEnabled());
        QCOMPARE(opacityOf(ai), 0.45);
        QCOMPARE(ai->toolTip(), QStringLiteral("补全中…"));
        QCOMPARE(ai->toolTip().back(), QChar(0x2026));
        test::saveScreenshot(toolbar.get(), QStringLiteral("toolbar-ai-busy"));
        QTest::mouseClick(ai, Qt::LeftButton);
        QVERIFY(delegate->calls.isEmpty());

        toolbar->setAIBusy(false);
        QVERIFY(ai->isEnabled());
        QCOMPARE(opacityOf(ai), 1.0);
        QCOMPARE(ai->toolTip(), QStringLiteral("AI 补全"));
        QTest::mouseClick(ai, Qt::LeftButton);
        QCOMPARE(delegate->calls, QStringList{"toolbarAIComplete"});
    }

    void documentTitleChangesNothing() {
        const QImage before = toolbar->grab().toImage();
        toolbar->setDocumentTitle(QStringLiteral("笔记.md · 已编辑"));
        QCOMPARE(toolbar->grab().toImage(), before);
    }

    void goneDelegateOwnerMakesPressesDoNothing() {
        RecordingDelegate recorder;
        auto owner = std::make_unique<QObject>();
        toolbar->setDelegate(&recorder, owner.get());
        QTest::mouseClick(button("tapSave"), Qt::LeftButton);
        QCOMPARE(recorder.calls, QStringList{"toolbarSaveDocument"});

        owner.reset();
        for (const QString& name : kButtonOrder) {
            QTest::mouseClick(button(name), Qt::LeftButton);
        }
        QCOMPARE(recorder.calls, QStringList{"toolbarSaveDocument"});
        QVERIFY(delegate->calls.isEmpty());
    }

    void withoutDelegatePressesDoNothing() {
        EditorToolbar bare;
        bare.resize(1280, 44);
        bare.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bare));
        for (const QString& name : kButtonOrder) {
            QTest::mouseClick(bare.findChild<QToolButton*>(name), Qt::LeftButton);
        }
        bare.setDelegate(delegate.get(), nullptr);
        QTest::mouseClick(bare.findChild<QToolButton*>("tapNew"), Qt::LeftButton);
        QVERIFY(delegate->calls.isEmpty());
    }
};

QTEST_MAIN(EditorToolbarTest)
#include "EditorToolbarTest.moc"
