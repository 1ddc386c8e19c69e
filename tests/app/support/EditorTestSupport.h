#pragma once

#include "app/editor/MarkdownTextView.h"
#include "core/editing/TextRange.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

Q_DECLARE_METATYPE(tarnel::TextRange)

// Failed comparisons of ranges print them.
namespace QTest {
template <>
inline char* toString(const tarnel::TextRange& range) {
    return qstrdup(qPrintable(QStringLiteral("(%1, %2)").arg(range.location).arg(range.length)));
}
} // namespace QTest

namespace tarnel::test {

// The editor alone in a shown, active window of its own, with the keys.
struct EditorWindow {
    QWidget top;
    MarkdownTextView* view = new MarkdownTextView;

    EditorWindow() {
        auto* layout = new QVBoxLayout(&top);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        top.resize(640, 480);
        top.show();
        top.activateWindow();
        view->setFocus();
    }
};

} // namespace tarnel::test
