/*
 * Looks up and removes sessions by tab id; unlike operator[], neither find nor drop makes a
 * missing one.
 */
#include "app/mainwindow/TabSessions.h"

#include <QTextDocument>

namespace tarnel {

const TabSession* TabSessions::find(const QUuid& id) const {
    const auto it = m_sessions.constFind(id);
    return it == m_sessions.constEnd() ? nullptr : &*it;
}

TabSession* TabSessions::find(const QUuid& id) {
    const auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : &*it;
}

void TabSessions::drop(const QUuid& id) {
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end()) {
        return;
    }
    // The document is read through the iterator, so this must come before erase.
    if (it->editor.document) {
        it->editor.document->deleteLater();
    }
    m_sessions.erase(it);
}

} // namespace tarnel
