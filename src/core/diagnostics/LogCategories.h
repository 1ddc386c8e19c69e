#pragma once

#include <QLoggingCategory>

// Debug output for tracing what the program did; off unless enabled through QT_LOGGING_RULES
// (for example "tarnel.*.debug=true"). Messages name events, sizes, paths and outcomes, never the
// API key or the text of a document.
namespace tarnel {

// Page loads, patches and renders dropped because a newer one exists.
Q_DECLARE_LOGGING_CATEGORY(logPreview)
// Reading and saving documents, step by step.
Q_DECLARE_LOGGING_CATEGORY(logFiles)
// Completion requests and how they ended.
Q_DECLARE_LOGGING_CATEGORY(logCompletion)
// What the system keyring answered.
Q_DECLARE_LOGGING_CATEGORY(logKeyring)
// Operating-system services that could not be set up (termination signals).
Q_DECLARE_LOGGING_CATEGORY(logPlatform)

} // namespace tarnel
