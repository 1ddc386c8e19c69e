#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// A deliberately literal, slow renderer of the preview dialect built on ICU regular expressions and
// ICU grapheme boundaries. Tests compare the fast renderer against it; nothing ships with it.
namespace tarnel::reference {

QString convert(QStringView markdown);
QString inlineHtml(QStringView text);
QString tableHTML(const QStringList& rows);
QString html(QStringView markdown, const std::optional<QString>& basePath);

} // namespace tarnel::reference
