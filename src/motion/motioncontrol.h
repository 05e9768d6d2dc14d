#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>

class QSettings;

// Simulator of one drive: a trapezoidal point-to-point motion with speed,
// acceleration and deceleration limits, soft position limits, a brake-release
// delay before each move and a brake-apply delay after it, a quick stop and
// a controlled stop. It publishes a status word with the bits of a drive's
// state word and keeps its resting position (at a soft limit too) in the
// settings under "motioncontrol/", so that a simulated machine starts where
// it stopped.
//
// Units are the owner's: positions in the device unit (mm or cdeg), speeds
// per second, accelerations per second squared, delays in ms.
//
// Threads: step() runs on the motion engine thread; move, the stops,
// reference, setLimits and setMoveDelays come from the owner's thread. The
// owner keeps the two from interleaving on one simulator (the engine mutex).
// statusChanged is emitted on the calling thread and carries a copy of the
// published record, so a queued receiver always sees a consistent record.
// The owner takes the record through setPublisher instead, called on the
// same thread just before the signal: a plain call, where a connected
// signal would cost the engine's tick a signal activation per simulator.
// The settings object belongs to the owner's thread (the simulator's own
// thread affinity): a resting position published on another thread is kept
// in an atomic and stored by a queued call on the owner's thread, and at the
// latest by the destructor.
class MotionControl final : public QObject
{
    Q_OBJECT

public:
    // The published record.
    struct Current
    {
        double position = 0;
        double speed = 0;
        double accel = 0;
        qint32 status = 0; // state-word bits, see below
    };

    // State-word bits (shared with the drives).
    enum StatusBit : qint32 {
        SoftUp = 0x1,
        SoftDown = 0x2,
        MovingUp = 0x100,
        MovingDown = 0x200,
        Accelerating = 0x400,
        Cruising = 0x800,
        Decelerating = 0x1000,
        Braking = 0x2000,
    };

    // Device form: the resting position is kept under
    // "motioncontrol/{uuid}/position".
    explicit MotionControl(const QUuid &uuid, QObject *parent = nullptr);
    // Axis form: the axis passes its construct's uuid and its axis type text;
    // the key ends in "/position_" followed by that text.
    MotionControl(const QUuid &uuid, const QString &suffix, QObject *parent = nullptr);
    ~MotionControl() override;

    void setPeriod(double ms);
    void setMoveDelays(double preMove, double postMove);
    void setLimits(double minPosition, double maxPosition, double minSpeed, double maxSpeed, double minAccel,
                   double maxAccel, double quickStopDecel, double estopDecel);
    // True when the move is refused (nothing starts). A refused move still
    // replaces the stored target and limits.
    bool move(double target, double speed, double accel, double decel);
    // The stop brakes with the max accel, as after an arrival; the argument
    // is not used. Both stops drop a move accepted since the last step.
    void controlledStop(double decel);
    void quickStop();
    // Sets the position, only while no move is active and the brake is applied.
    void reference(double position);
    // One simulation step of ms milliseconds; the engine calls it every tick.
    void step(int ms);

    Current current() const { return m_current; }
    double target() const { return m_target; }
    double commandedSpeed() const { return m_commandedSpeed; }
    double commandedAccel() const { return m_commandedAccel; }
    double commandedDecel() const { return m_commandedDecel; }
    bool isMoveActive() const { return m_moveActive; }
    bool isBrakeReleased() const { return m_brakeReleased; }
    QString settingsKey() const;

    // Called with every published record, on the publishing thread, before
    // statusChanged; empty for none. Set it before the simulator is stepped
    // (the owner does so when it builds it).
    using Publisher = std::function<void(const Current &current)>;
    void setPublisher(Publisher publisher) { m_publisher = std::move(publisher); }

signals:
    void statusChanged(MotionControl::Current current);
    void movementCompleted();

public slots:
    void preMoveSlot();
    void postMoveSlot();

private slots:
    // Owner's thread: writes the last resting position to the settings.
    void storeRestingPosition();

private:
    void initialise();
    bool applyLimits();
    void integrate(bool moving, bool quickStop, double quickRate, double idleRate);
    void publishStatus();
    void startMove(int ms);

    QString m_suffix;
    double m_position = 0;
    double m_speed = 0; // (position - last position) / step length
    double m_lastPosition = 0;
    double m_lastSpeed = 0;
    double m_accel = 0;
    qint32 m_statusWord = 0;
    double m_target = 0;
    double m_commandedSpeed = 0;
    double m_commandedAccel = 0;
    double m_commandedDecel = 0;
    Current m_current;
    double m_stepLength = 0.01; // s; the owner sets its own before stepping
    bool m_moveActive = false;
    bool m_brakeReleased = false;
    bool m_quickStop = false;
    bool m_movePending = false;
    bool m_stopRequested = false;
    double m_preMoveDelay = 0;  // ms
    double m_postMoveDelay = 0; // ms
    double m_minPosition = 0;
    double m_maxPosition = 0;
    double m_minSpeed = 0;
    double m_maxSpeed = 0;
    double m_minAccel = 0;
    double m_maxAccel = 0;
    double m_estopDecel = 0; // kept with the limits; the motion does not use it
    double m_quickStopDecel = 0;
    Publisher m_publisher;
    QSettings *m_settings = nullptr;               // owner's thread only; opened by the first store
    std::atomic<double> m_restingPosition{0};      // written by publishStatus on any thread
    std::atomic_bool m_restingStorePending{false}; // a store of it is owed
    QUuid m_uuid;
    int m_preMoveCounter = 0;  // ms; 0 = not running
    int m_postMoveCounter = 0; // ms; 0 = not running
    bool m_positionUnset = false;
};

Q_DECLARE_METATYPE(MotionControl::Current)
