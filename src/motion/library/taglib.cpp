/*
 * Hands its arguments to OneLib unchanged, adding no state.
 */
#include "motion/library/taglib.h"

TagLib::TagLib(LibType libType, const QString &uuidText, const QString &name, QObject *parent)
    : OneLib(libType, uuidText, name, parent)
{
}
