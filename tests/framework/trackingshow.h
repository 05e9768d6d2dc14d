#pragma once

#include <QMutex>
#include <QString>

class Device;
class Items;
class ShowSettings;

// A show mirror with devices for the tracking tests and benchmarks: no drive
// link, no simulator, nothing that opens a socket. Device values are set as
// the status transfer would set them. The container has an engine mutex of
// its own, as in a show document.
class TrackingShow final
{
public:
    TrackingShow();
    ~TrackingShow();
    TrackingShow(const TrackingShow &) = delete;
    TrackingShow &operator=(const TrackingShow &) = delete;

    Items *items() const { return m_items; }
    QMutex *engineMutex() { return &m_mutex; }

    // Appends a device named name (default "Device <n>"), with media output
    // as given.
    Device *addDevice(bool mediaOutput, const QString &name = QString());
    // Sets the live values (mm, mm/s, mm/s²) and the status level name
    // ("OK", "Error", "Offline", ...).
    static void setValues(Device *device, double position, double speed, double accel = 0,
                          const QString &level = QStringLiteral("OK"));

private:
    QMutex m_mutex;
    ShowSettings *m_showSettings = nullptr;
    Items *m_items = nullptr;
};
