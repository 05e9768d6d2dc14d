#pragma once

#include "motion/library/onelib.h"

#include <QUuid>
#include <QVariant>

// A device configuration entry (kind 0): the limits, decelerations, manual
// values, brake delays, scaling, position windows, gains and unit that a
// device takes when the entry is applied to it, and links to one machine,
// one controller and one safety tag entry.
//
// Settings by index, with their keys in the library file (the device
// editors read them by these numbers):
//    0 "maxspeed"      1 "maxaccel"      2 "maxweight"     3 "minspeed"
//    4 "minaccel"      5 "minweight"     6 "estopdecel"    7 "errordecel"
//    8 "deadmandecel"  9 "manualspeed"  10 "manualaccel"  11 "manualdecel"
//   12 "premove"      13 "postmove"     14 "loadscale"    15 "loadtare"
//   16 "encoderscale" 17 "staticwindow" 18 "dynamicwindow"
//   19 "kp"           20 "kd"           21 "ki"           22 "clamp-pi"
// (doubles; speeds in unit/s, accelerations and decelerations in unit/s²,
// delays in ms, loads in kg, windows in the position unit), 23 "units" (the
// unit key "mm", "cdeg" or "unknown"; the numbers are never converted when
// it changes), 24 "machine-uuid", 25 "controller-uuid", 26 "safety-uuid"
// (tag entry links, QUuid; null when not set; in JSON the Base64 text of
// the 16 bytes).
//
// Thread: the library's thread; no locks.
class ConfigLib final : public OneLib
{
    Q_OBJECT
public:
    // The drive values 0 to 18 that a device takes from the entry.
    static constexpr int NumberCount = 19;
    static constexpr int UnitsIndex = 23;

    ConfigLib(const QString &uuidText, const QString &name, QObject *parent);

    // The JSON key of an index ("" outside 0 to 26).
    static QString settingKey(int index);

    // A double for 0 to 22, the unit key for 23, the link QUuid for 24 to
    // 26, an invalid QVariant for any other index.
    QVariant getSetting(int index) const;
    // Stores a value. 0 to 22: a number, or a text that reads as one in the
    // C locale (blanks around it allowed), finite; stored only when its
    // hundredths differ from the stored value's (Utils::setIfChanged). A
    // text that is no number (the empty text included) is refused with a
    // diagnostic and the stored value stays. 23: a text that differs from
    // the current unit's key counts as a change; the unit becomes
    // Utils::unitFromName of it ("MM" gives unknown). 24 to 26: a QUuid, or
    // its Base64 or brace text (a text that is no uuid clears the link).
    // Returns false (nothing changed) for a refused value or another index.
    // A change is reported (settingsChanged 50 ms after the last one).
    bool setSetting(int index, const QVariant &value);

    // The common copy, then every setting in index order (id and lock are
    // the entry's own).
    void copyFrom(const OneLib *source) override;

    // --- Library files ---
    // Fills the entry from a motor personality file (PersonalityParser):
    // the model name, the id 1000 × manufacturer + product (when both are
    // given and it fits 32 bits) and every given value that has a
    // setting. A file that cannot be opened is told through the Prompt
    // ("Couldn't find the file.") and changes nothing: false.
    bool importPersonality(const QString &path);

    // The common keys, then all 27 settings.
    QJsonObject toJson() const override;
    // The common part first; only when it accepts the object is each key
    // applied through setSetting when it has its JSON type (numbers; a
    // string for "units" and the links). Other keys keep their value.
    bool fromJson(const QJsonObject &json) override;

private:
    static constexpr int DoubleCount = 23;
    static constexpr int LinkCount = 3;
    static constexpr int SettingCount = 27;

    double m_numbers[DoubleCount];
    int m_unit = 1; // MotionUnit
    QUuid m_links[LinkCount];
};
