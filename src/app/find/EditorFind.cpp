#include "app/find/EditorFind.h"

#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorLines.h"
#include "app/editor/MarkdownTextView.h"
#include "app/find/FindBar.h"
#include "app/theme/Theme.h"
#include "core/search/MatchCounter.h"
#include "core/search/TextSearch.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace tarnel {

namespace {

constexpr char16_t kBlockBreak = 0x2029;
// Finding while typing in a large text looks this far ahead on the spot; beyond, the count decides.
constexpr qsizetype kDirectSearchWindow = qsizetype(1) << 22;
constexpr int kRecountDelay = 120;

// The pattern as the document stores text: line feeds as block breaks, the other break characters
// as their stand-ins, so positions in the raw document text are editor positions.
QString documentForm(const QString& pattern) {
    QString form = EditorDocumentText::toDocument(pattern);
    form.replace(u'\n', QChar(kBlockBreak));
    return form;
}

} // namespace

EditorFind::EditorFind(MarkdownTextView* view, FindBar* bar, QObject* parent)
    : QObject(parent), m_view(view), m_bar(bar), m_counter(new MatchCounter(this)) {
    m_recountTimer.setSingleShot(true);
    m_recountTimer.setInterval(kRecountDelay);
    connect(&m_recountTimer, &QTimer::timeout, this, &EditorFind::recount);
    connect(m_counter, &MatchCounter::finished, this, &EditorFind::countDidFinish);
    connect(bar, &FindBar::queryChanged, this, &EditorFind::queryDidChange);
    connect(bar, &FindBar::nextRequested, this, &EditorFind::findNext);
    connect(bar, &FindBar::previousRequested, this, &EditorFind::findPrevious);
    connect(bar, &FindBar::replaceRequested, this, &EditorFind::replaceCurrent);
    connect(bar, &FindBar::replaceAllRequested, this, &EditorFind::replaceAll);
    connect(bar, &FindBar::closeRequested, this, &EditorFind::close);
    connect(view, &QPlainTextEdit::textChanged, this, &EditorFind::textDidChange);
    connect(view, &QPlainTextEdit::updateRequest, this, [this] { updateHighlights(); });
}

EditorFind::~EditorFind() = default;

bool EditorFind::isOpen() const {
    return !m_bar->isHidden();
}

void EditorFind::open(bool withReplaceRow) {
    const QTextCursor cursor = m_view->textCursor();
    const QString selected = EditorDocumentText::fromDocument(cursor.selectedText());
    const bool wasOpen = isOpen();
    m_anchor = cursor.selectionStart();
    if (withReplaceRow) {
        m_bar->setReplaceRowVisible(true);
    } else if (!wasOpen) {
        m_bar->setReplaceRowVisible(false);
    }
    m_bar->show();
    if (!selected.isEmpty() && !selected.contains(u'\n') && selected != m_bar->query().pattern) {
        m_bar->setSearchText(selected); // finds through queryChanged
    } else if (!wasOpen) {
        queryDidChange();
    }
    // Asked to replace with a query already there, the replacement is what is typed next.
    if (withReplaceRow && !m_bar->query().isEmpty()) {
        m_bar->focusReplaceField();
    } else {
        m_bar->focusSearchField();
    }
}

void EditorFind::close() {
    if (!isOpen()) {
        return;
    }
    m_bar->hide();
    m_counter->cancel();
    m_recountTimer.stop();
    clearHighlights();
    if (m_view) {
        m_view->setFocus(Qt::OtherFocusReason);
    }
}

SearchQuery EditorFind::documentQuery() const {
    const SearchQuery query = m_bar->query();
    return {documentForm(query.pattern), query.caseSensitive};
}

const QString& EditorFind::snapshot() {
    if (!m_snapshotValid || m_document != m_view->document()) {
        m_document = m_view->document();
        m_snapshot = m_document->toRawText();
        // The line feeds inside a group of lines are joints; to a pattern they are line breaks too.
        if (EditorLines::mayHaveJoints(*m_document)) {
            m_snapshot.replace(QChar(EditorLines::kJoint), QChar(kBlockBreak));
        }
        m_snapshotValid = true;
    }
    return m_snapshot;
}

void EditorFind::invalidate() {
    m_snapshotValid = false;
    m_snapshot.clear();
    m_matches.reset();
    m_counter->cancel();
}

void EditorFind::queryDidChange() {
    // The text is unchanged: its snapshot stays, only the matches are the old query's.
    m_matches.reset();
    m_counter->cancel();
    // A selection the user made since the last match found is where finding starts now.
    const TextRange selection = m_view->selectedRange();
    if (m_current != selection) {
        m_anchor = selection.location;
    }
    m_current.reset();
    const SearchQuery query = documentQuery();
    if (query.isEmpty()) {
        m_bar->setCountText(QString());
        m_matches = MatchList({}, 0);
        updateHighlights(true);
        Q_EMIT counted();
        return;
    }
    const QString& text = snapshot();
    if (text.size() <= kImmediateCountLimit) {
        m_matches = TextSearch::allMatches(text, query);
        selectNearest();
        showCount();
        updateHighlights(true);
        return;
    }
    // A large text: the nearest match is looked for here, within reach; the count runs meanwhile.
    const qsizetype from = std::clamp<qsizetype>(m_anchor, 0, text.size());
    const QStringView ahead = QStringView(text).first(std::min(text.size(), from + kDirectSearchWindow));
    if (const std::optional<TextRange> found = TextSearch::findForward(ahead, query, from, false)) {
        select(*found);
    }
    m_bar->setCountText(QString());
    clearHighlights();
    m_counter->start(text, query);
}

void EditorFind::countDidFinish(const MatchList& matches) {
    m_matches = matches;
    if (!m_current) {
        selectNearest();
    }
    showCount();
    updateHighlights(true);
}

void EditorFind::textDidChange() {
    const bool otherDocument = m_document != m_view->document();
    m_snapshotValid = false;
    if (!isOpen()) {
        m_matches.reset();
        return;
    }
    if (otherDocument) {
        clearHighlights();
        m_current.reset();
        m_anchor = m_view->textCursor().selectionStart();
    }
    // The highlights' cursors follow the edit until the recount replaces them.
    m_recountTimer.start();
}

void EditorFind::recount() {
    if (!isOpen()) {
        return;
    }
    const SearchQuery query = documentQuery();
    const QString& text = snapshot();
    m_matches.reset();
    // After an edit the current match is whatever match is selected now, if any.
    m_current.reset();
    if (selectionIsMatch()) {
        const QTextCursor cursor = m_view->textCursor();
        m_current = TextRange{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    }
    if (query.isEmpty() || text.size() <= kImmediateCountLimit) {
        m_matches = TextSearch::allMatches(text, query);
        showCount();
        updateHighlights(true);
        return;
    }
    m_counter->start(text, query);
}

void EditorFind::findNext() {
    const QTextCursor cursor = m_view->textCursor();
    step(true, cursor.selectionEnd());
}

void EditorFind::findPrevious() {
    const QTextCursor cursor = m_view->textCursor();
    step(false, cursor.selectionStart());
}

void EditorFind::step(bool forward, qsizetype from) {
    if (m_bar->query().isEmpty()) {
        open(false);
        return;
    }
    if (!isOpen()) {
        // Ctrl+G from the editor shows where it is in the count without taking the focus.
        m_anchor = from;
        m_bar->show();
        queryDidChange();
    }
    const SearchQuery query = documentQuery();
    std::optional<TextRange> found;
    if (m_matches && m_matches->matchLength() == query.pattern.size()) {
        const std::optional<qsizetype> index =
            forward ? m_matches->nextFrom(from) : m_matches->previousBefore(from);
        if (index) {
            found = m_matches->at(*index);
        }
    } else {
        const QString& text = snapshot();
        found = forward ? TextSearch::findForward(text, query, from)
                        : TextSearch::findBackward(text, query, from);
    }
    if (found) {
        select(*found);
        showCount();
    }
}

// The first match from the anchor on; with none, the caret goes back to the anchor so no stale
// match stays selected.
void EditorFind::selectNearest() {
    if (const std::optional<qsizetype> next = m_matches->nextFrom(m_anchor)) {
        select(m_matches->at(*next));
    } else {
        selectInDocument({m_anchor, 0});
    }
}

void EditorFind::select(TextRange match) {
    m_current = match;
    m_anchor = match.location;
    selectInDocument(match);
    m_view->ensureCursorVisible();
}

// Matches are found in the document's own positions, which run ahead of text positions where a very
// long line is shown in pieces; they are selected as such.
void EditorFind::selectInDocument(TextRange range) {
    QTextCursor cursor(m_view->document());
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
}

bool EditorFind::selectionIsMatch() const {
    const QTextCursor cursor = m_view->textCursor();
    const SearchQuery query = documentQuery();
    if (query.isEmpty() || !cursor.hasSelection()) {
        return false;
    }
    QString selected = cursor.selectedText();
    selected.replace(QChar(EditorLines::kJoint), QChar(kBlockBreak));
    return QString::compare(selected, query.pattern, query.sensitivity()) == 0;
}

void EditorFind::replaceCurrent() {
    if (m_bar->query().isEmpty() || m_view->isReadOnly()) {
        return;
    }
    if (!selectionIsMatch()) {
        findNext();
        return;
    }
    const QTextCursor cursor = m_view->textCursor();
    const qsizetype textStart = m_view->textPosition(cursor.selectionStart());
    const QString replacement = m_bar->replacement();
    m_view->replaceRange(textStart, m_view->textPosition(cursor.selectionEnd()) - textStart, replacement);
    m_view->setSelectedRange(textStart + replacement.size(), 0);
    const qsizetype start = m_view->documentPosition(textStart + replacement.size()) - replacement.size();
    // The text changed: look again in the new text, starting after the replacement.
    invalidate();
    const SearchQuery query = documentQuery();
    const QString& text = snapshot();
    if (text.size() <= kImmediateCountLimit) {
        m_matches = TextSearch::allMatches(text, query);
    }
    m_recountTimer.stop();
    step(true, start + replacement.size());
    if (!m_matches) {
        m_counter->start(text, query);
    }
    showCount();
    updateHighlights(true);
}

qsizetype EditorFind::replaceAll() {
    const SearchQuery query = documentQuery();
    if (query.isEmpty() || m_view->isReadOnly()) {
        return 0;
    }
    invalidate();
    const MatchList matches = TextSearch::allMatches(snapshot(), query).value_or(MatchList());
    const QString replacement = EditorDocumentText::toDocument(m_bar->replacement());
    if (!matches.isEmpty()) {
        // One edit block: one undo step and one change notification. Front to back, each match
        // moved by what the replacements before it added or removed; made with the view's cursor, so
        // an undo puts the caret at the first one.
        const qsizetype growth = replacement.size() - matches.matchLength();
        QTextCursor cursor = m_view->textCursor();
        cursor.beginEditBlock();
        for (qsizetype i = 0; i < matches.count(); ++i) {
            const TextRange match = matches.at(i);
            cursor.setPosition(int(match.location + growth * i));
            cursor.setPosition(int(match.end() + growth * i), QTextCursor::KeepAnchor);
            cursor.insertText(replacement);
        }
        cursor.endEditBlock();
        // The caret ends after the last replacement, where the user can see that it happened.
        const TextRange last = matches.at(matches.count() - 1);
        selectInDocument({last.location + growth * (matches.count() - 1) + replacement.size(), 0});
        m_view->ensureCursorVisible();
    }
    m_current.reset();
    m_recountTimer.stop();
    recount();
    Q_EMIT replacedAll(matches.count());
    return matches.count();
}

void EditorFind::showCount() {
    if (m_bar->query().isEmpty()) {
        m_bar->setCountText(QString());
    } else if (!m_matches) {
        m_bar->setCountText(QString());
        return;
    } else if (m_matches->isEmpty()) {
        m_bar->setCountText(QStringLiteral("无结果"));
    } else {
        const std::optional<qsizetype> index = m_current ? m_matches->indexOf(*m_current) : std::nullopt;
        const QString total = QString::number(m_matches->count());
        // "?" while the selection is on no match (after an edit elsewhere, an undo, a click).
        m_bar->setCountText(index ? QStringLiteral("%1/%2").arg(*index + 1).arg(total)
                                  : QStringLiteral("?/") + total);
    }
    Q_EMIT counted();
}

// Only the matches on screen are highlighted, so a query with a million matches costs no more than
// one with ten. Extra selections hold cursors, so they follow edits until the next recount.
void EditorFind::updateHighlights(bool force) {
    if (!m_view || !isOpen() || !m_matches || m_matches->isEmpty()) {
        if (force) {
            clearHighlights();
        }
        return;
    }
    QTextDocument* document = m_view->document();
    const QTextBlock first = m_view->cursorForPosition(QPoint(0, 0)).block();
    const QTextBlock last = m_view->cursorForPosition(m_view->viewport()->rect().bottomRight()).block();
    const qsizetype from = first.isValid() ? first.position() : 0;
    const qsizetype to = last.isValid() ? last.position() + last.length() : document->characterCount();
    const std::pair<qsizetype, qsizetype> range = m_matches->overlapping(from, to);
    if (!force && range == m_highlighted) {
        return;
    }
    m_highlighted = range;
    QTextCharFormat format;
    format.setBackground(Theme::elevated());
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    format.setUnderlineColor(Theme::muted());
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(range.second - range.first);
    for (qsizetype i = range.first; i < range.second; ++i) {
        const TextRange match = m_matches->at(i);
        QTextCursor cursor(document);
        cursor.setPosition(int(match.location));
        cursor.setPosition(int(match.end()), QTextCursor::KeepAnchor);
        selections.append({cursor, format});
    }
    m_view->setExtraSelections(selections);
}

void EditorFind::clearHighlights() {
    m_highlighted = {-1, -1};
    if (m_view && !m_view->extraSelections().isEmpty()) {
        m_view->setExtraSelections({});
    }
}

} // namespace tarnel
