#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace tarnel {

// The modal file panels of the document and image commands. Tests script their answers.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Markdown or text files to open, in the panel's order; nothing when cancelled.
    virtual std::optional<QStringList> chooseDocumentsToOpen(QWidget* parent) = 0;
    // Where to save, proposing `proposedName`; nothing when cancelled.
    virtual std::optional<QString> chooseSaveDestination(QWidget* parent, const QString& proposedName) = 0;
    // One image file; nothing when cancelled.
    virtual std::optional<QString> chooseImage(QWidget* parent) = 0;
    // Where to export the HTML page, proposing `proposedPath` (a name, or a path in a folder).
    virtual std::optional<QString> chooseExportDestination(QWidget* parent, const QString& proposedPath) = 0;
};

// The platform's own file dialogs.
class DialogFileChooser : public FileChooser {
public:
    std::optional<QStringList> chooseDocumentsToOpen(QWidget* parent) override;
    std::optional<QString> chooseSaveDestination(QWidget* parent, const QString& proposedName) override;
    std::optional<QString> chooseImage(QWidget* parent) override;
    std::optional<QString> chooseExportDestination(QWidget* parent, const QString& proposedPath) override;
};

} // namespace tarnel
