#pragma once

// The number every dashboard element carries and hands to the readers and
// writers of its display configurations (compared as unsigned): it selects
// the sections they handle.
using DbvConfigKind = int;

// The sections of one configuration kind. The common section (texts, uuid,
// user label and unit, default colour) belongs to every kind.
//
//   kind  value  plottable          thresholds  states  bitfields
//   0     yes    scatter+curve+graph yes        yes     yes
//   1     yes    -                  yes         -       -
//   2     -      -                  -           yes     -
//   3     -      -                  -           -       yes
//   4     yes    -                  yes         -       -
//   5     yes    scatter+curve      yes         -       -
//   6     yes    scatter+graph      yes         -       -
//   other as 1
struct DbvConfigSections
{
    bool value = false;      // precision, range, item colour, out-of-range colour
    bool plottable = false;  // "plottable" with the scatter keys
    bool curve = false;      // "curve" inside "plottable"
    bool graph = false;      // "graph" inside "plottable"
    bool thresholds = false; // with the value section
    bool states = false;
    bool bitfields = false;

    static DbvConfigSections of(DbvConfigKind kind);
};
