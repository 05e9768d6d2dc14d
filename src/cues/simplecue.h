#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class Cue;
class Items;
class ShowSettings;

// The tree cues of a show: top cues, each the root of a tree of child cues.
//
// Every mutator with a remote flag follows the command rule: set, it only
// emits clientRemoteCommand; clear, it applies the change, emits its
// signals and echoes the command through serverRemoteCommand.
//
// Ownership: every cue is a Qt child of the container; a removed cue is
// deleted by the event loop after its holders have seen cueRemoved. Targets
// on a device, construct or IO device are cleared (echoed) before the items
// container lets it go. Thread: the thread of the show document; no lock.
class SimpleCue final : public QObject
{
    Q_OBJECT
public:
    SimpleCue(Items *items, ShowSettings *showSettings, QObject *parent);

    int topCueCount() const { return m_topCues.size(); }
    int cueCount() const { return m_allCues.size(); }
    Cue *topCueAt(int index) const { return m_topCues.value(index, nullptr); }
    Cue *findCue(const QUuid &uuid) const;
    static Cue *findCueIn(const QUuid &uuid, const QList<Cue *> *list);
    QList<Cue *> topCues() const { return m_topCues; }
    QList<Cue *> cues() const { return m_allCues; }

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    QJsonObject statusJson(bool full);
    void statusFromJson(const QJsonObject &status);

    void clearDeviceTargets();
    void clearConstructTargets();
    void clearIoTargets();

    // Lists and announces a constructed cue; null in gives null out.
    Cue *insertCue(Cue *cue);
    // A new cue named after the last inserted one, under parent or on top.
    Cue *addCue(bool remote, Cue *parent);
    // A copy with the source's name, parent and targets.
    Cue *copyCue(Cue *source, bool remote);
    // A copy of the source and its whole tree, under parent when given.
    Cue *copyCueTree(Cue *source, Cue *parent, bool remote);
    // Removes the cue and its tree, deepest cues first.
    void removeCue(Cue *cue, bool remote);
    void clear();

    // Applies a command whose first word is "simplecue".
    void processCommand(const QString &command, const QJsonObject &data);

signals:
    void cueCreated(Cue *cue);
    void cueRemoved(QUuid uuid);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);

private:
    Cue *newCue(const QString &name);
    // A cue from its JSON, refused when its uuid is already used.
    Cue *createCue(const QJsonObject &json);
    void clearTargetsOn(QObject *object);

    Items *m_items;               // not owned
    ShowSettings *m_showSettings; // not owned
    QList<Cue *> m_topCues;       // owner list of every tree cue
    QList<Cue *> m_allCues;       // insertion order
};
