/*
 * Passes the show kind to FileLib, which does the rest.
 */
#include "motion/library/showlib.h"

ShowLib::ShowLib(const QString &uuidText, const QString &name, QObject *parent)
    : FileLib(OneLib::ShowLib, uuidText, name, parent)
{
}
