#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QVector>

// One queued Modbus TCP transaction of a drive or IO link: an optional
// write followed by an optional read. Copied by value into the link's queue
// and out again; never sent as such (ModbusFrame::buildFrame makes the
// frame). Registers and parameters are numbered as their device documents
// them (see ModbusFrame::correctedAddress). A 32-bit value is one
// Control Techniques parameter carried in two registers, high word first.
// The defaults are those of the drive link.
struct ModbusRequest
{
    quint16 readStart = 0;           // first parameter to read
    quint16 readCount = 0;           // values to read; 0 = no read
    bool readIs32Bit = true;         // read values are 32-bit parameters
    bool readCorrection = true;      // 16-bit reads: the wire address is readStart - 1
    bool readInputRegisters = false; // function 4 instead of 3
    QDateTime receivedAt;            // IO link: set when the wait for the reply ends
    QVector<qint32> readValues;      // decoded reply values, appended in order

    quint16 writeStart = 0; // first parameter to write
    bool writeIs32Bit = true;
    bool writeCorrection = true; // 16-bit writes: the wire address is writeStart - 1
    QDateTime sentAt;            // IO link: set when the frame has been written
    QVector<qint32> writeValues; // their number is the write count; empty = no write

    quint16 unitId = 1; // low byte goes on the wire
    quint16 transactionId = 1000;

    // Register map (1 or 2) whose parameters this request addresses; 0 for
    // a request that is valid on either map: a single parameter the user
    // reads or writes, whose read is reported as a custom parameter read.
    quint8 registerMap = 0;

    // IO link: Base64 text of the datablock the request reads or writes.
    QString uuid;
};

// Socket-free Modbus TCP codec of the drive and IO links: bytes in, values
// out, and back. Handles functions 3 (read holding registers), 4 (read
// input registers), 6 (write single register), 16 (write multiple
// registers) and 23 (read/write multiple registers). Every multi-byte field is big-endian. Thread-free: all
// functions are pure.
class ModbusFrame final
{
public:
    // Size of the Modbus TCP (MBAP) header before the unit id.
    static constexpr int HeaderLength = 6;
    // Largest Modbus TCP frame: header, unit id and a 253-byte PDU.
    static constexpr int MaxFrameLength = 260;

    // Wire address of a configured register or parameter number: a 32-bit
    // parameter is (parameter - 1) with bit 14 set; a 16-bit register is
    // (register - 1) with correction, else the number itself. 16-bit
    // arithmetic, so 0 gives 0xFFFF in both corrected forms.
    static quint16 correctedAddress(quint16 parameter, bool is32Bit, bool correction = true);
    // Registers taken by count values: 2 per 32-bit value, 1 per 16-bit.
    static quint16 registerCount(quint16 count, bool is32Bit);

    static QByteArray int16ToBytes(qint16 value);
    static QByteArray uint16ToBytes(quint16 value);
    static QByteArray int32ToBytes(qint32 value);
    // Reads at a byte index of a reply; a byte beyond the end reads as 0.
    static quint16 readUint16(const QByteArray &bytes, int index);
    static qint16 readInt16(const QByteArray &bytes, int index);
    static qint32 readInt32(const QByteArray &bytes, int index);

    // Unit id, function code and function data of a request.
    static QByteArray buildPdu(const ModbusRequest &request);
    // The whole frame: header (transaction id, protocol 0, length) and PDU.
    static QByteArray buildFrame(const ModbusRequest &request);
    // The same frame written over frame, reusing its storage: a link that
    // keeps one buffer for its exchanges allocates nothing per frame.
    static void buildFrame(const ModbusRequest &request, QByteArray &frame);

    // Header check of a complete reply, then parseRegisters.
    static bool parseReply(const QByteArray &reply, ModbusRequest &request);
    // Unit id and function check; appends the values of a read reply to
    // request.readValues. A refused reply appends nothing.
    static bool parseRegisters(const QByteArray &reply, ModbusRequest &request);
    // The exception code of a well-formed exception reply to this request
    // (same transaction and unit, the request's function with bit 7 set,
    // one code byte); -1 for any other reply.
    static int exceptionCode(const QByteArray &reply, const ModbusRequest &request);
    // Function code the request goes out with; 0 when it holds nothing.
    static quint8 functionCode(const ModbusRequest &request);

    // Framing of a received byte stream that starts at a frame boundary:
    // the total size of the first frame when its header is complete and
    // plausible, 0 while fewer than HeaderLength bytes are present, -1 when
    // the header cannot start a Modbus TCP frame (protocol id not 0, or a
    // length outside 2..254).
    static int frameSize(const QByteArray &buffer);
    static quint16 transactionId(const QByteArray &frame) { return readUint16(frame, 0); }

private:
    // Appends the PDU (unit id, function code, function data) to out.
    static void appendPdu(const ModbusRequest &request, QByteArray &out);
};
