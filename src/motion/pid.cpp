#include "motion/pid.h"

#include <QtGlobal>

PID::PID(QObject *parent) : QObject(parent) {}

void PID::setParameters(double kp, double ki, double kd, double clampFactor)
{
    m_kp = kp;
    m_ki = ki;
    m_kd = kd;
    m_clampFactor = clampFactor;
}

void PID::setLimit(double limit)
{
    m_limit = limit;
}

void PID::reset()
{
    m_integral = 0;
}

double PID::compute(double setpoint, double measured, double dt)
{
    // The error is taken against the set point of the previous step: the
    // device had one tick to get there.
    const double error = m_previousSetpoint - measured;
    if (dt > 0)
        m_integral += error * dt;
    double u = m_kp * error + m_ki * m_integral;
    const double clamp = m_clampFactor * m_limit;
    if (u > clamp) {
        m_integral = 0;
        u = clamp;
    } else if (u < -clamp) {
        m_integral = 0;
        u = -clamp;
    }
    if (dt > 0)
        u += m_kd * (setpoint - m_previousSetpoint) / dt;
    m_previousSetpoint = setpoint;
    if (u > m_limit)
        return m_limit;
    return qMax(u, -m_limit);
}
