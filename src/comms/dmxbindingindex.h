#pragma once

#include <QObject>
#include <QVector>

#include <array>
#include <atomic>

class Axis;
class Construct;
class Device;
class Items;

// Which devices and construct axes each DMX command slot binds: every
// device whose "artdmxslot" setting is s + 1 in the order of the items'
// device list, and every construct axis whose "artdmxslot" is s + 1 in the
// order of the construct list, each construct's axes in type order.
//
// A cache of the scan of the items that finds them. It goes stale on every
// change that can alter the scan's result: a device's or an axis's DMX slot
// setting (at the setSetting call itself, not at the later coalesced
// broadcast), an axis's settings read from JSON, a device or construct added,
// removed or reordered (show load and show clear arrive as those). refresh()
// rescans a stale cache; as a last guard it also rescans when the lengths of
// the device or construct list differ from those of the last scan. Between
// refreshes bound() answers from the cache, so a walk over several slots
// sees one consistent scan even if a move it makes changes a binding.
//
// Thread: refresh(), bound() and the lists belong to the thread of the items
// (the back end's worker), which is also where the watched signals are
// raised; no lock guards the lists. The stale flag alone is atomic, so a
// change signalled from another thread (connected directly) is never lost.
class DmxBindingIndex final : public QObject
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 512;

    // What one slot binds, in the order the slot acts on it.
    struct Bound
    {
        QVector<Device *> devices;
        QVector<Axis *> axes;
        bool isEmpty() const { return devices.isEmpty() && axes.isEmpty(); }
    };

    // items is not owned and must outlive the index; null binds nothing.
    // The first refresh() scans.
    explicit DmxBindingIndex(Items *items, QObject *parent = nullptr);

    // Rescans when stale (always when caching is off).
    void refresh();
    // The objects slot binds as of the last refresh(); an empty record for a
    // slot outside 0-511. Valid until the next refresh().
    const Bound &bound(int slot) const;

    // Caching off makes every refresh() a full scan: the reference the
    // cache is checked against.
    void setCaching(bool caching) { m_caching = caching; }
    // Full scans made so far.
    int scanCount() const { return m_scanCount; }

private:
    void scan();
    void invalidate() { m_stale = true; }
    template <typename Object> void watchSlotSetting(Object *object);
    // Watch a member (at start or when added) and make the index stale.
    void watchDevice(Device *device);
    void watchConstruct(Construct *construct);
    void watchAll();

    Items *m_items;
    std::array<Bound, SlotCount> m_bound;
    Bound m_none;
    int m_deviceCount = 0; // list lengths at the last scan
    int m_constructCount = 0;
    int m_scanCount = 0;
    bool m_caching = true;
    std::atomic_bool m_stale{true}; // any thread
};
