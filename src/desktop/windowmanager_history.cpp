/*
 * Keeps a trail of opened windows with a current position. A new opening cuts off the entries
 * after that position and is appended, while openPrevious and openNext only move the index and
 * reopen the entry there. They set m_navigating first, so that the next call of opened records
 * nothing new.
 */
#include "windowmanager.h"

void WindowManager::opened(FloatingWindow::WidgetType type, const QUuid &uuid)
{
    const HistoryEntry entry{type, uuid};
    if (m_navigating) {
        m_navigating = false;
    } else {
        if (m_historyIndex >= 0 && m_historyIndex < m_history.size() && m_history.at(m_historyIndex) == entry)
            return;
        // With entries A, B, C and index 0, opening D drops C and B, leaving A, D and index 1.
        while (m_history.size() > m_historyIndex + 1)
            m_history.removeLast();
        m_history.append(entry);
        ++m_historyIndex;
    }
    emitHistoryUpdate();
}

void WindowManager::openPrevious()
{
    if (m_historyIndex > 0) {
        m_navigating = true;
        --m_historyIndex;
        const HistoryEntry entry = m_history.at(m_historyIndex);
        FloatingWindow::openWindow(entry.kind, m_windows, entry.uuid);
    }
    emitHistoryUpdate();
}

void WindowManager::openNext()
{
    if (m_historyIndex < m_history.size() - 1) {
        m_navigating = true;
        ++m_historyIndex;
        const HistoryEntry entry = m_history.at(m_historyIndex);
        FloatingWindow::openWindow(entry.kind, m_windows, entry.uuid);
    }
    emitHistoryUpdate();
}

void WindowManager::emitHistoryUpdate()
{
    emit historyUpdate(m_historyIndex != 0, m_historyIndex < m_history.size() - 1);
}
