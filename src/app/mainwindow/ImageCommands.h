#pragma once

#include <QObject>

class QWidget;

namespace tarnel {

class Clock;
class DocumentFolders;
class FileChooser;
class MarkdownTextView;
struct ImageInsertionResult;
struct PastedImage;
class TextEditing;

// Images chosen, pasted or dropped: stored beside the document (or in the clipboard images' folder
// for a document without a file) and referenced at the selection.
class ImageCommands : public QObject {
    Q_OBJECT
public:
    ImageCommands(MarkdownTextView& view, const DocumentFolders& folders, FileChooser& chooser,
                  TextEditing& editing, const Clock& clock, QWidget* window, QObject* parent = nullptr);

    void insertImage();
    // Stores a pasted or dropped image and inserts its reference; false when it was not taken.
    bool insertPastedImage(const PastedImage& image);
    // An image on the clipboard is inserted as an image; anything else is pasted by the editor.
    void pasteSmart();

Q_SIGNALS:
    void statusChanged(const QString& message);
    // A reference was inserted: the preview shows the image at once.
    void inserted();

private:
    void apply(const ImageInsertionResult& result);

    MarkdownTextView& m_view;
    const DocumentFolders& m_folders;
    FileChooser& m_chooser;
    TextEditing& m_editing;
    const Clock& m_clock;
    QWidget* m_window;
};

} // namespace tarnel
