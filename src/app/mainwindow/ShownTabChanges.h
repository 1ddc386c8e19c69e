#pragma once

#include "core/workspace/EditedSpans.h"
#include "core/workspace/TabWorkspace.h"

#include <QObject>
#include <QString>
#include <QUuid>

namespace tarnel {

class MarkdownTextView;

// Whether the shown tab differs from its saved text, decided edit by edit from the stretch each edit
// touched, so that no edit reads the whole text.
class ShownTabChanges : public QObject {
    Q_OBJECT
public:
    explicit ShownTabChanges(MarkdownTextView& view, QObject* parent = nullptr);

    // Where a tab is looked up by its id when the changes lose track and start again from its text.
    void setWorkspace(const TabWorkspace* workspace) { m_workspace = workspace; }

    // From here on every change of the shown document, which holds `tab`, is compared with the stretch
    // of the tab's saved text it stands in place of.
    void follow(const EditorTab& tab);
    // Whether the editor's text differs from `tab`'s saved text, `tab` being the shown one.
    bool differsFromSaved(const EditorTab& tab) const;

private:
    void documentChanged(int position, int removed, int added);
    qsizetype textLength() const;

    MarkdownTextView& m_view;
    const TabWorkspace* m_workspace = nullptr;
    QUuid m_tab;
    EditedSpans m_spans;
    QString m_saved;
    qsizetype m_textLength = 0;
    QMetaObject::Connection m_follower;
};

} // namespace tarnel
