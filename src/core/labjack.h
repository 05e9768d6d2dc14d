#pragma once

#include <QMetaType>
#include <QObject>
#include <QTimer>

#include <array>
#include <memory>

class LabJackDriver;

// The link status of the control desk.
enum SetSetting : qint32 {
    LabJackNoDriver = 0,     // the driver library did not load; never polled
    LabJackDriverLoaded = 1, // driver loaded, no desk opened yet
    LabJackReadFailed = 2,   // the last read failed; the desk is opened again
    LabJackConnected = 3,    // the desk is open and read every poll period
};
Q_DECLARE_METATYPE(SetSetting)

// Poll periods of the desk in ms: while connected, and between open
// attempts.
struct LabJackIntervals
{
    int connectedMs = 100;
    int retryMs = 5000;
};

// The control desk (joystick axes, speed control, eight buttons with lamps,
// enable button), wired to a U6 data-acquisition device read through the
// desk driver (LabJackDriver). One per front-end process, owned by the
// application data. Its users read `values`, `buttons` and `status` and
// write `lamps` directly.
//
// Poll step (requestNewData, from a single-shot timer armed before the
// device is touched): while connected, one read (one driver exchange) every
// poll period; otherwise an open attempt every retry period. A read that
// fails sets status 2 and drops the handle; the next open follows one poll
// period later.
//
// Channel values: inputs 8, 9, 10 and 3 are read as volts and converted to
// -100..100 with a dead band around 2.53 V; the other inputs stay 0.
// Button word (a bit is 1 while its line reads 0, lines active low):
//   bits 0-7  lines 0, 4, 1, 5, 2, 6, 3, 7   (the eight desk buttons)
//   bits 8, 9 line 8                          (the enable button, twice)
//   bit 12    always 1
// A step whose results lack one of the two port words keeps the previous
// button word. Lamp word: bit n drives line 10, 16, 11, 17, 12, 18, 13, 19
// (n = 0..7) low when set, high when clear; a line is written when its bit
// changed, and every line once after each successful open.
//
// Thread: GUI thread; the receivers of both signals run inside the step.
class LabJack final : public QObject
{
    Q_OBJECT
public:
    using Intervals = LabJackIntervals;

    // The default desk: the driver from the program's folder.
    explicit LabJack(QObject *parent = nullptr);
    // driver: the loaded (or absent) driver, owned from here on; null counts
    // as absent. Without a loaded driver the status stays 0 and nothing is
    // ever polled; otherwise the first step runs at once.
    LabJack(std::unique_ptr<LabJackDriver> driver, QObject *parent, Intervals intervals = Intervals());
    ~LabJack() override;

    // Volts of an analogue input to a channel value (-100..100).
    static qint32 convertVolts(double volts);
    // The button word from the two port masks (lines 0-7, lines 8-9).
    static quint32 decodeButtons(qint32 portA, qint32 portB);

    SetSetting status = LabJackNoDriver;
    qint32 handle = 0;
    std::array<qint32, 12> values{}; // -100..100 per analogue input
    quint32 buttons = 0;             // button word of the last read
    quint32 lamps = 0;               // requested lamp word (bits 0-7)
    std::array<qint32, 12> reportedValues{};
    quint32 reportedButtons = 0;
    quint32 writtenLamps = 0;

    Intervals intervals() const { return m_intervals; }
    // Whether the next step is armed, and after how many ms it was armed.
    bool isPollArmed() const { return m_pollTimer.isActive(); }
    int armedInterval() const { return m_pollTimer.interval(); }

signals:
    void changeStatus(SetSetting status);
    void dataChanged();

public slots:
    // One poll step; re-arms itself.
    void requestNewData();

private:
    int loadDriver();
    int openDevice();
    int readDevice();

    std::unique_ptr<LabJackDriver> m_driver;
    Intervals m_intervals;
    QTimer m_pollTimer;
    // Lamp lines to write at the next read whatever their bit (all eight
    // after each successful open).
    quint32 m_unwrittenLamps = 0;
};
