#pragma once

#include <QString>

namespace tarnel {

// A failure reported by the completion service itself, or found before asking it.
class DeepSeekError {
public:
    enum class Case { badResponse, missingKey, empty };

    static DeepSeekError badResponse(int statusCode, const QString& message);
    static DeepSeekError missingKey();
    static DeepSeekError empty();

    Case errorCase() const { return m_case; }
    // Only meaningful for badResponse: the HTTP status (0 for an unusable base URL) and the quoted text.
    int statusCode() const { return m_statusCode; }
    const QString& message() const { return m_message; }

    // The text shown in the status bar.
    QString errorDescription() const;

    friend bool operator==(const DeepSeekError&, const DeepSeekError&) = default;

private:
    DeepSeekError(Case errorCase, int statusCode, const QString& message)
        : m_case(errorCase), m_statusCode(statusCode), m_message(message) {}

    Case m_case;
    int m_statusCode = 0;
    QString m_message;
};

} // namespace tarnel
