/*
 * Keeps one scenery object's settings and tracked offset, and carries changes of them between a
 * back end and its mirrors. Changed values pass through setSetting, which stores them and restarts
 * one timer; when it fires, the full settings JSON goes out as a client or a server command.
 * Incoming commands come back through setSetting as local changes, so both sides share one path.
 * The tracked offset travels apart from the settings: setTrackedPosition stores it, statusToJson
 * writes it on the back end and statusFromJson takes it over in the mirror. Commands of the mesh
 * cluster are relayed with this object's uuid.
 */
#include "motion/scenicobject.h"

#include "core/utils.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QTimer>

#include <cmath>

namespace {

const char *const ScenicObjectPrefix = "ScenicObject:";
constexpr int SendDelayMs = 50;
// Differences up to this size are ignored. The comparison is with the stored value, not with the
// last one received, so slow drift still gets through: with 10.00 stored, 10.04 and 10.08 are
// dropped and 10.12 is taken.
constexpr double TrackedWindow = 0.1; // mm or cdeg

// Settings 4-9 by key, in index order.
const char *const NumberKeys[6] = {"positionx", "positiony", "positionz",
                                   "rotationx", "rotationy", "rotationz"};
// Written into every status delta: built once.
const QString StatusKeys[6] = {QStringLiteral("position-x"), QStringLiteral("position-y"),
                               QStringLiteral("position-z"), QStringLiteral("position-p"),
                               QStringLiteral("position-t"), QStringLiteral("position-r")};

bool scenicObjectFiniteNumber(const QJsonValue &value)
{
    // isDouble refuses a missing key and a number written as text, so callers keep their present
    // value in those cases.
    return value.isDouble() && std::isfinite(value.toDouble());
}

} // namespace

ScenicObject::ScenicObject(QObject *parent, const QString &name, bool clientMode,
                           QList<ScenicObject *> *roots, const QString &uuidText)
    : QObject(parent), TreeNode<ScenicObject>(roots), m_name(name), m_clientMode(clientMode)
{
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
    m_uuidText = Utils::uuidToText(m_uuid);
    m_meshCluster = new MeshCluster(this, clientMode, QStringLiteral("scenicobject"));
    connect(m_meshCluster, &MeshCluster::clientRemoteCommand, this, &ScenicObject::receiveCommandForClient);
    connect(m_meshCluster, &MeshCluster::serverRemoteCommand, this, &ScenicObject::receiveCommandForServer);
    m_sendTimer = new QTimer(this);
    m_sendTimer->setSingleShot(true);
    // Only the back end builds deltas from this flag. Connected here, before outside code can
    // connect, the lambda runs ahead of later slots, so a slot that calls statusToJson(false)
    // already finds the flag set.
    if (!clientMode)
        connect(this, &ScenicObject::statusChanged, this, [this] { m_statusChanged = true; });
    attachToRoots();
}

// Values are written straight to the members instead of through setSetting, so loading starts no
// send timer and emits no settingsChanged. Optional keys that are missing or of the wrong type
// leave the defaults.
ScenicObject *ScenicObject::fromJson(const QJsonObject &json, bool clientMode, QList<ScenicObject *> *roots,
                                     QObject *parent)
{
    const QJsonValue name = json.value(QStringLiteral("name"));
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    // Tested before the object is created, so a refused entry leaves nothing in roots. An empty
    // uuid text passes, and the constructor then makes a fresh uuid.
    if (!name.isString() || !uuid.isString()) {
        qCWarning(lcMotion) << ScenicObjectPrefix << "an entry without a string name and uuid is not loaded";
        return nullptr;
    }
    auto *object = new ScenicObject(parent, name.toString(), clientMode, roots, uuid.toString());
    const QJsonValue mediaOutput = json.value(QStringLiteral("mediaoutput"));
    if (mediaOutput.isBool())
        object->m_mediaOutput = mediaOutput.toBool();
    const QJsonValue topic = json.value(QStringLiteral("topic"));
    if (topic.isString()) {
        object->m_topic = topic.toString();
        object->m_topicUuid = Utils::textToUuid(object->m_topic);
    }
    const QJsonValue flip = json.value(QStringLiteral("topic-flip-yz"));
    if (flip.isBool())
        object->m_topicFlipYz = flip.toBool();
    for (int i = 0; i < 6; ++i) {
        const QJsonValue value = json.value(QLatin1String(NumberKeys[i]));
        if (scenicObjectFiniteNumber(value))
            object->m_settings[i] = value.toDouble();
    }
    object->m_meshCluster->fromJson(json, clientMode);
    // The older keys count only when the cluster has loaded no mesh of its own; otherwise an entry
    // holding both forms would get an extra mesh.
    if (!clientMode && object->m_meshCluster->meshObjects().isEmpty() &&
        json.value(QStringLiteral("object")).isString())
        object->importLegacyMesh(json);
    return object;
}

void ScenicObject::importLegacyMesh(const QJsonObject &json)
{
    MeshObject *mesh = m_meshCluster->importLegacyMesh(json);
    const QJsonValue intensity = json.value(QStringLiteral("light-intensity"));
    if (scenicObjectFiniteNumber(intensity))
        mesh->setValue(MeshObject::LightIntensity, intensity.toDouble(), false);
    const QJsonValue colour = json.value(QStringLiteral("light-colour"));
    if (colour.isString())
        mesh->setValue(MeshObject::LightColour, colour.toString(), false);
}

// Searches only the entries of the given list, not their children, and skips null entries.
ScenicObject *ScenicObject::findByUuid(const QUuid &uuid, QList<ScenicObject *> *list)
{
    if (!list)
        return nullptr;
    for (ScenicObject *object : *list) {
        if (object && object->uuid() == uuid)
            return object;
    }
    return nullptr;
}

QVariant ScenicObject::getSetting(int index) const
{
    switch (index) {
    case Name:
        return m_name;
    case Topic:
        return m_topic;
    case TopicFlipYz:
        return m_topicFlipYz;
    case MediaOutput:
        return m_mediaOutput;
    default:
        // Settings 4-9 share one array shifted by PositionX: RotationX is index 7 and reads
        // m_settings[3].
        if (index >= PositionX && index <= RotationZ)
            return m_settings[index - PositionX];
        return QVariant(0);
    }
}

void ScenicObject::setSetting(int index, const QVariant &value, bool remote)
{
    if (!remote && m_pendingEdits.holds(index))
        return; // the user's edit goes out with the pending send
    bool changed = false;
    switch (index) {
    case Name:
        Utils::setIfChanged(value.toString(), m_name, changed);
        break;
    case Topic:
        // The cached uuid has to follow the text, and the offset belonged to the old topic. The
        // reset can emit statusChanged, which then comes before the settings signals below.
        if (Utils::setIfChanged(value.toString(), m_topic, changed)) {
            m_topicUuid = Utils::textToUuid(m_topic);
            setTrackedPosition(0, 0, 0, 0, 0, 0);
        }
        break;
    case TopicFlipYz:
        Utils::setIfChanged(value.toBool(), m_topicFlipYz, changed);
        break;
    case MediaOutput:
        Utils::setIfChanged(value.toBool(), m_mediaOutput, changed);
        break;
    default: {
        if (index < PositionX || index > RotationZ)
            return;
        // QVariant reads a text in the C locale: "12,5", letters and the
        // empty text are no number.
        bool ok = false;
        const double number = value.toDouble(&ok);
        // The ok flag is not enough, because Qt reads the texts "inf" and "nan" as valid doubles.
        if (!ok || !std::isfinite(number)) {
            qCWarning(lcMotion) << ScenicObjectPrefix << m_name << "refuses a"
                                << NumberKeys[index - PositionX] << "that is not a finite number:" << value;
            return;
        }
        Utils::setIfChanged(number, m_settings[index - PositionX], changed);
        break;
    }
    }
    // An unchanged value leaves a running timer and its chosen send alone, so repeated equal
    // values cannot postpone the send.
    if (!changed)
        return;

    m_sendTimer->stop();
    // Without this, each change would add another connection and one timeout would send several
    // times, perhaps in both directions.
    disconnect(m_sendConnection);
    // A user edit is announced at once; for a local change settingsChanged waits for
    // sendLocalSettings.
    if (remote) {
        if (m_clientMode)
            m_pendingEdits.note(index);
        emit settingsChanged(this);
    } else if (m_topic.isEmpty()) {
        // Written directly, so offsets inside the tracked window go to zero too. The signal goes
        // out even if they were zero already, and on the back end it puts the offsets into the
        // next delta.
        for (double &offset : m_tracked)
            offset = 0;
        emit statusChanged(this);
    }
    m_sendConnection = connect(m_sendTimer, &QTimer::timeout, this,
                               remote || m_pendingEdits.any() ? &ScenicObject::sendRemoteSettings
                                                              : &ScenicObject::sendLocalSettings);
    // Each change restarts the wait: changes at 0 and 30 ms give one send at about 80 ms. The JSON
    // is built at the timeout and so holds the latest values.
    m_sendTimer->start(SendDelayMs);
}

void ScenicObject::sendLocalSettings()
{
    // Emitted before toJson is called, so a change made by a directly connected slot is already in
    // the JSON.
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("scenicobject-set-settings"), toJson(nullptr));
}

void ScenicObject::sendRemoteSettings()
{
    // Cleared before the emit, so an echo that arrives while the signal is being delivered is
    // applied and not held back.
    m_pendingEdits.clear();
    emit clientRemoteCommand(QStringLiteral("scenicobject-set-settings"), toJson(nullptr));
}

void ScenicObject::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    // Replaces a uuid already in the command; the receiver needs the uuid of this object.
    jsonObject.insert(QStringLiteral("uuid"), m_uuidText);
    emit clientRemoteCommand(command, jsonObject);
}

void ScenicObject::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    jsonObject.insert(QStringLiteral("uuid"), m_uuidText);
    emit serverRemoteCommand(command, jsonObject);
}

ScenicObject *ScenicObject::rootObject()
{
    ScenicObject *node = this;
    // Bounded, so that a damaged tree cannot loop for ever.
    for (int steps = 0; node->treeParent() && steps < 100000; ++steps)
        node = node->treeParent();
    return node;
}

void ScenicObject::setInZone(bool inZone)
{
    if (inZone == m_inZone)
        return;
    m_inZone = inZone;
    emit settingsChanged(this);
}

void ScenicObject::copySettingsFrom(ScenicObject *source)
{
    if (!source || source == this)
        return;
    static const int Order[] = {PositionX, PositionY,   PositionZ, RotationX,  RotationY,
                                RotationZ, MediaOutput, Topic,     TopicFlipYz};
    // Each call is a local change that restarts the same timer, so the copied settings go out in
    // one send. In a mirror, settings with a pending user edit keep their value.
    for (int index : Order)
        setSetting(index, source->getSetting(index), false);
    m_meshCluster->copyFrom(source->meshCluster(), false);
}

void ScenicObject::deleteObject()
{
    // The tree must let go of the object while it is still whole; deleteLater then lets running
    // slots finish first.
    leaveTree();
    deleteLater();
}

void ScenicObject::processMessageFromRemote(const QString &command, const QJsonObject &data,
                                            QList<ScenicObject *> *scenicObjects)
{
    if (command == QLatin1String("scenicobject-set-settings")) {
        const auto text = [&](const char *key, int index) {
            const QJsonValue value = data.value(QLatin1String(key));
            if (value.isString())
                setSetting(index, value.toString(), false);
        };
        const auto flag = [&](const char *key, int index) {
            const QJsonValue value = data.value(QLatin1String(key));
            if (value.isBool())
                setSetting(index, value.toBool(), false);
        };
        text("name", Name);
        text("topic", Topic);
        flag("topic-flip-yz", TopicFlipYz);
        flag("mediaoutput", MediaOutput);
        for (int i = 0; i < 6; ++i) {
            // Only the type is tested here; setSetting refuses a number that is not finite and
            // logs it.
            const QJsonValue value = data.value(QLatin1String(NumberKeys[i]));
            if (value.isDouble())
                setSetting(PositionX + i, value.toDouble(), false);
        }
    } else if (command == QLatin1String("scenicobject-moveindex")) {
        const QJsonValue parentUuid = data.value(QStringLiteral("parent_uuid"));
        const QJsonValue index = data.value(QStringLiteral("index"));
        if (parentUuid.isString() && index.isDouble()) {
            // An empty text means the top level. A uuid not found in the list also gives null and
            // leads there.
            ScenicObject *parent = parentUuid.toString().isEmpty()
                                       ? nullptr
                                       : findByUuid(Utils::textToUuid(parentUuid.toString()), scenicObjects);
            setParent(parent, Utils::truncateToInt(index.toDouble()), false);
        }
    }
    m_meshCluster->applyCommand(command, data);
}

void ScenicObject::setParent(ScenicObject *parent, int index, bool remote)
{
    placeInTree(parent, index, remote, QStringLiteral("scenicobject-moveindex"));
}

void ScenicObject::setTrackedPosition(double x, double y, double z, double pitch, double tilt, double rotate)
{
    const double values[6] = {x, y, z, pitch, tilt, rotate};
    bool differs = false;
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(values[i])) {
            qCWarning(lcMotion) << ScenicObjectPrefix << m_name
                                << "refuses a tracked position that is not finite";
            return;
        }
        // The loop goes on after a difference is found, because a later value may still be
        // non-finite. Nothing is stored until all six have passed, so a refusal leaves no
        // half-updated offset.
        differs = differs || Utils::absolute(values[i] - m_tracked[i]) > TrackedWindow;
    }
    if (!differs)
        return;
    // One axis beyond the window stores all six: if x moves by 0.2 and y by 0.05, both are taken.
    for (int i = 0; i < 6; ++i)
        m_tracked[i] = values[i];
    emit statusChanged(this);
}

// The tracked offset is left out. A receiver of scenicobject-set-settings does not move the object
// by parent_uuid and index; that takes scenicobject-moveindex.
QJsonObject ScenicObject::toJson(QList<QUuid> *usedLibraries) const
{
    QJsonObject json{
        {QStringLiteral("uuid"), m_uuidText},
        {QStringLiteral("name"), m_name},
        {QStringLiteral("topic"), m_topic},
        {QStringLiteral("topic-flip-yz"), m_topicFlipYz},
        {QStringLiteral("mediaoutput"), m_mediaOutput},
        {QStringLiteral("parent_uuid"), treeParent() ? Utils::uuidToText(treeParent()->uuid()) : QString()},
        {QStringLiteral("index"), indexInParent()}};
    for (int i = 0; i < 6; ++i)
        json.insert(QLatin1String(NumberKeys[i]), m_settings[i]);
    return m_meshCluster->templateJson(json, usedLibraries);
}

QJsonObject ScenicObject::statusToJson(bool all)
{
    const bool write = all || m_statusChanged;
    // A full status leaves the flag set, so the next delta still reports the change to receivers
    // that did not get the full one.
    if (!all)
        m_statusChanged = false;
    QJsonObject json;
    if (write) {
        for (int i = 0; i < 6; ++i)
            json.insert(StatusKeys[i], m_tracked[i]);
    }
    const QJsonObject mesh = m_meshCluster->statusJson(all);
    if (!mesh.isEmpty())
        json.insert(QStringLiteral("mesh-cluster"), mesh);
    // The uuid is added last, so an object with nothing to report yields an empty JSON and not a
    // lone uuid.
    if (!json.isEmpty())
        json.insert(QStringLiteral("uuid"), m_uuidText);
    return json;
}

void ScenicObject::statusFromJson(const QJsonObject &status)
{
    bool changed = false;
    for (int i = 0; i < 6; ++i) {
        const QJsonValue value = status.value(StatusKeys[i]);
        // Each axis is judged alone, unlike in setTrackedPosition: a missing or barely changed one
        // keeps its stored value while the others are updated.
        if (scenicObjectFiniteNumber(value) &&
            Utils::absolute(value.toDouble() - m_tracked[i]) > TrackedWindow) {
            m_tracked[i] = value.toDouble();
            changed = true;
        }
    }
    const QJsonValue mesh = status.value(QStringLiteral("mesh-cluster"));
    // Runs even when an axis has already changed, so the mesh status is not skipped; both together
    // cause a single statusChanged.
    if (mesh.isObject() && m_meshCluster->setStatusJson(mesh.toObject()))
        changed = true;
    if (changed)
        emit statusChanged(this);
}
