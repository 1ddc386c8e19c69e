#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tarnel::reference {

// Text with every invisible or non-ASCII character, backslash and quote written as an escape (\n, \r, \t,
// \uXXXX, \U0010FFFF), so that line terminators, spaces and combining marks show in a test log.
QString visible(QStringView text);

// Collects the first few disagreements between the fast renderer and the reference, with the input
// and both outputs around the first differing position.
class DifferenceLog {
public:
    explicit DifferenceLog(int limit = 5) : m_limit(limit) {}

    // True when both outputs agree; otherwise records the case (up to the limit).
    bool compare(const QString& label, QStringView input, const QString& fast, const QString& reference);
    bool full() const { return m_count >= m_limit; }
    int count() const { return m_count; }
    int compared() const { return m_compared; }
    std::string report() const;

private:
    int m_limit;
    int m_count = 0;
    int m_compared = 0;
    QStringList m_entries;
};

} // namespace tarnel::reference
