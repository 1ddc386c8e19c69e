#pragma once

#include "core/workspace/ConfirmationPrompt.h"

class QWidget;

namespace tarnel::ConfirmationDialog {

// A modal warning over `parent` with the prompt's buttons in order, the first one the default; true
// exactly when the first one was chosen.
bool ask(QWidget* parent, const ConfirmationPrompt& prompt);

} // namespace tarnel::ConfirmationDialog
