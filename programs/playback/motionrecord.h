#pragma once

#include "motionrecordreader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QUuid>

class MotionRecordObject;
class QTimer;

// One loaded recorded motion file and the player's clock: plays, pauses,
// stops and seeks, advances its position by the real time elapsed (a 50 ms
// tick) and moves every item to its location at the current position.
//
// Items live from objectAdded until objectRemoved; each is deleted right
// after its objectRemoved has been delivered (receivers are called directly).
// Units: ms. Thread: GUI thread only.
class MotionRecord final : public QObject
{
    Q_OBJECT
public:
    // Tick period of the player (ms).
    static constexpr int TickInterval = 50;

    explicit MotionRecord(QObject *parent = nullptr);

    // Replaces the items by those of the file's root object; a differing
    // "duration" sets the position to 0. Playing is not touched. Malformed
    // items and records are skipped without a message.
    void loadFromJson(const QJsonObject &root);
    // The same for a file's text: loads what loadFromJson loads from
    // QJsonDocument::fromJson(text).object() (a text that is no JSON object
    // loads as an empty root), without building a document of the text.
    void loadFromText(const QByteArray &text);

    void play();
    void pause();
    void togglePlayPause();
    // Not playing, position 0.
    void stop();
    void setPosition(qint64 position);
    void setDuration(qint64 duration);
    void removeObject(const QUuid &uuid);
    void clear();

    bool isPlaying() const { return m_playing; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    QList<MotionRecordObject *> objects() const { return m_objects.values(); }
    MotionRecordObject *object(const QUuid &uuid) const { return m_objects.value(uuid); }

    // The tick's body with the elapsed time dt (ms): when playing, moves the
    // position on by dt, or stops at the duration when it reaches it.
    void advance(qint64 dt);

signals:
    void objectAdded(MotionRecordObject *object);
    void objectRemoved(const QUuid &uuid);
    void durationChanged(qlonglong position);
    void positionChanged(qlonglong position);
    void statusChanged();

private:
    void load(const MotionRecordReader::Content &content);
    void tick();

    QHash<QUuid, MotionRecordObject *> m_objects;
    QElapsedTimer m_clock;
    qint64 m_duration = 0;
    qint64 m_position = 0;
    bool m_playing = false;
    QTimer *m_timer = nullptr;
};
