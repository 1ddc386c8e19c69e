#include "core/diagnostics/LogCategories.h"

namespace tarnel {

// Warnings stay on; debug and info messages only when asked for.
Q_LOGGING_CATEGORY(logPreview, "tarnel.preview", QtWarningMsg)
Q_LOGGING_CATEGORY(logFiles, "tarnel.files", QtWarningMsg)
Q_LOGGING_CATEGORY(logCompletion, "tarnel.completion", QtWarningMsg)
Q_LOGGING_CATEGORY(logKeyring, "tarnel.keyring", QtWarningMsg)
Q_LOGGING_CATEGORY(logPlatform, "tarnel.platform", QtWarningMsg)

} // namespace tarnel
