#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

// A static scenery object, placed in a tree of scenic objects.
// Currently holds only what the show document and the items container use.
class ScenicObject final : public QObject
{
    Q_OBJECT
public:
    // Fresh uuid when uuidText is empty, else the uuid its Base64 text names.
    // Appends itself to roots, where it stays while it has no parent.
    ScenicObject(QObject *parent, const QString &name, bool clientMode, QList<ScenicObject *> *roots,
                 const QString &uuidText);

    static ScenicObject *fromJson(const QJsonObject &json, bool clientMode, QList<ScenicObject *> *roots,
                                  QObject *parent);
    static ScenicObject *findByUuid(const QUuid &uuid, QList<ScenicObject *> *list);

    QUuid uuid() const { return m_uuid; }
    // Base64 uuid text of the IO cell whose tracking data the object follows.
    QString topic() const { return m_topic; }
    bool topicFlipYz() const { return m_topicFlipYz; }
    // 0 name, 1 topic, 2 topic-flip-yz.
    QVariant getSetting(int index) const;
    void setSetting(int index, const QVariant &value, bool remote);

    void copySettingsFrom(ScenicObject *source);
    // Takes the object out of the tree and deletes it (deferred).
    void deleteObject();
    void processMessageFromRemote(const QString &command, const QJsonObject &data,
                                  QList<ScenicObject *> *scenicObjects);
    // Moves the object in the tree (deliberately hides QObject::setParent).
    void setParent(ScenicObject *parent, int index, bool remote);
    // Tracked offset (mm and cdeg).
    void setTrackedPosition(double x, double y, double z, double pitch, double tilt, double rotate);

    QJsonObject toJson(QList<QUuid> *usedLibraries) const;
    QJsonObject statusToJson(bool all);
    void statusFromJson(const QJsonObject &status);

signals:
    void statusChanged(ScenicObject *scenicObject);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

private:
    QString m_name;
    QUuid m_uuid;
    QString m_topic;
    bool m_topicFlipYz = false;
    QList<ScenicObject *> *m_roots = nullptr;
};
