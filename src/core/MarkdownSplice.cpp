/*
 * Builds a pass's output from kept ranges of the input pieces and the templates put between them.
 * For each match a pass calls copyUpTo, then literal and between, then resumeAfter; finish comes
 * once, last. copied_ marks where the text not yet written begins.
 */
#include "core/MarkdownSplice.h"

namespace tarnel {

MarkdownSplice::MarkdownSplice(const std::vector<Piece>& in, std::vector<Piece>& out)
    : in_(in), out_(out), copied_{0, in.front().begin, in.front().first} {
    out_.clear();
}

void MarkdownSplice::tail(const Position& from) {
    const Piece& piece = in_[size_t(from.piece)];
    if (piece.isLiteral()) {
        out_.push_back(piece); // only the start of the text lies in a template
    } else {
        source(from.at, piece.end, from.ranks, piece.last);
    }
}

void MarkdownSplice::keepRange(const Position& from, qsizetype piece, qsizetype at, const Ranks& ranks) {
    if (from.piece == piece) {
        source(from.at, at, from.ranks, ranks);
        return;
    }
    tail(from);
    // Pieces wholly between the two ends are copied unchanged, so their marker ranks stay valid.
    for (qsizetype k = from.piece + 1; k < piece; ++k) {
        out_.push_back(in_[size_t(k)]);
    }
    const Piece& last = in_[size_t(piece)];
    source(last.begin, at, last.first, ranks);
}

bool MarkdownSplice::finish() {
    if (!matched_) {
        return false;
    }
    tail(copied_);
    for (size_t k = size_t(copied_.piece) + 1; k < in_.size(); ++k) {
        out_.push_back(in_[k]);
    }
    return true;
}

} // namespace tarnel
