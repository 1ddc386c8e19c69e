#pragma once

#include "app/mainwindow/TabSession.h"

#include <QHash>
#include <QUuid>

namespace tarnel {

// Every open tab's session, and which tab's document the editor shows.
class TabSessions {
public:
    // The session of `id`, made empty on first use.
    TabSession& operator[](const QUuid& id) { return m_sessions[id]; }
    const TabSession* find(const QUuid& id) const;
    TabSession* find(const QUuid& id);
    // The tab was closed: its session goes, its editor document once the events in flight for it are done.
    void drop(const QUuid& id);

    const QUuid& shown() const { return m_shown; }
    void setShown(const QUuid& id) { m_shown = id; }

private:
    QHash<QUuid, TabSession> m_sessions;
    QUuid m_shown;
};

} // namespace tarnel
