// Documents on disk: new, open, save and save as.
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/FileChooser.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/MainWindowController.h"
#include "core/documents/DocumentFile.h"

#include <QFileInfo>

namespace tarnel {

// Moves documents between disk and tabs, asking for paths through one FileChooser: the supplied
// one if there is one, else a dialog chooser created on first use and kept. openFile either
// selects the tab that already has the file or reads it into a new tab. save writes the editor's
// text and, only after success, updates the tab together with its format, fingerprint and journal.
// A cancelled chooser or a declined question leaves the file on disk untouched.
FileChooser& MainWindowController::fileChooser() {
    if (m_services.fileChooser) {
        return *m_services.fileChooser;
    }
    if (!m_dialogChooser) {
        m_dialogChooser = std::make_unique<DialogFileChooser>();
    }
    return *m_dialogChooser;
}

// Any existing suffix counts: with "md", "notes" becomes "notes.md", but "notes.v2" stays as it
// is. An empty result means the user declined to replace an existing file, and callers must stop
// there.
std::optional<QString> MainWindowController::withDefaultSuffix(const QString& chosen, const QString& suffix) {
    if (!QFileInfo(chosen).suffix().isEmpty()) {
        return chosen;
    }
    const QString destination = chosen + u'.' + suffix;
    // The panel checked the name without the extension; never replace a file unasked.
    if (QFileInfo::exists(destination) &&
        !confirm({QStringLiteral("「%1」已存在。要替换它吗？").arg(QFileInfo(destination).fileName()),
                  QStringLiteral("替换后，它现在的内容将被覆盖。"),
                  {QStringLiteral("替换"), QStringLiteral("取消")}})) {
        return std::nullopt;
    }
    return destination;
}

void MainWindowController::openDocument() {
    commitPendingInput();
    const std::optional<QStringList> paths = fileChooser().chooseDocumentsToOpen(m_window);
    if (paths) {
        openFiles(*paths);
    }
    focusEditor();
}

void MainWindowController::openLaunchFiles(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    openFiles(paths);
    m_workspace->discardWelcomeTab();
    focusEditor();
}

void MainWindowController::openFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        openFile(path);
    }
}

// Returns true as well when the file was already open; its tab is then selected without reading
// the disk again, so edits in it survive.
bool MainWindowController::openFile(const QString& path) {
    // save also stores absolute paths in the tab, so a relative path given here can still match a
    // file that is already open.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QUrl url = QUrl::fromLocalFile(absolute);
    const int open = m_workspace->indexOfFile(url);
    if (open >= 0) {
        m_workspace->selectTab(open);
        rememberRecentFile(absolute);
        return true;
    }
    FileResult<LoadedDocument> loaded = DocumentFile::read(path);
    if (!loaded) {
        setStatus(QStringLiteral("打开失败：") + loaded.error().description());
        updateChrome();
        return false;
    }
    const TabWorkspace::TabPtr tab = m_workspace->addTab(loaded->editorText, url);
    m_formats.insert(tab->id(), loaded->format);
    // Uses the fingerprint from the read itself, so a write by another program since then is still
    // noticed.
    rememberDiskState(*tab, loaded->fingerprint);
    rememberRecentFile(absolute);
    setStatus(QStringLiteral("已打开 ") + EditorTab::lastPathComponent(url));
    updateChrome();
    return true;
}

void MainWindowController::saveDocument() {
    save(false);
}
void MainWindowController::saveDocumentAs() {
    save(true);
}

void MainWindowController::save(bool as) {
    m_workspace->syncEditorToActiveTab();
    const TabWorkspace::TabPtr tab = m_workspace->activeTab();
    if (!tab) {
        return;
    }
    QString destination;
    // A plain save of a tab that has no file yet falls through to the chooser, just like save as.
    if (!as && tab->fileURL()) {
        destination = tab->fileURL()->toLocalFile();
    } else {
        const QString proposed =
            tab->fileURL() ? EditorTab::lastPathComponent(*tab->fileURL()) : QStringLiteral("Untitled.md");
        const std::optional<QString> chosen = fileChooser().chooseSaveDestination(m_window, proposed);
        if (!chosen || chosen->isEmpty()) {
            return;
        }
        const std::optional<QString> named = withDefaultSuffix(*chosen, QStringLiteral("md"));
        if (!named) {
            return;
        }
        destination = *named;
    }

    // Someone else's version on disk is replaced only when the user says so.
    if (!confirmOverwriteIfChanged(*tab, destination)) {
        return;
    }

    // The bytes of a file we read are reproduced from its saved text and format; a new file is plain UTF-8.
    const auto format = m_formats.constFind(tab->id());
    const bool known = format != m_formats.constEnd();
    const QString text = m_textView->text();
    // Format and saved text are passed as a pair: a tab without a recorded format supplies
    // neither. savedContent must still hold the previous text here, so it is replaced only after
    // the write.
    FileResult<DocumentFormat> written =
        DocumentFile::write(destination, text, known ? *format : DocumentFormat{},
                            known ? QStringView(tab->savedContent()) : QStringView());
    if (!written) {
        setStatus(QStringLiteral("保存失败：") + written.error().description());
        updateChrome();
        return;
    }
    const QUrl url = QUrl::fromLocalFile(QFileInfo(destination).absoluteFilePath());
    // The URL has to be set before rememberDiskState, which fingerprints the tab's own path; after
    // a save as it would otherwise record the old file.
    tab->setFileURL(url);
    tab->setSavedContent(text);
    tab->setContent(text);
    followEdits(*tab);
    // The format returned by the write replaces the recorded one, so the next save starts from
    // what is now on disk.
    m_formats.insert(tab->id(), written.value());
    rememberDiskState(*tab);
    journalSettled(tab->id());
    rememberRecentFile(QFileInfo(destination).absoluteFilePath());
    setStatus(QStringLiteral("已保存 ") + EditorTab::lastPathComponent(url));
    updateChrome();
}

} // namespace tarnel
