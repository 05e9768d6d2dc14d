#pragma once

#include <QByteArray>

#include <functional>

class QTcpSocket;

// Moves Modbus TCP frames over a blocking QTcpSocket, buffered or opened
// with QIODevice::Unbuffered (which writes and reads the descriptor
// directly): writes a request and collects the one reply of its transaction
// from the byte stream. Used by
// the drive and IO links on their own threads; one stream per socket, used
// only by the socket's thread.
//
// Received bytes are kept until they form whole frames (6 + length bytes),
// so a reply that arrives in pieces is reassembled; complete frames of
// other transactions (replies that came after their wait) are discarded,
// and a frame still incomplete at the end of a wait stays buffered, so that
// its late remainder is recognised as part of that old frame and never
// taken for the next reply.
class ModbusStream final
{
public:
    // Asked between slices of every wait; false cuts the wait short (the
    // link is stopping). Empty: wait the whole time.
    using KeepWaiting = std::function<bool()>;
    // Longest single blocking wait on the socket, so a stop is seen soon.
    static constexpr int WaitSlice = 50; // ms

    // False when the socket is not connected or the frame was not written
    // within waitMs.
    static bool writeFrame(QTcpSocket *socket, const QByteArray &frame, int waitMs,
                           const KeepWaiting &keepWaiting = {});
    // Waits up to waitMs for the whole reply of the transaction (written
    // over reply). dataArrived
    // tells whether anything arrived during this wait. False also when the
    // stream is out of step (a header that starts no Modbus TCP frame); the
    // buffer is then emptied.
    bool receiveReply(QTcpSocket *socket, quint16 transactionId, int waitMs, QByteArray &reply,
                      bool &dataArrived, const KeepWaiting &keepWaiting = {});
    // Forgets buffered bytes (a new connection starts a new stream).
    void clear() { m_buffer.clear(); }
    int buffered() const { return m_buffer.size(); }

    // Runs step(ms) in slices of at most WaitSlice ms until it returns true,
    // the time is up or keepWaiting says stop; true when a step succeeded.
    static bool waitSliced(int waitMs, const KeepWaiting &keepWaiting, const std::function<bool(int)> &step);

    // Most bytes taken from the socket in one read.
    static constexpr int MaxRead = 65536;

private:
    // Gives the emptied buffer room for a whole frame again, so that a
    // caller which keeps its reply buffer trades storage with this one and
    // nothing is allocated per reply.
    void reserveBuffer();

    QByteArray m_buffer; // received bytes not yet taken as a reply
};
