/*
 * Turns a request into the bytes of a Modbus TCP frame and checks the bytes that come back against
 * that request. Building appends the unit, function and data behind a gap of six header bytes,
 * then fills in the header once the length is known. On the way back, frameSize() finds where a
 * reply ends, exceptionCode() recognises a refusal by the device, and parseReply() checks the
 * header before the register values are read into the request. No state is kept between calls, and
 * numbers travel high byte first.
 */
#include "io/modbusframe.h"

#include "platform/logcategories.h"

#include <QDebug>

namespace {

constexpr quint8 FunctionReadHolding = 3;
constexpr quint8 FunctionReadInput = 4;
constexpr quint8 FunctionWriteSingle = 6;
constexpr quint8 FunctionWriteMultiple = 16;
constexpr quint8 FunctionReadWriteMultiple = 23;

// Appends without temporaries: the links build a frame per exchange.
void putUint16(QByteArray &bytes, quint16 value)
{
    bytes += char(value >> 8);
    bytes += char(value & 0xFF);
}

// Sends the high word first: 70000 becomes 0x0001, 0x1170 as a 32-bit value. As a 16-bit value
// only the low word goes out, so -1 becomes 0xFFFF.
void appendValues(QByteArray &pdu, const QVector<qint32> &values, bool is32Bit)
{
    for (qint32 value : values) {
        if (is32Bit)
            putUint16(pdu, quint16(quint32(value) >> 16));
        putUint16(pdu, quint16(quint32(value) & 0xFFFF));
    }
}

} // namespace

// Turns a documented number counted from 1 into the wire address counted from 0: 100 with
// correction gives 99. For 32-bit access the subtraction applies whatever the correction flag
// says, and bit 0x4000 is added: 100 gives 0x4063.
quint16 ModbusFrame::correctedAddress(quint16 parameter, bool is32Bit, bool correction)
{
    if (!is32Bit && !correction)
        return parameter;
    const quint16 address = quint16(parameter - 1);
    return is32Bit ? quint16(address | 0x4000) : address;
}

quint16 ModbusFrame::registerCount(quint16 count, bool is32Bit)
{
    return is32Bit ? quint16(count * 2) : count;
}

QByteArray ModbusFrame::int16ToBytes(qint16 value)
{
    return uint16ToBytes(quint16(value));
}

QByteArray ModbusFrame::uint16ToBytes(quint16 value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(value >> 8);
    bytes[1] = char(value & 0xFF);
    return bytes;
}

QByteArray ModbusFrame::int32ToBytes(qint32 value)
{
    const quint32 word = quint32(value);
    return uint16ToBytes(quint16(word >> 16)) + uint16ToBytes(quint16(word & 0xFFFF));
}

// A byte outside the array reads as 0, so callers check sizes themselves where a missing byte
// matters. The quint8 cast keeps bytes above 127 from being sign-extended.
quint16 ModbusFrame::readUint16(const QByteArray &bytes, int index)
{
    auto byteAt = [&bytes](int i) -> quint16 {
        return (i >= 0 && i < bytes.size()) ? quint16(quint8(bytes.at(i))) : 0;
    };
    return quint16((byteAt(index) << 8) | byteAt(index + 1));
}

qint16 ModbusFrame::readInt16(const QByteArray &bytes, int index)
{
    return qint16(readUint16(bytes, index));
}

qint32 ModbusFrame::readInt32(const QByteArray &bytes, int index)
{
    return qint32((quint32(readUint16(bytes, index)) << 16) | readUint16(bytes, index + 2));
}

QByteArray ModbusFrame::buildPdu(const ModbusRequest &request)
{
    QByteArray pdu;
    pdu.reserve(MaxFrameLength);
    appendPdu(request, pdu);
    return pdu;
}

// Starts with the unit identifier, so the header's length field counts it too. A request with
// neither reads nor writes adds that one byte and nothing more.
void ModbusFrame::appendPdu(const ModbusRequest &request, QByteArray &out)
{
    out += char(request.unitId & 0xFF);

    const int writeCount = request.writeValues.size();
    const quint16 writeAddress =
        correctedAddress(request.writeStart, request.writeIs32Bit, request.writeCorrection);
    const quint16 writeQuantity = registerCount(quint16(writeCount), request.writeIs32Bit);

    if (request.readCount > 0) {
        out += char(functionCode(request));
        putUint16(out, correctedAddress(request.readStart, request.readIs32Bit, request.readCorrection));
        putUint16(out, registerCount(request.readCount, request.readIs32Bit));
        if (writeCount > 0) {
            putUint16(out, writeAddress);
            putUint16(out, writeQuantity);
            // The byte count is a single byte; the largest write IOModbus queues, 123 registers,
            // needs 246.
            out += char((2 * writeQuantity) & 0xFF);
            appendValues(out, request.writeValues, request.writeIs32Bit);
        }
    } else if (functionCode(request) == FunctionWriteSingle) {
        out += char(FunctionWriteSingle);
        putUint16(out, writeAddress);
        // first() needs a non-empty list, which function 6 guarantees: functionCode() picks it for
        // exactly one value.
        putUint16(out, quint16(request.writeValues.first()));
    } else if (writeCount > 0) {
        out += char(FunctionWriteMultiple);
        putUint16(out, writeAddress);
        putUint16(out, writeQuantity);
        out += char((2 * writeQuantity) & 0xFF);
        appendValues(out, request.writeValues, request.writeIs32Bit);
    }
}

// Gives 0 for a request with nothing to read or write; exceptionCode() relies on that to match no
// reply.
quint8 ModbusFrame::functionCode(const ModbusRequest &request)
{
    const int writeCount = request.writeValues.size();
    if (request.readCount > 0) {
        if (writeCount > 0)
            return FunctionReadWriteMultiple;
        return request.readInputRegisters ? FunctionReadInput : FunctionReadHolding;
    }
    if (writeCount == 1 && !request.writeIs32Bit)
        return FunctionWriteSingle;
    // One 32-bit value is two registers, so it always goes as function 16.
    return writeCount > 0 ? FunctionWriteMultiple : 0;
}

QByteArray ModbusFrame::buildFrame(const ModbusRequest &request)
{
    QByteArray frame;
    buildFrame(request, frame);
    return frame;
}

// Keeps the capacity of a reused buffer. The header is written last because its length depends on
// what was appended, and data() is taken after the appends, which may move the buffer. Reading 10
// registers gives 6 bytes after the header, so the length field is 6 and the frame 12 bytes.
void ModbusFrame::buildFrame(const ModbusRequest &request, QByteArray &frame)
{
    if (frame.capacity() < MaxFrameLength)
        frame.reserve(MaxFrameLength);
    frame.resize(HeaderLength);
    appendPdu(request, frame);
    const quint16 pduLength = quint16(frame.size() - HeaderLength);
    char *header = frame.data();
    header[0] = char(request.transactionId >> 8);
    header[1] = char(request.transactionId & 0xFF);
    header[2] = 0;
    header[3] = 0;
    header[4] = char(pduLength >> 8);
    header[5] = char(pduLength & 0xFF);
}

bool ModbusFrame::parseReply(const QByteArray &reply, ModbusRequest &request)
{
    if (reply.size() <= 5)
        return false;
    if (readUint16(reply, 0) != request.transactionId)
        return false;
    if (readUint16(reply, 2) != 0)
        return false;
    // The announced length must fit exactly: a reply with 10 registers announces 23 bytes and is
    // 29 long.
    if (reply.size() != int(readUint16(reply, 4)) + HeaderLength)
        return false;
    return parseRegisters(reply, request);
}

// Appends to readValues without clearing it, so the request must come in with none.
bool ModbusFrame::parseRegisters(const QByteArray &reply, ModbusRequest &request)
{
    if (reply.size() <= 6 || quint8(reply.at(6)) != quint8(request.unitId & 0xFF))
        return false;
    if (reply.size() <= 7)
        return false;

    const quint8 function = quint8(reply.at(7));
    if (function == FunctionWriteSingle || function == FunctionWriteMultiple)
        return true; // acknowledgement; the echoed address and quantity are not compared
    if (function != FunctionReadHolding && function != FunctionReadInput &&
        function != FunctionReadWriteMultiple)
        return false; // any other code, including every exception reply (bit 7 set)

    if (reply.size() <= 8)
        return true; // no byte count: a read reply without values
    const int byteCount = quint8(reply.at(8));
    // Nine bytes come before the values: six of header, then unit, function and byte count.
    if (9 + byteCount > reply.size()) {
        // The count comes from the wire: never read values the reply does not carry.
        qCDebug(lcIo) << "@ModbusFrame read reply claims" << byteCount << "bytes but carries"
                      << reply.size() - 9;
        return false;
    }
    // The division drops an incomplete last value: 6 bytes give one 32-bit value.
    if (request.readIs32Bit) {
        for (int i = 0; i < byteCount / 4; ++i)
            request.readValues.append(readInt32(reply, 9 + 4 * i));
    } else {
        for (int i = 0; i < byteCount / 2; ++i)
            request.readValues.append(qint32(readInt16(reply, 9 + 2 * i)));
    }
    return true;
}

// Returns the exception code, or -1 if the reply is not a well-formed exception to this request.
// The device answers with the request's function plus bit 7, so a refused function 3 comes back as
// 0x83, followed by the code.
int ModbusFrame::exceptionCode(const QByteArray &reply, const ModbusRequest &request)
{
    const quint8 function = functionCode(request);
    if (reply.size() != HeaderLength + 3 || readUint16(reply, 4) != 3 || function == 0)
        return -1;
    if (readUint16(reply, 0) != request.transactionId || readUint16(reply, 2) != 0)
        return -1;
    if (quint8(reply.at(6)) != quint8(request.unitId & 0xFF) || quint8(reply.at(7)) != (function | 0x80))
        return -1;
    return quint8(reply.at(8));
}

// Returns 0 while the header is incomplete, -1 if the bytes cannot start a frame, and otherwise
// the full frame size, which may exceed what the buffer holds so far. A length field of 6 gives
// 12. The smallest length is 2, a unit and a function.
int ModbusFrame::frameSize(const QByteArray &buffer)
{
    if (buffer.size() < HeaderLength)
        return 0;
    const quint16 length = readUint16(buffer, 4);
    if (readUint16(buffer, 2) != 0 || length < 2 || length > MaxFrameLength - HeaderLength)
        return -1;
    return HeaderLength + length;
}
