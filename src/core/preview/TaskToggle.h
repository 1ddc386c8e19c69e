#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

// The way back from the preview: a task checkbox's script message, and the source line it rewrites.
namespace tarnel::TaskToggle {

// What a valid "toggleTask" message asks for.
struct Request {
    qint64 line = 0; // 0-based source line, not yet checked against the text
    bool checked = false;

    friend bool operator==(const Request&, const Request&) = default;
};

// A message from the page: accepted only under `expectedName`, with an object body whose "type" is
// "toggleTask" and whose "line" is a finite number inside the signed 64-bit range (truncated toward
// zero). "checked" is false unless it is the boolean true.
std::optional<Request> parseMessage(QStringView name, const QJsonValue& body, QStringView expectedName);

// The one character that changes: the mark between the brackets of a task line.
struct MarkEdit {
    qsizetype position = 0; // in UTF-16 code units of the whole text
    QChar mark;             // 'x' when checked, otherwise a space

    friend bool operator==(const MarkEdit&, const MarkEdit&) = default;
};

// The mark of task line `line` (the text split at "\n") set from `checked`; nothing when the line does not
// exist or is no task line ("^(\s*[-*]\s+)\[([ xX])\](\s+.*)$", ICU semantics). The edit is given even
// when the mark already reads so; the caller then has nothing to change.
std::optional<MarkEdit> markEdit(QStringView text, qint64 line, bool checked);

// The whole text with that edit made, or nothing.
std::optional<QString> toggledText(QStringView text, qint64 line, bool checked);

} // namespace tarnel::TaskToggle
