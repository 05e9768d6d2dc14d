#pragma once

#include "core/showsettings.h"
#include "motion/items.h"

#include <QUuid>

class Construct;
class Device;
class IO;

// A back-end items container holding what cue targets point at: two
// devices, a construct and an IO device with one writable output cell
// (`output`, a bool in a holding-register block). Devices get no drive link
// (the driver factory seam gives them none) and the IO device speaks a
// receive-only protocol, so nothing opens a socket.
struct CueWorld
{
    CueWorld();
    ~CueWorld();

    ShowSettings settings;
    Items items{false, &settings, nullptr};
    Device *device = nullptr;
    Device *otherDevice = nullptr;
    Construct *construct = nullptr;
    IO *io = nullptr;
    QUuid output = QUuid::createUuid();
};

// Plays a drive record to a device without a drive link: its position (in
// drive units) and alarm word, as the link would hand them over.
void reportDrive(Device *device, int position, int alarmWord = 0);
// An alarm bit that puts a device in Warning.
constexpr int kDriveWarningAlarm = 0x10;
