#pragma once

#include <QString>

// Definitions shared by IO devices and their links.
// Currently holds only what the show document and the items container use.
class IOCommon
{
public:
    enum Protocol { Modbus = 0, MprPsn = 5, MprDk = 6, MprK = 7 };

    // "mpr-psn" 5, "mpr-dk" 6, "mpr-k" 7; any other key gives 0 (Modbus).
    static int protocolFromString(const QString &key);
};
