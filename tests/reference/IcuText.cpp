/*
 * Bridges Qt strings and ICU, and answers text questions by user-perceived character rather than
 * by code unit. ICU and Qt both index UTF-16 units, so offsets pass between them unchanged. The
 * break iterator and the regex matchers are reused between calls and hold references to their
 * input, so each use ends by pointing them at a static empty string.
 */
#include "IcuText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace tarnel::reference {

icu::UnicodeString aliasOf(QStringView text) {
    // The read-only aliasing constructor: no copy, no terminator required.
    return icu::UnicodeString(false, icu::ConstChar16Ptr(text.utf16()), static_cast<int32_t>(text.size()));
}

QString toQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString escapeHtml(QStringView text) {
    QString out = text.toString();
    // The ampersand must go first; replaced later, it would turn the "&lt;" made for "<" into
    // "&amp;lt;".
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    return out;
}

namespace {

// Something harmless for ICU objects to point at between uses.
const icu::UnicodeString& emptyText() {
    static const icu::UnicodeString empty;
    return empty;
}

bool isTrimmable(UChar32 c) {
    return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

icu::BreakIterator* characterIterator() {
    // Creating a break iterator is costly and one instance cannot serve two threads at once, so
    // each thread builds its own on first use. A failed creation is remembered as null.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            it.reset();
        return it;
    }();
    return iterator.get();
}

} // namespace

QStringView trimmedOfWhitespace(QStringView text) {
    const char16_t* units = text.utf16();
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U16_NEXT(units, next, length, c);
        if (!isTrimmable(c))
            break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        // Stepping back is bounded by begin, so text made up wholly of whitespace ends with begin
        // == end and gives an empty view.
        U16_PREV(units, begin, previous, c);
        if (!isTrimmable(c))
            break;
        end = previous;
    }
    return text.sliced(begin, end - begin);
}

// One slot more than the text has units, because the end of the text is a boundary too. The view
// is kept without copying, so the caller's string must outlive this object.
GraphemeText::GraphemeText(QStringView text) : m_text(text), m_boundary(text.size() + 1, false) {
    icu::BreakIterator* iterator = characterIterator();
    if (iterator == nullptr)
        qFatal("ICU character break iterator unavailable");
    const icu::UnicodeString alias = aliasOf(text);
    iterator->setText(alias);
    for (int32_t p = iterator->first(); p != icu::BreakIterator::DONE; p = iterator->next())
        m_boundary[static_cast<size_t>(p)] = true;
    // Do not leave the iterator pointing at a view that is about to go away.
    iterator->setText(emptyText());
}

bool GraphemeText::isBoundary(qsizetype index) const {
    return index >= 0 && index <= m_text.size() && m_boundary[static_cast<size_t>(index)];
}

bool GraphemeText::occursAt(qsizetype index, QStringView literal) const {
    if (index < 0 || index + literal.size() > m_text.size())
        return false;
    // Both ends must be boundaries: in "|" followed by U+0301 the mark joins the pipe, index 1 is
    // no boundary, and the pipe does not count.
    return m_text.sliced(index, literal.size()) == literal && isBoundary(index) &&
           isBoundary(index + literal.size());
}

bool GraphemeText::contains(QStringView literal) const {
    // Searching resumes one unit after a rejected hit, so an unaligned occurrence cannot hide a
    // later aligned one.
    for (qsizetype i = m_text.indexOf(literal); i >= 0; i = m_text.indexOf(literal, i + 1)) {
        if (occursAt(i, literal))
            return true;
    }
    return false;
}

// "a|b||c" gives a, b, an empty field and c; empty text gives one empty field. The separator must
// not be empty, since the scan advances by its length.
std::vector<QStringView> GraphemeText::split(QStringView separator) const {
    std::vector<QStringView> fields;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < m_text.size()) {
        if (occursAt(i, separator)) {
            fields.push_back(m_text.sliced(start, i - start));
            i += separator.size();
            start = i;
        } else {
            ++i;
        }
    }
    fields.push_back(m_text.sliced(start));
    return fields;
}

IcuRegex::IcuRegex(const char16_t* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    m_matcher = std::make_unique<icu::RegexMatcher>(icu::UnicodeString(pattern), 0u, status);
    if (U_FAILURE(status))
        m_matcher.reset();
}

IcuRegex::~IcuRegex() = default;

IcuRegex::Use::~Use() {
    // Leave no reference to an input that is about to go away.
    if (m_matcher != nullptr)
        m_matcher->reset(emptyText());
}

IcuRegex::Use IcuRegex::on(const icu::UnicodeString& input) {
    if (!m_matcher)
        return Use(nullptr);
    m_matcher->reset(input);
    // Use cannot be copied; returning a temporary builds it directly in the caller, so its
    // destructor runs once, when the caller is done.
    return Use(m_matcher.get());
}

icu::UnicodeString IcuRegex::replaceAll(const icu::UnicodeString& input,
                                        const icu::UnicodeString& replacement) {
    const Use matcher = on(input);
    if (!matcher)
        return input;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = matcher->replaceAll(replacement, status);
    return U_FAILURE(status) ? input : result;
}

} // namespace tarnel::reference
