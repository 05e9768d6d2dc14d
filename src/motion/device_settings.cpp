// Settings of a device: indexed access, coalesced broadcast, limit repair,
// copy, and the settings JSON of the show file and the "device-" commands.

#include "motion/device.h"

#include "core/jsonshape.h"
#include "core/utils.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonValue>
#include <QStringList>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// Changes enter through setSetting, which validates a value, stores it and restarts a single-shot
// timer; when the timer fires, one command carries the settings to the other side. In client mode,
// remote edits are collected in m_pendingEdits and only those keys are sent; otherwise the limits
// are repaired first and the full JSON goes out. The send, toJson and fromJson share the Keys
// table, so its order must match the setting indexes. fromJson fills the fields directly instead,
// so loading goes past the checks and the timer of setSetting.
const char *const DeviceSettingsPrefix = "Device:";

// Delay of the coalesced settings broadcast after the last change (ms).
constexpr int SettingsBroadcastDelay = 250;

// JSON keys by setting index; the JSON code uses them as QLatin1String,
// which costs no text allocation per key.
const char *const Keys[Device::SettingCount] = {
    "name",         "type",          "ip",           "port",        "maxposition",
    "maxspeed",     "maxaccel",      "maxweight",    "minposition", "minspeed",
    "minaccel",     "minweight",     "estopdecel",   "errordecel",  "deadmandecel",
    "manualspeed",  "manualaccel",   "manualdecel",  "premove",     "postmove",
    "loadscale",    "loadtare",      "encoderscale", "simulation",  "mediaoutput",
    "staticwindow", "dynamicwindow", "kp",           "kd",          "ki",
    "clamp-pi",     "artdmxslot",    "library-id",   "units"};

// A finite number from a variant of any numeric or numeric-text type.
bool deviceSettingsFiniteNumber(const QVariant &value, double *out)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    // Texts such as "nan" and "inf" convert with ok set, so finiteness needs its own test. On
    // failure *out keeps its old value.
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// A finite JSON number whose value, truncated toward zero, lies in [low, high].
bool integralInRange(const QJsonValue &value, double low, double high, int *out)
{
    if (!value.isDouble())
        return false;
    // Truncating before the range test decides the edge cases: with 0 to 65535, 65535.9 becomes
    // 65535 and passes, and -0.5 becomes zero and passes. The bounds must fit an int, or the cast
    // below is undefined.
    const double v = std::trunc(value.toDouble());
    // NaN compares false with both bounds, so the range test alone would let it through.
    if (!std::isfinite(v) || v < low || v > high)
        return false;
    *out = int(v);
    return true;
}

} // namespace

// An index outside the table yields a null string instead of reading past the end of Keys.
QString Device::settingKey(int index)
{
    if (index < 0 || index >= SettingCount)
        return QString();
    return QString::fromLatin1(Keys[index]);
}

bool Device::isNumberSetting(int index)
{
    // By the order of Keys these are indexes 4 to 22 and 25 to 31; the gap at 23 and 24 holds the
    // two flags. A setting added inside either range is treated as a double throughout this code.
    return (index >= MaxPosition && index <= EncoderScale) || (index >= StaticWindow && index <= ArtDmxSlot);
}

// Returns the first match and skips null entries. A null id is refused up front, so it can't match
// a device that has a null id itself.
Device *Device::findByUuid(const QUuid &uuid, const QList<Device *> &devices)
{
    if (uuid.isNull())
        return nullptr;
    for (Device *device : devices) {
        if (device && device->uuid() == uuid)
            return device;
    }
    return nullptr;
}

QVariant Device::getSetting(int index) const
{
    switch (index) {
    case Name:
        return m_name;
    case Type:
        return m_type;
    case Ip:
        return m_ip;
    case Port:
        return m_port;
    case Simulation:
        return m_simulation;
    case MediaOutput:
        return m_mediaOutput;
    case LibraryId:
        return m_libraryId;
    case Units:
        // The unit leaves as text because setSetting reads it back with unitFromName;
        // copySettingsFrom depends on that round trip.
        return Utils::unitName(m_unit);
    default:
        if (isNumberSetting(index))
            return number(Setting(index));
        qCWarning(lcMotion) << DeviceSettingsPrefix << m_name << "has no setting" << index;
        return QVariant();
    }
}

// A refused value leaves the setting as it was and returns before the timer and the signal. An
// accepted one is stored at once; only the broadcast waits.
void Device::setSetting(int index, const QVariant &value, bool remote)
{
    if (index < 0 || index >= SettingCount) {
        qCWarning(lcMotion) << DeviceSettingsPrefix << m_name << "ignores setting index" << index;
        return;
    }
    // A non-remote update for an index with an unsent edit is dropped, so it can't overwrite that
    // edit during the delay. Updates to other indexes still go through.
    if (!remote && m_pendingEdits.holds(index))
        return; // the user's edit goes out with the pending send
    bool changed = false;
    switch (index) {
    case Name:
        Utils::setIfChanged(value.toString(), m_name, changed);
        break;
    case Type:
        Utils::setIfChanged(value.toString(), m_type, changed);
        break;
    case Ip:
        Utils::setIfChanged(value.toString(), m_ip, changed);
        break;
    case Port: {
        double v = 0;
        bool ok = deviceSettingsFiniteNumber(value, &v);
        // The finite test must come first, as it screens out NaN and infinity before the integer
        // conversion. Text such as "80.5" passes that test but fails toLongLong, which clears ok,
        // so it is refused.
        const qlonglong port = ok ? value.toLongLong(&ok) : -1;
        if (!ok || port < 0 || port > 65535) {
            qCWarning(lcMotion) << DeviceSettingsPrefix << m_name << "ignores port" << value
                                << "(not in 0-65535)";
            return;
        }
        Utils::setIfChanged(int(port), m_port, changed);
        break;
    }
    case LibraryId: {
        double v = 0;
        if (!deviceSettingsFiniteNumber(value, &v) || std::trunc(v) < std::numeric_limits<int>::min() ||
            std::trunc(v) > std::numeric_limits<int>::max()) {
            qCWarning(lcMotion) << DeviceSettingsPrefix << m_name << "ignores library-id" << value;
            return;
        }
        Utils::setIfChanged(value.toInt(), m_libraryId, changed);
        break;
    }
    case Simulation:
        Utils::setIfChanged(value.toBool(), m_simulation, changed);
        break;
    case MediaOutput:
        Utils::setIfChanged(value.toBool(), m_mediaOutput, changed);
        break;
    case Units: {
        // Compared as the unit the text names, so an unknown text on a
        // device whose unit is already unknown changes nothing.
        Utils::setIfChanged(int(Utils::unitFromName(value.toString())), m_unit, changed);
        break;
    }
    // The index check at the top leaves just the number settings here. A minimum isn't compared
    // with its maximum at this point, so a pair may be crossed until the send, where
    // sendSettingsCommand deals with it.
    default: {
        double v = 0;
        if (!deviceSettingsFiniteNumber(value, &v)) {
            qCWarning(lcMotion) << DeviceSettingsPrefix << m_name << "ignores" << settingKey(index) << value
                                << "(not a finite number)";
            return;
        }
        // number() gives access to the stored element itself, so setIfChanged writes straight into
        // the settings.
        Utils::setIfChanged(v, number(Setting(index)), changed);
        break;
    }
    }
    // Writing the value already held ends here, so an echoed setting neither restarts the timer
    // nor causes another broadcast.
    if (!changed)
        return;

    if (index == Ip || index == Port)
        updateLinkHost();
    // Runs for each changed setting, not just Simulation, because applySimulationMode also hands
    // the limits and move delays to the simulator.
    if (!m_clientMode)
        applySimulationMode();
    if (remote && m_clientMode)
        m_pendingEdits.note(index);
    // A non-remote change that arrives while edits are pending must keep the remote send.
    // Otherwise the restarted timer would call sendLocalSettings and the edits would stay unsent.
    restartSettingsTimer(remote || m_pendingEdits.any());
    emit settingValueChanged(this, index);
}

// Each call pushes the send back by the full delay: changes at 0, 100 and 200 ms lead to one send
// at 450 ms. The latest call also decides which of the two send slots runs.
void Device::restartSettingsTimer(bool remote)
{
    m_settingsTimer->stop();
    m_settingsTimer->setSingleShot(true);
    // Without this, each restart would add another connection and one timeout would send several
    // times.
    disconnect(m_settingsConnection);
    m_settingsConnection = connect(m_settingsTimer, &QTimer::timeout, this,
                                   remote ? &Device::sendRemoteSettings : &Device::sendLocalSettings);
    m_settingsTimer->start(SettingsBroadcastDelay);
}

void Device::sendLocalSettings()
{
    sendSettingsCommand(false);
}

void Device::sendRemoteSettings()
{
    QList<int> edited;
    for (int index = 0; index < SettingCount; ++index) {
        if (m_pendingEdits.holds(index))
            edited.append(index);
    }
    // Cleared before sending, so an edit made by a slot during the emits below is kept for the
    // next send instead of being wiped afterwards.
    m_pendingEdits.clear();
    sendSettingsCommand(true, edited);
}

// The edited list matters only for a remote send in client mode; the other paths send the full
// settings.
void Device::sendSettingsCommand(bool remote, const QList<int> &edited)
{
    if (!m_clientMode) {
        // The repair must precede both settingsChanged and toJson, so that listeners and the
        // command see the same corrected limits.
        normaliseLimits();
    } else if (remote) {
        const SoftLimits limits = softLimits();
        const QList<int> refused = limits.refusedPairs();
        if (!refused.isEmpty()) {
            // A mirror does not repair: the show server judges the edit and
            // keeps its own pair.
            qCWarning(lcMotion).noquote()
                << DeviceSettingsPrefix << m_name << "sends" << limits.describeRefused(refused)
                << "unrepaired: the show server keeps its own";
        }
    }
    emit settingsChanged(this);
    // Only the edited keys go out, beside the uuid that names the device: after a change of
    // maxspeed alone, the object holds uuid and maxspeed. Other values of this mirror, which may
    // be out of date, are left out.
    if (remote && m_clientMode) {
        QJsonObject settings{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}};
        for (const int index : edited)
            settings.insert(QLatin1String(Keys[index]), settingJson(index));
        emit clientRemoteCommand(QStringLiteral("device-set-settings"), settings);
        return;
    }
    const QJsonObject settings = toJson();
    if (remote)
        emit clientRemoteCommand(QStringLiteral("device-set-settings"), settings);
    else
        emit serverRemoteCommand(QStringLiteral("device-set-settings"), settings);
}

// The fourteen limit settings are copied as one run (SoftLimits::read, write).
static_assert(SoftLimits::keepsFieldOrder<Device>(),
              "the limit settings must stay in SoftLimits::Field order");

// Returns a copy of the fourteen consecutive numbers that start at MaxPosition. Changing the copy
// has no effect on the device until write() puts it back.
SoftLimits Device::softLimits() const
{
    return SoftLimits::read(SoftLimits::DriveRules, &m_numbers[MaxPosition]);
}

void Device::normaliseLimits()
{
    SoftLimits limits = softLimits();
    limits.repair();
    limits.write(&m_numbers[MaxPosition]);
}

// Differs from normaliseLimits in reporting: repairLoaded returns a text, which goes to both the
// warning output and the log signal. The limits are written back even when that text is empty.
void Device::normaliseLoadedLimits()
{
    SoftLimits limits = softLimits();
    const QString line = limits.repairLoaded();
    limits.write(&m_numbers[MaxPosition]);
    if (line.isEmpty())
        return;
    qCWarning(lcMotion).noquote() << DeviceSettingsPrefix << m_name << line;
    emit log(QStringLiteral("Device: ") + m_name, QStringLiteral("Settings"), line);
}

// Tries the changes against a copy of the limits, so the device itself stays unchanged whatever
// the judgement is.
SoftLimits::Judgement Device::judgeLimits(const QMap<int, double> &changes) const
{
    return SoftLimits::judgeSettings(softLimits(), changes, MaxPosition);
}

void Device::copySettingsFrom(const Device *other)
{
    if (!other) {
        qCWarning(lcMotion) << DeviceSettingsPrefix << m_name << "cannot copy settings from no device";
        return;
    }
    // Starting at Type leaves out the name, and ip and port are skipped, so this device keeps its
    // own identity and connection address.
    for (int index = Type; index < SettingCount; ++index) {
        if (index == Ip || index == Port)
            continue;
        // Going through setSetting validates each value and protects pending edits. Each change
        // restarts the same timer, so the whole copy ends in one broadcast.
        setSetting(index, other->getSetting(index), false);
    }
}

// The remote form sends just the uuid as a request and writes nothing to a link itself. The local
// form does nothing, and logs nothing, when there is no link.
void Device::sendSettings(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("device-send-settings-command"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}});
        return;
    }
    if (!m_link)
        return;
    writeSettingsToLink(toJson());
    emit log(QStringLiteral("Device: ") + m_name, QStringLiteral("KX-NET"),
             QStringLiteral("Sending Settings"));
}

// An index that is neither listed nor a number setting gives a JSON null.
QJsonValue Device::settingJson(int index) const
{
    switch (index) {
    case Name:
        return m_name;
    case Type:
        return m_type;
    case Ip:
        return m_ip;
    case Port:
        return double(m_port);
    case Simulation:
        return m_simulation;
    case MediaOutput:
        return m_mediaOutput;
    case LibraryId:
        return double(m_libraryId);
    case Units:
        return Utils::unitName(m_unit);
    default:
        return isNumberSetting(index) ? QJsonValue(number(Setting(index))) : QJsonValue();
    }
}

QJsonObject Device::toJson(QList<QUuid> *usedLibraries) const
{
    // The key list is built once, on the first call. It must stay in step with the inserts below:
    // nine named keys plus one for each number setting.
    static const JsonShape shape([] {
        QStringList keys{
            QStringLiteral("name"),        QStringLiteral("type"),       QStringLiteral("uuid"),
            QStringLiteral("ip"),          QStringLiteral("port"),       QStringLiteral("simulation"),
            QStringLiteral("mediaoutput"), QStringLiteral("library-id"), QStringLiteral("units")};
        for (int index = 0; index < SettingCount; ++index) {
            if (isNumberSetting(index))
                keys.append(QLatin1String(Keys[index]));
        }
        return keys;
    }());
    QJsonObject json = shape.object();
    JsonShape::setText(json, QStringLiteral("name"), m_name);
    JsonShape::setText(json, QStringLiteral("type"), m_type);
    JsonShape::setText(json, QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    JsonShape::setText(json, QStringLiteral("ip"), m_ip);
    json.insert(QStringLiteral("port"), double(m_port));
    for (int index = 0; index < SettingCount; ++index) {
        if (isNumberSetting(index))
            json.insert(QLatin1String(Keys[index]), number(Setting(index)));
    }
    json.insert(QStringLiteral("simulation"), m_simulation);
    json.insert(QStringLiteral("mediaoutput"), m_mediaOutput);
    json.insert(QStringLiteral("library-id"), double(m_libraryId));
    JsonShape::setText(json, QStringLiteral("units"), Utils::unitName(m_unit));

    // The type text can be the id of a library entry. Text that gives a null id is skipped, and
    // the contains test keeps an id single when several devices add to the same list.
    if (usedLibraries) {
        const QUuid entry = Utils::textToUuid(m_type);
        if (!entry.isNull() && !usedLibraries->contains(entry))
            usedLibraries->append(entry);
    }
    return json;
}

Device *Device::fromJson(const QJsonObject &data, int clientMode, ShowSettings *showSettings, Items *parent)
{
    const QJsonValue name = data.value(QStringLiteral("name"));
    const QJsonValue uuid = data.value(QStringLiteral("uuid"));
    const QJsonValue ip = data.value(QStringLiteral("ip"));
    // A missing key reads as undefined, which is no string, so absent and wrongly typed values are
    // refused alike.
    if (!name.isString() || !uuid.isString() || !ip.isString()) {
        qCWarning(lcMotion) << DeviceSettingsPrefix
                            << "no device made: \"name\", \"uuid\" and \"ip\" must be texts";
        return nullptr;
    }
    int port = 0;
    // The port is required too. A fraction is cut off, so 80.7 loads as 80.
    if (!integralInRange(data.value(QStringLiteral("port")), 0, 65535, &port)) {
        qCWarning(lcMotion) << DeviceSettingsPrefix << "no device made for" << name.toString()
                            << ": \"port\" must be a number in 0-65535";
        return nullptr;
    }

    auto *device = new Device(parent, name.toString(), clientMode != 0, showSettings, ip.toString(),
                              quint16(port), uuid.toString());

    const auto wrongType = [device](QLatin1String key) {
        qCWarning(lcMotion) << DeviceSettingsPrefix << device->m_name << "keeps the default of" << key
                            << ": stored value has the wrong type";
    };
    // Name, ip and port already went to the constructor. The remaining settings are optional, and
    // the device starts with its defaults, so one bad value costs only that setting.
    for (int index = Type; index < SettingCount; ++index) {
        if (index == Ip || index == Port)
            continue;
        const QLatin1String key(Keys[index]);
        // An absent key keeps the default without a warning; only a present value of the wrong
        // kind is reported.
        if (!data.contains(key))
            continue;
        const QJsonValue value = data.value(key);
        if (index == Type || index == Units) {
            if (!value.isString()) {
                wrongType(key);
            } else if (index == Type) {
                device->m_type = value.toString();
            } else {
                device->m_unit = Utils::unitFromName(value.toString());
            }
        } else if (index == Simulation || index == MediaOutput) {
            if (!value.isBool())
                wrongType(key);
            else
                (index == Simulation ? device->m_simulation : device->m_mediaOutput) = value.toBool();
        } else if (index == LibraryId) {
            // integralInRange writes its result only on success, so passing the member directly
            // leaves the default in place on failure.
            if (!integralInRange(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                 &device->m_libraryId))
                wrongType(key);
        } else if (!value.isDouble() || !std::isfinite(value.toDouble())) {
            wrongType(key);
        } else {
            // Limits are stored as read, without comparing minimum and maximum;
            // normaliseLoadedLimits is the separate step for that.
            device->number(Setting(index)) = value.toDouble();
        }
    }

    // Comes after the loop so that the simulator receives the loaded limits and delays, not the
    // defaults.
    if (!device->m_clientMode)
        device->applySimulationMode();
    return device;
}
