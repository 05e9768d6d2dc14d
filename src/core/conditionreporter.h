#pragma once

#include <QMutex>
#include <QString>

// Remembers the state of a condition that lasts (no InfluxDB server, no
// desk driver), so that its trace is written once and again only when the
// condition changes, not at every retry:
//
//   if (m_serverReport.changed(QString::number(error)))
//       qCInfo(lcLog) << "... error:" << error;   // else at debug, if at all
//   ...
//   m_serverReport.clear();                      // the server answers again
//
// Thread: any.
class ConditionReporter
{
public:
    // True when `state` is not the state last given since the start or the
    // last clear(): the caller then reports it. The state is remembered.
    bool changed(const QString &state);
    // The condition has ended: the next state given is new again. True when
    // a state was held (the end itself may be worth a trace).
    bool clear();
    // Whether a state is held, and which.
    bool holds() const;
    QString state() const;

private:
    mutable QMutex m_mutex;
    QString m_state;
    bool m_holds = false;
};
