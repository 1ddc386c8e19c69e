#pragma once

// Helpers for the tests that drive the preview's real web page.
#include "app/preview/PreviewPane.h"
#include "core/preview/PreviewGroups.h"

#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace tarnel::test {

// The value of a script in the page's main world (or in `world`, such as the application world the
// preview's own scripts run in), or an invalid QVariant when no answer came.
inline QVariant evaluate(QWebEnginePage* page, const QString& script, int timeoutMs = 10000,
                         quint32 world = QWebEngineScript::MainWorld) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, world, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs)) {
        return QVariant();
    }
    return result;
}

inline QVariant evaluateInApplicationWorld(QWebEnginePage* page, const QString& script) {
    return evaluate(page, script, 10000, QWebEngineScript::ApplicationWorld);
}

// The wrapper's HTML as the DOM serialises it; on a page that holds its blocks in groups, what the
// groups hold, one after the other (or "mixed" when the wrapper holds anything but groups, "empty group"
// when a group holds no block).
inline QString shownBody(QWebEnginePage* page) {
    return evaluate(page, QStringLiteral("(function () {"
                                         "  var wrap = document.body.firstElementChild;"
                                         "  var groups = wrap.querySelectorAll(':scope > .%1');"
                                         "  if (!groups.length) { return wrap.innerHTML; }"
                                         "  if (groups.length !== wrap.childNodes.length) { return 'mixed'; }"
                                         "  return Array.prototype.map.call(groups, function (g) {"
                                         "    return g.childElementCount ? g.innerHTML : 'empty group';"
                                         "  }).join('');"
                                         "})()")
                              .arg(PreviewGroups::kClass))
        .toString();
}

// The number of blocks the page shows, in groups or not.
inline int blockCount(QWebEnginePage* page) {
    return evaluate(page,
                    QStringLiteral("(function () {"
                                   "  var wrap = document.querySelector('.wrap');"
                                   "  var groups = wrap.querySelectorAll(':scope > .%1');"
                                   "  return groups.length ? wrap.querySelectorAll(':scope > .%1 > *').length"
                                   "                       : wrap.children.length;"
                                   "})()")
                        .arg(PreviewGroups::kClass))
        .toInt();
}

// The text of the page's last block, in groups or not.
inline QString lastBlockText(QWebEnginePage* page) {
    return evaluate(page, QStringLiteral("(function () {"
                                         "  var wrap = document.querySelector('.wrap');"
                                         "  var last = wrap && wrap.lastElementChild;"
                                         "  if (last && last.classList.contains('%1')) {"
                                         "    last = last.lastElementChild;"
                                         "  }"
                                         "  return last ? last.textContent : '';"
                                         "})()")
                              .arg(PreviewGroups::kClass))
        .toString();
}

// A selector of block `index` of the page as it stands, in groups or not.
inline QString blockSelector(QWebEnginePage* page, int index) {
    return evaluate(page,
                    QStringLiteral(
                        "(function (i) {"
                        "  var wrap = document.querySelector('.wrap');"
                        "  if (!wrap.querySelector(':scope > .%1')) {"
                        "    return '.wrap > :nth-child(' + (i + 1) + ')';"
                        "  }"
                        "  for (var g = 0; g < wrap.children.length; ++g) {"
                        "    var n = wrap.children[g].childElementCount;"
                        "    if (i < n) {"
                        "      return '.wrap > :nth-child(' + (g + 1) + ') > :nth-child(' + (i + 1) + ')';"
                        "    }"
                        "    i -= n;"
                        "  }"
                        "  return '';"
                        "})(%2)")
                        .arg(PreviewGroups::kClass)
                        .arg(index))
        .toString();
}

// Every task checkbox's live state, in order ("1" ticked, "0" not).
inline QString checkboxStates(QWebEnginePage* page) {
    return evaluate(page,
                    QStringLiteral("Array.prototype.map.call(document.querySelectorAll("
                                   "'input[type=\"checkbox\"]'), function (c) { return c.checked ? '1' : "
                                   "'0'; }).join('')"))
        .toString();
}

// Waits for the pane to report an update of the given kind; the spy should be made before the change.
inline bool waitForUpdate(QSignalSpy& spy, PreviewPane::Update how, int timeoutMs = 15000) {
    return QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& call : spy) {
                if (call.value(0).value<PreviewPane::Update>() == how) {
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

inline QList<PreviewPane::Update> updateKinds(const QSignalSpy& spy) {
    QList<PreviewPane::Update> kinds;
    for (const QList<QVariant>& call : spy) {
        kinds.append(call.value(0).value<PreviewPane::Update>());
    }
    return kinds;
}

// The centre of the first element matching `selector`, in the view's coordinates.
inline QPoint centreOf(QWebEngineView* view, const QString& selector) {
    const QVariantList box =
        evaluate(view->page(), QStringLiteral("(function () { var r = "
                                              "document.querySelector(%1).getBoundingClientRect();"
                                              " return [r.left + r.width / 2, r.top + r.height / "
                                              "2]; })()")
                                   .arg(QStringLiteral("'%1'").arg(selector)))
            .toList();
    const double zoom = view->page()->zoomFactor();
    return QPoint(int(box.value(0).toDouble() * zoom), int(box.value(1).toDouble() * zoom));
}

// A user's left click on the first element matching `selector`, scrolled into view first.
inline void clickElement(QWebEngineView* view, const QString& selector) {
    evaluate(view->page(),
             QStringLiteral("document.querySelector('%1').scrollIntoView({block: 'center'})").arg(selector));
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, centreOf(view, selector));
}

} // namespace tarnel::test
