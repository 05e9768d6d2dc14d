#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

// The application settings of an installation.
//
// This class currently holds only what the users and logins (`Access`) need:
// the installation id. The settings window and the remaining settings join it
// later.
class AppProperties : public QObject
{
    Q_OBJECT
public:
    explicit AppProperties(QObject *parent = nullptr);

    // This installation's uuid, kept in the application settings under
    // "appsettings/app-id" and created on the first start. Cannot fail.
    QUuid appId() const { return m_appId; }
    // The same uuid in brace form ("{8-4-4-4-12}", lower-case hex digits).
    QString appIdText() const;

private:
    QUuid m_appId;
};
