#pragma once

#include <QObject>
#include <QUuid>
#include <memory>

namespace tarnel {

class RecoveryJournal;
class TabJournal;
class TabSessions;
class TabWorkspace;

// Unsaved text journaled as it is typed and brought back at the next start after a crash, a kill or
// a lost display.
class TabRecovery : public QObject {
    Q_OBJECT
public:
    // `journal` is the one this process holds (locked); null: nothing is journaled.
    TabRecovery(RecoveryJournal* journal, TabWorkspace& workspace, TabSessions& sessions,
                QObject* parent = nullptr);
    ~TabRecovery() override;

    // Fills the workspace with the tabs of the journal, or with the welcome tab when it has none;
    // returns the status line to start with.
    QString restore();

    void tabEdited(const QUuid& id);
    // Saved, closed or reloaded: nothing of it to recover any more.
    void tabSettled(const QUuid& id);
    void layoutMayHaveChanged();
    // The run ends without the user's word (a termination signal, a session ending without
    // interaction): unsaved text is written to the journal now and kept for the next start.
    void preserveUnsavedText();
    // The application is quitting; after a clean quit the journal goes.
    void applicationWillTerminate();

Q_SIGNALS:
    // Said once per run, so the status line is not taken over every second while the disk is full.
    void writeFailed(const QString& message);

private:
    TabWorkspace& m_workspace;
    TabSessions& m_sessions;
    std::unique_ptr<TabJournal> m_journal;
    bool m_keepJournal = false;
    bool m_failureShown = false;
};

} // namespace tarnel
