/*
 * Builds the playbacks once and stands between them and the rest of the show. Commands, show-file
 * parts and status parts name a playback by number, which playbackFor turns into a list entry. The
 * playbacks' own signals are emitted again from here, so a listener connects to one object instead
 * of 32. Removal signals from the cue collections are passed on to the playbacks, which then drop
 * their pointers.
 */
#include "cues/pbholder.h"

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"

#include <QJsonArray>

PBHolder::PBHolder(SimpleCue *simpleCue, TimeCue *timeCue, ShowSettings *showSettings, QObject *parent)
    : QObject(parent)
{
    // Ids start at 1 and are appended in order, so id n sits at index n - 1; playbackFor relies on
    // this.
    for (int id = 1; id <= PlaybackCount; ++id) {
        auto *playback = new Playback(simpleCue, timeCue, id, showSettings, this);
        m_playbacks << playback;
        connect(playback, &Playback::clientRemoteCommand, this, &PBHolder::receiveCommandForClient);
        connect(playback, &Playback::serverRemoteCommand, this, &PBHolder::receiveCommandForServer);
        connect(playback, &Playback::log, this, &PBHolder::processLog);
    }
    if (simpleCue) {
        connect(simpleCue, &SimpleCue::cueCreated, this, &PBHolder::cueCreated);
        connect(simpleCue, &SimpleCue::cueRemoved, this, &PBHolder::cueRemoved);
    }
    if (timeCue) {
        // Time cues and stores are dropped before they are deleted.
        connect(timeCue, &TimeCue::cueRemoved, this, [this](const QUuid &uuid) {
            for (Playback *playback : qAsConst(m_playbacks))
                playback->forgetCue(uuid);
        });
        connect(timeCue, &TimeCue::storeRemoved, this, [this](const QUuid &uuid) {
            for (Playback *playback : qAsConst(m_playbacks))
                playback->forgetStore(uuid);
        });
    }
}

Playback *PBHolder::playbackFor(const QJsonValue &number) const
{
    if (!number.isDouble())
        return nullptr;
    // The number becomes a list index before it is truncated: 32.9 gives 31.9 and so index 31, the
    // playback with id 32, while 33 gives 32 and 0 gives -1, both refused. The negated lower test
    // also refuses NaN.
    const double x = number.toDouble() - 1;
    if (!(x > -1.0) || x >= PlaybackCount)
        return nullptr;
    return m_playbacks.value(Utils::truncateToInt(x), nullptr);
}

void PBHolder::processCommand(const QString &command, const QJsonObject &data, const QString &user)
{
    if (command.split(QLatin1Char('-')).value(0) != QLatin1String("playback"))
        return;
    if (Playback *playback = playbackFor(data.value(QStringLiteral("playback"))))
        playback->processCommand(command, data, user);
}

void PBHolder::clear()
{
    // A null master cue unloads a store as well, so one call covers both kinds of selection.
    for (Playback *playback : qAsConst(m_playbacks))
        playback->setMasterCue(nullptr, false);
}

QJsonObject PBHolder::toJson() const
{
    QJsonArray array;
    for (const Playback *playback : m_playbacks)
        array.append(playback->toJson());
    return QJsonObject{{QStringLiteral("playbacks"), array}};
}

void PBHolder::fromJson(const QJsonObject &json)
{
    const QJsonValue value = json.value(QStringLiteral("playbacks"));
    if (!value.isArray())
        return;
    // Elements are matched by id, not by position, and a playback the array does not name keeps
    // its selection.
    for (const QJsonValue &element : value.toArray()) {
        const QJsonObject object = element.toObject();
        if (Playback *playback = playbackFor(object.value(QStringLiteral("id"))))
            playback->fromJson(object);
    }
}

QJsonObject PBHolder::statusJson(bool full)
{
    QJsonArray array;
    for (Playback *playback : qAsConst(m_playbacks)) {
        // With full false this uses up the playback's change flags, so the next such call no
        // longer reports the same change.
        const QJsonObject part = playback->statusJson(full);
        if (!part.isEmpty())
            array.append(part);
    }
    if (array.isEmpty())
        return QJsonObject();
    return QJsonObject{{QStringLiteral("playbacks"), array}};
}

void PBHolder::statusFromJson(const QJsonObject &status)
{
    const QJsonValue value = status.value(QStringLiteral("playbacks"));
    if (!value.isArray())
        return;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        if (Playback *playback = playbackFor(object.value(QStringLiteral("playback"))))
            playback->statusFromJson(object);
    }
}

void PBHolder::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(command, jsonObject);
}

void PBHolder::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(command, jsonObject);
}

void PBHolder::processLog(QString from, QString to, QString data)
{
    emit log(from, to, data);
}

void PBHolder::cueCreated(Cue *cue)
{
    for (Playback *playback : qAsConst(m_playbacks)) {
        if (cue && playback->treeHolds(cue))
            playback->refreshPlaybackData();
    }
}

void PBHolder::cueRemoved(QUuid uuid)
{
    for (Playback *playback : qAsConst(m_playbacks)) {
        // Both facts are read before forgetCue, which takes the cue out of the selection and the
        // list. If it was the master cue, forgetCue has already released the playback and rebuilt
        // its list, so the refresh is left to playbacks that had it lower in the tree.
        const bool held = playback->masterCue() && playback->masterCue()->uuid() == uuid;
        bool listed = false;
        for (const Cue *cue : playback->cueList())
            listed |= cue->uuid() == uuid;
        playback->forgetCue(uuid);
        if (listed && !held)
            playback->refreshPlaybackData();
    }
}
