// Recovery: unsaved text journaled as it is typed, restored at the next start after a crash.
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/mainwindow/TabJournal.h"
#include "core/documents/DocumentFile.h"
#include "core/documents/RecoveryJournal.h"

namespace tarnel {

QString MainWindowController::initializeTabs() {
    if (m_services.journal == nullptr) {
        m_workspace->initialize();
        return QStringLiteral("就绪");
    }
    m_journal = std::make_unique<TabJournal>(
        *m_services.journal,
        [this](const QUuid& id) -> std::optional<TabJournal::TabState> {
            const TabWorkspace::TabPtr tab = tabWithId(id);
            if (!tab) {
                return std::nullopt;
            }
            TabJournal::TabState state;
            state.entry.id = id;
            state.entry.order = int(m_workspace->tabs().indexOf(tab));
            if (tab->fileURL()) {
                state.entry.filePath = tab->fileURL()->toLocalFile();
            }
            if (const auto fingerprint = m_fingerprints.constFind(id);
                fingerprint != m_fingerprints.constEnd()) {
                state.entry.fingerprint = *fingerprint;
            }
            state.entry.format = m_formats.value(id);
            state.savedText = tab->savedContent();
            if (const auto shown = m_documents.constFind(id);
                shown != m_documents.constEnd() && shown->document) {
                state.document = shown->document;
            } else {
                state.text = tab->content();
            }
            return state;
        },
        [this] {
            TabJournal::Layout layout;
            for (const TabWorkspace::TabPtr& tab : m_workspace->tabs()) {
                layout.order.append(tab->id());
            }
            if (const TabWorkspace::TabPtr active = m_workspace->activeTab()) {
                layout.active = active->id();
            }
            return layout;
        });
    connect(m_journal.get(), &TabJournal::writeFailed, this, [this](const QString& description) {
        // Once per run: the status line must not be taken over every second while the disk is full.
        if (!m_journalFailureShown) {
            m_journalFailureShown = true;
            setStatus(QStringLiteral("恢复数据写入失败：") + description);
        }
    });

    const RecoverySession session = m_journal->readSession();
    if (session.entries.isEmpty()) {
        m_workspace->initialize();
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
        DocumentFormat format = entry.format;
        QString saved;
        if (entry.filePath) {
            // The saved text is the file as it is now; a file changed since the entry was written
            // keeps the entry's fingerprint, so saving over it asks first.
            if (FileResult<LoadedDocument> loaded = DocumentFile::read(*entry.filePath)) {
                saved = std::move(loaded->editorText);
                format = loaded->format;
            }
            // No fingerprint: the file did not exist then; if it does now, it is someone else's.
            m_fingerprints.insert(tab->id(), entry.fingerprint.value_or(FileFingerprint()));
        }
        tab->setSavedContent(saved);
        m_formats.insert(tab->id(), format);
        tabs.append(tab);
    }
    QList<QUuid> newIds;
    for (const TabWorkspace::TabPtr& tab : tabs) {
        newIds.append(tab->id());
    }
    m_workspace->initialize(tabs, session.activeIndex);
    m_journal->replaceSession(newIds, oldIds);
    return QStringLiteral("已恢复 %1 个未保存的标签页").arg(tabs.size());
}

void MainWindowController::journalEdit() {
    if (m_journal) {
        m_journal->tabEdited(m_shownTab);
    }
}

void MainWindowController::journalSettled(const QUuid& id) {
    if (m_journal) {
        m_journal->tabSettled(id);
    }
}

void MainWindowController::preserveUnsavedText() {
    m_keepJournal = true;
    if (m_journal) {
        commitPendingInput();
        m_journal->endRun(true);
    }
}

void MainWindowController::applicationWillTerminate() {
    if (m_journal) {
        m_journal->endRun(m_keepJournal);
    }
}

} // namespace tarnel
