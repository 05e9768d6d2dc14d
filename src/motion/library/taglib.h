#pragma once

#include "motion/library/onelib.h"

// A machine, controller or safety tag entry (kinds 2, 3 and 4): the common
// entry alone, its integer id naming the tag (OneLib::id). The copy takes
// over nothing beyond the common copy.
//
// Thread: the library's thread; no locks.
class TagLib final : public OneLib
{
    Q_OBJECT
public:
    // libType: MachineLib, ControllerLib or SafetyLib.
    TagLib(LibType libType, const QString &uuidText, const QString &name, QObject *parent);
};
