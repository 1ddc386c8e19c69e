#pragma once

#include "core/editing/TextRange.h"
#include "core/search/MatchList.h"
#include "core/search/SearchQuery.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

class QTextDocument;

namespace tarnel {

class FindBar;
class MarkdownTextView;
class MatchCounter;

// One find-and-replace session between the find bar and the editor: finds as the query is typed,
// steps through the matches with wrapping, highlights the visible ones, counts them all (on a worker
// thread for large texts) and replaces one or all of them as single undoable edits.
class EditorFind : public QObject {
    Q_OBJECT
public:
    // Texts up to this many code units are counted at once; longer ones on a worker thread.
    static constexpr qsizetype kImmediateCountLimit = qsizetype(1) << 20;

    EditorFind(MarkdownTextView* view, FindBar* bar, QObject* parent = nullptr);
    ~EditorFind() override;

    // Shows the bar with the search field focused (the replace field when asked for the replace row
    // with a query already there); a selection within one line becomes the query.
    void open(bool withReplaceRow);
    // Hides the bar and gives the editor its focus back, the current match still selected.
    void close();
    bool isOpen() const;

    // From the bar or the editor. With nothing to look for they open the bar instead.
    void findNext();
    void findPrevious();
    // Replaces the selected match and moves to the next one; a selection that is no match is only
    // moved to the next match.
    void replaceCurrent();
    // Replaces every match as one undoable edit; the number replaced.
    qsizetype replaceAll();

    // All matches once counted for the current text and query (for the count and the highlights).
    const std::optional<MatchList>& matches() const { return m_matches; }

Q_SIGNALS:
    void replacedAll(qsizetype count);
    // The count shown in the bar has been brought up to date.
    void counted();

private:
    SearchQuery documentQuery() const;
    const QString& snapshot();
    void invalidate();
    void queryDidChange();
    void textDidChange();
    void recount();
    void countDidFinish(const MatchList& matches);
    void step(bool forward, qsizetype from);
    void selectNearest();
    void select(TextRange match);
    void selectInDocument(TextRange range);
    void showCount();
    void updateHighlights(bool force = false);
    void clearHighlights();
    bool selectionIsMatch() const;

    QPointer<MarkdownTextView> m_view;
    FindBar* m_bar;
    MatchCounter* m_counter;
    QTimer m_recountTimer;

    QString m_snapshot;
    bool m_snapshotValid = false;
    const QTextDocument* m_document = nullptr;
    std::optional<MatchList> m_matches;
    std::optional<TextRange> m_current;
    // Where finding while typing starts: the selection when the bar opened, then each match selected.
    qsizetype m_anchor = 0;
    std::pair<qsizetype, qsizetype> m_highlighted{-1, -1};
};

} // namespace tarnel
