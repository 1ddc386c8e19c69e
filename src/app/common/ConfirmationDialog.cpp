/*
 * Shows a prompt as a blocking message box and reduces the answer to whether the first button was
 * clicked.
 */
#include "app/common/ConfirmationDialog.h"

#include <QMessageBox>
#include <QPushButton>

namespace tarnel::ConfirmationDialog {

bool ask(QWidget* parent, const ConfirmationPrompt& prompt) {
    QMessageBox box(QMessageBox::Warning, QString(), prompt.message, QMessageBox::NoButton, parent);
    box.setInformativeText(prompt.informativeText);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < prompt.buttons.size(); ++i) {
        // With two buttons, the second is the only RejectRole one, so Escape chooses it.
        const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        QPushButton* button = box.addButton(prompt.buttons[i], role);
        button->setObjectName(QStringLiteral("promptButton%1").arg(i));
        buttons.append(button);
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(static_cast<QPushButton*>(buttons.first()));
    }
    box.exec();
    // A prompt without buttons gives false, however the box is closed.
    return !buttons.isEmpty() && box.clickedButton() == buttons.first();
}

} // namespace tarnel::ConfirmationDialog
