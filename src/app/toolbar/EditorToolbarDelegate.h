/*
 * Declares a purely abstract interface: commands without arguments, and three text edits that
 * carry the strings to insert, so a caller can pass on a request without knowing the class that
 * carries it out.
 */
#pragma once

#include <QString>

namespace tarnel {

// Receiver of the toolbar's commands; the main window controller implements it.
class EditorToolbarDelegate {
public:
    virtual ~EditorToolbarDelegate() = default;

    virtual void toolbarNewDocument() = 0;
    virtual void toolbarOpenDocument() = 0;
    virtual void toolbarSaveDocument() = 0;
    virtual void toolbarTogglePreview() = 0;
    virtual void toolbarInsertImage() = 0;
    virtual void toolbarAIComplete() = 0;
    virtual void toolbarOpenSettings() = 0;
    virtual void toolbarShowAbout() = 0;
    virtual void toolbarWrapSelection(const QString& prefix, const QString& suffix,
                                      const QString& placeholder) = 0;
    virtual void toolbarInsertLinePrefix(const QString& prefix) = 0;
    virtual void toolbarInsertSnippet(const QString& snippet) = 0;

protected:
    // Only derived classes can construct or copy, so copying through the base type cannot slice an
    // implementation.
    EditorToolbarDelegate() = default;
    EditorToolbarDelegate(const EditorToolbarDelegate&) = default;
    EditorToolbarDelegate& operator=(const EditorToolbarDelegate&) = default;
};

} // namespace tarnel
