#include "wagon/crc32.h"

#include <QFile>
#include <QString>

#include <vector>

Crc32::Crc32()
{
    for (quint32 i = 0; i < 256; ++i) {
        quint32 entry = i;
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 1u) ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
        m_table[i] = entry;
    }
}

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
    for (qint64 i = 0; i < length; ++i)
        running = (running >> 8) ^ m_table[(running ^ bytes[i]) & 0xFFu];
    return running;
}
