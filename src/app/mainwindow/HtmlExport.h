#pragma once

#include <QObject>

class QWidget;

namespace tarnel {

class DocumentFolders;
class FileChooser;
class MarkdownTextView;
class TabWorkspace;

// HTML out of the editor: the whole preview page to a file, the rendered body to the clipboard.
class HtmlExport : public QObject {
    Q_OBJECT
public:
    HtmlExport(const TabWorkspace& workspace, MarkdownTextView& view, const DocumentFolders& folders,
               FileChooser& chooser, QWidget* window, QObject* parent = nullptr);

    void exportHtml();
    // The selection's HTML, or the whole document's without one.
    void copyHtml();

Q_SIGNALS:
    void statusChanged(const QString& message);

private:
    const TabWorkspace& m_workspace;
    MarkdownTextView& m_view;
    const DocumentFolders& m_folders;
    FileChooser& m_chooser;
    QWidget* m_window;
};

} // namespace tarnel
