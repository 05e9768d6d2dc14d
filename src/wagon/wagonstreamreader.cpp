/*
 * Cuts a byte stream into checksummed frames with a walk that can stop anywhere and resume. A feed
 * appends to one buffer, then the walk goes on from the saved position and running CRC instead of
 * rereading earlier records. When a checksum matches, the frame's records are replayed to the
 * handler, and feed later trims the used bytes in one move. Size violations go through drop, which
 * resets the walk.
 */
#include "wagon/wagonstreamreader.h"

#include "wagon/wagontraces.h"

#include <QDebug>
#include <QtEndian>

namespace KX {

int WagonStreamReader::feed(const char *data, qint64 size, const RecordHandler &handler)
{
    if (size > 0)
        m_buffer.append(data, int(size));
    const int handed = walk(handler);
    if (bufferedBytes() > maximumFrameBytes)
        drop("no frame ends within the frame size limit");
    if (m_frameStart > 0) {
        m_buffer.remove(0, int(m_frameStart));
        m_frameStart = 0;
    }
    return handed;
}

void WagonStreamReader::clear()
{
    m_buffer.clear();
    m_frameStart = 0;
    m_position = 0;
    m_running = 0xFFFFFFFFu;
    m_tested = true;
}

int WagonStreamReader::walk(const RecordHandler &handler)
{
    int handed = 0;
    // At a frame's start no record has ended: no checksum to test.
    if (m_position == 0)
        m_tested = true;
    for (;;) {
        const char *frame = m_buffer.constData() + m_frameStart;
        const qint64 available = m_buffer.size() - m_frameStart;
        if (!m_tested) {
            // Leaves m_tested false, so the next feed retries this checksum before reading the
            // same four bytes as a length.
            if (available < m_position + 4)
                break;
            if (qFromBigEndian<quint32>(frame + m_position) == (m_running ^ 0xFFFFFFFFu)) {
                for (qint64 at = 0; at < m_position;) {
                    const qint64 length = qFromBigEndian<quint32>(frame + at);
                    // The payload is a deep copy, so the handler may keep it after the buffer is
                    // trimmed.
                    if (handler)
                        handler(QByteArray(frame + at + 4, int(length)));
                    ++handed;
                    at += 4 + length;
                }
                m_frameStart += m_position + 4;
                m_position = 0;
                m_running = 0xFFFFFFFFu;
                m_tested = true;
                continue;
            }
            m_tested = true;
        }
        // m_position holds the next record's length field.
        if (available < m_position + 4)
            break;
        const qint64 length = qFromBigEndian<quint32>(frame + m_position);
        // Counts the length field and a closing checksum too: a single record may carry at most
        // 16777216 - 8 = 16777208 bytes. Testing before the payload arrives avoids waiting for a
        // frame that cannot fit.
        if (m_position + 4 + length + 4 > maximumFrameBytes) {
            drop("a record runs past the frame size limit");
            return handed;
        }
        if (available < m_position + 4 + length)
            break;
        m_running = m_crc.update(m_running, frame + m_position, 4 + length);
        m_position += 4 + length;
        m_tested = false;
    }
    return handed;
}

void WagonStreamReader::drop(const char *why)
{
    // Logged before clear(), which would turn the byte count into 0.
    qCDebug(lcWagon).noquote() << QStringLiteral("Wagon stream: %1; %2 buffered bytes dropped")
                                      .arg(QLatin1String(why))
                                      .arg(bufferedBytes());
    ++m_dropped;
    clear();
}

} // namespace KX
