#pragma once

#include <QObject>
#include <QVariant>

class CurveLib;

// The template of one axis inside an object library entry: the axis type,
// the axis settings 0 to 14 with their axis meaning (0 active as bool; 1 to
// 14 the clamps, decelerations and manual values as doubles, in the axis'
// units) and a path (CurveLib), used by the circuit axis.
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

    int axisType() const { return m_axisType; }
    // 0: bool; 1 to 14: double (0 until set); an invalid QVariant for any
    // other index.
    QVariant getSetting(int index) const;
    // Refused (false, nothing changed) for an index outside 0 to 14 or, for
    // 1 to 14, a value that is no finite number.
    bool setSetting(int index, const QVariant &value);
    // The template's path; owned, never null.
    CurveLib *curveLib() const { return m_curveLib; }

private:
    int m_axisType;
    bool m_active = false;
    double m_numbers[SettingCount] = {}; // index 0 unused
    CurveLib *m_curveLib;                // child
};
