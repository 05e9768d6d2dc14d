/*
 * Guards two values with one mutex, but locks them separately: a reader calling both getters can
 * get one from before an update and the other from after it.
 */
#include "comms/intercom/radiocredentials.h"

#include <QMutexLocker>

void RadioCredentials::setAccess(const QJsonObject &access)
{
    QMutexLocker lock(&m_mutex);
    m_access = access;
}

void RadioCredentials::setPassword(const QString &password)
{
    QMutexLocker lock(&m_mutex);
    m_password = password;
}

QJsonObject RadioCredentials::access() const
{
    QMutexLocker lock(&m_mutex);
    return m_access;
}

QString RadioCredentials::password() const
{
    QMutexLocker lock(&m_mutex);
    return m_password;
}
