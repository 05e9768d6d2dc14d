#pragma once

#include "comms/clientsession.h"

#include <QObject>
#include <QString>

class Access;

// The front end's hub of services, built by the core object.
//
// First form: it holds only what the show link needs (the front-end access
// object, the back end's access object in the all-in-one program, and the
// server password the user typed, kept in memory while the program runs);
// the library, the control desk, the intercom and the tracking services
// join it later.
//
// Thread: lives in the GUI thread; used only there.
class AppData final : public QObject, public ClientSession
{
    Q_OBJECT
public:
    // clientAccess: the front-end access object (not owned).
    explicit AppData(Access *clientAccess, QObject *parent = nullptr);

    Access *access() const override { return m_access; }
    QString clientPassword() const override { return m_clientPassword; }
    void setClientPassword(const QString &password) override { m_clientPassword = password; }

    // The back end's access object (all-in-one program; null otherwise).
    Access *serverAccess = nullptr;

signals:
    void windowSelectionChanged();

public slots:
    void notifyWindowChanged() { emit windowSelectionChanged(); }

private:
    Access *m_access = nullptr;
    QString m_clientPassword;
};
