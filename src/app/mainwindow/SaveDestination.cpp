/*
 * Turns a chosen save path into the final one, asking before an added extension makes it land on
 * an existing file.
 */
#include "app/mainwindow/SaveDestination.h"

#include "app/common/ConfirmationDialog.h"

#include <QFileInfo>

namespace tarnel::SaveDestination {

std::optional<QString> withDefaultSuffix(QWidget* parent, const QString& chosen, const QString& suffix) {
    if (!QFileInfo(chosen).suffix().isEmpty()) {
        return chosen;
    }
    // `suffix` comes without its dot: "notes" with "md" becomes "notes.md", while "notes.txt" has
    // already been returned unchanged.
    const QString destination = chosen + u'.' + suffix;
    // The panel checked the name without the extension; never replace a file unasked.
    if (QFileInfo::exists(destination) &&
        !ConfirmationDialog::ask(
            parent, {QStringLiteral("「%1」已存在。要替换它吗？").arg(QFileInfo(destination).fileName()),
                     QStringLiteral("替换后，它现在的内容将被覆盖。"),
                     {QStringLiteral("替换"), QStringLiteral("取消")}})) {
        return std::nullopt;
    }
    return destination;
}

} // namespace tarnel::SaveDestination
