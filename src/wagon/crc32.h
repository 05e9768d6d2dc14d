#pragma once

#include <QtGlobal>

#include <array>
#include <map>

class QString;

// The CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value
// and final XOR 0xFFFFFFFF; check value 0xCBF43926 over "123456789"), as
// the wagon frames carry it. Several running instances, each under an int
// id of the caller's choice, may run on one object at once. An object must
// not be used by two threads at once. The tables are built once per
// process and only read afterwards, so objects are cheap to make and
// distinct objects may run in different threads.
class Crc32
{
public:
    // Takes the table (built on the first construction); no instance
    // exists.
    Crc32();

    // Creates instance `id`, or restarts it, with the value 0xFFFFFFFF.
    void initInstance(int id);
    // Feeds `length` bytes from `data` to instance `id`; does nothing when
    // the instance does not exist (or `length` is not positive).
    void pushData(int id, const char *data, int length);
    // Removes instance `id` and returns its finished CRC-32; returns 0 and
    // changes nothing when the instance does not exist.
    quint32 releaseInstance(int id);

    // The CRC-32 of the whole content of file `fileName`, read in blocks
    // of up to 16000 bytes; 0 when the file cannot be opened (as for an
    // empty file). Uses no instance.
    quint32 calculateFromFile(const QString &fileName) const;

    // The running value `running` (0xFFFFFFFF at the start, XOR 0xFFFFFFFF
    // to finish) advanced over `length` bytes from `data`. For readers that
    // test a checksum at many points of one byte range.
    quint32 update(quint32 running, const char *data, qint64 length) const;

    // Table 0 is the table of the reflected polynomial: entry i is i
    // shifted right eight times, XORed with 0xEDB88320 after each shift
    // that shifted out a 1. Table k holds the effect of entry i followed by
    // k zero bytes, for reading eight bytes a step.
    using Tables = std::array<std::array<quint32, 256>, 8>;

private:
    static const Tables &tables();

    const Tables &m_tables;
    // Running values by id; an id is in the map exactly while it exists,
    // so a running value of 0 is an ordinary value.
    std::map<int, quint32> m_instances;
};
