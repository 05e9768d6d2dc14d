#include "dashboard/dbvproject.h"

#include <QJsonArray>
#include <QJsonValue>

DbvProject::DbvProject(QObject *parent) : QObject(parent) {}

void DbvProject::clear()
{
    m_creationDate.clear();
    m_modificationDate.clear();
    m_name.clear();
}

void DbvProject::fromJson(const QJsonObject &json)
{
    clear();
    const QJsonValue creation = json.value(QStringLiteral("creation-date"));
    if (creation.isString())
        m_creationDate = creation.toString();
    const QJsonValue modification = json.value(QStringLiteral("modification-date"));
    if (modification.isString())
        m_modificationDate = modification.toString();
    const QJsonValue name = json.value(QStringLiteral("name"));
    if (name.isString())
        m_name = name.toString();
    emit loaded();
}

QJsonObject DbvProject::toJson() const
{
    return QJsonObject{{QStringLiteral("creation-date"), m_creationDate},
                       {QStringLiteral("modification-date"), m_modificationDate},
                       {QStringLiteral("name"), m_name},
                       {QStringLiteral("pages"), QJsonArray()}};
}
