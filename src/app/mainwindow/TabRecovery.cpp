/*
 * Connects the tabs to the recovery journal. The constructor hands TabJournal two lookups, which
 * read a tab's state and the tab order at the moment the journal asks. restore() rebuilds tabs
 * from the entries of an earlier run, and notices of edits and settled tabs are passed on to the
 * journal. Without a journal, restore() starts a plain workspace and the notices do nothing. At
 * the end of the run, m_keepJournal decides whether the entries stay.
 */
#include "app/mainwindow/TabRecovery.h"

#include "app/mainwindow/TabJournal.h"
#include "app/mainwindow/TabSessions.h"
#include "core/documents/DocumentFile.h"
#include "core/documents/RecoveryJournal.h"
#include "core/workspace/TabWorkspace.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace tarnel {

TabRecovery::TabRecovery(RecoveryJournal* journal, TabWorkspace& workspace, TabSessions& sessions,
                         QObject* parent)
    : QObject(parent), m_workspace(workspace), m_sessions(sessions) {
    if (journal == nullptr) {
        return;
    }
    m_journal = std::make_unique<TabJournal>(
        *journal,
        [this](const QUuid& id) -> std::optional<TabJournal::TabState> {
            const TabWorkspace::TabPtr tab = m_workspace.tabWithId(id);
            if (!tab) {
                // The journal skips an id it gets nothing for, so a tab closed while its entry was
                // due is not written.
                return std::nullopt;
            }
            TabJournal::TabState state;
            state.entry.id = id;
            state.entry.order = int(m_workspace.tabs().indexOf(tab));
            if (tab->fileURL()) {
                state.entry.filePath = tab->fileURL()->toLocalFile();
            }
            const TabSession* session = m_sessions.find(id);
            if (session) {
                state.entry.fingerprint = session->fingerprint;
                state.entry.format = session->format.value_or(DocumentFormat{});
            }
            state.savedText = tab->savedContent();
            // Either the document or the text is filled: the journal reads the string only when
            // there is no document.
            if (session && session->editor.document) {
                state.document = session->editor.document;
            } else {
                state.text = tab->content();
            }
            return state;
        },
        [this] {
            TabJournal::Layout layout;
            for (const TabWorkspace::TabPtr& tab : m_workspace.tabs()) {
                layout.order.append(tab->id());
            }
            if (const TabWorkspace::TabPtr active = m_workspace.activeTab()) {
                layout.active = active->id();
            }
            return layout;
        });
    connect(m_journal.get(), &TabJournal::writeFailed, this, [this](const QString& description) {
        // Reported once per run, since a disk that keeps failing would repeat the message with
        // every write.
        if (!m_failureShown) {
            m_failureShown = true;
            Q_EMIT writeFailed(QStringLiteral("恢复数据写入失败：") + description);
        }
    });
}

TabRecovery::~TabRecovery() = default;

QString TabRecovery::restore() {
    // A missing journal counts as an empty session, so m_journal is never null past the early
    // return.
    const RecoverySession session = m_journal ? m_journal->readSession() : RecoverySession{};
    if (session.entries.isEmpty()) {
        m_workspace.initialize();
        return QStringLiteral("就绪");
    }
    QList<TabWorkspace::TabPtr> tabs;
    QList<QUuid> oldIds;
    for (const RecoveryEntry& entry : session.entries) {
        oldIds.append(entry.id);
        std::optional<QUrl> url;
        if (entry.filePath) {
            url = QUrl::fromLocalFile(*entry.filePath);
        }
        auto tab = std::make_shared<EditorTab>(entry.text, url);
        // Stored under the new tab's id, where the state lookup finds the fingerprint and format
        // when replaceSession() writes the new entry.
        TabSession& restored = m_sessions[tab->id()];
        DocumentFormat format = entry.format;
        // Stays empty for a tab without a file or with an unreadable one, so any recovered text
        // there counts as unsaved.
        QString saved;
        if (entry.filePath) {
            // The saved text is the file as it is now; a file changed since the entry was written
            // keeps the entry's fingerprint, so saving over it asks first.
            if (FileResult<LoadedDocument> loaded = DocumentFile::read(*entry.filePath)) {
                saved = std::move(loaded->editorText);
                format = loaded->format;
            }
            // No fingerprint: the file did not exist then; if it does now, it is someone else's.
            restored.fingerprint = entry.fingerprint.value_or(FileFingerprint());
        }
        tab->setSavedContent(saved);
        restored.format = format;
        tabs.append(tab);
    }
    QList<QUuid> newIds;
    for (const TabWorkspace::TabPtr& tab : tabs) {
        newIds.append(tab->id());
    }
    // The workspace must hold the tabs before replaceSession() looks up their new ids. The other
    // way round, it would find none, write nothing and still remove the old entries.
    m_workspace.initialize(tabs, session.activeIndex);
    m_journal->replaceSession(newIds, oldIds);
    return QStringLiteral("已恢复 %1 个未保存的标签页").arg(tabs.size());
}

void TabRecovery::tabEdited(const QUuid& id) {
    if (m_journal) {
        m_journal->tabEdited(id);
    }
}

void TabRecovery::tabSettled(const QUuid& id) {
    if (m_journal) {
        m_journal->tabSettled(id);
    }
}

void TabRecovery::layoutMayHaveChanged() {
    if (m_journal) {
        m_journal->layoutMayHaveChanged();
    }
}

void TabRecovery::preserveUnsavedText() {
    m_keepJournal = true;
    if (m_journal) {
        // A composition still open in the input method belongs to the text.
        QGuiApplication::inputMethod()->commit();
        // Comes after the commit because an ended journal ignores further edits.
        m_journal->endRun(true);
    }
}

void TabRecovery::applicationWillTerminate() {
    if (m_journal) {
        // After preserveUnsavedText() the journal has already ended and this returns at once,
        // leaving the entries for the next start. Otherwise m_keepJournal decides, and false
        // clears them.
        m_journal->endRun(m_keepJournal);
    }
}

} // namespace tarnel
