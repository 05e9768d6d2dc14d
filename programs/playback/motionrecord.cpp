/*
 * Moves a set of recorded objects, kept by uuid, along one shared time in milliseconds. The timer
 * runs from construction on, but a tick acts only while playing: it measures the real time passed
 * and advance() turns that into a position. Position changes go through setPosition(), which moves
 * the objects before it tells the listeners.
 */
#include "motionrecord.h"

#include "motionrecordobject.h"

#include <QTimer>

MotionRecord::MotionRecord(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_clock.start();
    m_timer->setInterval(TickInterval);
    connect(m_timer, &QTimer::timeout, this, &MotionRecord::tick);
    m_timer->start();
}

void MotionRecord::loadFromJson(const QJsonObject &root)
{
    load(MotionRecordReader::fromJson(root));
}

void MotionRecord::loadFromText(const QByteArray &text)
{
    load(MotionRecordReader::fromText(text));
}

void MotionRecord::load(const MotionRecordReader::Content &content)
{
    // The old objects go whatever the new content holds, while the duration stays when the content
    // brings none.
    clear();
    if (content.hasDuration)
        setDuration(content.duration);

    for (const MotionRecordReader::Item &item : content.items) {
        MotionRecordObject *object = MotionRecordObject::fromItem(item);
        object->setParent(this);
        object->setTime(0);
        // A second item with a uuid already loaded replaces the first: the
        // first leaves the scene and is deleted, so no item is left behind
        // unmoved.
        removeObject(object->uuid());
        m_objects.insert(object->uuid(), object);
        emit objectAdded(object);
    }
}

void MotionRecord::play()
{
    if (m_playing)
        return;
    m_playing = true;
    // Drops the time spent paused; otherwise the first tick after a 10 second pause would jump 10
    // seconds ahead.
    m_clock.restart();
    emit statusChanged();
}

void MotionRecord::pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    emit statusChanged();
}

void MotionRecord::togglePlayPause()
{
    m_playing = !m_playing;
    if (m_playing)
        m_clock.restart();
    emit statusChanged();
}

void MotionRecord::stop()
{
    if (m_playing) {
        m_playing = false;
        emit statusChanged();
    }
    setPosition(0);
}

void MotionRecord::setPosition(qint64 position)
{
    if (position == m_position)
        return;
    m_position = position;
    for (MotionRecordObject *object : qAsConst(m_objects))
        object->setTime(position);
    emit positionChanged(position);
}

void MotionRecord::setDuration(qint64 duration)
{
    if (duration == m_duration)
        return;
    m_duration = duration;
    // Runs after m_duration is set, so a listener that reads duration() on positionChanged gets
    // the new value.
    setPosition(0);
    emit durationChanged(duration);
}

void MotionRecord::removeObject(const QUuid &uuid)
{
    MotionRecordObject *object = m_objects.value(uuid);
    if (!object)
        return;
    // Emitted while the object is still alive and in the map, so that listeners can let go of it
    // before the delete.
    emit objectRemoved(uuid);
    m_objects.remove(uuid);
    delete object;
}

void MotionRecord::clear()
{
    // A copy of the keys, because removeObject() changes the map during the loop.
    const QList<QUuid> uuids = m_objects.keys();
    for (const QUuid &uuid : uuids)
        removeObject(uuid);
}

void MotionRecord::advance(qint64 dt)
{
    if (!m_playing)
        return;
    // At position 9990 of 10000, a step of 20 would reach 10010, so playing ends and the position
    // is set to exactly 10000. Landing right on the duration ends it too.
    if (m_position + dt < m_duration) {
        setPosition(m_position + dt);
        return;
    }
    m_playing = false;
    emit statusChanged();
    setPosition(m_duration);
}

void MotionRecord::tick()
{
    if (!m_playing)
        return;
    // restart() returns the time since the last restart, so a late tick makes a longer step and
    // playback keeps to real time.
    advance(m_clock.restart());
}
