// Construction, settings, JSON and the command handler of an axis. The
// motion half is in axis_motion.cpp.

#include "motion/axis.h"

#include "core/jsonshape.h"
#include "core/utils.h"
#include "motion/curve.h"
#include "motion/device.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonValue>
#include <QTimer>

#include <cmath>

namespace {

const char *const AxisPrefix = "Axis:";
constexpr int SettingsDelay = 250; // ms: changes within it go out as one command

// One command name serves both directions: it carries a front end's edits to the back end and the
// back end's record to the front ends.
const QString SetSettings = QStringLiteral("construct-axis-set-settings");

// Defaults by setting index (index 0, "active", is kept apart).
constexpr double Defaults[Axis::SettingCount] = {0,  30000, 500,  1000, 1000, -30000, 0,   0,
                                                 50, 2000,  2000, 2000, 100,  100,    100, 0};

// JSON keys by setting index; the JSON code uses them as QLatin1String,
// which costs no text allocation per key.
const char *const Keys[Axis::SettingCount] = {"active",      "maxposition", "maxspeed",    "maxaccel",
                                              "maxweight",   "minposition", "minspeed",    "minaccel",
                                              "minweight",   "estopdecel",  "errordecel",  "deadmandecel",
                                              "manualspeed", "manualaccel", "manualdecel", "artdmxslot"};

QLatin1String jsonKey(int index)
{
    return QLatin1String(Keys[index]);
}

} // namespace

// A mirror (clientMode) gets neither simulator nor delay timer, so both pointers have to be tested
// before use. The curve exists only for a circuit axis, in either mode. The device list is not
// owned and may be null.
Axis::Axis(bool clientMode, int type, const std::atomic_int &constructLevel, ShowSettings *showSettings,
           const QUuid &uuid, QList<Device *> *devices, QObject *parent)
    : QObject(parent), m_type(type), m_uuid(uuid), m_clientMode(clientMode), m_constructLevel(constructLevel),
      m_showSettings(showSettings), m_devices(devices)
{
    m_settingsTimer = new QTimer(this);
    m_settingsTimer->setSingleShot(true);

    if (m_type == Circuit) {
        m_curve = new Curve(this, clientMode);
        connect(m_curve, &Curve::clientRemoteCommand, this, &Axis::receiveCommandForClient);
        connect(m_curve, &Curve::serverRemoteCommand, this, &Axis::receiveCommandForServer);
    }

    if (!m_clientMode) {
        m_simulator = new MotionControl(m_uuid, typeText(), this);
        // The simulator publishes under m_motionMutex (step, reference,
        // limits): the record is only stored there and delivered on the
        // axis's thread later.
        m_simulator->setPublisher(
            [this](const MotionControl::Current &record) { simulatorPublished(record); });
        m_simulator->setPeriod(10); // a start value; every engine tick passes its own period
        m_delayTimer = new QTimer(this);
        m_delayTimer->setSingleShot(true);
        m_delayTimer->setTimerType(Qt::PreciseTimer); // a coarse one may end up to 5 % early
        connect(m_delayTimer, &QTimer::timeout, this, &Axis::runDelayedMove);
        // Each settingsChanged passes the limits on to the simulator, so code that changes
        // m_settings directly has to emit it afterwards or the simulator keeps moving by the old
        // limits.
        connect(this, &Axis::settingsChanged, this, &Axis::sendSimulatorSettings);
        // Any statusUpdate raises the flag that statusToJson(false) tests and clears, so status
        // changes are collected between two polls.
        connect(this, &Axis::statusUpdate, this, &Axis::markStatusChanged);
    }

    // Starts at 1 because index 0, the active switch, lives in m_active and not in this array.
    for (int i = 1; i < SettingCount; ++i)
        m_settings[i] = Defaults[i];

    if (m_simulator) {
        sendSimulatorSettings(); // the limits hold from the start, not only after a change
        motionUpdated(m_simulator->current());
    }
}

Axis::~Axis() = default;

QString Axis::typeToText(int type)
{
    switch (type) {
    case X:
        return QStringLiteral("x");
    case Y:
        return QStringLiteral("y");
    case Z:
        return QStringLiteral("z");
    case Pitch:
        return QStringLiteral("pitch");
    case Tilt:
        return QStringLiteral("tilt");
    case Rotate:
        return QStringLiteral("rotate");
    case Circuit:
        return QStringLiteral("circuit");
    default:
        return QStringLiteral("notset");
    }
}

// Inverse of typeToText, found by trying each type from X to Circuit; the enum values therefore
// have to stay contiguous with these two at the ends. Unknown text gives NotSet.
int Axis::typeFromText(const QString &text)
{
    for (int type = X; type <= Circuit; ++type) {
        if (text == typeToText(type))
            return type;
    }
    return NotSet;
}

QString Axis::settingKey(int index)
{
    return index >= 0 && index < SettingCount ? QString::fromLatin1(Keys[index]) : QString();
}

// Takes the axis out of service at once, while the object itself lives on until the event loop
// runs deleteLater. The pointers are cleared under m_motionMutex, so whoever takes the mutex next
// finds no simulator, no armed move and no drive. Stopping the settings timer keeps a pending send
// from going out in the meantime.
void Axis::deleteAxis()
{
    m_settingsTimer->stop();
    MotionControl *simulator = nullptr;
    Device *device = nullptr;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        simulator = m_simulator;
        m_simulator = nullptr;
        m_armedGeneration = 0;
        m_universal.running = false;
        device = m_directDrive;
        m_directDrive = nullptr;
    }
    // The member is already null, so the disconnect goes through the local copy taken under the
    // lock.
    if (device)
        disconnect(device, nullptr, this, nullptr);
    if (m_delayTimer)
        m_delayTimer->stop();
    // Deleted only after the lock is released and m_simulator is null, so no holder of the mutex
    // can still reach it through the axis.
    delete simulator;
    deleteLater();
}

// Cancels the armed and the universal move in the same locked section as the quick stop, so
// another holder of the mutex sees either all of it done or none.
void Axis::stopSimulation()
{
    PriorityMutexLocker locker(&m_motionMutex);
    m_armedGeneration = 0;
    m_universal.running = false;
    if (m_simulator)
        m_simulator->quickStop();
}

Device *Axis::findDevice(const QUuid &uuid) const
{
    // A null uuid means "no device" and is never searched for.
    if (!m_devices || uuid.isNull())
        return nullptr;
    for (Device *device : qAsConst(*m_devices)) {
        if (device && device->uuid() == uuid)
            return device;
    }
    return nullptr;
}

QString Axis::logSource() const
{
    return QStringLiteral("Axis: ") + typeText() + QLatin1Char(' ') + Utils::uuidToText(m_uuid);
}

// --- status --------------------------------------------------------------------

void Axis::setOffset(double offset)
{
    if (!std::isfinite(offset)) {
        qCWarning(lcMotion) << AxisPrefix << typeText() << "refuses an offset that is not a finite number";
        return;
    }
    if (offset == m_offset)
        return;
    // m_position includes the offset, so it shifts by the difference and the axis's own position
    // stays put: at position 1200 with offset 200, a new offset of 500 gives 1500, and the own
    // position is 1000 before and after.
    m_position += offset - m_offset;
    m_offset = offset;
    emit statusUpdate(this);
}

// Takes the position without the offset: 1000 with an offset of 200 is stored as 1200. The speed
// drops to 0, as the value is set and not travelled to.
void Axis::setPosition(double ownPosition)
{
    if (!std::isfinite(ownPosition)) {
        qCWarning(lcMotion) << AxisPrefix << typeText() << "refuses a position that is not a finite number";
        return;
    }
    m_position = ownPosition + m_offset;
    m_speed = 0;
    emit statusUpdate(this);
}

void Axis::markStatusChanged()
{
    m_statusChanged = true;
}

// --- settings ----------------------------------------------------------------------

QVariant Axis::getSetting(int index) const
{
    // The active switch is returned as a bool and the others as doubles; an index out of range
    // reads as 0.
    if (index == Active)
        return QVariant(bool(m_active));
    if (index > Active && index < SettingCount)
        return QVariant(m_settings[index]);
    return QVariant(0);
}

// The entry for single changes: remote true marks an edit made here that has to be sent on, false
// a value that arrived or was copied. A value equal to the stored one ends here without a signal
// or a send. A changed one is stored at once, while validation and the command wait for the
// settings timer.
void Axis::setSetting(int index, const QVariant &value, bool remote)
{
    if (index < 0 || index >= SettingCount)
        return;
    if (!remote && m_pendingEdits.holds(index))
        return; // the user's edit goes out with the pending send
    bool changed = false;
    if (index == Active) {
        bool active = m_active;
        Utils::setIfChanged(value.toBool(), active, changed);
        m_active = active;
    } else {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // The check for finite numbers is separate because NaN and infinity convert to double with
        // ok set.
        if (!ok || !std::isfinite(number)) {
            qCWarning(lcMotion) << AxisPrefix << typeText() << "refuses" << settingKey(index) << "=" << value
                                << "(not a finite number)";
            return;
        }
        Utils::setIfChanged(number, m_settings[index], changed);
    }
    if (!changed)
        return;

    if (!remote && index == Active && !m_active)
        setDirectDrive(nullptr, false); // a switched-off axis lets go of its drive first
    if (remote && m_clientMode)
        m_pendingEdits.note(index);
    // A value arriving during a pending edit must not turn the remote send into a local one. If
    // the user edits maxspeed and a changed maxaccel arrives 100 ms later, the timer starts again
    // and fires at 350 ms, still through sendRemoteSettings and with maxspeed alone.
    restartSettingsTimer(remote || m_pendingEdits.any());
    if (!remote && m_simulator)
        motionUpdated(m_simulator->current());
    emit settingValueChanged(this, index);
}

// Gathers a burst of changes into one send: calls at 0, 100 and 200 ms lead to a single timeout at
// 450 ms. The old connection is dropped first, as the timer would otherwise run both send slots or
// one of them twice. The last call decides which slot runs.
void Axis::restartSettingsTimer(bool remote)
{
    m_settingsTimer->stop();
    disconnect(m_settingsConnection);
    m_settingsConnection = connect(m_settingsTimer, &QTimer::timeout, this,
                                   remote ? &Axis::sendRemoteSettings : &Axis::sendLocalSettings);
    m_settingsTimer->start(SettingsDelay);
}

bool Axis::settingsPending() const
{
    return m_settingsTimer->isActive();
}

// Goes through setSetting, so the copy obeys the same checks, spares settings with a pending edit
// here, and ends in one delayed send. Copying an inactive axis also releases this axis's direct
// drive.
void Axis::copySettingsFrom(const Axis *other)
{
    if (!other)
        return;
    for (int i = 0; i < SettingCount; ++i)
        setSetting(i, other->getSetting(i), false);
}

void Axis::sendLocalSettings()
{
    sendSettings(false);
}

void Axis::sendRemoteSettings()
{
    QList<int> edited;
    for (int index = 0; index < SettingCount; ++index) {
        if (m_pendingEdits.holds(index))
            edited.append(index);
    }
    // The edits are copied and cleared before sending, because sendSettings emits signals: an edit
    // made in a connected slot is then noted for the next send and not wiped by this one.
    m_pendingEdits.clear();
    sendSettings(true, edited);
}

// On the back end the limits are repaired before anything is emitted, so listeners and the
// outgoing record see the repaired values. A mirror only warns about pairs that would be refused
// and sends its edits unchanged. The list of edited indexes matters only for a remote send from a
// mirror; the other branches send the whole record.
void Axis::sendSettings(bool remote, const QList<int> &edited)
{
    if (!m_clientMode) {
        validateSettings();
    } else if (remote) {
        const SoftLimits limits = softLimits();
        const QList<int> refused = limits.refusedPairs();
        if (!refused.isEmpty()) {
            // A mirror does not repair: the back end judges the edit and
            // keeps its own pair.
            qCWarning(lcMotion).noquote()
                << AxisPrefix << typeText() << "sends" << limits.describeRefused(refused)
                << "unrepaired: the back end keeps its own";
        }
    }
    emit settingsChanged(this);
    if (remote && m_clientMode) {
        // Only what this station's user changed: a whole record would send
        // back the values another station changed meanwhile.
        QJsonObject json{{QStringLiteral("type"), typeText()}};
        for (const int index : edited) {
            if (index == Active)
                json.insert(jsonKey(Active), bool(m_active));
            else
                json.insert(jsonKey(index), m_settings[index]);
        }
        emit clientRemoteCommand(SetSettings, json);
    } else if (remote) {
        emit clientRemoteCommand(SetSettings, toJson());
    } else {
        emit serverRemoteCommand(SetSettings, toJson());
    }
}

// The fourteen limit settings are copied as one run (SoftLimits::read, write).
static_assert(SoftLimits::keepsFieldOrder<Axis>(), "the limit settings must stay in SoftLimits::Field order");

SoftLimits Axis::softLimits() const
{
    // Reads fourteen consecutive values starting at MaxPosition, index 1 to 14; the active switch
    // before them and the slot setting after them stay outside.
    return SoftLimits::read(SoftLimits::AxisRules, &m_settings[MaxPosition]);
}

// The shared repair with the axis's rules; each of its steps that changed a
// pair or a deceleration emits settingsChanged (once the values are stored).
// Afterwards maxaccel <= deadmandecel <= estopdecel <= errordecel.
void Axis::validateSettings()
{
    SoftLimits limits = softLimits();
    const int steps = limits.repair();
    limits.write(&m_settings[MaxPosition]);
    for (int i = 0; i < steps; ++i)
        emit settingsChanged(this);
}

// Repairs limits as validateSettings does, but reports the outcome as one line, to the log
// category and the log signal, and emits no settingsChanged itself. An empty line means there is
// nothing to report.
void Axis::validateLoadedSettings()
{
    SoftLimits limits = softLimits();
    const QString line = limits.repairLoaded();
    limits.write(&m_settings[MaxPosition]);
    if (line.isEmpty())
        return;
    qCWarning(lcMotion).noquote() << AxisPrefix << typeText() << Utils::uuidToText(m_uuid) << line;
    emit log(logSource(), QStringLiteral("Settings"), line);
}

SoftLimits::Judgement Axis::judgeLimits(const QMap<int, double> &changes) const
{
    // The judgement works on the copy that softLimits returns, so asking changes nothing in the
    // axis.
    return SoftLimits::judgeSettings(softLimits(), changes, MaxPosition);
}

// --- JSON ------------------------------------------------------------------------------

QJsonObject Axis::toJson() const
{
    // Every axis writes these keys; a circuit axis its curve besides.
    static const JsonShape shape([] {
        QStringList keys{QStringLiteral("type"), QStringLiteral("directdrive")};
        for (int i = Active; i < SettingCount; ++i)
            keys.append(jsonKey(i));
        return keys;
    }());
    QJsonObject json = shape.object();
    JsonShape::setText(json, QStringLiteral("type"), typeText());
    json.insert(jsonKey(Active), bool(m_active));
    for (int i = MaxPosition; i <= ManualDecel; ++i)
        json.insert(jsonKey(i), m_settings[i]);
    // The curve is inserted after the shape is taken, as its key is not among those common to all
    // axes.
    if (m_curve)
        json.insert(QStringLiteral("curve"), m_curve->toJson());
    json.insert(jsonKey(ArtDmxSlot), m_settings[ArtDmxSlot]);
    const Device *device = directDrive();
    // No drive is written as an empty text, not left out, because fromJson takes a missing key as
    // "leave the drive alone".
    JsonShape::setText(json, QStringLiteral("directdrive"),
                       device ? Utils::uuidToText(device->uuid()) : QString());
    return json;
}

// Applies only keys that are present and of the right type; the rest keep their values. The
// numbers go straight into m_settings, without setSetting's signals, timer or pending-edit check,
// and without repairing the limits, which is left to validateLoadedSettings. The single
// settingsChanged at the end comes when everything is in place.
void Axis::fromJson(const QJsonObject &json)
{
    const QJsonValue active = json.value(jsonKey(Active));
    if (active.isBool())
        m_active = active.toBool();
    for (int i = MaxPosition; i < SettingCount; ++i) {
        const QJsonValue value = json.value(jsonKey(i));
        if (value.isDouble() && std::isfinite(value.toDouble()))
            m_settings[i] = value.toDouble();
    }
    const QJsonValue curve = json.value(QStringLiteral("curve"));
    if (m_curve && curve.isObject())
        m_curve->fromJson(curve.toObject());
    const QJsonValue drive = json.value(QStringLiteral("directdrive"));
    // An empty text releases the drive, and so does a uuid that findDevice does not know; the
    // devices therefore have to be in the list before the axis is loaded.
    if (drive.isString()) {
        Device *device = nullptr;
        if (!drive.toString().isEmpty())
            device = findDevice(Utils::textToUuid(drive.toString()));
        setDirectDrive(device, false);
    }
    emit settingsChanged(this);
    if (m_simulator)
        motionUpdated(m_simulator->current());
}

// With all false it returns an empty object unless the status changed since the last such call,
// and clears the flag. With all true it returns the status in any case and leaves the flag alone,
// so a full request does not swallow the change that the next poll has to report.
QJsonObject Axis::statusToJson(bool all)
{
    if (!all) {
        if (!m_statusChanged)
            return QJsonObject();
        m_statusChanged = false;
    }
    // The numbers move with every report, the texts seldom: a kept object
    // takes the new numbers, a changed text builds it afresh.
    const double numbers[5] = {m_position, m_speed, m_accel, m_weight, m_offset};
    static const char *const NumberKeys[5] = {"position", "speed", "accel", "weight", "offset"};
    // Read once, so that the level name written and the level remembered for the kept object
    // belong together.
    const int level = m_level;
    if (!m_statusJson.holds(1) || m_statusJsonLevel != level ||
        m_statusJsonTextSerial != m_statusTextSerial) {
        static const JsonShape shape({QStringLiteral("position"), QStringLiteral("speed"),
                                      QStringLiteral("accel"), QStringLiteral("weight"),
                                      QStringLiteral("status"), QStringLiteral("offset"),
                                      QStringLiteral("info"), QStringLiteral("type")});
        QJsonObject json = shape.object();
        for (int i = 0; i < 5; ++i)
            json.insert(QLatin1String(NumberKeys[i]), numbers[i]);
        JsonShape::setText(json, QStringLiteral("status"), m_statusText);
        JsonShape::setText(json, QStringLiteral("info"), Utils::statusName(level));
        JsonShape::setText(json, QStringLiteral("type"), typeText());
        m_statusJson.keep(json, 1);
        // The kept object already holds these numbers; noting them here gives the later setNumber
        // calls their starting values.
        for (int i = 0; i < 5; ++i)
            m_statusJson.numberChanged(i, numbers[i]);
        m_statusJsonLevel = level;
        m_statusJsonTextSerial = m_statusTextSerial;
    } else {
        for (int i = 0; i < 5; ++i)
            m_statusJson.setNumber(i, QLatin1String(NumberKeys[i]), numbers[i]);
    }
    return m_statusJson.json();
}

// Takes over a reported status field by field; missing, mistyped or non-finite entries leave the
// old value. The position arrives with the offset included, as statusToJson writes it, so the new
// offset is stored without the shift that setOffset makes. However many fields changed,
// statusUpdate goes out once, at the end.
bool Axis::statusFromJson(const QJsonObject &json)
{
    bool changed = false;
    const auto number = [&json, &changed](const char *key, double &target) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isDouble() && std::isfinite(value.toDouble()))
            Utils::setIfChanged(value.toDouble(), target, changed);
    };
    number("position", m_position);
    number("speed", m_speed);
    number("accel", m_accel);
    number("weight", m_weight);
    number("offset", m_offset);
    const QJsonValue text = json.value(QStringLiteral("status"));
    // The serial tells statusToJson that its kept object has an outdated text, without comparing
    // strings on each report.
    if (text.isString() && Utils::setIfChanged(text.toString(), m_statusText, changed))
        ++m_statusTextSerial;
    const QJsonValue info = json.value(QStringLiteral("info"));
    if (info.isString()) {
        int level = m_level;
        Utils::setIfChanged(int(Utils::statusFromName(info.toString())), level, changed);
        m_level = level;
    }
    if (changed)
        emit statusUpdate(this);
    return changed;
}

// --- commands ----------------------------------------------------------------------

void Axis::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    // Adds the axis type, since the curve's own command does not say which axis it belongs to; the
    // prefix put on below is what applyPathCommand strips again on the receiving side.
    jsonObject.insert(QStringLiteral("type"), typeText());
    emit clientRemoteCommand(QStringLiteral("construct-axis-") + command, jsonObject);
}

void Axis::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    jsonObject.insert(QStringLiteral("type"), typeText());
    emit serverRemoteCommand(QStringLiteral("construct-axis-") + command, jsonObject);
}

// Tries the settings command first, then the motion commands, and hands what is left to the curve.
void Axis::processMessageFromRemote(const QString &command, const QJsonObject &json)
{
    if (command == SetSettings) {
        // Only the keys present apply; the others keep their stored values
        // (a front end sends the settings its user changed). A mirror takes
        // what its back end broadcasts as it stands. The back end judges the
        // command by its repaired result: the settings that would reset a
        // limit pair (or leave it inverted, so that the next broadcast
        // resets it), and the values it names that the repair would
        // replace, keep their stored values; the rest applies.
        SoftLimits::Judgement judgement;
        if (!m_clientMode) {
            // The numbers are collected first and judged together, so both halves of a limit pair
            // sent in one command are weighed as a pair and not one after the other.
            QMap<int, double> limits;
            for (int i = MaxPosition; i < SettingCount; ++i) {
                const QJsonValue value = json.value(jsonKey(i));
                if (value.isDouble() && std::isfinite(value.toDouble()))
                    limits.insert(i, value.toDouble());
            }
            judgement = judgeLimits(limits);
        }
        if (judgement.isRefused()) {
            qCWarning(lcMotion).noquote() << AxisPrefix << typeText() << Utils::uuidToText(m_uuid)
                                          << SoftLimits::refusedCommandText(SetSettings, judgement);
            emit log(logSource(), QStringLiteral("Settings"), SoftLimits::refusedLine(judgement));
        }
        const QJsonValue active = json.value(jsonKey(Active));
        if (active.isBool())
            setSetting(Active, active.toBool(), false);
        for (int i = MaxPosition; i < SettingCount; ++i) {
            // No finite check is needed here, as setSetting refuses such values itself. On a
            // mirror the judgement was never filled in, so no index is held back.
            const QJsonValue value = json.value(jsonKey(i));
            if (value.isDouble() && !judgement.kept.contains(i))
                setSetting(i, value.toDouble(), false);
        }
        // Every front end, the sender's included, then shows the kept
        // limits again (the broadcast follows even when nothing else
        // changed).
        if (judgement.isRefused())
            restartSettingsTimer(false);
        return;
    }
    if (applyMotionCommand(command, json))
        return;
    applyPathCommand(command, json);
}

void Axis::applyPathCommand(const QString &command, const QJsonObject &json)
{
    // The name is split at its hyphens and the first two parts are dropped:
    // "construct-axis-interpoint-add" would reach the curve as "interpoint-add". The size test
    // comes first because at(2) needs three parts. Other commands, and axes without a curve, are
    // passed over silently.
    const QStringList parts = command.split(QLatin1Char('-'));
    if (parts.size() <= 2 || parts.at(1) != QLatin1String("axis") ||
        parts.at(2) != QLatin1String("interpoint"))
        return;
    if (m_curve)
        m_curve->processMessageFromRemote(parts.mid(2).join(QLatin1Char('-')), json);
}
