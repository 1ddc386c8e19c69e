#pragma once

#include <QtGlobal>
#include <vector>

namespace tarnel {

// Where a text being edited may differ from a reference text: a few spans, each a stretch of the text
// standing in place of a stretch of the reference; outside them the two are the same units. Kept up to
// date from each change's position and sizes, so whether the text still equals the reference is
// decided by comparing only the span the change touched, wherever and however often the user edits.
class EditedSpans {
public:
    struct Span {
        qsizetype start = 0; // text [start, end) stands in place of reference [savedStart, savedEnd)
        qsizetype end = 0;
        qsizetype savedStart = 0;
        qsizetype savedEnd = 0;
        bool equivalent = false; // a different spelling of the same characters
    };

    // Spans this close together are one: the stretch between them is read with them.
    static constexpr qsizetype kJoinGap = 32;

    // The text is the reference but for the stretch after its first `prefix` and before its last
    // `suffix` units.
    void reset(qsizetype prefix, qsizetype suffix, qsizetype length, qsizetype savedLength);

    // A change replaced `removed` units at `position` by `added` units. Answers the span that now holds
    // it (joined with the spans it touched or came near), for the caller to compare and settle.
    const Span& changed(qsizetype position, qsizetype removed, qsizetype added);
    // The span last answered by changed() is the reference's units (dropped), a different spelling of
    // them, or different.
    enum class Comparison { Identical, Equivalent, Different };
    void settle(Comparison comparison);

    // Whether any span differs from what it stands in place of.
    bool differs() const;
    const std::vector<Span>& spans() const { return m_spans; }

private:
    // The reference position of a text position that lies in no span.
    qsizetype savedPosition(qsizetype position) const;

    std::vector<Span> m_spans; // in text order, not overlapping
    size_t m_last = 0;         // index of the span changed() answered
};

} // namespace tarnel
