/*
 * Reads the variant through std::get_if, which gives null for an alternative that is not held, so
 * asking for the wrong outcome yields an empty string, not an exception.
 */
#include "core/completion/CompletionResult.h"

namespace tarnel {

QString CompletionResult::text() const {
    const QString* text = std::get_if<QString>(&m_value);
    return text ? *text : QString();
}

QString CompletionResult::errorDescription() const {
    if (const DeepSeekError* error = deepSeekError()) {
        return error->errorDescription();
    }
    if (const TransportError* error = transportError()) {
        return error->errorDescription();
    }
    return QString();
}

} // namespace tarnel
