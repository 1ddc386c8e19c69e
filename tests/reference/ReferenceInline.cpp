/*
 * Turns inline markup and table rows into HTML. inlineHtml escapes the text, then runs five regex
 * substitutions in turn, each on the result of the last. tableHTML splits rows into trimmed cells
 * and passes each cell through inlineHtml, so markup works in headers and body alike.
 */
#include "IcuText.h"
#include "ReferenceRenderer.h"

namespace tarnel::reference {

namespace {

// Images come before links because the link pattern also matches the [a](b) inside ![a](b); bold
// comes before italic, which would otherwise match the inner *a* of **a**.
struct Substitution {
    const char16_t* pattern;
    const char16_t* replacement;
};

// Order matters: each substitution sees the elements written by the ones before it.
constexpr Substitution kInlineSubstitutions[] = {
    {uR"(!\[([^\]]*)\]\(([^)]+)\))", u"<img alt=\"$1\" src=\"$2\">"},
    {uR"(\[([^\]]+)\]\(([^)]+)\))", u"<a href=\"$2\">$1</a>"},
    {uR"(`([^`]+)`)", u"<code>$1</code>"},
    {uR"(\*\*([^*]+)\*\*)", u"<strong>$1</strong>"},
    {uR"(\*([^*]+)\*)", u"<em>$1</em>"},
};

// Drops at most one blank field at each end, so "| a | b |" gives a and b, while a blank cell
// between others is kept.
QStringList cells(QStringView row) {
    const GraphemeText line(row);
    std::vector<QStringView> fields = line.split(u"|");
    if (!fields.empty() && trimmedOfWhitespace(fields.front()).isEmpty())
        fields.erase(fields.begin());
    if (!fields.empty() && trimmedOfWhitespace(fields.back()).isEmpty())
        fields.pop_back();
    QStringList result;
    for (QStringView field : fields)
        result.append(trimmedOfWhitespace(field).toString());
    return result;
}

} // namespace

QString inlineHtml(QStringView text) {
    thread_local IcuRegex image(kInlineSubstitutions[0].pattern);
    thread_local IcuRegex link(kInlineSubstitutions[1].pattern);
    thread_local IcuRegex code(kInlineSubstitutions[2].pattern);
    thread_local IcuRegex bold(kInlineSubstitutions[3].pattern);
    thread_local IcuRegex italic(kInlineSubstitutions[4].pattern);
    // Must keep the order of kInlineSubstitutions: the loop pairs regex and replacement by index.
    IcuRegex* regexes[] = {&image, &link, &code, &bold, &italic};

    // Escaping comes first; after the loop it would also escape the inserted tags.
    const QString escaped = escapeHtml(text);
    icu::UnicodeString current = aliasOf(escaped);
    for (size_t i = 0; i < std::size(kInlineSubstitutions); ++i) {
        icu::UnicodeString next =
            regexes[i]->replaceAll(current, icu::UnicodeString(kInlineSubstitutions[i].replacement));
        current = next;
    }
    return toQString(current);
}

// Two rows give a header with an empty body.
QString tableHTML(const QStringList& rows) {
    if (rows.size() < 2)
        return QString();
    QString out = QStringLiteral("<table><thead><tr>");
    for (const QString& cell : cells(rows[0]))
        out += QStringLiteral("<th>") + inlineHtml(cell) + QStringLiteral("</th>");
    out += QStringLiteral("</tr></thead><tbody>");
    // rows[1] is the separator and is never rendered.
    for (qsizetype r = 2; r < rows.size(); ++r) {
        out += QStringLiteral("<tr>");
        for (const QString& cell : cells(rows[r]))
            out += QStringLiteral("<td>") + inlineHtml(cell) + QStringLiteral("</td>");
        out += QStringLiteral("</tr>");
    }
    out += QStringLiteral("</tbody></table>");
    return out;
}

} // namespace tarnel::reference
