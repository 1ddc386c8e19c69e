#pragma once

#include "core/completion/DeepSeekError.h"
#include "core/completion/TransportError.h"

#include <QString>
#include <variant>

namespace tarnel {

// The one outcome of a completion request: the answer text, or why there is none.
class CompletionResult {
public:
    static CompletionResult success(const QString& text) { return CompletionResult(text); }
    static CompletionResult failure(const DeepSeekError& error) { return CompletionResult(error); }
    static CompletionResult failure(const TransportError& error) { return CompletionResult(error); }

    bool isSuccess() const { return std::holds_alternative<QString>(m_value); }
    // The answer, trimmed and never empty; empty for a failure.
    QString text() const;
    const DeepSeekError* deepSeekError() const { return std::get_if<DeepSeekError>(&m_value); }
    const TransportError* transportError() const { return std::get_if<TransportError>(&m_value); }
    // The status-bar text of a failure; empty for a success.
    QString errorDescription() const;

    friend bool operator==(const CompletionResult&, const CompletionResult&) = default;

private:
    using Value = std::variant<QString, DeepSeekError, TransportError>;
    explicit CompletionResult(Value value) : m_value(std::move(value)) {}

    Value m_value;
};

} // namespace tarnel
