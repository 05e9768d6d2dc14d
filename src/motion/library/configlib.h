#pragma once

#include "motion/library/onelib.h"

#include <QVariant>

// A device configuration entry (kind 0): the limits, decelerations, manual
// values, brake delays, scaling, link windows and unit that a device takes
// when the entry is applied to it.
//
// Values by index, with their keys in the library file: 0 "maxspeed",
// 1 "maxaccel", 2 "maxweight", 3 "minspeed", 4 "minaccel", 5 "minweight",
// 6 "estopdecel", 7 "errordecel", 8 "deadmandecel", 9 "manualspeed",
// 10 "manualaccel", 11 "manualdecel", 12 "premove", 13 "postmove",
// 14 "loadscale", 15 "loadtare", 16 "encoderscale", 17 "staticwindow",
// 18 "dynamicwindow" (doubles; speeds in unit/s, accelerations in unit/s²,
// delays in ms, loads in kg) and 23 "units" (the unit key "mm", "cdeg" or
// "unknown"). Indexes 19 to 22 are not used.
//
// Thread: the library's thread; no locks.
class ConfigLib final : public OneLib
{
    Q_OBJECT
public:
    static constexpr int NumberCount = 19;
    static constexpr int UnitsIndex = 23;

    ConfigLib(const QString &uuidText, const QString &name, QObject *parent);

    // The JSON key of an index ("" for one without a value).
    static QString settingKey(int index);

    // A double for 0 to 18 (0 until set), the unit key for 23, an invalid
    // QVariant for any other index.
    QVariant getSetting(int index) const;
    // Stores a value: a finite number for 0 to 18, a unit key for 23 (any
    // other text counts as "unknown"). Refused (false, nothing changed)
    // for another index or a value that is no finite number. Emits
    // settingsChanged on a change.
    bool setSetting(int index, const QVariant &value);

    // The common copy, then every value and the unit.
    void copyFrom(const OneLib *source) override;

    // --- Library files ---
    // Fills a configuration entry from a motor personality file. Not
    // modelled yet: reads nothing and returns false.
    static bool importPersonality(ConfigLib *entry, const QString &path);

    // The common keys, then every value that was read or set.
    QJsonObject toJson() const override;
    // The common part first; only when it accepts the object are the value
    // keys taken, each when it has its JSON type (a number; a string for
    // "units"). Other keys leave their value as it was.
    bool fromJson(const QJsonObject &json) override;

private:
    double m_numbers[NumberCount] = {};
    bool m_present[NumberCount] = {};
    int m_unit = 1; // Utils::MotionUnit
    bool m_unitPresent = false;
};
