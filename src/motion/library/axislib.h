#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class CurveLib;

// The template of one axis inside an object library entry: the axis type
// (Axis::AxisType 0 to 6, fixed), the axis settings 0 to 14 with their axis
// meaning (0 active as bool; 1 to 14 the clamps, decelerations and manual
// values as doubles, in the units of the axis of that type: mm or cdeg, per
// s and s², loads in kg) and a path (CurveLib), used by the circuit axis.
//
// Thread: the library's thread (the GUI thread); no locks.
class AxisLib final : public QObject
{
    Q_OBJECT
public:
    static constexpr int SettingCount = 15;

    // axisType: Axis::AxisType 0 to 6.
    AxisLib(int axisType, QObject *parent);
    ~AxisLib() override;

    // "x", "y", "z", "pitch", "tilt", "rotate", "circuit" for 0 to 6;
    // "notset" for any other value.
    static QString typeKey(int type);
    QString typeKey() const { return typeKey(m_axisType); }
    // Exact, case-sensitive; -1 for any other text ("notset" included).
    static int typeFromKey(const QString &key);
    // The first template of that type in the list, or null.
    static AxisLib *findByType(int type, const QList<AxisLib *> &axisLibs);

    int type() const { return m_axisType; }
    int axisType() const { return m_axisType; }
    // 0: bool; 1 to 14: double; an invalid QVariant for any other index.
    QVariant getSetting(int index) const;
    // Index 0 takes the value as bool, 1 to 14 as a double; a double is
    // stored only when its hundredths (truncated) differ. A value that is
    // no finite number (text that is none included) is refused and false
    // returned; an index outside 0 to 14 changes nothing and gives false.
    // settingsChanged is emitted in every case, so that an editor shows the
    // stored value again after a refused or unchanged edit.
    bool setSetting(int index, const QVariant &value);
    // setSetting of each of the source's values 0 to 14 in order (fifteen
    // emissions); the type and the points stay.
    void copyFrom(const AxisLib *source);
    // The template's path; owned, never null.
    CurveLib *curveLib() const { return m_curveLib; }

    // "type", "active", the fourteen number keys and "points" (the path in
    // the CurveLib form).
    QJsonObject toJson() const;
    // Assigns "active" (a boolean) and each number key (a finite number)
    // directly, without emitting; appends the points of "points" when it is
    // an array. "type" is not read; other keys and types are skipped.
    void fromJson(const QJsonObject &json);

signals:
    void settingsChanged(AxisLib *axisLib);

private:
    int m_axisType;
    bool m_active = false;
    double m_numbers[SettingCount] = {}; // index 0 unused
    CurveLib *m_curveLib;                // child
};
