#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QString>

// What every intercom packet carries of the station's login: a copy of the
// front-end login object and of the server password the user typed. The
// GUI thread, which owns both, renews the copy on their change; the
// intercom client thread reads it at each send, so every packet carries
// the values current when it is sent. Never written to the diagnostics.
//
// Thread: any; every member takes the lock.
class RadioCredentials final
{
public:
    void setAccess(const QJsonObject &access);
    void setPassword(const QString &password);
    QJsonObject access() const;
    QString password() const;

private:
    mutable QMutex m_mutex;
    QJsonObject m_access;
    QString m_password;
};
