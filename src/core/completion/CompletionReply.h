#pragma once

#include "core/completion/CompletionResult.h"

#include <QByteArray>
#include <optional>

namespace tarnel {

// Reads the outcome out of the completion service's HTTP reply.
namespace CompletionReply {

// Body text quoted in a badResponse, in user-perceived characters.
inline constexpr qsizetype quotedBodyLimit = 200;

// `body` is nothing when the reply had no body at all. Only status 200 with a non-blank
// "choices"[0]."message"."content" string is a success. A server that echoes the key back in an error
// body does not get it onto the screen: every occurrence of `key` in the quoted text is masked.
CompletionResult interpret(int statusCode, const std::optional<QByteArray>& body, QStringView key = {});

// What stands in the quoted text where the key was.
inline constexpr char16_t maskedKey[] = u"***";

// The answer text of a status-200 body, untrimmed; nothing when the body has another shape.
std::optional<QString> content(const QByteArray& body);

} // namespace CompletionReply

} // namespace tarnel
