#pragma once

#include "core/markdown/MarkdownSplice.h"

#include <QtGlobal>
#include <span>

namespace tarnel::MarkdownPasses {

// The inline substitutions as scanners over the positions of their marker characters: each finds
// exactly the leftmost, non-overlapping matches of its pattern. All but links only replace their
// delimiters, and say so in actions (a MarkdownSplice::Literal for each marker of the line);
// links move text, and describe their result to a MarkdownSplice.

// !\[([^\]]*)\]\(([^)]+)\)  ->  <img alt="$1" src="$2">, over the brackets and closing
// parentheses of the line (events). Moves those left for the link pass to the front of events and
// returns how many there are.
qsizetype images(const char16_t* line, qsizetype length, std::span<MarkdownSplice::Event> events,
                 unsigned char* actions);

// \[([^\]]+)\]\(([^)]+)\)  ->  <a href="$2">$1</a>; false when nothing matched.
bool links(const char16_t* line, qsizetype length, std::span<const MarkdownSplice::Event> events,
           MarkdownSplice& splice);

// The backticks or asterisks of the text in its order, by marker index (markers: their positions).
// `([^`]+)`  ->  <code>$1</code>
void codeSpans(const qsizetype* ticks, qsizetype count, const qsizetype* markers, unsigned char* actions);
// \*\*([^*]+)\*\*  ->  <strong>$1</strong>
void bold(const qsizetype* stars, qsizetype count, const qsizetype* markers, unsigned char* actions);
// \*([^*]+)\*  ->  <em>$1</em>, over the asterisks bold left.
void italics(const qsizetype* stars, qsizetype count, const qsizetype* markers, unsigned char* actions);

} // namespace tarnel::MarkdownPasses
