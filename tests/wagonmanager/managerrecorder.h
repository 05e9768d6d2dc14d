#pragma once

// Helpers of the wagon manager tests: a recorder of the manager's signals
// as short text lines, the debug lines written meanwhile, and a settings
// file naming a server.

#include "kxwagonmanager.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMessageLogContext>
#include <QStringList>
#include <QtTest>

#include <cmath>

// The manager's signals, in order:
//   "connected", "disconnected", "added <id>", "removed <id>",
//   "changed <id> <keys, comma-separated>", "moved <id> <x> <y> <phi>"
// and the last payload of wagonAdded per id.
class ManagerRecorder
{
public:
    explicit ManagerRecorder(KX::WagonManager *manager)
    {
        QObject::connect(manager, &KX::WagonManager::connectedToServer, &m_context,
                         [this] { events << QStringLiteral("connected"); });
        QObject::connect(manager, &KX::WagonManager::disconnectedFromServer, &m_context,
                         [this] { events << QStringLiteral("disconnected"); });
        QObject::connect(manager, &KX::WagonManager::wagonAdded, &m_context,
                         [this](uint id, const QJsonObject &properties) {
                             events << QStringLiteral("added %1").arg(id);
                             added[id] = properties;
                         });
        QObject::connect(manager, &KX::WagonManager::wagonRemoved, &m_context,
                         [this](uint id) { events << QStringLiteral("removed %1").arg(id); });
        QObject::connect(
            manager, &KX::WagonManager::wagonChanged, &m_context,
            [this](uint id, const QJsonObject &changed) {
                events << QStringLiteral("changed %1 %2").arg(id).arg(changed.keys().join(QLatin1Char(',')));
                lastChange[id] = changed;
            });
        QObject::connect(manager, &KX::WagonManager::wagonMoved, &m_context,
                         [this](uint id, double x, double y, double phi) {
                             events << QStringLiteral("moved %1 %2 %3 %4").arg(id).arg(x).arg(y).arg(phi);
                         });
    }

    // Runs the event loop until `done` or `timeoutMs`.
    template <typename F> static bool waitFor(F done, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    bool waitForEvent(const QString &event, int timeoutMs = 30000)
    {
        return waitFor([this, &event] { return events.contains(event); }, timeoutMs);
    }

    QStringList events;
    QMap<uint, QJsonObject> added;
    QMap<uint, QJsonObject> lastChange;

private:
    QObject m_context;
};

// Collects the debug lines (every type) while it lives. One at a time.
class ManagerDebugLines
{
public:
    ManagerDebugLines()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&ManagerDebugLines::handle);
    }
    ~ManagerDebugLines() { qInstallMessageHandler(m_previous); }
    ManagerDebugLines(const ManagerDebugLines &) = delete;
    ManagerDebugLines &operator=(const ManagerDebugLines &) = delete;

    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    static bool has(const QString &text)
    {
        for (const QString &line : lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; }
    QtMessageHandler m_previous = nullptr;
};

namespace ManagerSettings {

// Settings naming the server at `host` with its ports and the scan range.
inline QJsonObject settings(const QString &host, int udpPort, int tcpPort, bool virtualMode = false,
                            const QList<int> &range = {1, 2, 1, 254})
{
    return QJsonObject{
        {QStringLiteral("masterServer"), QJsonObject{{QStringLiteral("address"), host},
                                                     {QStringLiteral("udpPort"), udpPort},
                                                     {QStringLiteral("tcpPort"), tcpPort}}},
        {QStringLiteral("virtualMode"), virtualMode},
        {QStringLiteral("wagons"), QJsonObject{{QStringLiteral("scanThirdOctetFrom"), range.value(0)},
                                               {QStringLiteral("scanThirdOctetTo"), range.value(1)},
                                               {QStringLiteral("scanFourthOctetFrom"), range.value(2)},
                                               {QStringLiteral("scanFourthOctetTo"), range.value(3)}}}};
}

inline bool write(const QString &fileName, const QByteArray &data)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

inline QByteArray read(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace ManagerSettings
