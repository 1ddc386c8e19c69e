#include "app/mainwindow/FileChooser.h"

#include <QFileDialog>
#include <QImageReader>

namespace tarnel {

namespace {

QString imageFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    return QStringLiteral("图片 (%1)").arg(patterns.join(QLatin1Char(' ')));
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
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Markdown (*.md)"));
    // The dialog then asks before replacing "name.md" when the user typed only "name".
    dialog.setDefaultSuffix(QStringLiteral("md"));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

std::optional<QString> DialogFileChooser::chooseExportDestination(QWidget* parent,
                                                                  const QString& proposedPath) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("HTML (*.html *.htm)"));
    dialog.setDefaultSuffix(QStringLiteral("html"));
    dialog.selectFile(proposedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

std::optional<QString> DialogFileChooser::chooseImage(QWidget* parent) {
    const QString file = QFileDialog::getOpenFileName(parent, QString(), QString(), imageFilter());
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return file;
}

} // namespace tarnel
