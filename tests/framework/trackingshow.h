#pragma once

#include "core/prioritymutex.h"

#include <QString>

class Axis;
class Construct;
class Device;
class Items;
class ScenicObject;
class ShowSettings;

// A show mirror with devices, constructs and scenic objects for the tracking
// tests and benchmarks: no drive link, no simulator, nothing that opens a
// socket. Device and axis values are set as the status transfer would set
// them. The container has an engine mutex of its own, as in a show document.
// With clientMode false it is a back-end show instead (axes with their
// simulators, moves run locally).
class TrackingShow final
{
public:
    explicit TrackingShow(bool clientMode = true);
    ~TrackingShow();
    TrackingShow(const TrackingShow &) = delete;
    TrackingShow &operator=(const TrackingShow &) = delete;

    Items *items() const { return m_items; }
    PriorityMutex *engineMutex() { return &m_mutex; }

    // Appends a device named name (default "Device <n>"), with media output
    // as given.
    Device *addDevice(bool mediaOutput, const QString &name = QString());
    // Sets the live values (mm, mm/s, mm/s²) and the status level name
    // ("OK", "Error", "Offline", ...).
    static void setValues(Device *device, double position, double speed, double accel = 0,
                          const QString &level = QStringLiteral("OK"));

    // Appends a construct; media output as by setMediaOutput.
    Construct *addConstruct(bool mediaOutput);
    // Switches the construct's media output setting (index 3); false when
    // the construct offers no such setting, so that a test can skip.
    static bool setMediaOutput(Construct *construct, bool on);
    // Sets an axis's live values (mm or cdeg, per s, per s², offset
    // included in position) as the status transfer does.
    static void setValues(Axis *axis, double position, double speed, double accel = 0, double offset = 0);

    // Appends a scenic object named name (default as the container names
    // it), with media output as given.
    ScenicObject *addScenicObject(bool mediaOutput, const QString &name = QString());

private:
    const bool m_clientMode;
    PriorityMutex m_mutex;
    ShowSettings *m_showSettings = nullptr;
    Items *m_items = nullptr;
};
