// Qt's own texts (file panels, standard buttons, the editor's context menu) under a Chinese locale.
#include "app/mainwindow/QtTranslations.h"

#include "app/editor/MarkdownTextView.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace tarnel;

namespace {

// Lists the labels of the menu's own actions in menu order, leaving out separators and not going
// down into submenus. The mnemonic marks stay in, so callers compare with texts such as "粘贴(&P)".
QStringList actionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            // Without the shortcut shown after a tab.
            texts << action->text().section(u'\t', 0, 0);
        }
    }
    return texts;
}

} // namespace

class QtTranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void englishNeedsNoTranslation() {
        // Qt Test runs slots in the order they are declared, so this check comes before the other
        // slot installs the Chinese texts.
        QVERIFY(!QtTranslations::install(QLocale(QLocale::English, QLocale::UnitedStates)));
        QFileDialog dialog(nullptr);
        // The button box is a child widget of Qt's own dialog; with a native panel findChild could
        // return null.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons != nullptr);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    }

    void chineseLocaleTranslatesQtsOwnTexts() {
        QVERIFY(QtTranslations::install(QLocale(QLocale::Chinese, QLocale::China)));

        // The open panel, built as the open command builds it.
        QFileDialog dialog(nullptr);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        // The accept mode decides which button exists: AcceptOpen gives the Open button looked up
        // below, where AcceptSave would give Save.
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons != nullptr);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        QVERIFY(open != nullptr);
        // Compares the beginning, since a translated label may carry a mnemonic after the word, as
        // in "打开(&O)".
        QVERIFY2(open->text().startsWith(QStringLiteral("打开")), qPrintable(open->text()));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        dialog.close();

        // The editor's context menu.
        MarkdownTextView editor;
        editor.setText(QStringLiteral("文本"));
        // The test owns the returned menu. Declared after the editor, it is destroyed before it.
        const std::unique_ptr<QMenu> menu(editor.createStandardContextMenu());
        const QStringList texts = actionTexts(*menu);
        QVERIFY2(texts.contains(QStringLiteral("撤消(&U)")), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("粘贴(&P)")), qPrintable(texts.join(u'|')));
        // Goes through the whole menu for two English source texts, so an entry left untranslated
        // beside translated ones is noticed too.
        for (const QString& text : texts) {
            QVERIFY2(!text.contains(QStringLiteral("&Undo")) && !text.contains(QStringLiteral("Select All")),
                     qPrintable(text));
        }
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "QtTranslationsTest.moc"
