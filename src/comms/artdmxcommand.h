#pragma once

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <array>

class ArtNetServer;
class Axis;
class Device;
class DmxBindingIndex;
class Items;
class QTimer;

// The state of one DMX command slot: 16 channels of the Art-Net store.
// Positions in mm (cdeg for rotary axes), speeds in unit/s, accelerations in
// unit/s²; the raw values are the channels as read.
struct DmxCommandSlot
{
    int position = 0;
    quint32 rawPosition = 0; // channels 0-3, big-endian
    int speed = 0;
    quint16 rawSpeed = 0; // channels 4-5
    int accel = 0;
    quint16 rawAccel = 0; // channels 6-7
    int decel = 0;
    quint16 rawDecel = 0; // channels 8-9
    bool active = false;  // after a move command; cleared by a stop
    int command = 0;      // channel 10: 255 scaled move, 127 direct move, else stop
    int watchdog = 0;     // ms before the watchdog stop; 0 = not armed
};

// Lets a lighting desk drive the machinery over Art-Net. The 8192-channel
// store of the receiver is cut into 512 slots of 16 channels (slot s is Net
// s / 32, channels (s % 32) * 16 to + 15); every device whose "artdmxslot"
// setting is s + 1, and every construct axis whose "artdmxslot" setting is
// s + 1, is moved or stopped by slot s whenever its channels change (devices
// first, then the axes of each construct in type order), each within its own
// limits. A slot's watchdog stops what is bound to it when no ArtDmx packet
// of the slot's Net has been accepted for 1.5 s (15 ticks of 100 ms).
//
// Sources: with a non-empty list of accepted source addresses, only ArtDmx
// packets from one of them act on the slots (move, stop, re-arm); packets from
// other senders still fill the receiver's store, and a slot they changed is
// handled again (with the accepted sender's levels) at the first accepted
// packet that covers all its 16 channels, and not acted on before. An empty
// list accepts every sender.
//
// Thread: lives in the back end's worker thread with the receiver and the
// show document; the receiver's signals arrive directly and the moves and
// stops are called there, like routed commands (each device and each axis
// guards its motion state with its own mutex). The GUI thread reads slot
// records only through commandSlot()/commandSlots(), copies made under
// m_mutex. The binding index is read and rescanned only in the worker
// thread, without a lock; no lock is held while a move or stop is called.
class ArtDMXCommand final : public QObject
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 512;
    static constexpr int SlotWidth = 16;
    static constexpr int SlotsPerNet = 32;
    static constexpr int WatchdogMs = 1500;
    static constexpr int WatchdogTickMs = 100;
    static constexpr int ScaledMove = 255;
    static constexpr int DirectMove = 127;

    // Neither pointer is owned; both must outlive this object. The watchdog
    // timer starts at once.
    ArtDMXCommand(ArtNetServer *server, Items *items, QObject *parent = nullptr);
    ~ArtDMXCommand() override;

    // Copies of the slot records. Any thread.
    DmxCommandSlot commandSlot(int id) const;
    QVector<DmxCommandSlot> commandSlots() const;

    // Accepted source addresses as texts (IPv4 or IPv6); an entry that is
    // not an address is reported and matches no sender. Worker thread.
    void setAcceptedSources(const QStringList &sources);
    QStringList acceptedSources() const { return m_sourceTexts; }

    // The index of what each slot binds, kept by the objects' signals so
    // that a packet looks only at the slots it changed. Worker thread.
    DmxBindingIndex *bindings() const { return m_bindings; }

    // The slot (0-511) bound by a DMX slot setting value, -1 for none: the
    // value read as a number and truncated; not a number, 0 or out of range
    // bind nothing.
    static int boundSlot(const QVariant &setting);
    // Scaling of a raw value onto min..max (each truncated first):
    // min + trunc(raw / fullScale * (max - min)).
    static int scale(double raw, double fullScale, double min, double max);

signals:
    // Slot id changed: after each handling of a changed slot and at each
    // watchdog stop.
    void dmxCommandUpdated(int id);
    // The receiver's packets per second.
    void dmxPkgPerSecond(double pkgsec);

public slots:
    // One changed store channel (Net * 512 + channel) of the current packet.
    // dmxMessageReceived() takes every changed channel of the packet itself
    // (from the receiver), so the receiver's per-channel signal is not
    // connected; a repeated call for the same channel changes nothing.
    void dmxStorageUpdated(int id);
    void dmxMessageReceived();
    void dmxPackedPerSecondUpdated();
    // The 100 ms watchdog step.
    void timeout();

private:
    struct Limits
    {
        double minPosition, maxPosition, minSpeed, maxSpeed, minAccel, maxAccel;
    };
    bool senderAccepted() const;
    void handleSlot(int slot, const QByteArray &store);
    // Works out the slot's move within limits into record (unlocked scratch
    // copy of the slot): false for a stop command, which clears active.
    static bool moveValues(DmxCommandSlot &record, const Limits &limits);
    // The limits of a device or an axis, each truncated.
    template <typename Object> static Limits limitsOf(const Object *object);

    ArtNetServer *m_server;
    Items *m_items;
    QTimer *m_watchdogTimer = nullptr;
    // Worker thread only (see its class comment); refreshed once at the
    // start of each packet and of each watchdog stop.
    DmxBindingIndex *m_bindings = nullptr;

    // Worker thread only.
    QList<int> m_pending;                      // changed slots, in order of first change
    std::array<bool, SlotCount> m_isPending{}; // membership of m_pending
    std::array<bool, SlotCount> m_foreign{};   // changed by a sender not accepted
    QStringList m_sourceTexts;
    QList<QHostAddress> m_sources;
    // Whether the sender of packet m_acceptedPacket is accepted: the
    // answer is worked out once per packet, not once per changed channel.
    mutable quint64 m_acceptedPacket = 0;
    mutable bool m_accepted = false;

    mutable QMutex m_mutex; // guards m_slots; written only by the worker
    QVector<DmxCommandSlot> m_slots;
};
