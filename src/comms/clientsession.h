#pragma once

#include <QString>

class Access;

// What the client link needs of the front end's services: the front-end
// access object and the server password the user typed (kept in memory
// only). The application data implements it.
//
// Used in the GUI thread only.
class ClientSession
{
public:
    virtual ~ClientSession() = default;

    virtual Access *access() const = 0;
    virtual QString clientPassword() const = 0;
    virtual void setClientPassword(const QString &password) = 0;
};
