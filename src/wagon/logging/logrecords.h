#pragma once

#include "wagon/logging/loglevel.h"

#include <QString>
#include <QtGlobal>

namespace KX {

// The records of the log store. Every timestamp is in milliseconds since
// 1970-01-01 00:00 UTC, read from the system clock when the record is made.

// A free-text message with its level and category.
struct LogEntry
{
    qint64 timestamp = 0;
    LogLevel level = LogLevel::Info;
    QString message;
    QString category;
};

// One sample of an integer ("state") series.
struct StateSample
{
    qint64 timestamp = 0;
    qint32 state = 0;
};

// One sample of a floating-point ("value") series.
struct ValueSample
{
    qint64 timestamp = 0;
    double value = 0.0;
};

} // namespace KX
