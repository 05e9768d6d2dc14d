#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

class ShowData;

// A back-end show document and a front-end mirror wired as the show server
// and the client link would wire them, without sockets: every command the
// mirror sends reaches the back end's router, every command the back end
// announces reaches the mirror's router, and every 100 ms the back end's
// status delta (statusToJson(false)) is applied to the mirror. Both
// directions are queued, so each side sees the other's commands one event
// loop turn later, as over the network.
//
// The mirror starts from the back end's whole show and full status
// (connect()), as a front end does after its login.
//
// Thread: everything runs in the test's thread; the test must spin the
// event loop (QTRY_*, QSignalSpy::wait) for commands and deltas to pass.
class MirrorPair final : public QObject
{
public:
    struct Message
    {
        QString command;
        QJsonObject data;
    };

    // Back-end module switches for create().
    enum Module { NoModule = 0, TimeModule = 1, LogicModule = 2 };

    // user: the name the back end receives with each mirror command.
    explicit MirrorPair(const QString &user = QStringLiteral("operator"), QObject *parent = nullptr);
    ~MirrorPair() override;

    // A pair whose back end has the modules on (the time module first);
    // joined at once unless the test still builds the back end's show and
    // calls connectMirror() itself.
    static std::unique_ptr<MirrorPair> create(int modules, bool connect = true);
    // For test programs whose shows never drive: the engine waits a day
    // before its first tick and new devices get no drivers (no drive link,
    // no simulator). Call in initTestCase; releaseDevices() in
    // cleanupTestCase takes the driver factory back.
    static void holdDevicesIdle();
    static void releaseDevices();

    ShowData *backEnd() const { return m_backEnd.get(); }
    ShowData *mirror() const { return m_mirror.get(); }

    // The mirror takes the back end's whole show and full status, then the
    // commands and the 100 ms delta start to flow.
    void connectMirror();
    // Applies one status delta now (besides the timer).
    void syncStatus();
    // Stops or restarts the 100 ms delta (commands keep flowing).
    void setStatusDeltaRunning(bool running);

    // Mirror commands by these names no longer reach the back end, as the
    // show server drops a refused command and a broken link loses one; they
    // are still recorded in toBackEnd() and counted in droppedCommands().
    // An empty list lets everything pass again.
    void setDroppedCommands(const QStringList &names) { m_droppedNames = names; }
    const QVector<Message> &droppedCommands() const { return m_dropped; }

    // What passed so far, in order.
    const QVector<Message> &toBackEnd() const { return m_toBackEnd; }
    const QVector<Message> &toMirror() const { return m_toMirror; }
    QStringList commandsToBackEnd() const;
    // The commands by that name that passed so far, after one turn of the
    // event loop (the link is queued: one turn delivers what was sent).
    QVector<Message> sentToBackEnd(const QString &command) const;
    QStringList commandsToMirror() const;
    // Deltas applied that carried anything.
    const QVector<QJsonObject> &deltas() const { return m_deltas; }
    // Delivers what is still on its way, then forgets every record.
    void clearRecord();

private:
    std::unique_ptr<ShowData> m_backEnd;
    std::unique_ptr<ShowData> m_mirror;
    QString m_user;
    QTimer m_statusTimer;
    QVector<Message> m_toBackEnd;
    QVector<Message> m_toMirror;
    QVector<QJsonObject> m_deltas;
    QStringList m_droppedNames;
    QVector<Message> m_dropped;
};
