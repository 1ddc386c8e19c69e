/*
 * Drives a real tab strip through reload(), which takes a list of titles and an active index, then
 * checks the items it builds, their pixels and positions, and the signals that clicks send out.
 * Each test gets a new bar of 900 by 34 pixels, already on screen, and a Recorder that turns the
 * bar's signals into strings such as "close 2". Items that a reload replaces may linger as
 * children until their deferred deletion is delivered, so tests that count child widgets deliver
 * those events first. The expected coordinates depend on the size set in init().
 */
#include "app/tabbar/TabBarView.h"

#include "TestSupport.h"
#include "app/theme/Theme.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

using namespace tarnel;

namespace {

// Records the bar's signals, in order, for as long as it exists.
class Recorder : public QObject {
public:
    // The recorder is the context object of these connections, so they end with it and no lambda
    // can run on a recorder that is gone.
    explicit Recorder(TabBarView& bar) {
        connect(&bar, &TabBarView::tabSelected, this,
                [this](int index) { record(QStringLiteral("select %1").arg(index)); });
        connect(&bar, &TabBarView::tabCloseRequested, this,
                [this](int index) { record(QStringLiteral("close %1").arg(index)); });
        connect(&bar, &TabBarView::addRequested, this, [this] { record(QStringLiteral("add")); });
    }

    QStringList calls;
    // Optional hook, run while the bar's signal is still being delivered. It lets a test call
    // reload() from inside a click.
    std::function<void(const QString&)> onCall;

private:
    void record(const QString& call) {
        // Stored before the hook runs, so the list keeps the order of the signals even if the hook
        // sets off another one.
        calls << call;
        if (onCall) {
            onCall(call);
        }
    }
};

// The bar hands out its items as plain widgets, so their buttons are found by object name.
// Renaming them in the bar makes this return null.
QToolButton* titleOf(QWidget* item) {
    return item->findChild<QToolButton*>(QStringLiteral("tabTitle"));
}
QToolButton* closeOf(QWidget* item) {
    return item->findChild<QToolButton*>(QStringLiteral("tabClose"));
}

// The point of a child widget in the bar's coordinates.
QPoint inBar(QWidget* bar, QWidget* child, QPoint point) {
    // mapTo() needs the bar to be an ancestor of the child. For the first tab, whose corner is at
    // (10, 4), the point (4, 13) becomes (14, 17).
    return child->mapTo(bar, point);
}

} // namespace

class TabBarViewTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TabBarView> bar;
    std::unique_ptr<Recorder> recorder;

    // The marker in the second title is plain text to the bar, which must show each title exactly
    // as given.
    const QStringList threeTitles = {QStringLiteral("笔记.md"), QStringLiteral("未命名.md •"),
                                     QStringLiteral("README.md")};

private slots:
    void initTestCase() { Theme::applyApplicationLook(); }

    // Runs before every test and every data row, so no titles or active index carry over. Waiting
    // for exposure matters because the tests go on to grab pixels and send clicks.
    void init() {
        bar = std::make_unique<TabBarView>();
        recorder = std::make_unique<Recorder>(*bar);
        bar->resize(900, 34);
        bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    }
    // The bar goes first, while the recorder it reports to still exists.
    void cleanup() {
        bar.reset();
        recorder.reset();
    }

    void activeTabIsHighlighted() {
        bar->reload(threeTitles, 1);
        QCOMPARE(bar->items().size(), 3);
        // Naming the event type delivers pending deleteLater() calls now; without this, items
        // already replaced could still be counted as children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(bar->findChildren<QWidget*>(QStringLiteral("tabItem")).size(), 3);

        for (int i = 0; i < 3; ++i) {
            QWidget* item = bar->items().at(i);
            QToolButton* title = titleOf(item);
            const bool active = i == 1;
            QCOMPARE(title->text(), threeTitles.at(i));
            // Both buttons of a tab carry its index, the same number their signals report.
            QCOMPARE(title->property("tag").toInt(), i);
            QCOMPARE(closeOf(item)->property("tag").toInt(), i);
            QCOMPARE(title->font().pixelSize(), 12);
            QCOMPARE(title->font().weight(), active ? QFont::DemiBold : QFont::Normal);
            QCOMPARE(title->palette().color(QPalette::ButtonText),
                     active ? Theme::text() : Theme::secondary());
            QCOMPARE(closeOf(item)->toolTip(), QStringLiteral("关闭"));
            QCOMPARE(closeOf(item)->accessibleName(), QStringLiteral("关闭"));
        }

        const QImage shot = bar->grab().toImage();
        QWidget* active = bar->items().at(1);
        QWidget* idle = bar->items().at(0);
        // Four pixels in is left of the title, which starts at 10, so the sample hits the tab's
        // fill and no text. The second point is on the top row, where only the active tab has a
        // border.
        const QPoint activeInside = inBar(bar.get(), active, QPoint(4, active->height() / 2));
        const QPoint activeTopEdge = inBar(bar.get(), active, QPoint(active->width() / 2, 0));
        QCOMPARE(test::pixelAt(shot, activeInside), Theme::background());
        QCOMPARE(test::pixelAt(shot, activeTopEdge), Theme::line());
        QCOMPARE(test::pixelAt(shot, inBar(bar.get(), idle, QPoint(4, idle->height() / 2))), Theme::panel());
        QCOMPARE(test::pixelAt(shot, inBar(bar.get(), idle, QPoint(idle->width() / 2, 0))), Theme::panel());
        // Rounded corners: the very corner pixel of the active tab stays the strip's colour.
        QCOMPARE(test::pixelAt(shot, inBar(bar.get(), active, QPoint(0, 0))), Theme::panel());
        // Above and left of the first tab, which starts at (10, 4), so this is the bare strip.
        QCOMPARE(test::pixelAt(shot, QPoint(2, 2)), Theme::panel());
        // Row 33 is the last of the 34 rows and holds the bottom line.
        QCOMPARE(test::pixelAt(shot, QPoint(450, 33)), Theme::line());
        test::saveScreenshot(bar.get(), QStringLiteral("tabbar-three-tabs"));
    }

    void geometry() {
        bar->reload(threeTitles, 0);
        const QList<QWidget*>& items = bar->items();
        QWidget* first = items.at(0);
        QCOMPARE(first->height(), 26);
        QCOMPARE(inBar(bar.get(), first, QPoint(0, 0)), QPoint(10, 4));
        // QRect::right() is the last pixel inside, x + width - 1, hence the extra - 1 in these
        // gaps. A tab covering 0 to 99 with the next at 104 gives 104 - 99 - 1 = 4.
        QCOMPARE(items.at(1)->x() - first->geometry().right() - 1, 4);
        QToolButton* close = closeOf(first);
        QCOMPARE(close->size(), QSize(16, 16));
        QCOMPARE(first->width() - 1 - close->geometry().right(), 6);
        QCOMPARE(close->y(), (26 - 16) / 2);
        QCOMPARE(titleOf(first)->x(), 10);
        QCOMPARE(close->x() - titleOf(first)->geometry().right() - 1, 2);

        QToolButton* add = bar->addButton();
        QCOMPARE(add->size(), QSize(24, 24));
        // With a width of 900 the button's last pixel is 889 and its x is 866, which puts the end
        // of the scroll area at 861 for the gap of 4 below.
        QCOMPARE(bar->width() - 1 - add->geometry().right(), 10);
        QCOMPARE(add->y(), (34 - 24) / 2);
        QCOMPARE(add->toolTip(), QStringLiteral("新建标签页"));
        QCOMPARE(add->accessibleName(), QStringLiteral("新建标签页"));
        auto* scroll = bar->findChild<QScrollArea*>();
        QCOMPARE(add->x() - scroll->geometry().right() - 1, 4);
        QCOMPARE(scroll->x(), 0);
    }

    void clicksReportTheTabIndex() {
        bar->reload(threeTitles, 0);
        // Tab 2 is not the active one: closing it must report the close alone, with no selection
        // before it.
        QTest::mouseClick(closeOf(bar->items().at(2)), Qt::LeftButton);
        QCOMPARE(recorder->calls, QStringList{"close 2"});
        QTest::mouseClick(titleOf(bar->items().at(2)), Qt::LeftButton);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(recorder->calls, (QStringList{"close 2", "select 2"}));
        recorder->calls.clear();
        QTest::mouseClick(bar->addButton(), Qt::LeftButton);
        QCOMPARE(recorder->calls, QStringList{"add"});
        // A click on the tab outside its two buttons does nothing.
        recorder->calls.clear();
        // (3, 3) is left of and above both buttons: the title starts at x 10 and the close button
        // lies to its right.
        QTest::mouseClick(bar->items().at(0), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(recorder->calls.isEmpty());
        // The bar never changes its own items in answer to a click.
        QCOMPARE(bar->items().size(), 3);
    }

    // The receiver acts on its model and reloads the strip from inside the click: the clicked
    // button's item goes away while its signal is still running.
    void reloadFromInsideAClick() {
        QStringList titles = threeTitles;
        bar->reload(titles, 2);
        // The hook refers to the local titles, so it may only fire while this test is running.
        recorder->onCall = [&](const QString& call) {
            if (call.startsWith(QLatin1String("close "))) {
                // "close 1" yields 1. The first click removes the second title and leaves two; the
                // second click hits the former third tab, now also at index 1, and leaves the
                // first title alone.
                titles.removeAt(call.section(' ', 1).toInt());
                bar->reload(titles, int(titles.size()) - 1);
            }
        };
        QTest::mouseClick(closeOf(bar->items().at(1)), Qt::LeftButton);
        QCOMPARE(bar->items().size(), 2);
        QTest::mouseClick(closeOf(bar->items().at(1)), Qt::LeftButton);
        QCOMPARE(bar->items().size(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(bar->findChildren<QWidget*>(QStringLiteral("tabItem")).size(), 1);
        QCOMPARE(titleOf(bar->items().at(0))->text(), threeTitles.at(0));
        QCOMPARE(recorder->calls, (QStringList{"close 1", "close 1"}));
    }

    void emptyListLeavesOnlyTheAddButton() {
        bar->reload(threeTitles, 0);
        // Index 0 is already out of range for an empty list and must be accepted.
        bar->reload({}, 0);
        QVERIFY(bar->items().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(bar->findChildren<QWidget*>(QStringLiteral("tabItem")).isEmpty());
        QVERIFY(bar->addButton()->isVisible());
        test::saveScreenshot(bar.get(), QStringLiteral("tabbar-empty"));
    }

    void activeIndexOutOfRangeHighlightsNothing_data() {
        QTest::addColumn<int>("activeIndex");
        // Three titles have the indexes 0 to 2, so 3 is the first one past the end.
        QTest::newRow("past the end") << 3;
        QTest::newRow("negative") << -1;
    }
    void activeIndexOutOfRangeHighlightsNothing() {
        QFETCH(int, activeIndex);
        bar->reload(threeTitles, activeIndex);
        QCOMPARE(bar->items().size(), 3);
        for (QWidget* item : bar->items()) {
            QCOMPARE(titleOf(item)->font().weight(), QFont::Normal);
        }
    }

    void sameStateIsNotRebuilt() {
        bar->reload(threeTitles, 1);
        // A copy of the pointers, so it still names the old items after later reloads. Comparing
        // it with the new list shows whether widgets were kept or rebuilt.
        const QList<QWidget*> first = bar->items();
        bar->reload(threeTitles, 1);
        QCOMPARE(bar->items(), first);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(bar->findChildren<QWidget*>(QStringLiteral("tabItem")).size(), 3);

        // A changed marker or a changed active index rebuilds, once.
        QStringList edited = threeTitles;
        edited[0] += QStringLiteral(" •");
        bar->reload(edited, 1);
        QCOMPARE(titleOf(bar->items().at(0))->text(), edited.at(0));
        bar->reload(edited, 2);
        QCOMPARE(titleOf(bar->items().at(2))->font().weight(), QFont::DemiBold);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(bar->findChildren<QWidget*>(QStringLiteral("tabItem")).size(), 3);
        // Only addresses are compared. The old items may be deleted by now and must not be
        // dereferenced.
        for (QWidget* item : first) {
            QVERIFY(!bar->items().contains(item));
        }
    }

    void firstReloadOfAnEmptyListBuildsNothing() {
        bar->reload({}, 0);
        QVERIFY(bar->items().isEmpty());
        // The empty reload before this must not stop a later one with titles from building.
        bar->reload({QStringLiteral("a.md")}, 0);
        QCOMPARE(bar->items().size(), 1);
    }

    // Clicks after the receiver has gone reach nobody and harm nothing.
    void goneReceiverIgnoresClicks() {
        QStringList calls;
        // Context object of the connection below; destroying it disconnects the lambda. The list
        // is declared earlier and so outlives it.
        auto owner = std::make_unique<QObject>();
        connect(bar.get(), &TabBarView::tabSelected, owner.get(),
                [&calls](int index) { calls << QStringLiteral("select %1").arg(index); });
        bar->reload(threeTitles, 0);
        QTest::mouseClick(titleOf(bar->items().at(1)), Qt::LeftButton);
        QCOMPARE(calls, QStringList{"select 1"});
        owner.reset();
        QTest::mouseClick(titleOf(bar->items().at(1)), Qt::LeftButton);
        QTest::mouseClick(closeOf(bar->items().at(1)), Qt::LeftButton);
        QTest::mouseClick(bar->addButton(), Qt::LeftButton);
        QCOMPARE(calls, QStringList{"select 1"});
    }

    // A long row is clipped; the wheel moves it sideways.
    void longRowScrollsSideways() {
        QStringList many;
        for (int i = 0; i < 30; ++i) {
            many << QStringLiteral("文档 %1.md").arg(i);
        }
        bar->reload(many, 0);
        auto* scroll = bar->findChild<QScrollArea*>();
        // The scroll range may only be set once layout events have run, so this keeps checking for
        // a while.
        QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(scroll->horizontalScrollBar()->value(), 0);
        // Content as high as the viewport leaves nothing to scroll vertically.
        QCOMPARE(scroll->widget()->height(), scroll->viewport()->height());
        test::saveScreenshot(bar.get(), QStringLiteral("tabbar-many-tabs"));

        // A purely vertical turn of two notches, 120 units each, with no pixel delta. It is sent
        // straight to the viewport, so its effect can be checked at once.
        QWheelEvent wheel(QPointF(100, 17), scroll->viewport()->mapToGlobal(QPointF(100, 17)), QPoint(),
                          QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroll->viewport(), &wheel);
        QVERIFY(scroll->horizontalScrollBar()->value() > 0);
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    }

    // Whatever makes a tab active (select, open, add), the strip scrolls until it is wholly visible.
    void activeTabIsScrolledIntoView() {
        QStringList many;
        for (int i = 0; i < 30; ++i) {
            many << QStringLiteral("文档 %1.md").arg(i);
        }
        auto* scroll = bar->findChild<QScrollArea*>();
        // Maps the item into the viewport, which takes the current scroll offset into account; a
        // tab cut off at either side fails.
        const auto wholeInView = [&](int index) {
            QWidget* item = bar->items().at(index);
            const QRect shown(item->mapTo(scroll->viewport(), QPoint(0, 0)), item->size());
            return scroll->viewport()->rect().contains(shown);
        };
        // Jumps to the right end, back to the left, to the middle and right again, so scrolling is
        // tried in both directions. There is no waiting: the tab must be in view when reload()
        // returns.
        for (const int active : {29, 0, 17, 29}) {
            bar->reload(many, active);
            QVERIFY2(wholeInView(active), qPrintable(QString::number(active)));
        }
        // With the last tab in view the first cannot be, which proves that the check can fail.
        QVERIFY(!wholeInView(0));
        // A narrower window keeps the active tab in view too.
        bar->reload(many, 12);
        // No reload follows the resize, so the bar has to react to its new width by itself.
        bar->resize(400, 34);
        QTRY_VERIFY(wholeInView(12));
        test::saveScreenshot(bar.get(), QStringLiteral("tabbar-active-in-view"));
    }
};

// Supplies main() with an application object and runs the private slots as tests. The .moc include
// is needed because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TabBarViewTest)
#include "TabBarViewTest.moc"
