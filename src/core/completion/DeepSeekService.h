#pragma once

#include "core/completion/CompletionResult.h"

#include <QString>
#include <chrono>
#include <functional>

namespace tarnel {

struct AppSettings;

// Asks the DeepSeek chat-completions API to continue a document at the cursor. Holds no state: each call
// is independent and ends by reply, error or time-out.
namespace DeepSeekService {

// Called exactly once per call, on the main thread, and never before `complete` has returned.
using Completion = std::function<void(const CompletionResult& result)>;

struct Limits {
    // Counted over the whole request, from sending to the last byte of the reply.
    std::chrono::milliseconds timeout{60'000};
    // A longer reply body fails the request as soon as it gets past this size.
    qint64 maxReplyBytes = 8 * 1024 * 1024;
};

// Sends the text before (`prefix`) and after (`suffix`) the cursor, cut to the context limits, with
// the key, base URL and model of `settings`. Call on the main thread while the application runs.
void complete(const AppSettings& settings, const QString& prefix, const QString& suffix,
              Completion completion);

// The same with other limits; only tests shorten them.
void complete(const AppSettings& settings, const QString& prefix, const QString& suffix,
              Completion completion, const Limits& limits);

} // namespace DeepSeekService

} // namespace tarnel
