#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>

// A status object kept ready between status deltas. The owner builds it
// afresh for a set of key groups and keeps it here; a later delta with the
// same groups only writes the values that changed into the kept object, in
// place while no earlier delta still shares it (otherwise Qt copies it
// first, so a delta already handed out never changes). The content is the
// same as a fresh build's.
//
// Text values are not replaced in place: a replaced text leaves its old
// bytes in the object's storage until the object is copied, so an owner
// rebuilds the object when one of its texts changes. Numbers and nested
// objects or arrays take no such storage.
//
// Numbers are compared by their bits (0 and -0 differ, a NaN equals
// itself), in slots the owner numbers from 0.
//
// Threads: used by its owner's thread, or under its owner's lock.
class StatusObjectCache final
{
public:
    static constexpr int MaxNumbers = 16;

    // True when the kept object was built for exactly these groups.
    bool holds(unsigned groups) const { return m_valid && groups == m_groups; }
    // Keeps a freshly built object for these groups. The owner then primes
    // the number slots it uses with numberChanged.
    void keep(const QJsonObject &json, unsigned groups);
    // Forgets the kept object (the next delta builds afresh).
    void clear();
    // Stores the number in its slot; true when its bits differ from the
    // number stored there before.
    bool numberChanged(int slot, double value);
    // Writes the number under key when it changed in its slot.
    void setNumber(int slot, QLatin1String key, double value);
    // Writes a value (a number, an object or an array) under a key the
    // kept object holds.
    void setValue(QLatin1String key, const QJsonValue &value);
    // Lets go of the nested object or array under key (null in its place),
    // so that its owner again holds its own kept object alone. The next
    // delta writes the key again or builds afresh.
    void release(QLatin1String key);
    const QJsonObject &json() const { return m_json; }

private:
    QJsonObject m_json;
    unsigned m_groups = 0;
    bool m_valid = false;
    double m_numbers[MaxNumbers] = {};
};
