/*
 * Maps a configuration kind to the flags of the sections it uses, starting from all false and
 * setting those of the matching case.
 */
#include "dashboard/dbvconfigsections.h"

DbvConfigSections DbvConfigSections::of(DbvConfigKind kind)
{
    DbvConfigSections s;
    // As unsigned, so -1 becomes a huge number and takes the default case.
    switch (unsigned(kind)) {
    case 0:
        s.value = s.plottable = s.curve = s.graph = s.thresholds = s.states = s.bitfields = true;
        break;
    case 2:
        s.states = true;
        break;
    case 3:
        s.bitfields = true;
        break;
    case 5:
        s.value = s.plottable = s.curve = s.thresholds = true;
        break;
    case 6:
        s.value = s.plottable = s.graph = s.thresholds = true;
        break;
    default: // 1, 4 and any other
        s.value = s.thresholds = true;
        break;
    }
    return s;
}
