#pragma once

#include "core/documents/RecoveryJournal.h"
#include "core/documents/RecoveryJournalWriter.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace tarnel {

class DocumentTextCopy;

// Keeps the recovery journal up to date with the tabs' unsaved text: an edited tab is written well
// within two seconds, its text copied from the editor document a few milliseconds at a time and
// written by the journal's own thread, so typing never waits for it.
class TabJournal : public QObject {
    Q_OBJECT
public:
    // One tab as the journal needs it.
    struct TabState {
        RecoveryEntry entry; // all but the text
        QString savedText;
        QPointer<QTextDocument> document; // the tab's editor document, once it has one
        QString text;                     // the tab's text while it has no document
    };
    struct Layout {
        QList<QUuid> order;
        QUuid active;
        friend bool operator==(const Layout&, const Layout&) = default;
    };
    using TabLookup = std::function<std::optional<TabState>(const QUuid&)>;
    using LayoutLookup = std::function<Layout()>;

    // An edit is on disk this long after it was made, at the latest.
    static constexpr int kDeadlineMs = 2000;
    // Time from the first edit of a burst to the start of its copy. A large text takes the time it needs
    // to copy and write out of this (down to kShortestDelayMs), so that it still meets the deadline.
    static constexpr int kDelayMs = 500;
    static constexpr int kShortestDelayMs = 100;

    TabJournal(RecoveryJournal& journal, TabLookup tabs, LayoutLookup layout, QObject* parent = nullptr);
    // Stops the writer; the journal stays as it is.
    ~TabJournal() override;

    RecoverySession readSession() const { return m_journal.read(); }
    // After a restore: the restored tabs are journaled under their new ids, then the old entries go.
    void replaceSession(const QList<QUuid>& newIds, const QList<QUuid>& oldIds);

    void tabEdited(const QUuid& id);
    // Saved, closed or reloaded: nothing of it to recover any more.
    void tabSettled(const QUuid& id);
    void layoutMayHaveChanged();
    // Writes every pending text now and returns once it is on disk.
    void flushNow();
    // The end of the run: the journal is flushed and kept for the next start, or removed after a
    // clean quit. Nothing is journaled afterwards.
    void endRun(bool keepJournal);
    bool hasEnded() const { return m_ended; }

Q_SIGNALS:
    void writeFailed(const QString& description);

private:
    // A tab edited since it was last journaled, and when its entry is due.
    struct Due {
        QUuid id;
        qint64 atMs = 0;
    };

    void copyNext();
    void scheduleNext();
    int delayFor(const QUuid& id) const;
    void copyFinished(const QStringList& pieces);
    // The text as one string, or as pieces the writer joins on its own thread.
    void put(const QUuid& id, const QString& text, QStringList pieces = {});
    void sendLayout(bool force);
    static void flushAtExit();

    RecoveryJournal& m_journal;
    TabLookup m_tabs;
    LayoutLookup m_layout;
    std::unique_ptr<RecoveryJournalWriter> m_writer;
    QTimer m_timer;
    QList<Due> m_due; // oldest first
    QElapsedTimer m_clock;
    QUuid m_copying;
    qint64 m_copyStartMs = 0;
    qsizetype m_copyLength = 0;
    // Copying speed, measured by every large copy; until then a slow machine's.
    double m_positionsPerMs = 20000;
    std::unique_ptr<DocumentTextCopy> m_copy;
    std::optional<Layout> m_lastLayout;
    bool m_ended = false;
};

} // namespace tarnel
