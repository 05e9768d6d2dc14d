#pragma once

// Collects the process's debug lines while it lives (one at a time), so a
// test can tell which lines a call wrote, and that it wrote none.

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class DebugCapture
{
public:
    DebugCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&DebugCapture::handle);
    }
    ~DebugCapture() { qInstallMessageHandler(m_previous); }
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtDebugMsg)
            lines() << message;
    }
    QtMessageHandler m_previous = nullptr;
};
