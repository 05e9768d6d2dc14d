/*
 * Stores the settings for one axis type, an active flag and a table of numbers reached by index,
 * beside a curve object, and converts them to and from JSON. Index 0 is the flag and the higher
 * indexes are numbers; the key table ties each number to its JSON name, so table and indexes must
 * stay in step. Edits go through setSetting, which signals, while fromJson writes the fields
 * directly and emits no settingsChanged itself.
 */
#include "motion/library/axislib.h"

#include "core/utils.h"
#include "motion/library/curvelib.h"

#include <QJsonValue>

#include <cmath>

namespace {
// The position is the type number, so "pitch" is 3 in both directions. A changed order would give
// stored types another meaning.
const char *const kAxisTypeKeys[7] = {"x", "y", "z", "pitch", "tilt", "rotate", "circuit"};
// Number keys by setting index (index 0 is "active").
const char *const kAxisNumberKeys[AxisLib::SettingCount] = {
    nullptr,       "maxposition",  "maxspeed",    "maxaccel",    "maxweight",
    "minposition", "minspeed",     "minaccel",    "minweight",   "estopdecel",
    "errordecel",  "deadmandecel", "manualspeed", "manualaccel", "manualdecel"};
} // namespace

AxisLib::AxisLib(int axisType, QObject *parent)
    : QObject(parent), m_axisType(axisType), m_curveLib(new CurveLib(this))
{
}

AxisLib::~AxisLib() = default;

QString AxisLib::typeKey(int type)
{
    return type >= 0 && type < 7 ? QString::fromLatin1(kAxisTypeKeys[type]) : QStringLiteral("notset");
}

int AxisLib::typeFromKey(const QString &key)
{
    for (int type = 0; type < 7; ++type) {
        if (key == QLatin1String(kAxisTypeKeys[type]))
            return type;
    }
    // Also the answer for "notset", the text typeKey gives for a number outside 0 to 6.
    return -1;
}

AxisLib *AxisLib::findByType(int type, const QList<AxisLib *> &axisLibs)
{
    for (AxisLib *axisLib : axisLibs) {
        if (axisLib && axisLib->m_axisType == type)
            return axisLib;
    }
    return nullptr;
}

QVariant AxisLib::getSetting(int index) const
{
    if (index == 0)
        return m_active;
    if (index > 0 && index < SettingCount)
        return m_numbers[index];
    return QVariant();
}

bool AxisLib::setSetting(int index, const QVariant &value)
{
    bool accepted = false;
    bool changed = false;
    if (index == 0) {
        Utils::setIfChanged(value.toBool(), m_active, changed);
        accepted = true;
    } else if (index > 0 && index < SettingCount) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // Text that is no number, NaN and infinity are refused, and the old value stays.
        if (ok && std::isfinite(number)) {
            Utils::setIfChanged(number, m_numbers[index], changed);
            accepted = true;
        }
    }
    emit settingsChanged(this);
    return accepted;
}

void AxisLib::copyFrom(const AxisLib *source)
{
    if (!source)
        return;
    // Copies the flag and the numbers; the axis type and the curve stay as they are.
    for (int i = 0; i < SettingCount; ++i)
        setSetting(i, source->getSetting(i));
}

QJsonObject AxisLib::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("type"), typeKey());
    json.insert(QStringLiteral("active"), m_active);
    for (int i = 1; i < SettingCount; ++i)
        json.insert(QLatin1String(kAxisNumberKeys[i]), m_numbers[i]);
    json.insert(QStringLiteral("points"), m_curveLib->toJson().value(QStringLiteral("points")));
    return json;
}

void AxisLib::fromJson(const QJsonObject &json)
{
    const QJsonValue active = json.value(QStringLiteral("active"));
    if (active.isBool())
        m_active = active.toBool();
    for (int i = 1; i < SettingCount; ++i) {
        const QJsonValue value = json.value(QLatin1String(kAxisNumberKeys[i]));
        // A missing or unusable key keeps the current value, so a partial object changes only what
        // it names.
        if (value.isDouble() && std::isfinite(value.toDouble()))
            m_numbers[i] = value.toDouble();
    }
    m_curveLib->fromJson(json);
}
