// Keyboard focus belongs to the editor: at start, after tab changes and whenever another window of
// the application closes, keys go into the text without a click.
#include "MainWindowTestSupport.h"
#include "app/about/AboutWindowController.h"
#include "app/editor/MarkdownTextView.h"
#include "app/settings/SettingsWindowController.h"
#include "app/tabbar/TabBarView.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>

using namespace tarnel;
using namespace tarnel::test;

namespace {

bool editorHasKeys(MainWindowController& c) {
    return QApplication::activeWindow() == c.window() && QApplication::focusWidget() == c.textView();
}

// Moves the focus away from the editor, to a field in the main window.
void focusElsewhere(MainWindowController& c, QLineEdit& field) {
    field.setParent(c.window());
    field.show();
    field.setFocus();
}

} // namespace

class EditorFocusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void editorHasTheKeysAtStart();
    void tabChangesGiveTheEditorTheKeys();
    void closingAnotherWindowGivesTheEditorTheKeys();
    void closingTheOpenPanelGivesTheEditorTheKeys();
};

void EditorFocusTest::editorHasTheKeysAtStart() {
    MainWindowFixture f;
    QVERIFY(f.exposed);
    QTRY_VERIFY(editorHasKeys(*f.controller));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    QVERIFY(f.controller->textView()->text().startsWith(QStringLiteral("ab")));
}

void EditorFocusTest::tabChangesGiveTheEditorTheKeys() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QLineEdit field;
    focusElsewhere(c, field);
    Q_EMIT c.tabBar()->addRequested();
    QTRY_VERIFY(editorHasKeys(c));
    focusElsewhere(c, field);
    Q_EMIT c.tabBar()->tabSelected(0);
    QTRY_VERIFY(editorHasKeys(c));
    focusElsewhere(c, field);
    Q_EMIT c.tabBar()->tabSelected(0); // the tab that is already active
    QTRY_VERIFY(editorHasKeys(c));
    focusElsewhere(c, field);
    Q_EMIT c.tabBar()->tabCloseRequested(1);
    QTRY_VERIFY(editorHasKeys(c));

    // A changed tab asks first; the editor has the keys again once the question is answered.
    QTest::keyClicks(c.textView(), QStringLiteral("x"));
    focusElsewhere(c, field);
    const auto answer = answerNextPrompt(1);
    Q_EMIT c.tabBar()->tabCloseRequested(0);
    QVERIFY(answer->asked);
    QCOMPARE(c.workspace().count(), 1);
    QTRY_VERIFY(editorHasKeys(c));
}

void EditorFocusTest::closingAnotherWindowGivesTheEditorTheKeys() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    c.openSettings();
    QWidget* settings = c.settingsWindowController()->window();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    // While it is open it keeps the keys, even when another window of ours closes.
    AboutWindowController::shared().show();
    QWidget* about = AboutWindowController::shared().window();
    QVERIFY(QTest::qWaitForWindowActive(about));
    about->close();
    QTRY_VERIFY(!about->isVisible());
    QTest::qWait(0); // the queued return of the focus runs
    QVERIFY(!editorHasKeys(c));
    settings->close();
    QTRY_VERIFY(editorHasKeys(c));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("k"));
    QVERIFY(c.textView()->text().startsWith(QStringLiteral("k")));
}

void EditorFocusTest::closingTheOpenPanelGivesTheEditorTheKeys() {
    MainWindowFixture f; // the platform's own file panels
    MainWindowController& c = *f.controller;
    bool cancelled = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
        QApplication::activeModalWidget()->close();
        cancelled = true;
    });
    c.files().openDocument();
    QVERIFY(cancelled);
    QTRY_VERIFY(editorHasKeys(c));
}

TARNEL_APP_TEST_MAIN(EditorFocusTest)
#include "EditorFocusTest.moc"
