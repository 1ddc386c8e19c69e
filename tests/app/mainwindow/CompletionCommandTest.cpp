// The AI command of the main window against a real HTTP server on 127.0.0.1.
#include "LocalHttpServer.h"
#include "MainWindowTestSupport.h"
#include "app/editor/MarkdownTextView.h"
#include "app/settings/SettingsWindowController.h"
#include "app/toolbar/EditorToolbar.h"
#include "core/settings/ApiKeyKeeper.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Runs the completion command of a real main window against a local HTTP server and checks the
// text, the status line and the requests received. ConfiguredWindow joins the server, the prepared
// settings and the window; a test then sets a reply, calls start() and waits for the status line
// to show the outcome. Replies can be sent at once or held until answerPending(), and reading the
// stored key can be held until answerReads(), so a test can edit, switch or close tabs while a
// request is under way. This function builds the JSON body of a successful reply around the given
// text.
QByteArray answerBody(const QString& content) {
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), content}};
    return QJsonDocument(
               QJsonObject{{QStringLiteral("choices"), QJsonArray{QJsonObject{{"message", message}}}}})
        .toJson(QJsonDocument::Compact);
}

// The tests leave the status at 200; a failed completion is made through the body instead, by
// blank content.
CannedReply answer(const QByteArray& body, int status = 200) {
    CannedReply canned;
    canned.status = status;
    canned.body = body;
    return canned;
}

// The user messages the server received: [prefix part, suffix part] are inside the JSON body.
QString userMessage(const LocalHttpServer& server) {
    // last() needs at least one received request, so call this only after the answer has been
    // seen. JSON of another shape gives an empty string instead of a crash, and the caller's
    // comparison then fails.
    const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    return messages.last().toObject().value(QStringLiteral("content")).toString();
}

// The server is declared before the fixture, so it is destroyed after it: the window and any
// request it still has go away while the server is alive.
struct ConfiguredWindow {
    LocalHttpServer server;
    std::unique_ptr<MainWindowFixture> fixture;

    // `keyOnItsWay`: the stored key is read only when the test calls answerReads() on the store.
    explicit ConfiguredWindow(const QString& key = QStringLiteral("sk-test"), bool keyOnItsWay = false) {
        // The server has to listen before its address is written to the preferences below.
        server.listen();
        fixture = std::make_unique<MainWindowFixture>(false);
        // Stored as the settings window stores it: in the secret store, with the marker set.
        fixture->secrets.key = key;
        fixture->preferences->setBool(QStringLiteral("deepseekApiKeyStored"), true);
        // Has to be set before the controller is built, because building it starts the read of the
        // key.
        fixture->secrets.holdReads = keyOnItsWay;
        fixture->preferences->setString(QStringLiteral("deepseekBaseUrl"), server.baseUrl());
        // Settings are read when the window is built; build it again over the prepared stores.
        MainWindowServices services;
        // These are plain pointers to objects the fixture owns, so the stores have to live as long
        // as the controller.
        services.preferences = fixture->preferences.get();
        services.secrets = &fixture->secrets;
        services.clipboardImagesDirectory = fixture->folder.filePath(QStringLiteral("images"));
        // The new controller is built before the assignment destroys the old one, so for a moment
        // both exist over the same stores.
        fixture->controller = std::make_unique<MainWindowController>(services);
        fixture->controller->window()->show();
    }
    // Looks the controller up at each call, because the constructor replaces the one the fixture
    // started with.
    MainWindowController& c() { return *fixture->controller; }
};

} // namespace

// Each test builds its own ConfiguredWindow, so no text, setting or pending request is carried
// over from one to the next.
class CompletionCommandTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingKeyOpensSettings();
    void answerGoesAfterTheSelection();
    void secondRequestWhileBusyIsIgnored();
    void failureShowsTheErrorAndEndsBusy();
    void shortenedTextGetsTheAnswerAtItsEnd();
    void answerGoesToTheTabItWasAskedFor();
    void answerForAClosedTabIsDropped();
    void savedSettingsApplyAtOnce();
    void completionWaitsForTheStoredKey_data();
    void completionWaitsForTheStoredKey();
    void settingsThatCannotBeStoredSaySo();
};

// A key made only of white space counts as no key: start() must open the settings instead of
// sending a request with an empty credential.
void CompletionCommandTest::missingKeyOpensSettings() {
    ConfiguredWindow w(QStringLiteral("  \n "));
    w.c().completion().start();
    QCOMPARE(w.c().statusLabel()->text(), QStringLiteral("请先配置 DeepSeek API Key"));
    // Finds the settings window by its looks: a visible top-level widget, other than the main
    // window, that contains a push button. If there is none, the null result fails the check
    // below.
    auto* settings = qobject_cast<QWidget*>([&]() -> QObject* {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->findChild<QPushButton*>() && top != w.c().window()) {
                return top;
            }
        }
        return nullptr;
    }());
    QVERIFY(settings);
    // The AI button stays usable because the command stopped before it became busy.
    QVERIFY(w.c().editorToolbar()->findChild<QToolButton*>(QStringLiteral("tapAI"))->isEnabled());
    QVERIFY(w.server.requests().isEmpty());
}

// The text goes in after the end of the selection and replaces nothing. The selection starts at 4
// and is 3 long, so it covers "two" and ends at 7.
void CompletionCommandTest::answerGoesAfterTheSelection() {
    ConfiguredWindow w;
    w.server.setReply(answer(answerBody(QStringLiteral(" 续写 "))));
    w.c().files().newDocument();
    w.c().textView()->replaceRange(0, 0, QStringLiteral("one two three"));
    w.c().textView()->setSelectedRange(4, 3);
    w.c().completion().start();
    // Compared without waiting: start() sets the busy text and disables the button before it
    // returns, while the reply needs the event loop.
    QCOMPARE(w.c().statusLabel()->text(), QStringLiteral("正在请求 DeepSeek 补全…"));
    QVERIFY(!w.c().editorToolbar()->findChild<QToolButton*>(QStringLiteral("tapAI"))->isEnabled());
    QTRY_COMPARE(w.c().statusLabel()->text(), QStringLiteral("AI 补全完成"));
    QCOMPARE(w.c().textView()->text(), QStringLiteral("one two续写 three"));
    // The answer loses its outer spaces and has 2 characters left; inserted at 7, it puts the
    // caret at 7 + 2 = 9 with nothing selected.
    QCOMPARE(w.c().textView()->selectedRange(), (TextRange{9, 0}));
    QVERIFY(w.c().workspace().isDirty());
    QVERIFY(w.c().editorToolbar()->findChild<QToolButton*>(QStringLiteral("tapAI"))->isEnabled());
    QVERIFY(userMessage(w.server).contains(QStringLiteral("one two")));
    // The header is looked up by its lower-case name.
    QCOMPARE(w.server.requests().last().headers.value("authorization"), QByteArray("Bearer sk-test"));
    // The whole answer is one undo step, separate from the text that was there before it.
    w.c().textView()->undo();
    QCOMPARE(w.c().textView()->text(), QStringLiteral("one two three"));
}

void CompletionCommandTest::secondRequestWhileBusyIsIgnored() {
    ConfiguredWindow w;
    w.server.setReply(answer(answerBody(QStringLiteral("X"))));
    w.c().files().newDocument();
    // Both calls run before the event loop gets a turn, so the second one surely finds the first
    // still waiting.
    w.c().completion().start();
    w.c().completion().start();
    QTRY_COMPARE(w.c().statusLabel()->text(), QStringLiteral("AI 补全完成"));
    QCOMPARE(w.server.connections(), 1);
    QCOMPARE(w.server.requests().size(), 1);
    // A single X shows that the answer was inserted once.
    QCOMPARE(w.c().textView()->text(), QStringLiteral("X"));
}

void CompletionCommandTest::failureShowsTheErrorAndEndsBusy() {
    ConfiguredWindow w;
    // The reply is valid JSON with status 200, but its content is blank, and once trimmed nothing
    // is left to insert.
    w.server.setReply(answer(answerBody(QStringLiteral("   "))));
    w.c().files().newDocument();
    w.c().completion().start();
    QTRY_COMPARE(w.c().statusLabel()->text(), QStringLiteral("DeepSeek 返回为空"));
    QCOMPARE(w.c().textView()->text(), QString());
    QVERIFY(w.c().editorToolbar()->findChild<QToolButton*>(QStringLiteral("tapAI"))->isEnabled());
    // A second request is the real proof that the busy state ended: were it still set, start()
    // would be ignored and the status line would keep the error.
    w.server.setReply(answer(answerBody(QStringLiteral("ok"))));
    w.c().completion().start();
    QTRY_COMPARE(w.c().statusLabel()->text(), QStringLiteral("AI 补全完成"));
}

void CompletionCommandTest::shortenedTextGetsTheAnswerAtItsEnd() {
    ConfiguredWindow w;
    CannedReply slow = answer(answerBody(QStringLiteral("!")));
    w.server.setReply(slow);
    w.c().files().newDocument();
    w.c().textView()->replaceRange(0, 0, QStringLiteral("abcdef"));
    w.c().textView()->setSelectedRange(6, 0);
    // The reply can be handled only once the event loop runs, in the waiting comparison below, so
    // the edit that follows comes first without any delay on the server.
    w.c().completion().start();
    // Shorten the text before the answer arrives.
    w.c().textView()->replaceRange(0, 6, QStringLiteral("ab"));
    QTRY_COMPARE(w.c().statusLabel()->text(), QStringLiteral("AI 补全完成"));
    // The request was made with the caret at 6, but only 2 characters remain, so the answer goes
    // in at 2. Inserting at the old position would reach past the end of the text.
    QCOMPARE(w.c().textView()->text(), QStringLiteral("ab!"));
}

void CompletionCommandTest::answerGoesToTheTabItWasAskedFor() {
    ConfiguredWindow w;
    CannedReply held = answer(QByteArray());
    // The server takes the request but sends nothing until answerPending() is called, which leaves
    // time to change tabs.
    held.behaviour = CannedReply::Behaviour::silent;
    w.server.setReply(held);
    w.c().files().newDocument();
    w.c().textView()->replaceRange(0, 0, QStringLiteral("first tab"));
    w.c().textView()->setSelectedRange(5, 0);
    w.c().completion().start();
    // answerPending() needs a request to answer, so the test waits until the server has one.
    QTRY_COMPARE(w.server.requests().size(), 1);
    // Switching away while waiting: the answer must not land in the tab now shown.
    Q_EMIT w.c().tabBar()->tabSelected(0);
    // Kept for comparison, so the test doesn't depend on the wording of the first tab.
    const QString welcome = w.c().textView()->text();
    w.server.answerPending(answer(answerBody(QStringLiteral("!"))));
    QTRY_COMPARE(w.c().statusLabel()->text(), QStringLiteral("AI 补全完成"));
    QCOMPARE(w.c().textView()->text(), welcome);
    // The new document is tab 1, behind the welcome tab. The caret stood at 5, after "first", so
    // the exclamation mark goes between that word and " tab", although the tab is not the one
    // shown.
    QCOMPARE(w.c().workspace().tabAt(1)->content(), QStringLiteral("first! tab"));
    QCOMPARE(w.c().workspace().tabAt(1)->title(), QStringLiteral("未命名.md •"));
    Q_EMIT w.c().tabBar()->tabSelected(1);
    QCOMPARE(w.c().textView()->text(), QStringLiteral("first! tab"));
    // Text inserted while the tab was in the background still joins its undo history, as a step of
    // its own.
    w.c().textView()->undo();
    QCOMPARE(w.c().textView()->text(), QStringLiteral("first tab"));
}

void CompletionCommandTest::answerForAClosedTabIsDropped() {
    ConfiguredWindow w;
    CannedReply held = answer(QByteArray());
    held.behaviour = CannedReply::Behaviour::silent;
    w.server.setReply(held);
    w.c().files().newDocument();
    // Nothing is typed into the new tab and no prompt answer is armed, so closing it below has to
    // go through without a question.
    w.c().completion().start();
    QTRY_COMPARE(w.server.requests().size(), 1);
    Q_EMIT w.c().tabBar()->tabCloseRequested(1);
    w.server.answerPending(answer(answerBody(QStringLiteral("lost"))));
    // The status line tells the user that the answer was thrown away and why, instead of reporting
    // a success.
    QTRY_COMPARE(w.c().statusLabel()->text(), QStringLiteral("AI 补全结果未插入：标签页已关闭"));
    QVERIFY(!w.c().textView()->text().contains(QStringLiteral("lost")));
    // Dropping the answer ends the busy state just as inserting it does.
    QVERIFY(w.c().editorToolbar()->findChild<QToolButton*>(QStringLiteral("tapAI"))->isEnabled());
}

void CompletionCommandTest::savedSettingsApplyAtOnce() {
    ConfiguredWindow w;
    w.c().openSettings();
    // The same controller is used through every closing and reopening below, so values left over
    // from a cancelled edit would show.
    SettingsWindowController* settings = w.c().settingsWindowController();
    QVERIFY(settings && settings->window()->isVisible());

    // Cancelled edits are forgotten: reopening shows the values in force.
    settings->fontSizeSlider()->setValue(21 * SettingsWindowController::sliderScale);
    QTest::mouseClick(settings->cancelButton(), Qt::LeftButton);
    QVERIFY(!settings->window()->isVisible());
    w.c().openSettings();
    // 15 is the size in force; the 21 set before Cancel was never applied.
    QCOMPARE(settings->fontSizeSliderValue(), 15.0);

    // The slider holds whole numbers, the size times sliderScale. fontSizeSliderValue() gives the
    // size itself, which is why 20.0 is expected at the end.
    settings->fontSizeSlider()->setValue(20 * SettingsWindowController::sliderScale);
    settings->previewCheckbox()->setChecked(true);
    settings->apiKeyField()->setText(QStringLiteral("sk-new"));
    // The spy has to exist before the click, or a refresh emitted while saving would be missed.
    QSignalSpy refreshes(&w.c().preview(), &PreviewController::refreshed);
    QTest::mouseClick(settings->saveButton(), Qt::LeftButton);
    // The preview comes back with the text as it is now, not as it was when it was hidden.
    QTRY_VERIFY(refreshes.count() >= 1);
    QVERIFY(!settings->window()->isVisible());
    QCOMPARE(w.c().statusLabel()->text(), QStringLiteral("设置已保存"));
    QCOMPARE(w.c().textView()->font().pixelSize(), 20);
    QVERIFY(w.c().preview().isVisible());
    QVERIFY(w.c().previewContainer()->isVisible());
    QVERIFY(w.c().metaLabel()->text().endsWith(QStringLiteral("DeepSeek 已配置")));
    // The new key must reach the secret store, not only the label in the window.
    QCOMPARE(w.fixture->secrets.key, QStringLiteral("sk-new"));
    w.c().openSettings();
    QCOMPARE(settings->fontSizeSliderValue(), 20.0);
}

// Both rows take the same path up to answerReads() and part there: one sends the request, the
// other ends in the settings window.
void CompletionCommandTest::completionWaitsForTheStoredKey_data() {
    QTest::addColumn<QString>("storedKey");
    QTest::newRow("a key arrives") << QStringLiteral("sk-test");
    QTest::newRow("the store holds none") << QString();
}

// Asked for while the keyring is still being unlocked: the request waits for the key, then goes out
// (or, with no key after all, the settings window comes up).
void CompletionCommandTest::completionWaitsForTheStoredKey() {
    QFETCH(QString, storedKey);
    ConfiguredWindow w(storedKey, true);
    w.server.setReply(answer(answerBody(QStringLiteral("续写"))));
    // Shows that the key is really still being read; otherwise the rest would test the ordinary
    // case.
    QVERIFY(w.c().apiKeys().isLoading());
    QVERIFY(w.c().metaLabel()->text().endsWith(QStringLiteral("DeepSeek 未配置")));
    w.c().files().newDocument();
    w.c().textView()->replaceRange(0, 0, QStringLiteral("开头"));
    w.c().completion().start();
    // The command counts as busy while it waits for the key, so the user sees the same state as
    // during a request.
    QCOMPARE(w.c().statusLabel()->text(), QStringLiteral("正在请求 DeepSeek 补全…"));
    auto* ai = w.c().editorToolbar()->findChild<QToolButton*>(QStringLiteral("tapAI"));
    QVERIFY(!ai->isEnabled());
    // Typing meanwhile moves the insertion point along with the text.
    w.c().textView()->replaceRange(0, 0, QStringLiteral("新"));
    // Gives a request sent too early the chance to reach the server; without this, the empty list
    // below would prove little.
    QCoreApplication::processEvents();
    QVERIFY(w.server.requests().isEmpty());

    // The waiting command reacts within this call, so the checks for a missing key need no
    // waiting.
    w.fixture->secrets.answerReads();
    if (storedKey.isEmpty()) {
        QCOMPARE(w.c().statusLabel()->text(), QStringLiteral("请先配置 DeepSeek API Key"));
        QVERIFY(ai->isEnabled());
        QVERIFY(w.c().settingsWindowController() && w.c().settingsWindowController()->window()->isVisible());
        QVERIFY(w.server.requests().isEmpty());
        return;
    }
    QVERIFY(w.c().metaLabel()->text().endsWith(QStringLiteral("DeepSeek 已配置")));
    QTRY_COMPARE(w.c().statusLabel()->text(), QStringLiteral("AI 补全完成"));
    QCOMPARE(w.server.requests().size(), 1);
    QCOMPARE(w.server.requests().last().headers.value("authorization"), QByteArray("Bearer sk-test"));
    // The insertion point was 2, after the first two characters. The one typed in front moved it
    // to 3, the end of the text, where the answer now stands.
    QCOMPARE(w.c().textView()->text(), QStringLiteral("新开头续写"));
    QVERIFY(ai->isEnabled());
}

void CompletionCommandTest::settingsThatCannotBeStoredSaySo() {
    ConfiguredWindow w;
    w.c().openSettings();
    SettingsWindowController* settings = w.c().settingsWindowController();
    QVERIFY(settings);
    // A folder where the file should go refuses the write even for root, as a read-only folder does.
    const QString file = w.fixture->folder.filePath(QStringLiteral("prefs.ini"));
    // mkdir() fails if the name is taken, so a preferences file that already exists has to go
    // first.
    QFile::remove(file);
    QVERIFY(QDir().mkdir(file));
    settings->fontSizeSlider()->setValue(18 * SettingsWindowController::sliderScale);
    QTest::mouseClick(settings->saveButton(), Qt::LeftButton);
    // The message gives the file's name without its folder.
    QCOMPARE(w.c().statusLabel()->text(), QStringLiteral("设置保存失败：prefs.ini"));
    // They still apply to this run.
    QCOMPARE(w.c().textView()->font().pixelSize(), 18);
}

TARNEL_APP_TEST_MAIN(CompletionCommandTest)
#include "CompletionCommandTest.moc"
