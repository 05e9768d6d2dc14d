#include "io/iocommon.h"

int IOCommon::protocolFromString(const QString &key)
{
    if (key == QLatin1String("mpr-psn"))
        return MprPsn;
    if (key == QLatin1String("mpr-dk"))
        return MprDk;
    if (key == QLatin1String("mpr-k"))
        return MprK;
    return Modbus;
}
