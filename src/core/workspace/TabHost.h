#pragma once

#include "core/workspace/ConfirmationPrompt.h"
#include "core/workspace/EditorTab.h"

#include <QString>
#include <QStringList>
#include <QUuid>

namespace tarnel {

// What the tab model needs from the window around it. The window implements it with its widgets;
// tests implement it with a recording fake.
class TabHost {
public:
    virtual ~TabHost() = default;

    // The editor's full current text.
    virtual QString editorText() const = 0;
    // Whether the editor's text differs from the saved text of `tab`, the tab it shows. The window
    // answers without reading the whole text.
    virtual bool editorDiffersFromSaved(const EditorTab& tab) const;
    // Make the editor show `tab.content()` in full. The window may switch to a document of that tab's
    // own (keeping its undo history, caret and scroll); the change must not come back as a user edit.
    virtual void showTabInEditor(const EditorTab& tab) = 0;
    // The tab with this id was closed: drop whatever the editor keeps for it. Called once the editor
    // already shows another tab.
    virtual void forgetTab(const QUuid& id) = 0;

    virtual void setStatus(const QString& message) = 0;
    // Window subtitle, toolbar, status counters and tab bar, from the model.
    virtual void updateChrome() = 0;
    virtual void refreshPreview() = 0;
    virtual void reloadTabBar(const QStringList& titles, int activeIndex) = 0;

    // A modal warning with the prompt's buttons in order; true exactly when the first one was chosen.
    virtual bool confirm(const ConfirmationPrompt& prompt) = 0;
    virtual void focusEditor() = 0;
};

inline bool TabHost::editorDiffersFromSaved(const EditorTab& tab) const {
    return EditorTab::differ(editorText(), tab.savedContent());
}

} // namespace tarnel
