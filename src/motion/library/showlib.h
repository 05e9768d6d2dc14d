#pragma once

#include "motion/library/filelib.h"

// A show library entry (kind 8): a show file stored in the library (a demo
// show the show wizard starts from), with its file name and type. Settings
// and JSON: FileLib.
//
// Thread: the library's thread; no locks.
class ShowLib final : public FileLib
{
    Q_OBJECT
public:
    ShowLib(const QString &uuidText, const QString &name, QObject *parent);
};
