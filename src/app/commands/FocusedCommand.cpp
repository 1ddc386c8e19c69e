/*
 * Routes an editing command by name to the focused widget, or to the web page when focus is inside
 * the preview.
 */
#include "app/commands/FocusedCommand.h"

#include <QApplication>
#include <QHash>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace tarnel::FocusedCommand {

void send(QWebEngineView* preview, const char* slot) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        return;
    }
    // Focus usually sits on a child that the web view creates internally, hence the ancestor test.
    if (preview && (focus == preview || preview->isAncestorOf(focus))) {
        static const QHash<QByteArray, QWebEnginePage::WebAction> pageActions{
            {"undo", QWebEnginePage::Undo},
            {"redo", QWebEnginePage::Redo},
            {"cut", QWebEnginePage::Cut},
            {"copy", QWebEnginePage::Copy},
            {"selectAll", QWebEnginePage::SelectAll}};
        preview->triggerPageAction(pageActions.value(slot, QWebEnginePage::NoWebAction));
        return;
    }
    // Only a method without parameters matches; checking first avoids invokeMethod's warning.
    if (focus->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0) {
        QMetaObject::invokeMethod(focus, slot);
    }
}

} // namespace tarnel::FocusedCommand
