/*
 * Keeps the tree cues of a show, creates, copies and removes them, and translates them to and from
 * JSON and remote commands. A new cue, whether made by name or read from JSON, passes through
 * insertCue(), which lists it, announces it and connects its command signals. Requests sent with
 * the remote flag come in on the other side through processCommand(), which applies them with the
 * flag clear. Lookups by uuid go through m_allCues, so a cue has to be listed there before links
 * or commands can refer to it.
 */
#include "cues/simplecue.h"

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/target.h"
#include "motion/items.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>

namespace {
const QString kSimpleCueUuid = QStringLiteral("uuid");
const QString kSimpleCueCues = QStringLiteral("cues");
} // namespace

SimpleCue::SimpleCue(Items *items, ShowSettings *showSettings, QObject *parent)
    : QObject(parent), m_items(items), m_showSettings(showSettings)
{
    Cue::watchItemRemovals(items, this, [this](QObject *object) { clearTargetsOn(object); });
}

Cue *SimpleCue::findCue(const QUuid &uuid) const
{
    return Cue::findCueIn(uuid, &m_allCues);
}

Cue *SimpleCue::findCueIn(const QUuid &uuid, const QList<Cue *> *list)
{
    return Cue::findCueIn(uuid, list);
}

QJsonObject SimpleCue::toJson() const
{
    QJsonArray cues;
    for (const Cue *cue : m_allCues)
        cues.append(cue->toJson());
    return QJsonObject{{kSimpleCueCues, cues}};
}

void SimpleCue::fromJson(const QJsonObject &json)
{
    // Without a cue array nothing changes. Cues that are read are added to those already present;
    // the list is not cleared first.
    const QJsonValue value = json.value(kSimpleCueCues);
    if (!value.isArray())
        return;
    const QJsonArray cues = value.toArray();
    // createCue() returns null for a cue it refuses and insertCue() passes that over, so one bad
    // entry does not stop the rest from loading.
    for (const QJsonValue &element : cues)
        insertCue(createCue(element.toObject()));
    // Links are read only once all cues are listed, because a link can name a cue that comes later
    // in the array.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QJsonValue &element : cues)
            Cue::linksFromJson(element.toObject(), &m_allCues);
    }
}

QJsonObject SimpleCue::statusJson(bool full)
{
    QJsonArray cues;
    for (Cue *cue : qAsConst(m_allCues)) {
        // Cues with nothing to report are left out, and if none has anything the result is an
        // empty object, without even the array key.
        const QJsonObject status = cue->statusJson(full);
        if (!status.isEmpty())
            cues.append(status);
    }
    return cues.isEmpty() ? QJsonObject() : QJsonObject{{kSimpleCueCues, cues}};
}

void SimpleCue::statusFromJson(const QJsonObject &status)
{
    // Accepts a partial status: a missing array counts as empty, and entries without a uuid string
    // or for an unknown cue are skipped.
    const QJsonArray cues = status.value(kSimpleCueCues).toArray();
    for (const QJsonValue &element : cues) {
        const QJsonObject json = element.toObject();
        const QJsonValue uuid = json.value(kSimpleCueUuid);
        if (!uuid.isString())
            continue;
        if (Cue *cue = findCue(Utils::textToUuid(uuid)))
            cue->statusFromJson(json);
    }
}

void SimpleCue::clearDeviceTargets()
{
    // Works on a copy, since clearing targets emits signals and a receiver may change m_allCues. A
    // cue removed meanwhile is still valid here, because removeCue() leaves its deletion to the
    // event loop.
    const QList<Cue *> cues = m_allCues;
    for (Cue *cue : cues)
        cue->clearDeviceTargets();
}

void SimpleCue::clearConstructTargets()
{
    const QList<Cue *> cues = m_allCues;
    for (Cue *cue : cues)
        cue->clearConstructTargets();
}

void SimpleCue::clearIoTargets()
{
    const QList<Cue *> cues = m_allCues;
    for (Cue *cue : cues)
        cue->clearIoTargets();
}

void SimpleCue::clearTargetsOn(QObject *object)
{
    const QList<Cue *> cues = m_allCues;
    for (Cue *cue : cues)
        cue->clearTargetsOn(object);
}

Cue *SimpleCue::insertCue(Cue *cue)
{
    if (!cue)
        return nullptr;
    // Listed before it is announced, so that receivers of cueCreated can already find it by uuid.
    m_allCues.append(cue);
    emit cueCreated(cue);
    // Sent before the cue's own signals are connected, so the other side learns of the cue before
    // any command about it.
    emit serverRemoteCommand(QStringLiteral("simplecue-new"), cue->toJson());
    // Straight to the container's own signals: the same as a relay through
    // receiveCommandForClient / receiveCommandForServer, one call shorter
    // (a sort echoes one move per cue).
    connect(cue, &Cue::clientRemoteCommand, this, &SimpleCue::clientRemoteCommand);
    connect(cue, &Cue::serverRemoteCommand, this, &SimpleCue::serverRemoteCommand);
    return cue;
}

Cue *SimpleCue::newCue(const QString &name)
{
    return insertCue(new Cue(this, name, Cue::SimpleCueKind, &m_topCues,
                             m_items ? m_items->devices() : nullptr, m_showSettings, QString()));
}

Cue *SimpleCue::createCue(const QJsonObject &json)
{
    const QUuid uuid = Utils::textToUuid(json.value(kSimpleCueUuid));
    // A uuid must lead to exactly one cue in findCue(). A null uuid is not refused here.
    if (!uuid.isNull() && findCue(uuid)) {
        qCWarning(lcCues) << "@SimpleCue a cue whose uuid is already used was not created";
        return nullptr;
    }
    return Cue::fromJson(json, Cue::SimpleCueKind, m_items, &m_topCues, m_showSettings, this);
}

Cue *SimpleCue::addCue(bool remote, Cue *parent)
{
    // The name follows the cue inserted last anywhere in the show, not the last one under this
    // parent.
    const QString name =
        Cue::nextName(m_allCues.isEmpty() ? QString() : m_allCues.last()->name(), !m_allCues.isEmpty(),
                      QStringLiteral("Cue "), QStringLiteral("New Cue"), QStringLiteral("Cue 1"));
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("simplecue-add"),
                                 {{QStringLiteral("name"), name},
                                  {QStringLiteral("parent-uuid"), parent ? parent->uuidText() : QString()}});
        // There is no cue to return yet: it is created where the request is applied and comes back
        // as a "simplecue-new" command.
        return nullptr;
    }
    Cue *cue = newCue(name);
    if (parent)
        cue->move(parent, -1, false);
    return cue;
}

Cue *SimpleCue::copyCue(Cue *source, bool remote)
{
    if (!source)
        return nullptr;
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("simplecue-copy"), {{kSimpleCueUuid, source->uuidText()}});
        return nullptr;
    }
    // The copy is a new cue with its own identity. Children and the link of the source are not
    // carried over; copyCueTree() is the one that takes the children along.
    Cue *copy = newCue(QStringLiteral("Copy of ") + source->name());
    if (source->parentCue())
        copy->move(source->parentCue(), -1, false);
    for (const Target *target : source->targets())
        copy->copyTargetFrom(target);
    return copy;
}

Cue *SimpleCue::copyCueTree(Cue *source, Cue *parent, bool remote)
{
    if (!source)
        return nullptr;
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("simplecue-copytree"),
                                 {{kSimpleCueUuid, source->uuidText()}});
        return nullptr;
    }
    // The copy is made and placed before its children, which then receive it as their parent.
    // Copying A with children B and C gives "Copy of A" holding "Copy of B" and "Copy of C", as
    // each level adds the prefix.
    Cue *copy = newCue(QStringLiteral("Copy of ") + source->name());
    // Without a given parent the copy goes beside its source; the copy of a top cue needs no move.
    if (Cue *place = parent ? parent : source->parentCue())
        copy->move(place, -1, false);
    for (const Target *target : source->targets())
        copy->copyTargetFrom(target);
    // The children as they stand now: a copy placed under the source itself
    // is not copied again.
    const QList<Cue *> children = source->children();
    for (Cue *child : children) {
        if (child != copy)
            copyCueTree(child, copy, false);
    }
    return copy;
}

void SimpleCue::removeCue(Cue *cue, bool remote)
{
    if (!cue)
        return;
    const QJsonObject data{{kSimpleCueUuid, cue->uuidText()}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("simplecue-remove"), data);
        return;
    }
    // Ends because each call moves the child out from under this cue, so childAt(0) is the next
    // one each time.
    while (Cue *child = cue->childAt(0))
        removeCue(child, false);
    // Taken out from under its parent first, so that the parent does not keep a pointer to a
    // deleted cue.
    cue->move(nullptr, -1, false);
    // A link to the cue goes with it.
    const QList<Cue *> cues = m_allCues;
    for (Cue *other : cues) {
        if (other != cue && other->link() == cue)
            other->setLoop(nullptr, 0, false);
    }
    // Emitted while the cue is still listed and alive, so that receivers can look it up and let go
    // of it.
    emit cueRemoved(cue->uuid());
    m_allCues.removeAll(cue);
    m_topCues.removeAll(cue);
    // From here on nothing the cue emits is relayed. Deletion is deferred because callers and
    // signal receivers further up the stack may still hold the pointer.
    cue->disconnect(this);
    cue->deleteLater();
    // Every cue of the tree sends its own command, children first: removing A with child B sends
    // B, then A.
    emit serverRemoteCommand(QStringLiteral("simplecue-remove"), data);
}

void SimpleCue::clear()
{
    // One call can take several cues with it, so the last cue is fetched anew each time instead of
    // walking the list by index or iterator.
    while (!m_allCues.isEmpty())
        removeCue(m_allCues.last(), false);
}

void SimpleCue::processCommand(const QString &command, const QJsonObject &data)
{
    if (command.section(QLatin1Char('-'), 0, 0) != QLatin1String("simplecue"))
        return;
    if (command == QLatin1String("simplecue-add")) {
        const QJsonValue parent = data.value(QStringLiteral("parent-uuid"));
        // An empty parent-uuid asks for a top cue; a command whose parent-uuid is missing or not a
        // string is ignored.
        if (parent.isString())
            addCue(false, parent.toString().isEmpty() ? nullptr : findCue(Utils::textToUuid(parent)));
        return;
    }
    if (command == QLatin1String("simplecue-new")) {
        if (insertCue(createCue(data))) {
            // The links follow the insertion, as in fromJson(), so that the new cue itself can be
            // found in m_allCues too.
            Cue::linksFromJson(data, &m_allCues);
            Cue::linksFromJson(data, &m_allCues);
        }
        return;
    }
    const QJsonValue uuid = data.value(kSimpleCueUuid);
    Cue *cue = uuid.isString() ? findCue(Utils::textToUuid(uuid)) : nullptr;
    // The remaining commands act on an existing cue. For an unknown uuid they do nothing, so a
    // second removal of the same cue is harmless.
    if (!cue)
        return;
    if (command == QLatin1String("simplecue-remove"))
        removeCue(cue, false);
    else if (command == QLatin1String("simplecue-copy"))
        copyCue(cue, false);
    else if (command == QLatin1String("simplecue-copytree"))
        copyCueTree(cue, nullptr, false);
    else
        cue->processCommand(command, data, &m_allCues, m_items);
}

void SimpleCue::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(command, jsonObject);
}

void SimpleCue::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(command, jsonObject);
}
