#pragma once

#include "wagon/crc32.h"

#include <QByteArray>

#include <functional>

namespace KX {

// The receive side of a wagon server's TCP stream, without the socket: the
// connection feeds it every chunk its socket delivers, and it hands on the
// record payloads of every complete frame in stream order.
//
// A frame is one or more records (32-bit big-endian length, payload)
// followed by one big-endian CRC-32 of every byte before it. The reader
// finds a frame's end by testing, after each record, whether the next four
// bytes are the CRC of the frame so far; a frame is handed on only whole,
// a partial one waits for the next chunk. Nothing is ever removed but the
// bytes of the frames handed on.
//
// Bounds: a frame longer than maximumFrameBytes can never be read. A
// record length that would pass that bound, or buffered bytes past it
// without a frame end, drop the whole buffer with one debug line; reading
// resumes with the next chunk as the start of a frame. The buffer thus
// never holds more than maximumFrameBytes after a feed returns.
//
// Thread: the connection's own.
class WagonStreamReader
{
public:
    using RecordHandler = std::function<void(const QByteArray &)>;

    static constexpr qint64 maximumFrameBytes = 16 * 1024 * 1024;

    // Appends `size` bytes from `data` and hands on (to `handler`, unless
    // empty) the records of every frame completed; returns their number.
    int feed(const char *data, qint64 size, const RecordHandler &handler);
    int feed(const QByteArray &chunk, const RecordHandler &handler)
    {
        return feed(chunk.constData(), chunk.size(), handler);
    }

    // Bytes kept for the next feed (the start of a frame).
    qint64 bufferedBytes() const { return m_buffer.size() - m_frameStart; }
    // Frames and buffers dropped since construction.
    int droppedBuffers() const { return m_dropped; }

    // Forgets everything buffered (a new connection).
    void clear();

private:
    // Walks from m_position as far as the buffered bytes allow.
    int walk(const RecordHandler &handler);
    void drop(const char *why);

    Crc32 m_crc;
    QByteArray m_buffer;
    // Offset of the current frame's first byte in m_buffer.
    qint64 m_frameStart = 0;
    // Offset, from the frame's start, of the next record's length field
    // (or of the checksum to test); the CRC has run over the bytes before.
    qint64 m_position = 0;
    quint32 m_running = 0xFFFFFFFFu;
    // True once the record ending at m_position was checked against the
    // four bytes there (they were not the checksum).
    bool m_tested = true;
    int m_dropped = 0;
};

} // namespace KX
