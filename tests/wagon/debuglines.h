#pragma once

// Collects the debug output (every message type) while it lives, for tests
// that check a line is written, and how often. One at a time.

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class DebugLines
{
public:
    DebugLines()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&DebugLines::handle);
    }
    ~DebugLines() { qInstallMessageHandler(m_previous); }
    DebugLines(const DebugLines &) = delete;
    DebugLines &operator=(const DebugLines &) = delete;

    // The lines that contain `text`.
    int count(const QString &text) const
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        lines().append(message);
    }
    QtMessageHandler m_previous = nullptr;
};
