#pragma once

#include <QObject>

#include <array>

// The link status of the control desk.
enum SetSetting : qint32 {
    LabJackNoDriver = 0,     // the driver library did not load; never polled
    LabJackDriverLoaded = 1, // driver loaded, no desk opened yet
    LabJackReadFailed = 2,   // the last read failed; the desk is opened again
    LabJackConnected = 3,    // the desk is open and read every 100 ms
};

// The control desk (joystick axes, speed control, eight buttons with lamps,
// enable button). One per front-end process, owned by the application data.
// Its users read and write the public members directly.
//
// This machine has no desk driver: the object stays at status 0 and is
// never polled. The driver layer joins it with the control-desk work.
//
// Thread: GUI thread.
class LabJack final : public QObject
{
    Q_OBJECT
public:
    explicit LabJack(QObject *parent = nullptr);

    SetSetting status = LabJackNoDriver;
    qint32 handle = 0;
    std::array<qint32, 12> values{};   // -100..100 per analogue input
    quint32 buttons = 0;               // button word of the last read
    quint32 lamps = 0;                 // requested lamp word (bits 0-7)
    std::array<qint32, 12> reportedValues{};
    quint32 reportedButtons = 0;
    quint32 writtenLamps = 0;

signals:
    void changeStatus(SetSetting status);
    void dataChanged();
};
