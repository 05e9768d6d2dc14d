#pragma once

#include <QString>

// One show server heard announcing itself: station name and the address
// the announcement came from. Two entries are the same server when both
// are equal.
struct ServerEntry
{
    QString name;
    QString address;

    bool operator==(const ServerEntry &other) const { return name == other.name && address == other.address; }
    bool operator!=(const ServerEntry &other) const { return !(*this == other); }
};
