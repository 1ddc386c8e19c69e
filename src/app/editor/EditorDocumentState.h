#pragma once

#include <QPointer>
#include <QTextDocument>

namespace tarnel {

// One tab's document in the editor, with where the user left it: the editor switches between these so
// that every tab keeps its own undo history, selection and scroll position.
struct EditorDocumentState {
    QPointer<QTextDocument> document;
    int anchor = 0;         // selection start as the user made it (may lie after `position`)
    int position = 0;       // caret
    int verticalScroll = 0; // the vertical scroll bar's value
};

} // namespace tarnel
