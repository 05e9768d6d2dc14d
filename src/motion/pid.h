#pragma once

#include <QObject>

// The speed controller of a link: a proportional and integral part toward
// the previous set point, clamped to ± clamp × limit, plus a feed-forward of
// the set point's own rate of change (kd), the result limited to ± limit.
// Units: set point and measured value in the device's unit, dt in s, the
// output and the limit in unit/s.
//
// Thread: no lock of its own; its link guards every call with the link's
// mutex (the engine thread computes, the link's thread sets parameters).
class PID final : public QObject
{
    Q_OBJECT
public:
    explicit PID(QObject *parent);

    void setParameters(double kp, double ki, double kd, double clampFactor);
    void setLimit(double limit);
    // Integral to 0; the previous set point stays.
    void reset();
    // One step; a dt of 0 or less adds no integral and no feed-forward.
    double compute(double setpoint, double measured, double dt);
    // Starts the feed-forward from this set point (a link's first update),
    // so the first step does not see a jump from 0.
    void setPreviousSetpoint(double setpoint) { m_previousSetpoint = setpoint; }

    double integral() const { return m_integral; }
    double previousSetpoint() const { return m_previousSetpoint; }
    double kp() const { return m_kp; }
    double ki() const { return m_ki; }
    double kd() const { return m_kd; }
    double clampFactor() const { return m_clampFactor; }
    double limit() const { return m_limit; }

private:
    double m_integral = 0;
    double m_previousSetpoint = 0;
    double m_kp = 0;
    double m_ki = 0;
    double m_kd = 0;
    double m_clampFactor = 0.35;
    double m_limit = 0;
};
