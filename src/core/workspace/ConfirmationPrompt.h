#pragma once

#include <QString>
#include <QStringList>

namespace tarnel {

// A warning question before unsaved text is lost. The first button confirms and is the default.
struct ConfirmationPrompt {
    QString message;
    QString informativeText;
    QStringList buttons;

    friend bool operator==(const ConfirmationPrompt&, const ConfirmationPrompt&) = default;
};

} // namespace tarnel
