/*
 * Drives a tab workspace without a window: FakeHost plays the editor, tab bar, status line and
 * confirmation dialog, and logs the calls that change something or ask. The text lives both in the
 * editor buffer and in the active tab, and many cases depend on when one is copied to the other.
 * type() reports the edit at once, while assigning host.editor directly leaves the tab behind
 * until the workspace reads the buffer. Answers to prompts must be queued before the call that
 * asks, and tests that compare the log clear it first, since initialising already fills it.
 */
#include "core/workspace/TabWorkspace.h"

#include "core/workspace/WelcomeDocument.h"

#include <QStringList>
#include <QUrl>
#include <deque>
#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;

namespace tarnel {
namespace {

// A headless editor buffer with a recorded status line and a scripted prompt.
class FakeHost : public TabHost {
public:
    QString editor;
    QStringList log;
    QString status;
    QList<ConfirmationPrompt> prompts;
    // Used from the front, one for each prompt.
    std::deque<bool> answers;
    QList<QUuid> forgotten;
    QStringList tabBarTitles;
    int tabBarIndex = -1;
    const TabWorkspace* workspace = nullptr;
    // Starts true and is combined with each show, so one replacement without suppression leaves it
    // false for the rest of the test.
    bool showedWhileSuppressed = true;

    QString editorText() const override { return editor; }
    void showTabInEditor(const EditorTab& tab) override {
        // Without a workspace pointer this turns false, so the flag means something only after
        // `workspace` is set.
        showedWhileSuppressed = showedWhileSuppressed && workspace && workspace->suppressTextObserver();
        editor = tab.content();
        log << u"show"_s;
    }
    void forgetTab(const QUuid& id) override {
        forgotten << id;
        log << u"forget"_s;
    }
    void setStatus(const QString& message) override {
        status = message;
        log << u"status:"_s + message;
    }
    void updateChrome() override { log << u"chrome"_s; }
    void refreshPreview() override { log << u"preview"_s; }
    void reloadTabBar(const QStringList& titles, int activeIndex) override {
        tabBarTitles = titles;
        tabBarIndex = activeIndex;
        log << u"tabbar"_s;
    }
    bool confirm(const ConfirmationPrompt& prompt) override {
        prompts << prompt;
        log << u"confirm"_s;
        EXPECT_FALSE(answers.empty()) << "unexpected question: " << prompt.message.toStdString();
        // A question nobody scripted fails the test and counts as a refusal; taking the front of
        // an empty deque would be undefined behaviour.
        if (answers.empty()) {
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void focusEditor() override { log << u"focus"_s; }
};

QUrl fileUrl(const QString& name) {
    return QUrl::fromLocalFile(u"/tmp/docs/"_s + name);
}

// The host calls, in order, that put a tab into the editor; expected logs are built from this
// sequence.
const QStringList loadSteps{u"show"_s, u"chrome"_s, u"preview"_s, u"tabbar"_s};

class TabWorkspaceTest : public testing::Test {
protected:
    // Declared before the workspace, which is constructed with a reference to it. Members are
    // destroyed in reverse order, so the workspace goes first.
    FakeHost host;
    TabWorkspace workspace{host};

    void SetUp() override {
        // Set before initialize(), which shows the welcome tab and so already reads this pointer
        // in the fake.
        host.workspace = &workspace;
        workspace.initialize();
    }

    // Tabs A, B and C bound to A.md, B.md and C.md after the welcome tab is closed.
    void openThree() {
        // A is added before the welcome tab is closed, because closing the only tab would put an
        // empty untitled one in its place. The welcome tab is unchanged, so no answer is needed. C
        // ends up active at index 2.
        workspace.addTab(u"a"_s, fileUrl(u"A.md"_s));
        workspace.closeTab(0);
        workspace.addTab(u"b"_s, fileUrl(u"B.md"_s));
        workspace.addTab(u"c"_s, fileUrl(u"C.md"_s));
        host.log.clear();
        host.status.clear();
        host.forgotten.clear();
    }

    // Type into the editor the way the window does: the text changes, then it is copied into the tab.
    // What the window does after every edit.
    void type(const QString& text) {
        // The buffer changes first: editorTextChanged() is given no text, so the new text must
        // already be there.
        host.editor = text;
        workspace.editorTextChanged();
    }

    // Reads the tabs, not the buffer, so text that was not yet copied does not appear here.
    QStringList contents() const {
        QStringList result;
        for (const auto& tab : workspace.tabs()) {
            result << tab->content();
        }
        return result;
    }
};

TEST(WelcomeDocumentTest, HasItsExactShape) {
    const QString& text = WelcomeDocument::text();
    // size() counts UTF-16 units; the UTF-8 size is larger because a Chinese character takes three
    // bytes.
    EXPECT_EQ(text.size(), 243);
    EXPECT_EQ(text.toUtf8().size(), 423);
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[0], u"# 欢迎使用 Tarnel"_s);
    EXPECT_EQ(lines[8], u"- 任务列表 `- [ ]` / `- [x]` 预览可勾选"_s);
    EXPECT_EQ(lines[17], u"开始写作吧。可直接 `⌘V` 粘贴截图。"_s);
    EXPECT_FALSE(text.endsWith(u'\n'));
}

TEST_F(TabWorkspaceTest, StartsWithUnchangedWelcomeTab) {
    ASSERT_EQ(workspace.count(), 1);
    EXPECT_EQ(workspace.activeTabIndex(), 0);
    const auto tab = workspace.activeTab();
    EXPECT_EQ(tab->content(), WelcomeDocument::text());
    EXPECT_EQ(tab->savedContent(), WelcomeDocument::text());
    EXPECT_FALSE(tab->fileURL());
    EXPECT_EQ(tab->title(), u"未命名.md"_s);
    EXPECT_FALSE(workspace.isDirty());
    EXPECT_EQ(host.editor, WelcomeDocument::text());
    // The whole log is one load: starting sets no status and does not ask for focus.
    EXPECT_EQ(host.log, loadSteps);
    EXPECT_EQ(host.tabBarTitles, QStringList{u"未命名.md"_s});
    EXPECT_EQ(host.tabBarIndex, 0);
    EXPECT_TRUE(host.status.isEmpty());
}

TEST_F(TabWorkspaceTest, EditorIsReplacedOnlyWhileObserverSuppressed) {
    workspace.addTab(u"x"_s, std::nullopt);
    workspace.selectTab(0);
    EXPECT_TRUE(host.showedWhileSuppressed);
    EXPECT_FALSE(workspace.suppressTextObserver());
}

TEST_F(TabWorkspaceTest, TitleMarkerFollowsEdits) {
    workspace.addTab(u"text"_s, fileUrl(u"a.md"_s));
    type(u"textx"_s);
    EXPECT_EQ(workspace.activeTab()->title(), u"a.md •"_s);
    EXPECT_TRUE(workspace.isDirty());
    // Typing the saved text again removes the marker, since being changed is a comparison with the
    // saved text and not a flag that edits set.
    type(u"text"_s);
    EXPECT_EQ(workspace.activeTab()->title(), u"a.md"_s);
    EXPECT_FALSE(workspace.isDirty());
}

TEST(EditorTabTest, ChangedUnderCanonicalEquivalence) {
    EditorTab tab(u"caf\u00E9"_s);
    tab.setContent(u"cafe\u0301"_s);
    EXPECT_FALSE(tab.isChanged());
    tab.setContent(u"cafe"_s);
    EXPECT_TRUE(tab.isChanged());
    tab.setSavedContent(u"cafe"_s);
    EXPECT_FALSE(tab.isChanged());
    tab.setContent(u"\u212B"_s); // ANGSTROM SIGN is canonically A WITH RING ABOVE
    tab.setSavedContent(u"A\u030A"_s);
    EXPECT_FALSE(tab.isChanged());
    // Here the saved side moves while the content stays, so an answer remembered from the previous
    // comparison must not survive.
    tab.setSavedContent(u"A"_s);
    EXPECT_TRUE(tab.isChanged());
}

TEST(EditorTabTest, TitlesAndNames) {
    EditorTab untitled(u""_s);
    EXPECT_EQ(untitled.title(), u"未命名.md"_s);
    EditorTab spaced(u""_s, QUrl(u"file:///tmp/my%20notes.md"_s));
    EXPECT_EQ(spaced.title(), u"my notes.md"_s);
    EditorTab bulleted(u"x"_s, fileUrl(u"a •b.md"_s));
    bulleted.setContent(u"y"_s);
    EXPECT_EQ(bulleted.title(), u"a •b.md •"_s);
    // plainTitle() removes the bullet with its space wherever it occurs, also inside the file
    // name, so "a •b.md •" becomes "ab.md" and can differ from the real name.
    EXPECT_EQ(bulleted.plainTitle(), u"ab.md"_s);
    EXPECT_NE(EditorTab(u""_s).id(), EditorTab(u""_s).id());
}

TEST_F(TabWorkspaceTest, AddTabSyncsFirstAndActivatesNewLastTab) {
    // Written without telling the workspace. addTab() must copy it into the welcome tab before the
    // new text replaces the buffer, or it would be lost.
    host.editor = u"edited welcome"_s;
    const auto added = workspace.addTab(u"new"_s, std::nullopt);
    ASSERT_EQ(workspace.count(), 2);
    EXPECT_EQ(workspace.tabAt(0)->content(), u"edited welcome"_s);
    EXPECT_EQ(workspace.activeTabIndex(), 1);
    EXPECT_EQ(workspace.activeTab(), added);
    EXPECT_FALSE(added->isChanged());
    EXPECT_EQ(host.editor, u"new"_s);
    // The first title already has its marker, which shows that the copy happened before the titles
    // were collected.
    EXPECT_EQ(host.tabBarTitles, (QStringList{u"未命名.md •"_s, u"未命名.md"_s}));
    EXPECT_TRUE(host.status.isEmpty());
}

TEST_F(TabWorkspaceTest, SelectTabSavesLeftTabAndNamesNewOne) {
    workspace.addTab(u"b"_s, fileUrl(u"b.md"_s));
    type(u"b changed"_s);
    workspace.selectTab(0);
    type(u"welcome changed"_s);
    host.log.clear();

    workspace.selectTab(1);
    EXPECT_EQ(workspace.tabAt(0)->content(), u"welcome changed"_s);
    EXPECT_EQ(workspace.activeTabIndex(), 1);
    EXPECT_EQ(host.editor, u"b changed"_s);
    EXPECT_EQ(host.status, u"已切换到 b.md"_s);
    // The status follows the load, the chrome is updated a second time after it, and focus comes
    // last.
    EXPECT_EQ(host.log, (loadSteps + QStringList{u"status:已切换到 b.md"_s, u"chrome"_s, u"focus"_s}));
}

TEST_F(TabWorkspaceTest, SelectTabIgnoresActiveAndOutOfRangeIndexes) {
    workspace.addTab(u"b"_s, std::nullopt);
    host.log.clear();
    // With two tabs, 1 is the active one and 2 is just past the end.
    for (int index : {1, -1, 2, 100}) {
        workspace.selectTab(index);
    }
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_EQ(workspace.activeTabIndex(), 1);
    EXPECT_TRUE(host.status.isEmpty());
}

// `active` and `closed` are indexes into A, B, C before closing; `expectedActive` is an index into
// `remaining`.
struct CloseCase {
    const char* name;
    int active;
    int closed;
    bool closedIsChanged;
    QStringList remaining;
    int expectedActive;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class TabCloseTest : public TabWorkspaceTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(TabCloseTest, FixesActiveIndex) {
    const CloseCase& c = GetParam();
    openThree();
    workspace.selectTab(c.active);
    if (c.closedIsChanged) {
        workspace.tabAt(c.closed)->setContent(u"changed"_s);
        // Closing the active tab first copies the buffer into it. Without the same text there, the
        // copy would restore the saved text and no question would be asked.
        if (c.closed == c.active) {
            host.editor = u"changed"_s;
        }
        host.answers.push_back(true);
    }
    // Taken before closing, when the index still names this tab.
    const QUuid closedId = workspace.tabAt(c.closed)->id();
    host.log.clear();

    workspace.closeTab(c.closed);

    QStringList names;
    for (const auto& tab : workspace.tabs()) {
        names << tab->plainTitle();
    }
    EXPECT_EQ(names, c.remaining);
    EXPECT_EQ(workspace.activeTabIndex(), c.expectedActive);
    EXPECT_EQ(host.editor, workspace.activeTab()->content());
    EXPECT_EQ(host.forgotten, QList<QUuid>{closedId});
    EXPECT_EQ(host.prompts.size(), c.closedIsChanged ? 1 : 0);
    // The question comes before anything is touched, and the tab is forgotten only after the
    // editor shows its successor.
    QStringList expectedLog = c.closedIsChanged ? QStringList{u"confirm"_s} : QStringList{};
    expectedLog << loadSteps << u"forget"_s << u"status:已关闭标签页"_s << u"chrome"_s;
    EXPECT_EQ(host.log, expectedLog);
}

// Closing left of the active tab moves it down by one: with B active at 1, closing A leaves B at
// 0. Closing the active tab keeps the index, so B at 1 gives way to C at 1, unless it was the
// last: C at 2 gives way to B at 1.
const CloseCase closeCases[] = {
    {"LeftOfActive", 1, 0, false, {u"B.md"_s, u"C.md"_s}, 0},
    {"RightOfActive", 1, 2, false, {u"A.md"_s, u"B.md"_s}, 1},
    {"ActiveMiddleGoesToRightNeighbour", 1, 1, true, {u"A.md"_s, u"C.md"_s}, 1},
    {"ActiveLastGoesToLeftNeighbour", 2, 2, false, {u"A.md"_s, u"B.md"_s}, 1},
    {"ActiveFirst", 0, 0, true, {u"B.md"_s, u"C.md"_s}, 0},
    {"ChangedLeftOfActive", 2, 0, true, {u"B.md"_s, u"C.md"_s}, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, TabCloseTest, testing::ValuesIn(closeCases),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TabWorkspaceTest, ClosingOnlyUnchangedTabLeavesEmptyUntitledTab) {
    const QUuid welcomeId = workspace.activeTab()->id();
    host.log.clear();
    workspace.closeTab(0);
    EXPECT_TRUE(host.prompts.isEmpty());
    ASSERT_EQ(workspace.count(), 1);
    // The replacement is a new tab with its own id, not the old one emptied.
    EXPECT_NE(workspace.activeTab()->id(), welcomeId);
    EXPECT_EQ(workspace.activeTab()->content(), QString());
    EXPECT_FALSE(workspace.activeTab()->isChanged());
    EXPECT_EQ(workspace.activeTab()->title(), u"未命名.md"_s);
    EXPECT_EQ(host.editor, QString());
    EXPECT_EQ(host.status, u"已关闭标签页"_s);
    EXPECT_EQ(host.tabBarTitles, QStringList{u"未命名.md"_s});
}

TEST_F(TabWorkspaceTest, DiscardingTheWelcomeTabKeepsTheOpenedDocuments) {
    const QUuid welcomeId = workspace.activeTab()->id();
    workspace.addTab(u"a"_s, fileUrl(u"A.md"_s));
    workspace.addTab(u"b"_s, fileUrl(u"B.md"_s));
    host.log.clear();
    workspace.discardWelcomeTab();
    EXPECT_EQ(contents(), (QStringList{u"a"_s, u"b"_s}));
    // B was at 2 and moves to 1 once the welcome tab at 0 is gone.
    EXPECT_EQ(workspace.activeTabIndex(), 1);
    EXPECT_EQ(host.editor, u"b"_s);
    EXPECT_EQ(host.forgotten, QList<QUuid>{welcomeId});
    EXPECT_EQ(host.tabBarTitles, (QStringList{u"A.md"_s, u"B.md"_s}));
    EXPECT_TRUE(host.prompts.isEmpty());
    EXPECT_TRUE(host.status.isEmpty());
    EXPECT_FALSE(host.log.contains(u"show"_s)); // the shown document stays
}

TEST_F(TabWorkspaceTest, DiscardingTheOnlyWelcomeTabLeavesAnEmptyTab) {
    workspace.discardWelcomeTab();
    // The workspace keeps at least one tab here too, and the welcome text must also leave the
    // editor.
    ASSERT_EQ(workspace.count(), 1);
    EXPECT_EQ(workspace.activeTab()->content(), QString());
    EXPECT_EQ(host.editor, QString());
    EXPECT_EQ(host.tabBarTitles, QStringList{u"未命名.md"_s});
}

TEST_F(TabWorkspaceTest, AWelcomeTabThatWasUsedStays) {
    // Typed into before other documents were opened, or typed into and not yet copied into the tab.
    host.editor = u"my notes"_s;
    // addTab() copies "my notes" into the welcome tab, which therefore counts as used when it is
    // discarded later.
    workspace.addTab(u"a"_s, fileUrl(u"A.md"_s));
    workspace.selectTab(0);
    workspace.discardWelcomeTab();
    EXPECT_EQ(workspace.count(), 2);

    FakeHost other;
    TabWorkspace fresh{other};
    fresh.initialize();
    // Here the welcome tab is still active and its own content untouched, so only a look at the
    // buffer can reveal the typing.
    other.editor = u"typed"_s;
    fresh.discardWelcomeTab();
    ASSERT_EQ(fresh.count(), 1);
    EXPECT_EQ(fresh.activeTab()->content(), u"typed"_s);
}

TEST_F(TabWorkspaceTest, CancelledCloseChangesNothing) {
    workspace.addTab(u"saved"_s, fileUrl(u"a.md"_s));
    workspace.closeTab(0);
    // After the welcome tab is closed, a.md is at index 0 and is the tab closed below.
    type(u"unsaved"_s);
    host.log.clear();
    host.status.clear();
    host.forgotten.clear();
    host.answers.push_back(false);

    workspace.closeTab(0);

    ASSERT_EQ(host.prompts.size(), 1);
    EXPECT_EQ(host.prompts[0],
              (ConfirmationPrompt{u"关闭未保存的标签？"_s, u"「a.md」尚未保存。"_s, {u"关闭"_s, u"取消"_s}}));
    // A refused close makes no other logged call, so neither editor nor tab bar is reloaded.
    EXPECT_EQ(host.log, QStringList{u"confirm"_s});
    EXPECT_TRUE(host.status.isEmpty());
    ASSERT_EQ(workspace.count(), 1);
    EXPECT_EQ(workspace.activeTab()->content(), u"unsaved"_s);
    EXPECT_EQ(host.editor, u"unsaved"_s);
    EXPECT_TRUE(host.forgotten.isEmpty());
}

TEST_F(TabWorkspaceTest, ClosingActiveTabChecksLatestEditorText) {
    host.editor = u"typed but not yet copied"_s;
    host.answers.push_back(false);
    workspace.closeTab(0);
    EXPECT_EQ(host.prompts.size(), 1);
    // The copy made before the question stays in the tab even though the close was refused.
    EXPECT_EQ(workspace.activeTab()->content(), u"typed but not yet copied"_s);
}

TEST_F(TabWorkspaceTest, ClosingAnotherTabDoesNotReadEditor) {
    workspace.addTab(u"second"_s, std::nullopt);
    host.editor = u"not copied"_s;
    // Tab 1 is active while tab 0 closes, so the stray buffer text must neither raise a question
    // nor reach the active tab.
    workspace.closeTab(0);
    EXPECT_TRUE(host.prompts.isEmpty());
    EXPECT_EQ(workspace.activeTab()->content(), u"second"_s);
}

TEST_F(TabWorkspaceTest, CloseIgnoresOutOfRangeIndexes) {
    host.log.clear();
    workspace.closeTab(-1);
    workspace.closeTab(1);
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_EQ(workspace.count(), 1);
}

TEST_F(TabWorkspaceTest, ConfirmDiscardAsksOnceForSeveralChangedTabs) {
    openThree();
    // A is inactive and can be changed directly; C is active, so its change has to go through the
    // editor.
    workspace.tabAt(0)->setContent(u"changed a"_s);
    type(u"changed c"_s);
    host.answers = {false, true};

    EXPECT_FALSE(workspace.confirmDiscardIfNeeded());
    EXPECT_TRUE(workspace.confirmDiscardIfNeeded());

    // Two calls with two changed tabs each give two prompts, one per call and not one per tab.
    ASSERT_EQ(host.prompts.size(), 2);
    EXPECT_EQ(
        host.prompts[0],
        (ConfirmationPrompt{u"有未保存的标签页"_s, u"继续将丢失未保存的更改。"_s, {u"继续"_s, u"取消"_s}}));
    // Agreeing only gives permission: the tabs keep their edits and still count as changed
    // afterwards.
    EXPECT_EQ(contents(), (QStringList{u"changed a"_s, u"b"_s, u"changed c"_s}));
    EXPECT_TRUE(workspace.tabAt(0)->isChanged());
}

TEST_F(TabWorkspaceTest, ConfirmDiscardSyncsEditorBeforeLooking) {
    // With nothing changed the answer is yes without a question; the answer queue is empty, so
    // asking would fail the test.
    EXPECT_TRUE(workspace.confirmDiscardIfNeeded());
    EXPECT_TRUE(host.prompts.isEmpty());
    host.editor = u"typed"_s;
    host.answers.push_back(true);
    EXPECT_TRUE(workspace.confirmDiscardIfNeeded());
    EXPECT_EQ(host.prompts.size(), 1);
}

TEST_F(TabWorkspaceTest, FindsTabsByFile) {
    openThree();
    EXPECT_EQ(workspace.indexOfFile(fileUrl(u"B.md"_s)), 1);
    EXPECT_EQ(workspace.indexOfFile(fileUrl(u"D.md"_s)), -1);
    // Three tabs make 3 the first index past the end; both ends give null instead of an invalid
    // access.
    EXPECT_EQ(workspace.tabAt(3), nullptr);
    EXPECT_EQ(workspace.tabAt(-1), nullptr);
}

} // namespace
} // namespace tarnel
