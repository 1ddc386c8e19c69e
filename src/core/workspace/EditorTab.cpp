#include "core/workspace/EditorTab.h"

#include <algorithm>
#include <cstring>
#include <unicode/normalizer2.h>
#include <utility>

namespace tarnel {

namespace {

const QString changedMarker = QStringLiteral(" •");

// Null when ICU cannot give its NFC data; the comparison then normalises the whole texts.
const icu::Normalizer2* nfc() {
    static const icu::Normalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) ? normalizer : nullptr;
    }();
    return instance;
}

// Units compared per memcmp call before a mismatch is looked for unit by unit.
constexpr qsizetype kChunk = 256;

qsizetype commonPrefix(QStringView a, QStringView b) {
    const qsizetype limit = std::min(a.size(), b.size());
    if (a.data() == b.data()) {
        return limit;
    }
    qsizetype i = 0;
    while (i + kChunk <= limit && std::memcmp(a.data() + i, b.data() + i, kChunk * sizeof(QChar)) == 0) {
        i += kChunk;
    }
    while (i < limit && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// Whether NFC of the text is NFC of the part before `i` followed by NFC of the part from `i`: the ends,
// or a code point there (not the second half of a surrogate pair) that never interacts with what
// precedes it.
bool isNormalizationBoundary(const icu::Normalizer2& normalizer, QStringView text, qsizetype i) {
    if (i <= 0 || i >= text.size()) {
        return true;
    }
    const QChar unit = text[i];
    if (unit.isLowSurrogate() && text[i - 1].isHighSurrogate()) {
        return false;
    }
    char32_t codePoint = unit.unicode();
    if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        codePoint = QChar::surrogateToUcs4(unit, text[i + 1]);
    }
    return normalizer.hasBoundaryBefore(UChar32(codePoint));
}

// The first boundary after `i` (the end of the text when there is none, or when `i` is the end).
qsizetype nextBoundary(const icu::Normalizer2& normalizer, QStringView text, qsizetype i) {
    if (i >= text.size()) {
        return text.size();
    }
    do {
        ++i;
    } while (!isNormalizationBoundary(normalizer, text, i));
    return i;
}

QString nfcOf(QStringView text, qsizetype from, qsizetype to) {
    return text.sliced(from, to - from).toString().normalized(QString::NormalizationForm_C);
}

// Canonical equivalence without normalising either text whole. NFC of a text is the NFC of its pieces
// between normalisation boundaries, one after the other. So the texts are walked side by side: equal
// runs at memory speed, and where they part, the stretch from the last boundary both share to the next
// boundary in each is normalised. Equal forms mean the walk goes on after them; when one form is a
// proper prefix of the other, its side takes in its next piece; otherwise the texts differ there. A
// real edit therefore costs a comparison up to it and the normalisation of a few characters.
bool canonicallyEquivalent(const icu::Normalizer2& normalizer, QStringView a, QStringView b) {
    // Invariant: a[0, i) and b[0, j) are canonically equivalent, and i and j are boundaries.
    qsizetype i = 0;
    qsizetype j = 0;
    for (;;) {
        const qsizetype same = commonPrefix(a.sliced(i), b.sliced(j));
        if (i + same == a.size() && j + same == b.size()) {
            return true;
        }
        // The equal run is the same text in both, so backing up within it keeps the positions in step.
        qsizetype back = same;
        while (back > 0 && (!isNormalizationBoundary(normalizer, a, i + back) ||
                            !isNormalizationBoundary(normalizer, b, j + back))) {
            --back;
        }
        const qsizetype startA = i + back;
        const qsizetype startB = j + back;
        qsizetype endA = nextBoundary(normalizer, a, i + same);
        qsizetype endB = nextBoundary(normalizer, b, j + same);
        QString formA = nfcOf(a, startA, endA);
        QString formB = nfcOf(b, startB, endB);
        while (formA != formB) {
            if (formA.size() < formB.size() && formB.startsWith(formA) && endA < a.size()) {
                endA = nextBoundary(normalizer, a, endA);
                formA = nfcOf(a, startA, endA);
            } else if (formB.size() < formA.size() && formA.startsWith(formB) && endB < b.size()) {
                endB = nextBoundary(normalizer, b, endB);
                formB = nfcOf(b, startB, endB);
            } else {
                return false;
            }
        }
        i = endA;
        j = endB;
    }
}

} // namespace

EditorTab::EditorTab(const QString& content, std::optional<QUrl> fileURL)
    : m_id(QUuid::createUuid()), m_fileURL(std::move(fileURL)), m_content(content), m_savedContent(content) {}

const QString& EditorTab::content() const {
    if (m_pendingSource) {
        m_content = std::exchange(m_pendingSource, {})();
    }
    return m_content;
}

void EditorTab::setContent(const QString& text) {
    m_pendingSource = {};
    m_content = text;
    m_changed.reset();
}

void EditorTab::setPendingContent(std::function<QString()> source, bool changed) {
    m_pendingSource = std::move(source);
    m_changed = changed;
}

bool EditorTab::differ(QStringView a, QStringView b) {
    if (const icu::Normalizer2* normalizer = nfc()) {
        return !canonicallyEquivalent(*normalizer, a, b);
    }
    return a != b && a.toString().normalized(QString::NormalizationForm_C) !=
                         b.toString().normalized(QString::NormalizationForm_C);
}

std::pair<qsizetype, qsizetype> EditorTab::commonEnds(QStringView a, QStringView b) {
    const qsizetype prefix = commonPrefix(a, b);
    const qsizetype limit = std::min(a.size(), b.size()) - prefix;
    qsizetype suffix = 0;
    while (suffix + kChunk <= limit &&
           std::memcmp(a.data() + a.size() - suffix - kChunk, b.data() + b.size() - suffix - kChunk,
                       kChunk * sizeof(QChar)) == 0) {
        suffix += kChunk;
    }
    while (suffix < limit && a[a.size() - suffix - 1] == b[b.size() - suffix - 1]) {
        ++suffix;
    }
    return {prefix, suffix};
}

EditedSpans::Comparison EditorTab::compareSpan(QStringView saved, const EditedSpans::Span& span,
                                               qsizetype length, const Slice& slice) {
    qsizetype from = span.savedStart;
    qsizetype to = span.savedEnd;
    const icu::Normalizer2* normalizer = nfc();
    if (normalizer != nullptr) {
        // Outward, within the units both texts share, to a character nothing before it combines with.
        const qsizetype lowest = std::max<qsizetype>(0, span.savedStart - EditedSpans::kJoinGap);
        while (from > lowest &&
               !(from < span.savedStart && isNormalizationBoundary(*normalizer, saved, from))) {
            --from;
        }
        const qsizetype highest = std::min(saved.size(), span.savedEnd + EditedSpans::kJoinGap);
        while (to < highest && !isNormalizationBoundary(*normalizer, saved, to)) {
            ++to;
        }
    }
    const qsizetype currentFrom = std::max<qsizetype>(0, span.start - (span.savedStart - from));
    const qsizetype currentTo = std::min(length, span.end + (to - span.savedEnd));
    const QString current = slice(currentFrom, currentTo);
    const QStringView reference = saved.sliced(from, to - from);
    if (current == reference) {
        return EditedSpans::Comparison::Identical;
    }
    return differ(current, reference) ? EditedSpans::Comparison::Different
                                      : EditedSpans::Comparison::Equivalent;
}

void EditorTab::setSavedContent(const QString& text) {
    m_savedContent = text;
    m_changed.reset();
    m_savedNFC.reset();
}

bool EditorTab::isChanged() const {
    if (!m_changed) {
        const QString& current = content();
        // Only where the texts part is anything normalised, so a keystroke in a long text costs a
        // comparison at memory speed. m_savedNFC serves the whole-text fallback without ICU's data.
        if (const icu::Normalizer2* normalizer = nfc()) {
            m_changed = !canonicallyEquivalent(*normalizer, current, m_savedContent);
        } else if (current == m_savedContent) {
            m_changed = false;
        } else {
            if (!m_savedNFC) {
                m_savedNFC = m_savedContent.normalized(QString::NormalizationForm_C);
            }
            m_changed = current.normalized(QString::NormalizationForm_C) != *m_savedNFC;
        }
    }
    return *m_changed;
}

QString EditorTab::title() const {
    QString name = m_fileURL ? lastPathComponent(*m_fileURL) : QStringLiteral("未命名.md");
    if (isChanged()) {
        name += changedMarker;
    }
    return name;
}

QString EditorTab::plainTitle() const {
    return title().remove(changedMarker);
}

QString EditorTab::lastPathComponent(const QUrl& url) {
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    if (path == u"/") {
        return path;
    }
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace tarnel
