#pragma once

#include <QString>
#include <QUuid>

// One value published to the dashboards: identity and the texts the boards
// show. Always held through a QSharedPointer, shared by the data manager and
// the boards. Setters only store; the publisher tells the data manager
// separately that the texts changed.
//
// First form: holds what the indicators need; the dashboard model grows it.
//
// Thread: written by its publisher under the data manager's lock; the
// strings are implicitly shared and replaced as a whole.
class DataParameter final
{
public:
    // A new random uuid and empty texts.
    DataParameter();

    QUuid uuid() const { return m_uuid; }
    void setUuid(const QUuid &uuid) { m_uuid = uuid; }
    QString label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    QString unit() const { return m_unit; }
    void setUnit(const QString &unit) { m_unit = unit; }
    QString description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }

private:
    QUuid m_uuid;
    QString m_label;
    QString m_unit;
    QString m_description;
};
