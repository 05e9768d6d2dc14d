/*
 * Loads a playback with a master cue's tree or a store, and carries its selection, history and
 * status to the show file and to mirrors. A selection method called with remote true just emits
 * the request; with false it applies the change and emits serverRemoteCommand. A load sets the
 * trigger cue first and then rebuilds the cue list, whose cues are watched for edits that lead
 * back to refreshPlaybackData. The update signals set the flags from which statusJson builds a
 * delta.
 */
#include "cues/playback.h"

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/simplecue.h"

#include <QJsonArray>
#include <QTime>

#include <algorithm>

namespace {

const QString kPlaybackAutomatic = QStringLiteral("TARVEL");

} // namespace

Playback::Playback(SimpleCue *simpleCue, TimeCue *timeCue, int id, ShowSettings *showSettings,
                   QObject *parent)
    : QObject(parent), m_id(id), m_simpleCue(simpleCue), m_timeCue(timeCue), m_settings(showSettings)
{
    // m_emptyJson is still empty here, so toJson cannot take its shortcut and builds the object it
    // hands out from then on while nothing is loaded.
    m_emptyJson = toJson();
    // Qt calls direct connections in the order they were made, and these come before a listener
    // outside can connect, so a slot that asks for a delta finds the flag already set.
    connect(this, &Playback::statusUpdate, this, [this] { m_statusChanged = true; });
    connect(this, &Playback::historyUpdate, this, [this] { m_historyChanged = true; });
    connect(this, &Playback::listOfCuesUpdate, this, [this] { m_cueListChanged = true; });
}

Playback::~Playback()
{
    clearRunningCues();
    for (HoldEntry &entry : m_holdingBay)
        disconnect(entry.position);
    for (CueEntry &entry : m_cueList)
        disconnect(entry.modified);
}

QList<Cue *> Playback::cueList() const
{
    QList<Cue *> cues;
    for (const CueEntry &entry : m_cueList)
        cues << entry.cue;
    return cues;
}

QJsonObject Playback::selectionData(const QString &key, const QString &uuidText) const
{
    return QJsonObject{{QStringLiteral("playback"), m_id}, {key, uuidText}};
}

void Playback::setState(int state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit statusUpdate(this);
}

void Playback::setStatus(int status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusUpdate(this);
}

// --- Selection -------------------------------------------------------------

void Playback::setMasterCue(Cue *cue, bool remote)
{
    const QString command = QStringLiteral("playback-set-master-cue");
    // The cue asked for: a cue below another one is not taken, but named.
    const QString uuidText = cue ? cue->uuidText() : QString();
    if (remote) {
        emit clientRemoteCommand(command, selectionData(QStringLiteral("cueuuid"), uuidText));
        return;
    }
    // Both calls come before the early return, so choosing the cue that is already loaded still
    // drops the running and held cues.
    clearHoldingBay();
    clearRunningCues();
    // The store test matters for a release: with a store loaded m_masterCue is null too, so a null
    // cue would otherwise look like no change and the store would stay.
    if (cue == m_masterCue && !m_store)
        return;
    if (cue && cue->parentCue())
        cue = nullptr;
    if (cue && !m_history.isEmpty()) {
        m_history.clear();
        emit historyUpdate(this);
    }
    // Cue and store exclude each other. Both fields are set before setCurrentCue, which falls back
    // to m_masterCue on null and would otherwise bring back the old cue.
    m_masterCue = cue;
    m_store = nullptr;
    setCurrentCue(cue, false);
    rebuildCueList();
    emit settingsChanged(this);
    setState(cue ? Utils::StoreLoaded : Utils::StoreReleased);
    emit serverRemoteCommand(command, selectionData(QStringLiteral("cueuuid"), uuidText));
}

void Playback::setStore(TimeCue::TimeCueStore *store, bool remote)
{
    const QString command = QStringLiteral("playback-set-store");
    const QString uuidText = store ? Utils::uuidToText(store->uuid) : QString();
    if (remote) {
        emit clientRemoteCommand(command, selectionData(QStringLiteral("storeuuid"), uuidText));
        return;
    }
    if (store == m_store && !m_masterCue)
        return;
    m_store = store;
    m_masterCue = nullptr;
    // The first cue in the store's own list becomes the trigger cue. An empty or null store gives
    // null, and as m_masterCue is already null the trigger cue is then cleared.
    setCurrentCue(store && !store->cues.isEmpty() ? store->cues.first() : nullptr, false);
    rebuildCueList();
    emit settingsChanged(this);
    setState(store ? Utils::StoreLoaded : Utils::StoreReleased);
    emit serverRemoteCommand(command, selectionData(QStringLiteral("storeuuid"), uuidText));
}

void Playback::setCurrentCue(Cue *cue, bool remote)
{
    const QString command = QStringLiteral("playback-set-current-cue");
    const QString uuidText = cue ? cue->uuidText() : QString();
    if (remote) {
        emit clientRemoteCommand(command, selectionData(QStringLiteral("cueuuid"), uuidText));
        return;
    }
    if (cue == m_currentCue)
        return;
    if (cue) {
        m_currentCue = cue;
    } else {
        m_currentCue = m_masterCue;
        clearRunningCues();
        clearHoldingBay();
    }
    emit settingsChanged(this);
    emit serverRemoteCommand(command, selectionData(QStringLiteral("cueuuid"), uuidText));
}

void Playback::releaseList()
{
    while (!m_cueList.isEmpty()) {
        // The entry leaves the list and its connection is cut before setReleased, so a cueModified
        // from this cue can no longer start a refresh through it while the list is half emptied.
        CueEntry entry = m_cueList.takeLast();
        disconnect(entry.modified);
        entry.cue->setReleased();
    }
}

void Playback::rebuildCueList()
{
    releaseList();
    QList<Cue *> cues;
    if (m_masterCue)
        Cue::collectTree(cues, m_masterCue);
    if (m_store)
        cues << m_store->tree();
    for (Cue *cue : qAsConst(cues)) {
        CueEntry entry;
        entry.modified = connect(cue, &Cue::cueModified, this, &Playback::refreshPlaybackData);
        entry.cue = cue;
        cue->setLoaded();
        m_cueList << entry;
    }
    emit listOfCuesUpdate(this);
}

bool Playback::treeHolds(const Cue *cue) const
{
    // Climbs from the cue towards its root. Without a master cue the result is false, because c is
    // not null inside the loop.
    for (const Cue *c = cue; c; c = c->parentCue()) {
        if (c == m_masterCue)
            return true;
    }
    return false;
}

// Brings the playback back in line after a cue was created, edited or removed. The order matters:
// the selection is settled first, then watches on cues that have left it are cut, and then the
// list is rebuilt from what remains.
void Playback::refreshPlaybackData()
{
    if (m_store && !m_masterCue) {
        // An edited cue of a loaded store keeps the store loaded.
        if (m_currentCue && !m_store->tree().contains(m_currentCue))
            setCurrentCue(m_store->cues.value(0, nullptr), false);
    } else if (!m_masterCue || m_masterCue->parentCue()) {
        setMasterCue(nullptr, false);
    } else if (!m_currentCue) {
        setCurrentCue(nullptr, false);
    } else if (!treeHolds(m_currentCue)) {
        // Passing the master cue instead of null keeps the running and held cues, which
        // setCurrentCue drops when it gets null.
        setCurrentCue(m_masterCue, false);
    }
    // Running and held cues still listed after the rebuild stay watched, so
    // a playing playback still comes back to stopped.
    QList<Cue *> cues;
    if (m_masterCue)
        Cue::collectTree(cues, m_masterCue);
    if (m_store)
        cues << m_store->tree();
    for (int i = m_running.size() - 1; i >= 0; --i) {
        if (!cues.contains(m_running.at(i).cue))
            stopWatchingCue(m_running.at(i).cue);
    }
    // Walks down from the end because takeAt shifts the later entries: after index 2 is removed,
    // the entries still to visit, 1 and 0, have not moved.
    for (int i = m_holdingBay.size() - 1; i >= 0; --i) {
        if (!cues.contains(m_holdingBay.at(i).cue))
            disconnect(m_holdingBay.takeAt(i).position);
    }
    // The rebuild releases the list first; running and held cues keep
    // their status.
    QList<QPair<Cue *, int>> kept;
    for (const CueWatch &watch : qAsConst(m_running))
        kept << qMakePair(watch.cue, watch.cue->status());
    for (const HoldEntry &entry : qAsConst(m_holdingBay))
        kept << qMakePair(entry.cue, entry.cue->status());
    rebuildCueList();
    for (const auto &pair : qAsConst(kept))
        pair.first->setStatus(pair.second);
    emit settingsChanged(this);
    checkFinished();
}

void Playback::forgetCue(const QUuid &uuid)
{
    if (m_masterCue && m_masterCue->uuid() == uuid) {
        setMasterCue(nullptr, false);
        return;
    }
    for (int i = m_running.size() - 1; i >= 0; --i) {
        if (m_running.at(i).cue->uuid() == uuid)
            stopWatchingCue(m_running.at(i).cue);
    }
    for (int i = m_holdingBay.size() - 1; i >= 0; --i) {
        if (m_holdingBay.at(i).cue->uuid() == uuid)
            disconnect(m_holdingBay.takeAt(i).position);
    }
    for (int i = m_cueList.size() - 1; i >= 0; --i) {
        if (m_cueList.at(i).cue->uuid() == uuid) {
            disconnect(m_cueList.takeAt(i).modified);
            emit listOfCuesUpdate(this);
        }
    }
    m_mirroredCues.erase(std::remove_if(m_mirroredCues.begin(), m_mirroredCues.end(),
                                        [&uuid](const Cue *cue) { return cue->uuid() == uuid; }),
                         m_mirroredCues.end());
    if (m_currentCue && m_currentCue->uuid() == uuid) {
        Cue *next = m_masterCue;
        if (!next && m_store) {
            // The store may still list the cue being removed, so it is skipped by uuid: with cues
            // A, B and C, removing A makes B the trigger cue and removing C makes A.
            for (Cue *cue : qAsConst(m_store->cues)) {
                if (cue->uuid() != uuid) {
                    next = cue;
                    break;
                }
            }
        }
        // With the old pointer gone, setCurrentCue sees a change if there is a replacement and
        // returns at once if there is none, leaving the playback without a trigger cue.
        m_currentCue = nullptr;
        setCurrentCue(next, false);
    }
}

void Playback::forgetStore(const QUuid &uuid)
{
    if (m_store && m_store->uuid == uuid)
        setMasterCue(nullptr, false);
}

// --- Commands and history ----------------------------------------------------

Cue *Playback::findAnyCue(const QUuid &uuid) const
{
    Cue *cue = m_simpleCue ? m_simpleCue->findCue(uuid) : nullptr;
    if (!cue && m_timeCue)
        cue = m_timeCue->findCue(uuid);
    return cue;
}

void Playback::processCommand(const QString &command, const QJsonObject &data, const QString &user)
{
    if (command == QLatin1String("playback-set-master-cue")) {
        const QJsonValue value = data.value(QStringLiteral("cueuuid"));
        if (!value.isString())
            return;
        Cue *cue = m_simpleCue ? m_simpleCue->findCue(Utils::textToUuid(value)) : nullptr;
        // The selection comes before its history line, because loading a different cue clears the
        // history and would wipe the line.
        setMasterCue(cue, false);
        // The cue found may lie below another one, which setMasterCue turns into a release;
        // comparing with m_masterCue makes the history say so.
        if (cue && m_masterCue == cue)
            addHistory(user, QStringLiteral("Loaded ") + cue->name());
        else
            addHistory(user, QStringLiteral("Released the cue"));
    } else if (command == QLatin1String("playback-set-store")) {
        const QJsonValue value = data.value(QStringLiteral("storeuuid"));
        if (!value.isString())
            return;
        TimeCue::TimeCueStore *store = m_timeCue ? m_timeCue->findStore(Utils::textToUuid(value)) : nullptr;
        setStore(store, false);
        if (store)
            addHistory(user, QStringLiteral("Loaded ") + store->name);
        else
            addHistory(user, QStringLiteral("Released the store"));
    } else if (command == QLatin1String("playback-set-current-cue")) {
        const QJsonValue value = data.value(QStringLiteral("cueuuid"));
        if (!value.isString())
            return;
        Cue *cue = findAnyCue(Utils::textToUuid(value));
        setCurrentCue(cue, false);
        if (cue && !user.isEmpty())
            addHistory(user, QStringLiteral("Changed trigger cue to ") + cue->name());
    } else if (command == QLatin1String("playback-play")) {
        // The key press is recorded before the action, so history lines added while play runs come
        // after it; PAUSE and STOP below do the same.
        addHistory(user, QStringLiteral("Pressed PLAY"));
        play(false);
    } else if (command == QLatin1String("playback-pause")) {
        addHistory(user, QStringLiteral("Pressed PAUSE"));
        pause(false);
    } else if (command == QLatin1String("playback-stop")) {
        addHistory(user, QStringLiteral("Pressed STOP"));
        stop(false);
    }
}

void Playback::trimHistory()
{
    // An entry is three strings, so the limit is 3000 strings. The 1001st entry brings the list to
    // 3003, the excess is 3 and the oldest entry goes whole. The test below keeps a negative
    // excess out of the iterator sum.
    const int excess = m_history.size() - MaxHistoryEntries * 3;
    if (excess > 0)
        m_history.erase(m_history.begin(), m_history.begin() + excess);
}

void Playback::addHistory(const QString &from, const QString &text)
{
    m_history
        << QString() << text
        << QStringLiteral("*%1* [%2]").arg(from, QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    trimHistory();
    emit historyUpdate(this);
    emit log(from, QStringLiteral("Playback: ") + QString::number(m_id), text);
}

// --- Show file and status ----------------------------------------------------

QJsonObject Playback::toJson() const
{
    if (!m_masterCue && !m_store && !m_emptyJson.isEmpty())
        return m_emptyJson;
    QString text = QStringLiteral("empty");
    if (m_masterCue)
        text = m_masterCue->uuidText();
    else if (m_store)
        text = Utils::uuidToText(m_store->uuid);
    return QJsonObject{{QStringLiteral("id"), m_id}, {QStringLiteral("master-cue"), text}};
}

void Playback::fromJson(const QJsonObject &json)
{
    const QJsonValue value = json.value(QStringLiteral("master-cue"));
    if (!value.isString())
        return;
    if (value.toString() == QLatin1String("empty")) {
        setMasterCue(nullptr, false);
        return;
    }
    const QUuid uuid = Utils::textToUuid(value);
    // The file does not say whether the uuid names a cue or a store, so tree cues are tried first
    // and stores second. A uuid found in neither leaves the present selection as it is.
    if (Cue *cue = m_simpleCue ? m_simpleCue->findCue(uuid) : nullptr)
        setMasterCue(cue, false);
    else if (TimeCue::TimeCueStore *store = m_timeCue ? m_timeCue->findStore(uuid) : nullptr)
        setStore(store, false);
}

QJsonObject Playback::statusJson(bool all)
{
    const bool idle = all && m_cueList.isEmpty() && m_history.isEmpty();
    if (idle && !m_idleStatus.isEmpty() && m_idleStatusOf[0] == m_status && m_idleStatusOf[1] == m_state)
        return m_idleStatus;
    QJsonObject json;
    // A full status leaves the change flags alone, so a change still appears in the next delta
    // even if a full status has shown it meanwhile.
    if (all || m_statusChanged) {
        json.insert(QStringLiteral("status"), Utils::playbackStateName(m_status));
        json.insert(QStringLiteral("state"), Utils::storeStateName(m_state));
        if (!all)
            m_statusChanged = false;
    }
    if (all || m_cueListChanged) {
        QJsonArray cues;
        for (const CueEntry &entry : qAsConst(m_cueList))
            cues.append(entry.cue->uuidText());
        json.insert(QStringLiteral("cuelist"), cues);
        if (!all)
            m_cueListChanged = false;
    }
    if (all || m_historyChanged) {
        json.insert(QStringLiteral("history"), QJsonArray::fromStringList(m_history));
        if (!all)
            m_historyChanged = false;
    }
    // The number is added last, so an empty object means no change and PBHolder::statusJson can
    // leave it out. A delta for playback 5 with just new history holds "history" and "playback":
    // 5.
    if (!json.isEmpty())
        json.insert(QStringLiteral("playback"), m_id);
    if (idle) {
        m_idleStatus = json;
        m_idleStatusOf[0] = m_status;
        m_idleStatusOf[1] = m_state;
    }
    return json;
}

void Playback::statusFromJson(const QJsonObject &json)
{
    // A missing key gives an undefined value that fails its type test, so a delta changes just the
    // parts it carries.
    const QJsonValue status = json.value(QStringLiteral("status"));
    if (status.isString())
        setStatus(Utils::playbackStateFromName(status.toString()));
    const QJsonValue state = json.value(QStringLiteral("state"));
    if (state.isString())
        setState(Utils::storeStateFromName(state.toString()));
    // Applied whenever the content differs, not only the length.
    const QJsonValue cuelist = json.value(QStringLiteral("cuelist"));
    if (cuelist.isArray()) {
        QList<Cue *> cues;
        for (const QJsonValue &element : cuelist.toArray()) {
            if (!element.isString())
                continue;
            const QUuid uuid = Utils::textToUuid(element);
            // A uuid that neither collection finds is left out. The result goes to m_mirroredCues,
            // apart from m_cueList, so cues are neither watched nor marked loaded here.
            if (Cue *cue = m_simpleCue ? m_simpleCue->findCue(uuid) : nullptr)
                cues << cue;
            if (Cue *cue = m_timeCue ? m_timeCue->findCue(uuid) : nullptr)
                cues << cue;
        }
        if (cues != m_mirroredCues) {
            m_mirroredCues = cues;
            emit settingsChanged(this);
        }
    }
    const QJsonValue history = json.value(QStringLiteral("history"));
    if (history.isArray()) {
        QStringList lines;
        for (const QJsonValue &element : history.toArray()) {
            if (element.isString())
                lines << element.toString();
        }
        if (lines != m_history) {
            m_history = lines;
            trimHistory();
            emit historyUpdate(this);
        }
    }
}
