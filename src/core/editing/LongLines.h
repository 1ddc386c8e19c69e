#pragma once

#include <QStringView>
#include <vector>

// Where the editor cuts very long lines into pieces for display. Qt lays a paragraph out whole on every
// keystroke, and breaking a line that has no break opportunities costs time quadratic in its length, so
// a megabyte line would freeze the window; lines are therefore shown as pieces of bounded length. The
// cuts exist only on screen: the text itself never changes.
namespace tarnel::LongLines {

// A line longer than this is shown in pieces.
inline constexpr qsizetype kLongestPiece = 8192;
// The length of those pieces, at most.
inline constexpr qsizetype kPieceLength = 4096;

// The cuts of the line text[lineStart, lineEnd): positions strictly inside it, ascending, each piece at
// most kPieceLength long; none when the line is at most kLongestPiece long. A cut goes after a space or
// tab near the end of a piece when there is one, otherwise between two user-perceived characters, and
// never between the halves of a surrogate pair.
std::vector<qsizetype> cutsOfLine(QStringView text, qsizetype lineStart, qsizetype lineEnd);

// The cuts of every line of text (lines end at "\n"), ascending.
std::vector<qsizetype> cuts(QStringView text);

} // namespace tarnel::LongLines
