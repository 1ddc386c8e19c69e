#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <vector>

// Small ICU helpers for the reference renderer: string bridging, user-perceived-character literal
// tests, trimming and a thread-local compiled regular expression.
namespace tarnel::reference {

// A read-only ICU view of the UTF-16 data; the view must not outlive `text`.
icu::UnicodeString aliasOf(QStringView text);
QString toQString(const icu::UnicodeString& text);

// The four literal replacements & < > " in this order (single quotes stay).
QString escapeHtml(QStringView text);

// Drops code points that are TAB or general category Zs from both ends.
QStringView trimmedOfWhitespace(QStringView text);

// One line with its extended grapheme cluster boundaries (ICU character break iterator). A literal
// occurrence counts only where it starts and ends on a boundary.
class GraphemeText {
public:
    explicit GraphemeText(QStringView text);

    QStringView text() const { return m_text; }
    bool isBoundary(qsizetype index) const;
    bool occursAt(qsizetype index, QStringView literal) const;
    bool startsWith(QStringView literal) const { return occursAt(0, literal); }
    bool contains(QStringView literal) const;
    bool equals(QStringView literal) const { return m_text == literal; }
    // Fields between grapheme-aligned occurrences of `separator`, empty fields kept.
    std::vector<QStringView> split(QStringView separator) const;

private:
    QStringView m_text;
    std::vector<bool> m_boundary; // index 0..size
};

// A pattern compiled once per thread with no flags; a pattern that fails to compile never matches.
class IcuRegex {
public:
    explicit IcuRegex(const char16_t* pattern);
    ~IcuRegex();
    IcuRegex(const IcuRegex&) = delete;
    IcuRegex& operator=(const IcuRegex&) = delete;

    // The matcher reset to `input` while the returned handle lives (nullptr if the pattern is unusable);
    // `input` must outlive the handle.
    class Use {
    public:
        explicit Use(icu::RegexMatcher* matcher) : m_matcher(matcher) {}
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        icu::RegexMatcher* get() const { return m_matcher; }
        icu::RegexMatcher* operator->() const { return m_matcher; }
        explicit operator bool() const { return m_matcher != nullptr; }

    private:
        icu::RegexMatcher* m_matcher;
    };
    Use on(const icu::UnicodeString& input);
    // Every non-overlapping match replaced by `replacement` ($n = group n); unchanged if unusable.
    icu::UnicodeString replaceAll(const icu::UnicodeString& input, const icu::UnicodeString& replacement);

private:
    std::unique_ptr<icu::RegexMatcher> m_matcher;
};

} // namespace tarnel::reference
