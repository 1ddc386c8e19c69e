/*
 * Asks the user for files through Qt's dialogs and reports a cancelled dialog as an empty
 * optional, so callers need not test for empty paths. The two save questions share one hand-built
 * dialog, while opening uses QFileDialog's static functions. Each call blocks until its dialog is
 * closed.
 */
#include "app/mainwindow/FileChooser.h"

#include <QFileDialog>
#include <QImageReader>

namespace tarnel {

namespace {

// Lists what Qt's image readers support at run time, installed plugins included: png and gif would
// give "图片 (*.png *.gif)".
QString imageFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    return QStringLiteral("图片 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

// A save panel for one kind of file. With the default suffix the panel asks before replacing
// "name.md" when the user typed only "name".
std::optional<QString> chooseDestination(QWidget* parent, const QString& filter, const QString& suffix,
                                         const QString& proposed) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    // An absolute path also moves the dialog to that file's folder; a bare name leaves the folder
    // as it is.
    dialog.selectFile(proposed);
    // The second test guards first() below, which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

} // namespace

std::optional<QStringList> DialogFileChooser::chooseDocumentsToOpen(QWidget* parent) {
    const QStringList files = QFileDialog::getOpenFileNames(
        parent, QString(), QString(),
        QStringLiteral(
            "Markdown 与文本 (*.md *.markdown *.txt *.text);;Markdown (*.md *.markdown);;文本 (*.txt "
            "*.text);;所有文件 (*)"));
    if (files.isEmpty()) {
        return std::nullopt;
    }
    return files;
}

std::optional<QString> DialogFileChooser::chooseSaveDestination(QWidget* parent,
                                                                const QString& proposedName) {
    return chooseDestination(parent, QStringLiteral("Markdown (*.md)"), QStringLiteral("md"), proposedName);
}

std::optional<QString> DialogFileChooser::chooseExportDestination(QWidget* parent,
                                                                  const QString& proposedPath) {
    // The suffix is added only to a name that has none: "page" becomes "page.html", "page.htm"
    // stays.
    return chooseDestination(parent, QStringLiteral("HTML (*.html *.htm)"), QStringLiteral("html"),
                             proposedPath);
}

std::optional<QString> DialogFileChooser::chooseImage(QWidget* parent) {
    const QString file = QFileDialog::getOpenFileName(parent, QString(), QString(), imageFilter());
    // Qt returns a null string when the user cancels.
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return file;
}

} // namespace tarnel
