/*
 * Holds a mesh's 38 settings in one array of variants, read and written by the key, kind and
 * default that the Properties table gives for an index. Single changes enter through setValue,
 * which compares, stores and restarts the settings timer; on timeout sendLocalSettings or
 * sendRemoteSettings emits the complete JSON. Loading goes through fromJson and storeJson, which
 * write m_values directly and start no timer. In a mirror, m_burstRemote and m_pendingEdits
 * protect a user's unsent edits from late echoes: setValue sets them together and
 * sendRemoteSettings clears them together.
 */
#include "motion/meshobject.h"

#include "core/utils.h"
#include "platform/logcategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonValue>
#include <QTimer>

#include <cmath>

namespace {

const char *const MeshObjectPrefix = "MeshObject:";
// Each change restarts this wait, so changes that follow one another faster than this are held
// back until there is a pause, then sent once.
constexpr int SettingsDelayMs = 250;

// The kind fixes both the type held in m_values and the JSON type. Material and Light are held as
// int but travel as key text, and a Uuid travels as text too.
enum class Kind { Text, Double, Bool, Uuid, Material, Light };

// A row's position is its property index, so rows must stay in step with MeshObject::Setting and
// with the two order lists below. The constructor reads number only for a Double and text only for
// a Text, which is why text may be null in other rows.
struct Property
{
    const char *key;
    Kind kind;
    double number;    // default of a Double
    const char *text; // default of a Text
};

// Index -> key, kind and default. Maps (26-30) hold uuid text or "".
const Property Properties[MeshObject::SettingCount] = {
    {"name", Kind::Text, 0, ""},
    {"deformx", Kind::Double, 1.0, nullptr},
    {"deformy", Kind::Double, 1.0, nullptr},
    {"deformz", Kind::Double, 1.0, nullptr},
    {"mesh-positionx", Kind::Double, 0, nullptr},
    {"mesh-positiony", Kind::Double, 0, nullptr},
    {"mesh-positionz", Kind::Double, 0, nullptr},
    {"mesh-rotationx", Kind::Double, 0, nullptr},
    {"mesh-rotationy", Kind::Double, 0, nullptr},
    {"mesh-rotationz", Kind::Double, 0, nullptr},
    {"mesh", Kind::Uuid, 0, nullptr},
    {"gravity-compensation", Kind::Bool, 0, nullptr},
    {"draw-bounding-box", Kind::Bool, 0, nullptr},
    {"material-type", Kind::Material, 0, nullptr},
    {"material-texture", Kind::Uuid, 0, nullptr},
    {"material-alpha", Kind::Double, 1.0, nullptr},
    {"material-diffuse-col", Kind::Text, 0, "#333333"},
    {"material-specular-col", Kind::Text, 0, "#333333"},
    {"material-ambient-col", Kind::Text, 0, "#333333"},
    {"material-cool-col", Kind::Text, 0, "#333333"},
    {"material-cool-diffuse", Kind::Double, 1.0, nullptr},
    {"material-warm-col", Kind::Text, 0, "#333333"},
    {"material-warm-diffuse", Kind::Double, 1.0, nullptr},
    {"material-thickness", Kind::Double, 1.0, nullptr},
    {"material-shininess", Kind::Double, 150.0, nullptr},
    {"material-texture-scal", Kind::Double, 1.0, nullptr},
    {"material-base", Kind::Text, 0, ""},
    {"material-metalness", Kind::Text, 0, ""},
    {"material-roughtness", Kind::Text, 0, ""},
    {"material-normal", Kind::Text, 0, ""},
    {"material-ambient-occ", Kind::Text, 0, ""},
    {"light-colour", Kind::Text, 0, "#000000"},
    {"light-intensity", Kind::Double, 0, nullptr},
    {"light-type", Kind::Light, 0, nullptr},
    {"light-cut-angle", Kind::Double, 0.5, nullptr},
    {"light-c-atten", Kind::Double, 1.0, nullptr},
    {"light-l-atten", Kind::Double, 0, nullptr},
    {"light-q-atten", Kind::Double, 0, nullptr},
};

// The order in which "meshobject-set-settings" applies its keys.
const int CommandOrder[] = {0,  1,  2,  3,  13, 14, 16, 17, 18, 19, 21, 26, 27, 28, 29, 30, 15, 20, 22,
                            23, 24, 25, 11, 12, 10, 4,  5,  6,  7,  8,  9,  32, 31, 34, 35, 36, 37, 33};

// copySettings: everything but 0, 12 and 33-37.
const int CopyOrder[] = {1,  2,  3,  10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                         25, 26, 27, 28, 29, 30, 4,  5,  6,  7,  8,  9,  11, 31, 32};

// A key's position is the stored number. fromJson uses 3 for "texture" and 2 for "pointlight", and
// the label functions fall back to 5 and 3, so the order matters beyond these tables. The spelling
// matters as well: it is what toJson writes, and a key that no longer matches reads as 0.
const char *const MaterialKeys[] = {"phong", "transparent-phong", "wireframe", "texture", "metal-rought",
                                    "gooch", "diffuse-map"};
const char *const LightKeys[] = {"no-light", "spotlight", "pointlight", "directional-light"};
// The labels must follow the order of the keys. QT_TRANSLATE_NOOP only marks the texts for the
// translation tools; the lookup happens in materialTypeLabel and lightTypeLabel.
const char *const MaterialLabels[] = {
    QT_TRANSLATE_NOOP("MeshObject", "Phong"),       QT_TRANSLATE_NOOP("MeshObject", "Transparent Phong"),
    QT_TRANSLATE_NOOP("MeshObject", "Wireframe"),   QT_TRANSLATE_NOOP("MeshObject", "Texture"),
    QT_TRANSLATE_NOOP("MeshObject", "Metal Rough"), QT_TRANSLATE_NOOP("MeshObject", "Gooch"),
    QT_TRANSLATE_NOOP("MeshObject", "Diffuse Map")};
const char *const LightLabels[] = {
    QT_TRANSLATE_NOOP("MeshObject", "No Light"), QT_TRANSLATE_NOOP("MeshObject", "Spotlight"),
    QT_TRANSLATE_NOOP("MeshObject", "Pointlight"), QT_TRANSLATE_NOOP("MeshObject", "Directional Light")};

// A kind's key by number (fallback for a number outside the table) and its
// number by key (0 for a key not in the table; case-sensitive).
template <size_t N> QString keyOf(const char *const (&keys)[N], int number, const QString &fallback)
{
    return number >= 0 && number < int(N) ? QString::fromLatin1(keys[number]) : fallback;
}

template <size_t N> int numberOf(const char *const (&keys)[N], const QString &key)
{
    for (size_t i = 0; i < N; ++i) {
        if (key == QLatin1String(keys[i]))
            return int(i);
    }
    return 0;
}

// An absent key arrives as an undefined value, which is none of these types, so callers treat
// "missing" and "wrong type" alike and keep the value they hold. Text, Uuid, Material and Light
// all need a string.
bool jsonFits(Kind kind, const QJsonValue &value)
{
    switch (kind) {
    case Kind::Double:
        return value.isDouble();
    case Kind::Bool:
        return value.isBool();
    default:
        return value.isString();
    }
}

} // namespace

// Fills m_values directly, since a default is no change and must not start a send. Each variant
// gets the type of its kind here, which the later conversions count on.
MeshObject::MeshObject(QObject *parent, const QString &name, bool clientMode, const QString &uuidText)
    : QObject(parent), m_uuid(uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText)),
      m_clientMode(clientMode)
{
    for (int i = 0; i < SettingCount; ++i) {
        switch (Properties[i].kind) {
        case Kind::Text:
            m_values[i] = QString::fromLatin1(Properties[i].text);
            break;
        case Kind::Double:
            m_values[i] = Properties[i].number;
            break;
        case Kind::Bool:
            m_values[i] = false;
            break;
        case Kind::Uuid:
            m_values[i] = QUuid();
            break;
        case Kind::Material:
        case Kind::Light:
            m_values[i] = 0;
            break;
        }
    }
    // Comes after the loop, which has just stored the table's default name.
    m_values[Name] = name;
    // Not connected yet: setValue chooses the send, and connects it, when it starts the timer.
    m_settingsTimer = new QTimer(this);
    m_settingsTimer->setSingleShot(true);
}

MeshObject *MeshObject::createFromJson(const QJsonObject &json, bool clientMode, QObject *parent)
{
    // Checked before anything is allocated, so a null result leaves no object behind under parent.
    const QJsonValue name = json.value(QStringLiteral("name"));
    if (!name.isString())
        return nullptr;
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    auto *object =
        new MeshObject(parent, name.toString(), clientMode, uuid.isString() ? uuid.toString() : QString());
    // Does not read "name", which the constructor has already set. The false keeps loading from
    // sending anything.
    object->fromJson(json, false);
    return object;
}

QVariant MeshObject::value(int index) const
{
    if (index < 0 || index >= SettingCount)
        return QVariant(0);
    // The two types are given out as key text, the form setValue expects, so copySettings can pass
    // a value straight on.
    if (index == MaterialType)
        return materialTypeKey(m_values[index].toInt());
    if (index == LightType)
        return lightTypeKey(m_values[index].toInt());
    return m_values[index];
}

void MeshObject::setValue(int index, const QVariant &value, bool remote)
{
    if (index < 0 || index >= SettingCount)
        return;
    // Applies only to the settings the user touched; local changes to the others are still stored
    // and go out with the same send.
    if (!remote && m_pendingEdits.holds(index))
        return; // the user's edit goes out with the pending send
    // Each case below copies the variant into a typed local, lets Utils::setIfChanged compare and
    // update it, and writes it back, so the variant keeps the type of its kind.
    bool changed = false;
    QVariant &stored = m_values[index];
    switch (Properties[index].kind) {
    case Kind::Text: {
        QString text = stored.toString();
        Utils::setIfChanged(value.toString(), text, changed);
        stored = text;
        break;
    }
    case Kind::Double: {
        bool isNumber = false;
        const double number = value.toDouble(&isNumber);
        // Both refusals return before the store and the timer, so the held value stays and no send
        // is started.
        if (!isNumber) {
            qCWarning(lcMotion) << MeshObjectPrefix << Properties[index].key << "refuses" << value.toString()
                                << "which is no number";
            return;
        }
        if (!std::isfinite(number)) {
            qCWarning(lcMotion) << MeshObjectPrefix << Properties[index].key
                                << "ignores a value that is not finite";
            return;
        }
        double held = stored.toDouble();
        Utils::setIfChanged(number, held, changed);
        // Corrected after the comparison: setting 0 where 1 is held counts as a change, stores 1
        // again and still leads to a send.
        if ((index == DeformX || index == DeformY || index == DeformZ) && held <= 0)
            held = 1.0;
        stored = held;
        break;
    }
    case Kind::Bool: {
        bool flag = stored.toBool();
        Utils::setIfChanged(value.toBool(), flag, changed);
        stored = flag;
        break;
    }
    case Kind::Uuid: {
        QUuid uuid = stored.toUuid();
        Utils::setIfChanged(value.toUuid(), uuid, changed);
        stored = uuid;
        break;
    }
    case Kind::Material:
    case Kind::Light: {
        // The value must be the key text, not the number: 3 would become the text "3", match no
        // key and be stored as 0.
        int type = stored.toInt();
        const QString key = value.toString();
        Utils::setIfChanged(index == MaterialType ? materialTypeFromKey(key) : lightTypeFromKey(key), type,
                            changed);
        stored = type;
        break;
    }
    }
    if (!changed)
        return;
    // Only a mirror marks its edits. In a back end m_burstRemote stays false, so a change made
    // with remote set also ends in sendLocalSettings.
    if (remote && m_clientMode) {
        m_pendingEdits.note(index);
        m_burstRemote = true;
    }
    m_settingsTimer->stop();
    // Without this the previous connection would remain and one timeout would run several sends.
    disconnect(m_settingsConnection);
    // Example in a mirror: a user's edit at 0 ms and a local change of another setting at 100 ms
    // give one client send at about 350 ms, because m_burstRemote is still set when the second
    // change picks the slot.
    m_settingsConnection =
        connect(m_settingsTimer, &QTimer::timeout, this,
                m_burstRemote ? &MeshObject::sendRemoteSettings : &MeshObject::sendLocalSettings);
    m_settingsTimer->start(SettingsDelayMs);
}

void MeshObject::copySettings(const MeshObject *other)
{
    if (!other)
        return;
    // Goes through setValue, so settings that already match start nothing, and those that differ
    // restart the same timer and share one send. In a mirror, a setting with an unsent user edit
    // keeps that edit.
    for (int index : CopyOrder)
        setValue(index, other->value(index), false);
}

QJsonObject MeshObject::toJson(bool noUuid, QList<QUuid> *libraries) const
{
    QJsonObject json;
    if (!noUuid)
        json.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    for (int i = 0; i < SettingCount; ++i) {
        const QString key = QLatin1String(Properties[i].key);
        switch (Properties[i].kind) {
        case Kind::Double:
            json.insert(key, m_values[i].toDouble());
            break;
        case Kind::Bool:
            json.insert(key, m_values[i].toBool());
            break;
        case Kind::Uuid:
            json.insert(key, Utils::uuidToText(m_values[i].toUuid()));
            break;
        default:
            // Text, Material and Light: value() turns the two type numbers into their keys, so the
            // JSON does not depend on the numbering.
            json.insert(key, value(i).toString());
            break;
        }
    }
    if (libraries) {
        // The contains test also covers what the caller's list held before, so one list can be
        // passed from object to object.
        const auto collect = [libraries](const QUuid &uuid) {
            if (!libraries->contains(uuid))
                libraries->append(uuid);
        };
        collect(m_values[Mesh].toUuid());
        collect(m_values[MaterialTexture].toUuid());
        // The five maps, indexes 26 to 30, are held as text and not as QUuid, so they are
        // converted before they can be compared with the entries collected so far.
        for (int i = MaterialBase; i <= MaterialAmbientOcclusion; ++i) {
            const QUuid map = Utils::textToUuid(m_values[i].toString());
            if (!map.isNull())
                collect(map);
        }
    }
    return json;
}

// The direct counterpart of setValue: it neither compares, nor looks at pending edits, nor starts
// the timer. On false the held value is untouched.
bool MeshObject::storeJson(int index, const QJsonValue &value)
{
    const Kind kind = Properties[index].kind;
    if (!jsonFits(kind, value))
        return false;
    switch (kind) {
    case Kind::Double:
        if (!std::isfinite(value.toDouble()))
            return false;
        m_values[index] = value.toDouble();
        break;
    case Kind::Bool:
        m_values[index] = value.toBool();
        break;
    case Kind::Uuid:
        m_values[index] = Utils::textToUuid(value.toString());
        break;
    case Kind::Material:
        m_values[index] = materialTypeFromKey(value.toString());
        break;
    case Kind::Light:
        m_values[index] = lightTypeFromKey(value.toString());
        break;
    case Kind::Text:
        m_values[index] = value.toString();
        break;
    }
    return true;
}

void MeshObject::fromJson(const QJsonObject &json, bool remote)
{
    // Starts at 1 because index 0 is the name, which loading leaves alone.
    for (int i = 1; i < SettingCount; ++i)
        storeJson(i, json.value(QLatin1String(Properties[i].key)));
    // Needs the intensity, so it follows the loop: {"light-intensity": 0.8} without a "light-type"
    // text becomes a pointlight, while an intensity of 0 leaves the type as it is.
    if (!json.value(QStringLiteral("light-type")).isString() && m_values[LightIntensity].toDouble() > 0)
        m_values[LightType] = 2; // pointlight

    // Earlier key names win over the current ones.
    const auto text = [&json](const char *key, QString *out) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isString())
            *out = v.toString();
        return v.isString();
    };
    QString s;
    // The order of these blocks decides which key wins: "mesh-colour" further down replaces this
    // colour when both are present.
    if (text("mesh-object", &s))
        m_values[MaterialDiffuseColour] = s;
    // A texture that is not null also selects the texture material, but "mesh-material-type" is
    // read later and overrides that: with "gooch" the texture is kept and the type ends as 5. A
    // null uuid clears the texture and leaves the type.
    if (text("mesh-material", &s)) {
        const QUuid texture = Utils::textToUuid(s);
        m_values[MaterialTexture] = texture;
        if (!texture.isNull())
            m_values[MaterialType] = 3; // texture
    }
    if (text("mesh-material-type", &s))
        m_values[MaterialType] = materialTypeFromKey(s);
    if (text("mesh-texture", &s))
        m_values[MaterialTexture] = Utils::textToUuid(s);
    if (text("mesh-colour", &s))
        m_values[MaterialDiffuseColour] = s;
    const QJsonValue alpha = json.value(QStringLiteral("mesh-alpha"));
    // Index 15 is "material-alpha", which has no name in the Setting enum.
    if (alpha.isDouble() && std::isfinite(alpha.toDouble()))
        m_values[15] = alpha.toDouble();

    if (remote)
        sendRemoteSettings();
}

void MeshObject::applyCommand(const QString &command, const QJsonObject &data)
{
    if (command != QLatin1String("meshobject-set-settings"))
        return;
    // The whole command is dropped, not just the edited settings. Once sendRemoteSettings has
    // cleared m_burstRemote, commands are applied again.
    if (m_clientMode && m_burstRemote) {
        qCDebug(lcMotion) << MeshObjectPrefix
                          << "settings echo ignored while the user's newer edit waits to be sent";
        return;
    }
    for (int index : CommandOrder) {
        const QJsonValue v = data.value(QLatin1String(Properties[index].key));
        const Kind kind = Properties[index].kind;
        if (!jsonFits(kind, v))
            continue;
        // Decoded here because QVariant's own conversion from a string to a uuid expects the
        // hexadecimal form, not the text that Utils::uuidToText writes.
        if (kind == Kind::Uuid)
            setValue(index, Utils::textToUuid(v.toString()), false);
        else
            setValue(index, v.toVariant(), false);
    }
}

QJsonObject MeshObject::statusJson(bool full) const
{
    Q_UNUSED(full)
    return QJsonObject();
}

bool MeshObject::setStatusJson(const QJsonObject &json)
{
    Q_UNUSED(json)
    return false;
}

QString MeshObject::materialTypeKey(int type)
{
    return keyOf(MaterialKeys, type, QStringLiteral("gooch"));
}

int MeshObject::materialTypeFromKey(const QString &key)
{
    return numberOf(MaterialKeys, key);
}

QString MeshObject::lightTypeKey(int type)
{
    return keyOf(LightKeys, type, QStringLiteral("directional-light"));
}

int MeshObject::lightTypeFromKey(const QString &key)
{
    return numberOf(LightKeys, key);
}

QString MeshObject::materialTypeLabel(int type)
{
    const int n = int(sizeof(MaterialLabels) / sizeof(MaterialLabels[0]));
    // Number 5 is "Gooch", matching the "gooch" fallback of materialTypeKey; change both together.
    // Translating at the call picks up the translator installed at that moment.
    return QCoreApplication::translate("MeshObject", MaterialLabels[type >= 0 && type < n ? type : 5]);
}

QString MeshObject::lightTypeLabel(int type)
{
    const int n = int(sizeof(LightLabels) / sizeof(LightLabels[0]));
    // Number 3 matches the "directional-light" fallback of lightTypeKey.
    return QCoreApplication::translate("MeshObject", LightLabels[type >= 0 && type < n ? type : 3]);
}

void MeshObject::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    // Replaces a "uuid" already in the data. The object is a by-value copy, so the caller's data
    // is unchanged.
    jsonObject.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    emit clientRemoteCommand(command, jsonObject);
}

void MeshObject::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    jsonObject.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    emit serverRemoteCommand(command, jsonObject);
}

// Leaves the pending edits alone: while there are any, m_burstRemote is set and setValue connects
// the other send. It emits directly because toJson already includes the uuid.
void MeshObject::sendLocalSettings()
{
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("meshobject-set-settings"), toJson());
}

void MeshObject::sendRemoteSettings()
{
    // Both are reset before the signals, so a setValue made by a directly connected slot starts a
    // new burst. toJson runs after settingsChanged and so includes what such a slot has changed.
    m_pendingEdits.clear();
    m_burstRemote = false;
    emit settingsChanged(this);
    emit clientRemoteCommand(QStringLiteral("meshobject-set-settings"), toJson());
}
