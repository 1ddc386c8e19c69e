#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace tarnel {

// How the line feeds of an editor text are written to disk. The editor only ever sees "\n";
// this value remembers what each of those line feeds was in the file.
//
// A file with one kind of line break is "uniform" and every line feed is written that way.
// A file with several kinds keeps one entry per line feed. After an edit, adaptedTo keeps the
// entry of every line feed that lies in the untouched head or tail of the text (the longest
// common prefix and suffix of the old and the new text). When the text in between holds as
// many line feeds as before (edits inside lines, at one place or several), each keeps its
// entry in order; otherwise the line feeds in between, typed or moved by the edit, get the
// dominant kind: the most frequent one in the file as it was read, the earliest of them on a
// tie.
class LineEndings {
public:
    enum class Style : std::uint8_t { Lf, CrLf, Cr };

    LineEndings() = default;
    explicit LineEndings(Style uniform) : m_dominant(uniform) {}

    // Turns every "\r\n" and lone "\r" of text into "\n" in place and records what each was.
    // Linear, no copy of the text.
    static LineEndings normalize(QString& text);

    bool isMixed() const { return !m_perBreak.empty(); }
    Style dominant() const { return m_dominant; }
    // The kind of the line feed with this index (0-based, counted over the editor text).
    Style at(qsizetype breakIndex) const;

    // The endings for newText when this value describes oldText (see the class comment).
    LineEndings adaptedTo(QStringView oldText, QStringView newText) const;

    static QByteArrayView bytes(Style style);

    friend bool operator==(const LineEndings&, const LineEndings&) = default;

private:
    LineEndings(Style dominant, std::vector<Style> perBreak);
    static LineEndings fromList(Style dominant, std::vector<Style> perBreak);

    Style m_dominant = Style::Lf;
    std::vector<Style> m_perBreak; // empty when uniform
};

} // namespace tarnel
