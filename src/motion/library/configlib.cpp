/*
 * Holds one device configuration as 23 numbers, a unit and three links, reached through one index
 * from 0 to 26. The key table, getSetting, setSetting and the JSON code share that index, so a
 * table entry moved on its own would tie a value to the wrong key. Copies, personality imports and
 * loading write their settings through setSetting, which refuses bad input and reports only real
 * changes. The constructor fills in the defaults directly, so they are not reported.
 */
#include "motion/library/configlib.h"

#include "core/prompt.h"
#include "core/utils.h"
#include "motion/library/libraryvalue.h"
#include "motion/library/personalityparser.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {
// Indexed like ConfigLib::getSetting 0 to 26.
const char *const kConfigLibKeys[] = {"maxspeed",
                                      "maxaccel",
                                      "maxweight",
                                      "minspeed",
                                      "minaccel",
                                      "minweight",
                                      "estopdecel",
                                      "errordecel",
                                      "deadmandecel",
                                      "manualspeed",
                                      "manualaccel",
                                      "manualdecel",
                                      "premove",
                                      "postmove",
                                      "loadscale",
                                      "loadtare",
                                      "encoderscale",
                                      "staticwindow",
                                      "dynamicwindow",
                                      "kp",
                                      "kd",
                                      "ki",
                                      "clamp-pi",
                                      "units",
                                      "machine-uuid",
                                      "controller-uuid",
                                      "safety-uuid"};
// Same index as the keys, ending at 22 because the unit and the links have no number: entry 12 is
// the premove default of 250, entry 16 the encoderscale default of 100000, entry 22 the clamp-pi
// default of 0.35.
const double kConfigLibDefaults[] = {0,   0,   0,    0, 0,      0, 10000, 10000, 10000, 100, 100, 100,
                                     250, 500, 1000, 0, 100000, 5, 50,    2,     1,     0,   0.35};
// Personality value (PersonalityParser index) → setting, in the order the
// import applies them. The decel clamps (14, 20) have no setting.
const int kConfigLibPersonality[][2] = {{0, 16}, {1, 14}, {2, 15}, {4, 5},   {3, 2},   {5, 12}, {6, 13},
                                        {7, 17}, {8, 18}, {9, 9},  {10, 10}, {11, 11}, {12, 0}, {13, 1},
                                        {15, 6}, {16, 8}, {17, 7}, {18, 3},  {19, 4}};
} // namespace

ConfigLib::ConfigLib(const QString &uuidText, const QString &name, QObject *parent)
    : OneLib(OneLib::ConfigLib, uuidText, name, parent)
{
    // Both checks stop the build when a table and its count disagree; loops over these counts
    // would otherwise read past the end of a short table.
    static_assert(sizeof kConfigLibKeys / sizeof *kConfigLibKeys == SettingCount, "one key per setting");
    static_assert(sizeof kConfigLibDefaults / sizeof *kConfigLibDefaults == DoubleCount,
                  "one default per number");
    for (int i = 0; i < DoubleCount; ++i)
        m_numbers[i] = kConfigLibDefaults[i];
    setKeepsAppliedJson(false);
}

QString ConfigLib::settingKey(int index)
{
    return index >= 0 && index < SettingCount ? QString::fromLatin1(kConfigLibKeys[index]) : QString();
}

QVariant ConfigLib::getSetting(int index) const
{
    if (index >= 0 && index < DoubleCount)
        return m_numbers[index];
    if (index == UnitsIndex)
        return Utils::unitName(m_unit);
    // Links start right after the unit, so index 24 reads m_links[0] and 26 reads m_links[2].
    if (index > UnitsIndex && index < SettingCount)
        return m_links[index - UnitsIndex - 1];
    return QVariant();
}

bool ConfigLib::setSetting(int index, const QVariant &value)
{
    bool changed = false;
    if (index >= 0 && index < DoubleCount) {
        double number = 0;
        // Parsed into a local first, so a refused value leaves the stored number as it was and the
        // warning can still show it.
        if (!LibraryValue::toNumber(value, &number)) {
            LibraryValue::warnNotNumber(QStringLiteral("Configuration \"%1\"").arg(name()), settingKey(index),
                                        value, m_numbers[index]);
            return false;
        }
        Utils::setIfChanged(number, m_numbers[index], changed);
    } else if (index == UnitsIndex) {
        const QString key = value.toString();
        // Compared as text before the lookup: with mm stored, "mm" is no change, while "MM" is one
        // and goes through unitFromName.
        if (key != Utils::unitName(m_unit)) {
            m_unit = Utils::unitFromName(key);
            changed = true;
        }
    } else if (index > UnitsIndex && index < SettingCount) {
        Utils::setIfChanged(LibraryValue::toUuid(value), m_links[index - UnitsIndex - 1], changed);
    } else {
        return false;
    }
    // The result tells whether the value was accepted, not whether it differed: an equal value
    // reports nothing and still gives true.
    if (changed)
        reportChange();
    return true;
}

void ConfigLib::copyFrom(const OneLib *source)
{
    OneLib::copyFrom(source);
    const auto *config = qobject_cast<const ConfigLib *>(source);
    if (!config)
        return;
    // The hundredths test of setSetting applies here too, so a source value of 100.001 over a
    // stored 100 leaves 100.
    for (int i = 0; i < SettingCount; ++i)
        setSetting(i, config->getSetting(i));
}

bool ConfigLib::importPersonality(const QString &path)
{
    PersonalityParser parser(this);
    if (!parser.parse(path)) {
        Prompt::instance()->message(nullptr, Prompt::Icon::Warning, QStringLiteral("Motor personality"),
                                    QStringLiteral("Couldn't find the file."));
        return false;
    }
    if (parser.isGiven(PersonalityParser::ModelName))
        setName(parser.modelName());
    if (parser.isGiven(PersonalityParser::ManufacturerId) && parser.isGiven(PersonalityParser::ProductId)) {
        // Worked out in double so that large parts cannot overflow an int before the range check:
        // 12 and 345 give 12345, while 2147483 and 648 give 2147483648, one above the limit, and
        // the id stays. The cast to int is only defined inside that range.
        const double id = 1000.0 * parser.value(PersonalityParser::ManufacturerId) +
                          parser.value(PersonalityParser::ProductId);
        if (id >= double(std::numeric_limits<int>::min()) && id <= double(std::numeric_limits<int>::max()))
            setId(int(id));
        else
            qCWarning(lcLibrary).noquote()
                << QStringLiteral("Motor personality %1: the id 1000 x %2 + %3 is outside the "
                                  "32-bit range; the id stays %4")
                       .arg(path)
                       .arg(parser.value(PersonalityParser::ManufacturerId), 0, 'f', 0)
                       .arg(parser.value(PersonalityParser::ProductId), 0, 'f', 0)
                       .arg(this->id());
    }
    // Values the file does not give keep their current setting. The result of setSetting is
    // ignored, so one refused value does not stop those after it.
    for (const auto &step : kConfigLibPersonality) {
        if (parser.isGiven(step[0]))
            setSetting(step[1], parser.value(step[0]));
    }
    return true;
}

QJsonObject ConfigLib::toJson() const
{
    QJsonObject json = OneLib::toJson();
    for (int i = 0; i < DoubleCount; ++i)
        json.insert(settingKey(i), m_numbers[i]);
    json.insert(settingKey(UnitsIndex), Utils::unitName(m_unit));
    for (int i = 0; i < LinkCount; ++i)
        json.insert(settingKey(UnitsIndex + 1 + i), Utils::uuidToText(m_links[i]));
    return json;
}

bool ConfigLib::fromJson(const QJsonObject &json)
{
    if (!OneLib::fromJson(json))
        return false;
    for (int i = 0; i < SettingCount; ++i) {
        // A missing key gives an undefined value, neither number nor string, so its setting is
        // left alone.
        const QJsonValue value = json.value(settingKey(i));
        if (i < DoubleCount) {
            if (value.isDouble())
                setSetting(i, value.toDouble());
        } else if (value.isString()) {
            setSetting(i, i == UnitsIndex ? QVariant(value.toString()) : QVariant(Utils::textToUuid(value)));
        }
    }
    return true;
}
