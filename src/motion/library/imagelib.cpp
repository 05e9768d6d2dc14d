/*
 * Fixes the entry's type to the image kind; FileLib does the rest.
 */
#include "motion/library/imagelib.h"

ImageLib::ImageLib(const QString &uuidText, const QString &name, QObject *parent)
    : FileLib(OneLib::ImageLib, uuidText, name, parent)
{
}
