#pragma once

#include <QObject>
#include <QTimer>

#include <array>

class LabJack;

// Which desk channel drives which axis: eight targets (0 x, 1 y, 2 z,
// 3 pitch, 4 tilt, 5 rotate, 6 circuit, 7 the speed control), each mapped to
// one of the desk's twelve channel values (index 0..11, any other index
// counts as unmapped) with an optional sign inversion.
//
// Learning: startMapping arms a target (clearing it) and opens a learning
// window (5000 ms by default, restarted by each arming); the lowest channel
// at full deflection (|value| >= 100) in a later data change is taken, with
// the sign that makes the direction moved read positive. Axes 0-6 that held
// that channel are cleared; the speed control keeps its channel. The window
// running out leaves the armed target unmapped.
//
// Stored in the application settings (organisation "Ostrik", application
// "Tar-Vel"), group "consolemapping", keys "<name>/index" (int, -1
// unmapped) and "<name>/sign" (bool) for each of the eight names; an entry
// with only one key loads unmapped. Every change writes all sixteen keys.
//
// Dead-man rule: the enable button is taken from each data change of the
// desk; when the desk's link leaves the connected state it counts as
// released at once (newData() is emitted), so the joystick panels stop.
//
// Thread: GUI thread; newData() receivers run inside the desk's poll step.
class ConsoleMapping final : public QObject
{
    Q_OBJECT
public:
    static constexpr int AxisCount = 8;
    static constexpr int ChannelCount = 12;
    static constexpr int SpeedControl = 7;

    struct Entry
    {
        qint32 index = -1;
        bool sign = false;
    };

    // labJack: the desk (not owned; outlives this object). Loads the stored
    // mapping.
    ConsoleMapping(LabJack *labJack, QObject *parent = nullptr);

    // The settings name of an axis: "x", "y", "z", "pitch", "tilt",
    // "rotate", "circuit", "speed", "none" for -1, "circuit" for any other
    // number.
    static QString axisName(int axis);

    // Signed value (-100..100) of an axis's channel now; 0 when unmapped or
    // for axis -1.
    int axisValue(int axis) const;
    // A channel's value now (0..11); 0 for any other number.
    int channelValue(int channel) const;
    bool isMapped(int axis) const;
    bool enableButton() const { return m_enableButton; }
    // The axis being learned, -1 when none.
    int mappingAxis() const { return m_mappingAxis; }
    Entry entry(int axis) const;

    // Arms learning for an axis 0..7 (others are ignored).
    void startMapping(int axis);
    // Clears an axis 0..7 (others are ignored); learning is untouched.
    void removeMapping(int axis);

    void save();
    void load();

    // The learning window in ms (5000 by default); for tests.
    void setLearningWindow(int ms) { m_learningTimer.setInterval(ms); }
    int learningWindow() const { return m_learningTimer.interval(); }
    // Time left of the running learning window in ms, -1 when none runs.
    int learningRemaining() const { return m_learningTimer.remainingTime(); }

signals:
    void newData();

public slots:
    void endMapping();

private slots:
    void newDataAvaliable();

private:
    LabJack *m_labJack = nullptr;
    std::array<Entry, AxisCount> m_entries{};
    int m_mappingAxis = -1;
    bool m_enableButton = false;
    QTimer m_learningTimer;
};
