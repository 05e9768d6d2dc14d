#pragma once

#include "dashboard/dbvsamplevalue.h"

// One stored sample: the running number its buffer gave it (the sort key),
// its time in seconds (consumers read it modulo 86400: seconds of the UTC
// day, or since the epoch) and its value. Plain data, copied bytewise.
struct DbvSample
{
    double sequence = 0;
    double time = 0;
    DbvSampleValue value;

    double sortKey() const { return sequence; }
    // That sequence, time 0, value 0 of kind Int32.
    static DbvSample fromSortKey(double sequence)
    {
        return DbvSample{sequence, 0.0, DbvSampleValue(0, DbvSampleValue::Int32)};
    }
};
