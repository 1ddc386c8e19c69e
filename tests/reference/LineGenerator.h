#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <random>

namespace tarnel::reference {

// Random Markdown-ish input for differential tests: block and inline markers mixed with Unicode
// spaces, line-ish characters, non-ASCII digits, combining marks, ZWJ, Prepend characters, emoji,
// CJK and Latin text. Deterministic for a given seed.
class LineGenerator {
public:
    explicit LineGenerator(std::uint32_t seed);

    // One line without "\n" (it may hold "\r" and other line-ish characters).
    QString line();
    // A few lines that belong together: a table, a fenced block, a list, or loose lines.
    QStringList chunk();
    // Chunks until at least `minimumLines` lines, joined by "\n", "\r\n" or a mix of both.
    QString document(int minimumLines);
    // Rows as the block converter could collect them for a table (and some it never would).
    QStringList tableRows();
    // A document that refers to the given image sources between ordinary lines.
    QString imageDocument(const QStringList& sources);

    // Uniform in [low, high].
    int between(int low, int high);
    bool chance(double probability);

private:
    QString token();
    QString text(int maxTokens);
    QString blockMarker();
    QString space();
    QString digits();
    QString inlineConstruct();
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[static_cast<std::size_t>(between(0, static_cast<int>(N) - 1))];
    }

    std::mt19937 m_rng;
};

} // namespace tarnel::reference
