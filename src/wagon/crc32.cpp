/*
 * Computes CRC-32 values with eight lookup tables, taking long runs eight bytes at a time and the
 * rest one by one. The streamed instances and the file reader both go through update(), which
 * works on the raw running value, so its callers apply the start value and the final XOR. An
 * instance is started, fed any number of times and then released, which ends it.
 */
#include "wagon/crc32.h"

#include <QFile>
#include <QString>
#include <QtEndian>

#include <vector>

const Crc32::Tables &Crc32::tables()
{
    static const Tables built = [] {
        Tables made{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 entry = i;
            for (int bit = 0; bit < 8; ++bit)
                entry = (entry & 1u) ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
            made[0][i] = entry;
        }
        // Table k is table k - 1 with one more zero byte run through table 0, so table 0 must be
        // complete and k must rise.
        for (std::size_t k = 1; k < made.size(); ++k) {
            for (std::size_t i = 0; i < 256; ++i)
                made[k][i] = (made[k - 1][i] >> 8) ^ made[0][made[k - 1][i] & 0xFFu];
        }
        return made;
    }();
    return built;
}

Crc32::Crc32() : m_tables(tables()) {}

void Crc32::initInstance(int id)
{
    m_instances[id] = 0xFFFFFFFFu;
}

void Crc32::pushData(int id, const char *data, int length)
{
    const auto instance = m_instances.find(id);
    if (instance == m_instances.end() || length <= 0)
        return;
    instance->second = update(instance->second, data, length);
}

quint32 Crc32::releaseInstance(int id)
{
    const auto instance = m_instances.find(id);
    if (instance == m_instances.end())
        return 0;
    const quint32 value = instance->second ^ 0xFFFFFFFFu;
    m_instances.erase(instance);
    return value;
}

quint32 Crc32::calculateFromFile(const QString &fileName) const
{
    static constexpr qint64 blockSize = 16000;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    std::vector<char> block(blockSize);
    quint32 running = 0xFFFFFFFFu;
    for (;;) {
        const qint64 got = file.read(block.data(), blockSize);
        if (got <= 0)
            break;
        running = update(running, block.data(), got);
    }
    file.close();
    return running ^ 0xFFFFFFFFu;
}

quint32 Crc32::update(quint32 running, const char *data, qint64 length) const
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    const std::array<quint32, 256> *t = m_tables.data();
    // Eight bytes a step: the running value XOR the first four, then the
    // next four, each byte through the table of its distance from the end.
    for (; length >= 8; length -= 8, bytes += 8) {
        // The little-endian load puts the first byte into the lowest eight bits on any host. Seven
        // bytes of the step follow that byte, so it is looked up in table 7.
        const quint32 one = qFromLittleEndian<quint32>(bytes) ^ running;
        const quint32 two = qFromLittleEndian<quint32>(bytes + 4);
        running = t[7][one & 0xFFu] ^ t[6][(one >> 8) & 0xFFu] ^ t[5][(one >> 16) & 0xFFu] ^ t[4][one >> 24] ^
                  t[3][two & 0xFFu] ^ t[2][(two >> 8) & 0xFFu] ^ t[1][(two >> 16) & 0xFFu] ^ t[0][two >> 24];
    }
    // Of 19 bytes, two steps of eight leave 3 for this loop.
    for (; length > 0; --length, ++bytes)
        running = (running >> 8) ^ t[0][(running ^ *bytes) & 0xFFu];
    return running;
}
