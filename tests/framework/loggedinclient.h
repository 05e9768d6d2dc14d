#pragma once

// Header only: for tests that link the application rung (tarvel_app) on top
// of the framework.

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "framework/loopbackshowserver.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QHostAddress>

#include <memory>

// One front end of a show server on a loopback address, as a desktop
// program builds it: its access object, the application data, the mirror
// and the client link (see loopbackClientOptions), logged in as `user`
// ("<user>-pass") unless that is empty. `settings` is not owned and must
// outlive the client; its link IP is set to `address`.
class LoggedInClient final
{
public:
    LoggedInClient(AppProperties *settings, const QHostAddress &address, quint16 port,
                   const QString &user = QString())
    {
        access.reset(new Access(settings, true));
        appData.reset(new AppData(access.get()));
        mirror.reset(new ShowData(ShowData::FrontEnd, settings->appId()));
        settings->setLinkIp(address.toString());
        link.reset(new ClientBRX(mirror.get(), settings, appData.get(), nullptr,
                                 loopbackClientOptions(address, port)));
        if (!user.isEmpty())
            logIn(user);
    }
    ~LoggedInClient() { link.reset(); }

    // Asks the server to log `user` in with the test password "<user>-pass".
    void logIn(const QString &user) { access->logIn(user, user + QStringLiteral("-pass")); }

    Items *items() const { return mirror->items(); }
    Device *device(int index) const { return items()->devices()->value(index); }
    // The mirror's first group of that name, or nullptr.
    Group *group(const QString &name) const
    {
        for (Group *group : qAsConst(*items()->groups())) {
            if (group->name() == name)
                return group;
        }
        return nullptr;
    }

    std::unique_ptr<Access> access;
    std::unique_ptr<AppData> appData;
    std::unique_ptr<ShowData> mirror;
    std::unique_ptr<ClientBRX> link;
};
