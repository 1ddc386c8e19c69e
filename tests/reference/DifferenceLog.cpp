/*
 * Compares two renderings of one input and keeps a readable account of where they part. Each
 * comparison is counted; a mismatch also stores the escaped input and, for both outputs, a window
 * around the first differing UTF-16 unit. Past the limit, differences are still counted but no
 * text is built for them, so the final report can give true totals above a short list of entries.
 */
#include "DifferenceLog.h"

#include <algorithm>

namespace tarnel::reference {

namespace {

constexpr qsizetype kContext = 80;

QString hex(char32_t value, int width) {
    return QString::number(static_cast<uint>(value), 16).toUpper().rightJustified(width, u'0');
}

QString around(const QString& text, qsizetype position) {
    // The window is measured in raw units before escaping: position 200 in 1000 units covers 120
    // to 280, while position 30 starts at 0 and gets no leading ellipsis.
    const qsizetype from = std::max<qsizetype>(0, position - kContext);
    const qsizetype to = std::min<qsizetype>(text.size(), position + kContext);
    QString out = from > 0 ? QStringLiteral("…") : QString();
    out += visible(QStringView(text).sliced(from, position - from));
    out += QStringLiteral("⟦HERE⟧");
    out += visible(QStringView(text).sliced(position, to - position));
    if (to < text.size())
        out += QStringLiteral("…");
    return out;
}

} // namespace

QString visible(QStringView text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c >= 0x20 && c < 0x7F)
            out += QChar(c);
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            out += QStringLiteral("\\U") + hex(QChar::surrogateToUcs4(c, text[++i].unicode()), 8);
        else
            out += QStringLiteral("\\u") + hex(c, 4);
    }
    return out;
}

bool DifferenceLog::compare(const QString& label, QStringView input, const QString& fast,
                            const QString& reference) {
    ++m_compared;
    if (fast == reference)
        return true;
    ++m_count;
    if (m_count > m_limit)
        return false;
    // The four-iterator form stops at the shorter text. For "abc" against "abcd" the position is
    // 3, the end of the shorter one, where an empty tail is still a valid slice.
    const auto mismatch = std::mismatch(fast.begin(), fast.end(), reference.begin(), reference.end());
    const qsizetype position = mismatch.first - fast.begin();
    QString entry = QStringLiteral("== difference %1: %2\ninput (%3 UTF-16 units): \"%4\"\n")
                        .arg(m_count)
                        .arg(label)
                        .arg(input.size())
                        .arg(visible(input));
    entry += QStringLiteral("first difference at output index %1 (fast %2 units, reference %3 units)\n")
                 .arg(position)
                 .arg(fast.size())
                 .arg(reference.size());
    entry += QStringLiteral("fast:      ") + around(fast, position) + u'\n';
    entry += QStringLiteral("reference: ") + around(reference, position) + u'\n';
    m_entries.append(entry);
    return false;
}

std::string DifferenceLog::report() const {
    QString out = QStringLiteral("%1 of %2 comparisons differ").arg(m_count).arg(m_compared);
    if (m_count > m_limit)
        out += QStringLiteral(" (the first %1 are shown)").arg(m_limit);
    out += u'\n' + m_entries.join(u'\n');
    return out.toStdString();
}

} // namespace tarnel::reference
