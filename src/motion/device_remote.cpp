// Status transfer of a device and its command handler.
//
// Everything arriving here came from a peer or from the drive: every field is
// checked for its JSON type, finiteness and range before it is used, and a
// command with a field that fails the check changes nothing.

#include "motion/device.h"

#include "core/jsontextwriter.h"
#include "core/measurementlog.h"
#include "core/utils.h"
#include "motion/motiongate.h"
#include "platform/logcategories.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QJsonValue>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Shared start of the log lines in this file. The warnings written inside parseMotionCommand carry
// it without the device's name, the others put m_name right after it.
const char *const DeviceRemotePrefix = "Device:";

// A JSON number that is finite.
bool finiteDouble(const QJsonValue &value, double *out)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return false;
    *out = value.toDouble();
    return true;
}

// A JSON number that, truncated toward zero, fits an int.
bool jsonInt(const QJsonValue &value, int *out)
{
    // The fraction is cut off before the range test, so 7.9 becomes 7, -0.5 becomes 0 and
    // 2147483647.5 still fits as 2147483647. The test must precede the cast: converting a double
    // beyond the int range is undefined behaviour in C++. On failure *out is left alone.
    double v = 0;
    if (!finiteDouble(value, &v))
        return false;
    v = std::trunc(v);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    *out = int(v);
    return true;
}

// The parameter, APC and diagnostics keys with their members.
struct IntKey
{
    const char *key;
    // A pointer to member, so one loop can compare and assign different fields through
    // this->*member instead of repeating the code for each key.
    int Device::*member;
};

// A date code DDMMYYYY as the seconds since the epoch of the start of that
// day in local time; 0 (no date) for a code that names no valid date.
int dateCodeToSeconds(int code)
{
    // The code is split by decimal places. For 1022024 the year is 1022024 % 10000 = 2024, the
    // month is 102 % 100 = 2 and the day is 1, so a day below 10 needs no leading zero. Code 0
    // gives day 0 of month 0, which QDate rejects.
    const QDate date(code % 10000, (code / 10000) % 100, code / 1000000);
    if (!date.isValid())
        return 0;
    return int(QDateTime(date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
}

// For keys that come from a table as plain pointers; QStringLiteral takes only a literal written
// in place.
QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

} // namespace

// --- Status transfer -------------------------------------------------------

QJsonObject Device::statusToJson(bool all)
{
    // Builds either the full status or the delta since the last one taken, group by group: one
    // changed value sends its whole group. That matters on the receiving side, where
    // statusFromJson takes the status, parameter and APC groups only when they are complete.
    QJsonObject json;
    // Tells whether a group is to be written. A delta consumes the flag, so the same change is not
    // sent twice; a full status leaves the flags raised, so a pending delta still goes out
    // afterwards.
    const auto take = [all](bool &flag) {
        if (all)
            return true;
        const bool write = flag;
        flag = false;
        return write;
    };
    if (take(m_statusChanged)) {
        json.insert(QStringLiteral("position"), m_position);
        json.insert(QStringLiteral("speed"), m_speed);
        json.insert(QStringLiteral("accel"), m_accel);
        json.insert(QStringLiteral("weight"), m_weight);
        json.insert(QStringLiteral("version"), m_version);
        // The pairing is crossed on purpose: stored files and peers read the
        // text under "status" and the level's name under "info".
        json.insert(QStringLiteral("status"), m_info);
        json.insert(QStringLiteral("info"), Utils::statusName(m_status));
    }
    if (take(m_driverChanged))
        json.insert(QStringLiteral("driver-uuid"), Utils::uuidToText(driverUuid()));
    // The request counter travels with number and value. Without it, a repeated read with the same
    // result would look unchanged to a receiver.
    if (take(m_parameterChanged)) {
        json.insert(QStringLiteral("parameter-number"), m_parameterNumber);
        json.insert(QStringLiteral("parameter-value"), m_parameterValue);
        json.insert(QStringLiteral("parameter-request"), m_parameterRequests);
    }
    if (take(m_apcChanged)) {
        json.insert(QStringLiteral("apc-config"), m_apcConfig);
        json.insert(QStringLiteral("apc-controller"), m_apcController);
        json.insert(QStringLiteral("apc-machine"), m_apcMachine);
        json.insert(QStringLiteral("apc-safety"), m_apcSafety);
    }
    if (take(m_diagnosticsChanged)) {
        json.insert(QStringLiteral("serial-number"), m_serialNumber);
        json.insert(QStringLiteral("running-time"), m_runningTime);
        json.insert(QStringLiteral("brake-1-cycle"), m_brake1Cycles);
        json.insert(QStringLiteral("brake-2-cycle"), m_brake2Cycles);
        json.insert(QStringLiteral("last-maintenance-day"), m_lastMaintenanceDay);
        json.insert(QStringLiteral("watchdog"), m_watchdog);
        json.insert(QStringLiteral("travelled-distance"), m_travelledDistance);
        json.insert(QStringLiteral("ptc-resistance"), m_ptcResistance);
        json.insert(QStringLiteral("load-ua"), m_loadMicroAmps);
        json.insert(QStringLiteral("load-kg"), m_loadKg);
        json.insert(QStringLiteral("last-inspection-day"), m_lastInspectionDay);
    }
    // The uuid alone is no news: with no group taken the object stays empty, which tells the
    // caller that there is nothing to send.
    if (!json.isEmpty())
        json.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    return json;
}

// Writes the same keys and values as statusToJson, but straight into a byte buffer without
// building a QJsonObject. Both methods consume the same change flags, so a delta taken through one
// is gone for the other. A key added to one of them has to be added to the other, here at its
// sorted place.
bool Device::appendStatusText(bool all, QByteArray &out)
{
    const auto take = [all](bool &flag) {
        if (all)
            return true;
        const bool write = flag;
        flag = false;
        return write;
    };
    // Each flag is taken in a statement of its own. Put directly into the || below, the evaluation
    // would stop at the first raised flag, and the rest would neither be cleared nor written.
    const bool status = take(m_statusChanged);
    const bool driver = take(m_driverChanged);
    const bool parameter = take(m_parameterChanged);
    const bool apc = take(m_apcChanged);
    const bool diagnostics = take(m_diagnosticsChanged);
    // With nothing to write, out stays exactly as the caller passed it, without even an opening
    // brace.
    if (!(status || driver || parameter || apc || diagnostics))
        return false;
    // The keys in the order a JSON object keeps them (sorted by code unit).
    // Each key with its separator, quotes and colon in one append (a delta
    // of 500 moving devices holds some 5,000 keys).
    char separator = '{';
    // The name is taken as a reference to its array, so sizeof gives the length at compile time,
    // terminator included. For "uuid" that is 5, so length is 4 and 8 bytes are appended:
    // separator, quote, four letters, quote, colon. The separator starts as the opening brace and
    // turns into a comma after the first key, so no caller has to know which key comes first.
    const auto key = [&out, &separator](const auto &name) {
        constexpr int MaxKey = 32;
        const int length = int(sizeof(name)) - 1;
        // Guards the stack buffer: a name has at most 31 characters, which with the four extra
        // bytes makes 35 of the 36 available. A longer key fails to compile instead of overrunning
        // the buffer.
        static_assert(sizeof(name) <= MaxKey, "status keys are short");
        char text[MaxKey + 4];
        text[0] = separator;
        text[1] = '"';
        std::memcpy(text + 2, name, size_t(length));
        text[length + 2] = '"';
        text[length + 3] = ':';
        out.append(text, length + 4);
        separator = ',';
    };
    const auto number = [&](const auto &name, double value) {
        key(name);
        JsonTextWriter::appendNumber(value, out);
    };
    const auto string = [&](const auto &name, const QString &value) {
        key(name);
        JsonTextWriter::appendString(value, out);
    };
    // The strings of every delta of a moving device that do not move: their
    // kept text.
    const auto kept = [&](const auto &name, const QByteArray &text) {
        key(name);
        out.append(text);
    };
    // An empty kept text means that it was not built yet, since a written JSON string has at least
    // its two quotes. The source value is stored beside the text, so a changed uuid is noticed
    // here without the setter having to reset anything.
    if (m_statusText.uuidText.isEmpty() || m_statusText.uuid != m_uuid) {
        m_statusText.uuid = m_uuid;
        m_statusText.uuidText.clear();
        JsonTextWriter::appendString(Utils::uuidToText(m_uuid), m_statusText.uuidText);
    }
    // The two status texts are refreshed only when their group goes out. They may be stale in
    // between, which does no harm because they are written only under the same condition.
    if (status) {
        if (m_statusText.infoText.isEmpty() || m_statusText.info != m_info) {
            m_statusText.info = m_info;
            m_statusText.infoText.clear();
            JsonTextWriter::appendString(m_info, m_statusText.infoText);
        }
        const int level = m_status;
        if (m_statusText.level != level) {
            m_statusText.level = level;
            m_statusText.levelText.clear();
            JsonTextWriter::appendString(Utils::statusName(level), m_statusText.levelText);
        }
    }
    // From here the groups are interleaved, because the order of the keys decides and not the
    // group. "load-kg" stands before "load-ua", and "uuid" falls between "travelled-distance" and
    // "version". The same group condition therefore comes up several times.
    if (status)
        number("accel", m_accel);
    if (apc) {
        number("apc-config", m_apcConfig);
        number("apc-controller", m_apcController);
        number("apc-machine", m_apcMachine);
        number("apc-safety", m_apcSafety);
    }
    if (diagnostics) {
        number("brake-1-cycle", m_brake1Cycles);
        number("brake-2-cycle", m_brake2Cycles);
    }
    if (driver)
        string("driver-uuid", Utils::uuidToText(driverUuid()));
    // The crossed pairing again: "info" carries the name of the level, while the text kept from
    // m_info follows under "status".
    if (status)
        kept("info", m_statusText.levelText);
    if (diagnostics) {
        number("last-inspection-day", m_lastInspectionDay);
        number("last-maintenance-day", m_lastMaintenanceDay);
        number("load-kg", m_loadKg);
        number("load-ua", m_loadMicroAmps);
    }
    if (parameter) {
        number("parameter-number", m_parameterNumber);
        number("parameter-request", m_parameterRequests);
        number("parameter-value", m_parameterValue);
    }
    if (status)
        number("position", m_position);
    if (diagnostics) {
        number("ptc-resistance", m_ptcResistance);
        number("running-time", m_runningTime);
        number("serial-number", m_serialNumber);
    }
    if (status) {
        number("speed", m_speed);
        // Crossed on purpose, as in statusToJson.
        kept("status", m_statusText.infoText);
    }
    if (diagnostics)
        number("travelled-distance", m_travelledDistance);
    // Written without a condition, since this point is reached only when at least one group goes
    // out.
    kept("uuid", m_statusText.uuidText);
    if (status)
        number("version", m_version);
    if (diagnostics)
        number("watchdog", m_watchdog);
    if (status)
        number("weight", m_weight);
    out.append('}');
    return true;
}

// The receiving side of statusToJson. It takes full statuses and deltas alike: a group that is
// missing or incomplete is passed over, and the others still apply. Signals follow only from
// values that differ, so a repeated status stays quiet.
void Device::statusFromJson(const QJsonObject &status)
{
    bool changed = false;

    // Status group: all six keys or none.
    double position = 0, speed = 0, accel = 0, weight = 0;
    // Read crossed, to match statusToJson: the text under "status" goes to m_info, and the name
    // under "info" is turned back into the level for m_status.
    const QJsonValue infoText = status.value(QStringLiteral("status"));
    const QJsonValue levelName = status.value(QStringLiteral("info"));
    // Only the types are tested here. A delta without the status group fails this test and is
    // skipped without a warning, because that is normal traffic; the warning further down is for a
    // group that is complete but holds a value that is not finite.
    const bool haveGroup = status.value(QStringLiteral("position")).isDouble() &&
                           status.value(QStringLiteral("speed")).isDouble() &&
                           status.value(QStringLiteral("accel")).isDouble() &&
                           status.value(QStringLiteral("weight")).isDouble() && infoText.isString() &&
                           levelName.isString();
    if (haveGroup) {
        // All four numbers are read into locals before the first member is assigned, so one that
        // is not finite leaves the whole group as it was.
        if (finiteDouble(status.value(QStringLiteral("position")), &position) &&
            finiteDouble(status.value(QStringLiteral("speed")), &speed) &&
            finiteDouble(status.value(QStringLiteral("accel")), &accel) &&
            finiteDouble(status.value(QStringLiteral("weight")), &weight)) {
            const auto assign = [&changed](double value, double &target) {
                if (value != target) {
                    target = value;
                    changed = true;
                }
            };
            assign(position, m_position);
            assign(speed, m_speed);
            assign(accel, m_accel);
            assign(weight, m_weight);
            if (infoText.toString() != m_info) {
                m_info = infoText.toString();
                changed = true;
            }
            const int level = Utils::statusFromName(levelName.toString());
            if (level != m_status) {
                m_status = level;
                changed = true;
            }
        } else {
            qCWarning(lcMotion) << DeviceRemotePrefix << m_name
                                << "skips a status with values that are not finite";
        }
    }

    double version = 0;
    // The version is sent with the status group but is taken on its own, and a new one is reported
    // through settingsChanged. It does not set changed, so a new version alone causes no
    // statusUpdate.
    if (finiteDouble(status.value(QStringLiteral("version")), &version) && version != m_version) {
        m_version = version;
        emit settingsChanged(this);
    }

    const QJsonValue driver = status.value(QStringLiteral("driver-uuid"));
    if (driver.isString()) {
        const QUuid uuid = Utils::textToUuid(driver.toString());
        // Compared before the call, so the driver that is already set does not run setDriverUuid
        // again or count as a change.
        if (uuid != m_driverUuid) {
            setDriverUuid(uuid);
            changed = true;
        }
    }

    // A group whose keys are all valid ints; assigns all of them when any
    // differs and reports whether it did.
    const auto applyGroup = [this, &status](std::initializer_list<IntKey> keys) {
        // Room for four values, which is the limit for a key list given to applyGroup. The longest
        // one, the APC group, uses all four; a longer list needs a larger array.
        int values[4] = {};
        int i = 0;
        for (const IntKey &k : keys) {
            // A missing key yields an undefined value, which jsonInt rejects, so absent and
            // malformed keys end the same way: nothing is assigned and the group counts as
            // unchanged.
            if (!jsonInt(status.value(text(k.key)), &values[i++]))
                return false;
        }
        bool differs = false;
        i = 0;
        for (const IntKey &k : keys)
            differs |= this->*k.member != values[i++];
        if (!differs)
            return false;
        i = 0;
        for (const IntKey &k : keys)
            this->*k.member = values[i++];
        return true;
    };
    // The counter is part of the comparison. If number and value arrive again as 12 and 500 but
    // the request count goes from 3 to 4, the group differs and parameterUpdate is emitted for the
    // repeated read.
    if (applyGroup({{"parameter-number", &Device::m_parameterNumber},
                    {"parameter-value", &Device::m_parameterValue},
                    {"parameter-request", &Device::m_parameterRequests}})) {
        emit parameterUpdate(this);
        changed = true;
    }
    if (applyGroup({{"apc-config", &Device::m_apcConfig},
                    {"apc-controller", &Device::m_apcController},
                    {"apc-machine", &Device::m_apcMachine},
                    {"apc-safety", &Device::m_apcSafety}})) {
        emit apcUpdate(this);
        changed = true;
    }

    bool diagnosticsChanged = false;
    // Unlike the groups above, these keys apply one by one: a missing or bad one is skipped and
    // the rest still count. The values are in stored form here. The two days are already seconds
    // and the distance is a single number, while applyInternalDiagnostics receives date codes and
    // two words.
    static const IntKey diagnostics[] = {{"serial-number", &Device::m_serialNumber},
                                         {"running-time", &Device::m_runningTime},
                                         {"brake-1-cycle", &Device::m_brake1Cycles},
                                         {"brake-2-cycle", &Device::m_brake2Cycles},
                                         {"last-maintenance-day", &Device::m_lastMaintenanceDay},
                                         {"watchdog", &Device::m_watchdog},
                                         {"travelled-distance", &Device::m_travelledDistance},
                                         {"ptc-resistance", &Device::m_ptcResistance},
                                         {"load-ua", &Device::m_loadMicroAmps},
                                         {"load-kg", &Device::m_loadKg},
                                         {"last-inspection-day", &Device::m_lastInspectionDay}};
    for (const IntKey &k : diagnostics) {
        int value = 0;
        if (jsonInt(status.value(text(k.key)), &value))
            Utils::setIfChanged(value, this->*k.member, diagnosticsChanged);
    }

    // Comes last so that listeners of statusUpdate see every group applied, and get the signal at
    // most once for each status. A change in the diagnostics emits both signals, which covers
    // changes in the other groups too.
    if (diagnosticsChanged) {
        emit deviceDiagnosticUpdate(this);
        emit statusUpdate(this);
    } else if (changed) {
        emit statusUpdate(this);
    }
}

// --- Command handler --------------------------------------------------------

void Device::processMessageFromRemote(const QString &command, const QJsonObject &dataObject)
{
    // The four data commands are matched here and every other name goes through
    // parseMotionCommand. The bool results of the handlers are not used, as each one logs its own
    // refusals.
    if (command == QLatin1String("device-set-settings")) {
        applySettingsCommand(dataObject);
    } else if (command == QLatin1String("device-custom-parameter-read")) {
        applyParameterRead(dataObject);
    } else if (command == QLatin1String("device-apc-read")) {
        applyApcRead(dataObject);
    } else if (command == QLatin1String("device-internal-diagnostics")) {
        applyInternalDiagnostics(dataObject);
    } else {
        const MotionCommand motion = parseMotionCommand(command, dataObject);
        // Only a name that no branch knows ends here. A known command with bad fields comes back
        // as Refused, already logged, and runMotionCommand does nothing with it.
        if (motion.kind == MotionCommand::NotMotion)
            qCDebug(lcMotion) << DeviceRemotePrefix << m_name << "ignores the unknown command" << command;
        else
            runMotionCommand(motion);
    }
}

// Works in three steps: read and check every key, let judgeLimits remove the settings that must
// keep their values, then store the rest. False means either that a bad value stopped the whole
// command or that some settings were held back while the others were applied.
bool Device::applySettingsCommand(const QJsonObject &data)
{
    // The order in which the keys are applied.
    static const Setting order[] = {
        Name,       Type,         Ip,          Port,        MaxPosition,  MaxSpeed,      MaxAccel,
        MaxWeight,  MinPosition,  MinSpeed,    MinAccel,    MinWeight,    EstopDecel,    DeadmanDecel,
        ErrorDecel, ManualSpeed,  ManualAccel, ManualDecel, PreMove,      PostMove,      LoadScale,
        LoadTare,   EncoderScale, Simulation,  MediaOutput, StaticWindow, DynamicWindow, Kp,
        Ki,         Kd,           ClampPi,     LibraryId,   ArtDmxSlot,   Units};

    // Checked as a whole first, so a command with one bad value changes
    // nothing (half-applied limits could pass each other).
    QVector<QPair<Setting, QVariant>> values;
    // Walks the fixed order and not the order of the JSON keys, so the same command is stored in
    // the same sequence however its sender arranged it. Keys that are not in the list are ignored.
    for (Setting index : order) {
        const QString key = settingKey(index);
        if (!data.contains(key))
            continue;
        const QJsonValue value = data.value(key);
        bool ok = true;
        QVariant v;
        switch (index) {
        case Name:
        case Type:
        case Ip:
        case Units:
            ok = value.isString();
            v = value.toString();
            break;
        case Simulation:
        case MediaOutput:
            ok = value.isBool();
            v = value.toBool();
            break;
        case Port:
        case LibraryId: {
            int i = 0;
            // The range applies to the port only; LibraryId may be any int. As jsonInt drops the
            // fraction first, a port of 65535.7 is taken as 65535, while 65536 and -1 are refused.
            ok = jsonInt(value, &i) && (index != Port || (i >= 0 && i <= 65535));
            v = i;
            break;
        }
        // Every setting not named above is a number, so a setting added to the order list is read
        // as a finite double unless it gets a case of its own.
        default: {
            double d = 0;
            ok = finiteDouble(value, &d);
            v = d;
            break;
        }
        }
        // Returning here is still free of side effects, because nothing has been stored yet and
        // values is only a local list.
        if (!ok) {
            qCWarning(lcMotion) << DeviceRemotePrefix << m_name
                                << "ignores \"device-set-settings\": bad value for" << key << value;
            return false;
        }
        values.append({index, v});
    }

    // Only the keys present apply; the others keep their stored values (a
    // front end sends the settings its user changed). A mirror takes what
    // its show server broadcasts as it stands: the server judged it.
    // The back end judges the command by its repaired result: a limit pair
    // that the repair would reset (or leave inverted, so that the next
    // broadcast resets it) would be widened, and a value the command names
    // that the repair would replace is not what was set, so the settings
    // that lead there keep their stored values; the rest of the command
    // applies.
    SoftLimits::Judgement judgement;
    if (!m_clientMode) {
        // Only number settings are handed over, so names, addresses and switches have no part in
        // the judgement. The map holds just what the command names.
        QMap<int, double> limits;
        for (const auto &entry : qAsConst(values)) {
            if (isNumberSetting(entry.first))
                limits.insert(entry.first, entry.second.toDouble());
        }
        judgement = judgeLimits(limits);
    }
    if (judgement.isRefused()) {
        qCWarning(lcMotion).noquote()
            << DeviceRemotePrefix << m_name
            << SoftLimits::refusedCommandText(QStringLiteral("device-set-settings"), judgement);
        emit log(QStringLiteral("Device: ") + m_name, QStringLiteral("Settings"),
                 SoftLimits::refusedLine(judgement));
        // Runs from the back because removing an entry shifts the ones behind it. With five
        // entries, removing index 2 moves only 3 and 4, which were already looked at; a forward
        // loop would step over the entry that moved up.
        for (int i = values.size() - 1; i >= 0; --i) {
            if (judgement.kept.contains(values.at(i).first))
                values.remove(i);
        }
    }
    for (const auto &entry : qAsConst(values))
        setSetting(entry.first, entry.second, false);
    // Every front end, the sender's included, then shows the kept limits
    // again (the broadcast follows even when nothing else changed).
    if (judgement.isRefused())
        restartSettingsTimer(false);
    return !judgement.isRefused();
}

// Takes over the result of a parameter read. Both numbers are required and checked before either
// is stored, so a new number is never paired with an old value.
bool Device::applyParameterRead(const QJsonObject &data)
{
    int number = 0, value = 0;
    if (!jsonInt(data.value(QStringLiteral("parameter-number")), &number) ||
        !jsonInt(data.value(QStringLiteral("parameter-value")), &value)) {
        qCWarning(lcMotion) << DeviceRemotePrefix << m_name
                            << "ignores \"device-custom-parameter-read\" without integer"
                            << "\"parameter-number\" and \"parameter-value\"";
        return false;
    }
    m_parameterNumber = number;
    m_parameterValue = value;
    // Counts each accepted read, even one that brings the same number and value again. It is sent
    // as "parameter-request", where it lets a receiver tell a repeated read from no read at all.
    ++m_parameterRequests;
    emit parameterUpdate(this);
    return true;
}

// Each of the four keys is optional here, whereas statusFromJson wants the APC group complete. The
// values are gathered first and assigned in a second loop, so a bad fourth key cannot leave the
// first three changed.
bool Device::applyApcRead(const QJsonObject &data)
{
    static const IntKey keys[] = {{"apc-controller", &Device::m_apcController},
                                  {"apc-safety", &Device::m_apcSafety},
                                  {"apc-machine", &Device::m_apcMachine},
                                  {"apc-config", &Device::m_apcConfig}};
    int values[4] = {};
    // Tells a key that was sent as 0 from one that was not sent. The three arrays belong together
    // by index.
    bool present[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QString key = text(keys[i].key);
        if (!data.contains(key))
            continue;
        if (!jsonInt(data.value(key), &values[i])) {
            qCWarning(lcMotion) << DeviceRemotePrefix << m_name
                                << "ignores \"device-apc-read\": bad value for" << key;
            return false;
        }
        present[i] = true;
    }
    for (int i = 0; i < 4; ++i) {
        if (present[i])
            this->*keys[i].member = values[i];
    }
    // Emitted for every accepted command, even when the values are the same as before or no known
    // key was present, so a listener learns that the read was answered.
    emit apcUpdate(this);
    return true;
}

// Like applyApcRead it checks everything before it assigns, and keys may be missing. It also
// converts on the way in: date codes become seconds, and two words become one distance. Members
// hold only converted values, the form that statusToJson sends.
bool Device::applyInternalDiagnostics(const QJsonObject &data)
{
    // Selects the conversion of an entry: Plain is stored as read, DateCode goes through
    // dateCodeToSeconds, and Travel is put together from two keys of its own and does not use the
    // entry's key.
    enum Kind { Plain, DateCode, Travel };
    struct Entry
    {
        const char *key;
        int Device::*member;
        Kind kind;
    };
    static const Entry entries[] = {{"serial-number", &Device::m_serialNumber, Plain},
                                    {"running-time", &Device::m_runningTime, Plain},
                                    {"brake-1-cycle", &Device::m_brake1Cycles, Plain},
                                    {"brake-2-cycle", &Device::m_brake2Cycles, Plain},
                                    {"last-maintenance-day", &Device::m_lastMaintenanceDay, DateCode},
                                    {"watchdog", &Device::m_watchdog, Plain},
                                    {"", &Device::m_travelledDistance, Travel},
                                    {"ptc-resistance", &Device::m_ptcResistance, Plain},
                                    {"load-ua", &Device::m_loadMicroAmps, Plain},
                                    {"load-kg", &Device::m_loadKg, Plain},
                                    {"last-inspection-day", &Device::m_lastInspectionDay, DateCode}};
    const QString low = QStringLiteral("travelled-distance-output-low");
    const QString high = QStringLiteral("travelled-distance-output-high");

    // Read and check everything first; a bad value changes nothing.
    constexpr int Count = sizeof(entries) / sizeof(entries[0]);
    int values[Count] = {};
    bool present[Count] = {};
    for (int i = 0; i < Count; ++i) {
        const Entry &e = entries[i];
        if (e.kind == Travel) {
            int lowWord = 0, highWord = 0;
            const bool haveLow = data.contains(low), haveHigh = data.contains(high);
            if ((haveLow && !jsonInt(data.value(low), &lowWord)) ||
                (haveHigh && !jsonInt(data.value(high), &highWord))) {
                qCWarning(lcMotion) << DeviceRemotePrefix << m_name
                                    << "ignores \"device-internal-diagnostics\": bad travelled distance";
                return false;
            }
            // Half a distance would be a wrong number, so the stored one stays unless both words
            // are present. A single word is still checked, and a bad one refuses the command.
            if (haveLow && haveHigh) {
                // The high word moves up 16 bits: high 1 and low 5 give 65536 + 5 = 65541. The
                // work is done unsigned because shifting a set bit into the sign of an int is not
                // well defined in older C++ standards.
                values[i] = int(quint32(lowWord) | (quint32(highWord) << 16));
                present[i] = true;
            }
            continue;
        }
        const QString key = text(e.key);
        if (!data.contains(key))
            continue;
        if (!jsonInt(data.value(key), &values[i])) {
            qCWarning(lcMotion) << DeviceRemotePrefix << m_name
                                << "ignores \"device-internal-diagnostics\": bad value for" << key;
            return false;
        }
        if (e.kind == DateCode) {
            const int code = values[i];
            values[i] = dateCodeToSeconds(code);
            // A code such as 31022024, the 31st of February, becomes 0 and is still stored, so it
            // clears the earlier date and does not refuse the command. Code 0 means no date and
            // passes without a message.
            if (values[i] == 0 && code != 0)
                qCDebug(lcMotion) << DeviceRemotePrefix << m_name << key << "is no valid date:" << code;
        }
        present[i] = true;
    }

    bool changed = false;
    for (int i = 0; i < Count; ++i) {
        if (present[i])
            Utils::setIfChanged(values[i], this->*entries[i].member, changed);
    }
    // The command was valid, so the answer is true, but with nothing new there is neither a
    // measurement nor a signal. A drive repeating its values does not fill the log.
    if (!changed)
        return true;

    // Holds the current values after the update, including those the command did not name. The
    // object is local and goes out by pointer, so a receiver may use it only until this function
    // returns.
    MeasurementLog measurement;
    measurement.measurement(QStringLiteral("device"))
        .tag(QStringLiteral("Name"), m_name)
        .tag(QStringLiteral("Serial Number"), QString::number(m_serialNumber))
        .field(QStringLiteral("Running Time"), m_runningTime)
        .field(QStringLiteral("B1 cycles"), m_brake1Cycles)
        .field(QStringLiteral("B2 cycles"), m_brake2Cycles)
        .field(QStringLiteral("Last maint"), m_lastMaintenanceDay)
        .field(QStringLiteral("Last inspect"), m_lastInspectionDay)
        .field(QStringLiteral("travel rev"), m_travelledDistance)
        .field(QStringLiteral("ptc resistance"), m_ptcResistance)
        .field(QStringLiteral("load uA"), m_loadMicroAmps)
        .field(QStringLiteral("load kg"), m_loadKg);
    emit log(&measurement);
    emit deviceDiagnosticUpdate(this);
    return true;
}

// Turns a command into a MotionCommand without moving anything or touching the device's members;
// runMotionCommand does the acting. A name that matches no branch comes back with the kind the
// structure starts with, which the caller compares with NotMotion.
Device::MotionCommand Device::parseMotionCommand(const QString &command, const QJsonObject &data)
{
    MotionCommand c;
    const auto number = [&data](const char *key, double *out) {
        return finiteDouble(data.value(text(key)), out);
    };
    const auto integer = [&data](const char *key, int *out) { return jsonInt(data.value(text(key)), out); };
    // Returns the command marked Refused. Fields read before the failing one may already be filled
    // in, so the kind has to be looked at before any other field.
    const auto refuse = [&c, &command](const char *why) {
        qCWarning(lcMotion) << DeviceRemotePrefix << "ignores" << command << ":" << why;
        c.kind = MotionCommand::Refused;
        return c;
    };

    if (command == QLatin1String("device-move")) {
        const QJsonValue driver = data.value(QStringLiteral("driver-uuid"));
        // The evaluation stops at the first bad field, and the reason given lists all that are
        // required, not the one that failed.
        if (!driver.isString() || !number("position", &c.position) || !number("speed", &c.speed) ||
            !number("accel", &c.accel) || !number("decel", &c.decel))
            return refuse(
                "needs \"driver-uuid\" text and finite \"position\", \"speed\", \"accel\", \"decel\"");
        c.driverUuid = Utils::textToUuid(driver.toString());
        c.kind = MotionCommand::Move;
    } else if (command == QLatin1String("device-universaltime")) {
        if (!number("phase", &c.phase) || !number("amplitude", &c.amplitude) || !number("period", &c.period))
            return refuse("needs finite \"phase\", \"amplitude\" and \"period\"");
        // Zero is finite and passes the check above, so it needs this test of its own; a period of
        // 0 is refused just like a negative one.
        if (c.period <= 0)
            return refuse("\"period\" must be above 0 ms");
        c.kind = MotionCommand::UniversalTime;
    } else if (command == QLatin1String("device-stop")) {
        c.kind = MotionCommand::Stop;
    } else if (command == QLatin1String("device-controlledstop")) {
        // A stop always acts: without a usable deceleration it is a quick stop.
        if (number("decel", &c.decel)) {
            c.kind = MotionCommand::ControlledStop;
        } else {
            // Separates a missing "decel", which becomes a quick stop without a message, from one
            // that is present but no finite number, which is logged as well. Neither case is
            // refused.
            if (data.contains(QStringLiteral("decel")))
                qCWarning(lcMotion) << DeviceRemotePrefix
                                    << "\"device-controlledstop\" with an unusable \"decel\": quick stop";
            c.kind = MotionCommand::Stop;
        }
    } else if (command == QLatin1String("device-reset")) {
        c.kind = MotionCommand::Reset;
    } else if (command == QLatin1String("device-bypass-soft-limits-command")) {
        c.kind = MotionCommand::BypassSoftLimits;
    } else if (command == QLatin1String("device-enable-soft-limits-command")) {
        c.kind = MotionCommand::EnableSoftLimits;
    } else if (command == QLatin1String("device-reference")) {
        if (!number("position", &c.position))
            return refuse("needs a finite \"position\"");
        c.kind = MotionCommand::Reference;
    } else if (command == QLatin1String("device-receive-apc-command")) {
        c.kind = MotionCommand::ReceiveApc;
    } else if (command == QLatin1String("device-receive-settings-command")) {
        c.kind = MotionCommand::ReceiveSettings;
    } else if (command == QLatin1String("device-send-settings-command")) {
        c.kind = MotionCommand::SendSettings;
    } else if (command == QLatin1String("device-receive-parameter-command")) {
        if (!integer("parameter", &c.parameter))
            return refuse("needs an integer \"parameter\"");
        c.kind = MotionCommand::ReceiveParameter;
    } else if (command == QLatin1String("device-send-parameter-command")) {
        if (!integer("parameter", &c.parameter) || !integer("value", &c.value))
            return refuse("needs integer \"parameter\" and \"value\"");
        c.kind = MotionCommand::SendParameter;
    }
    return c;
}

// Carries out what parseMotionCommand accepted. Each kind reads only the fields that its branch
// there has filled and checked, so a new kind needs both a branch there and a case here.
void Device::runMotionCommand(const MotionCommand &c)
{
    switch (c.kind) {
    case MotionCommand::Move: {
        move(c.driverUuid, c.position, c.speed, c.accel, c.decel, 0, false, false);
        // A move that went out (the gate open, its driver the device's)
        // towards a target beyond a travel limit: the log says where it ends.
        const QString notice = m_clientMode ? QString() : softLimitNotice(c.position);
        // A device without a gate counts as having an open one. The pointer is tested first, so
        // isOpen() is not called on null.
        if (!notice.isEmpty() && (!m_motionGate || m_motionGate->isOpen()) && driverUuid() == c.driverUuid)
            emit log(deviceName(), QStringLiteral("Move"), QStringLiteral("Move: ") + notice);
        break;
    }
    case MotionCommand::UniversalTime:
        setUniversalTimer(c.phase, c.amplitude, c.period, false);
        break;
    case MotionCommand::Stop:
        // No driver is read for a stop command, so a null uuid is passed in its place.
        stop(QUuid(), false, false);
        break;
    case MotionCommand::ControlledStop:
        controlledStop(c.decel, false);
        break;
    case MotionCommand::Reset:
        reset(false);
        break;
    case MotionCommand::BypassSoftLimits:
        bypassSoftLimits(false);
        break;
    case MotionCommand::EnableSoftLimits:
        enableSoftLimits(false);
        break;
    case MotionCommand::Reference:
        reference(c.position, false);
        break;
    case MotionCommand::ReceiveApc:
        receiveApc(false);
        break;
    case MotionCommand::ReceiveSettings:
        receiveSettings(false);
        break;
    case MotionCommand::SendSettings:
        sendSettings(false);
        break;
    case MotionCommand::ReceiveParameter:
        receiveParameter(c.parameter, false);
        break;
    case MotionCommand::SendParameter:
        sendParameter(c.parameter, c.value, false);
        break;
    // Listed by name instead of under a default, so a compiler that checks enum switches can point
    // out a new kind without a case.
    case MotionCommand::NotMotion:
    case MotionCommand::Refused:
        break;
    }
}
