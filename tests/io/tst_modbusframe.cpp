/*
 * Checks how Modbus TCP requests become bytes and how replies become values, by comparing
 * ModbusFrame's results with hand-written hex frames. Most checks are pairs: a _data slot fills a
 * table, then Qt Test calls the slot of the same name once per row, and QFETCH reads the columns
 * by name and type. A frame here is a six-byte header (transaction id, protocol id 0, length),
 * then the unit id, the function code and the operands, all big-endian. The length counts the
 * bytes from the unit id on. The rows share no state, since each call builds its own
 * ModbusRequest.
 */
#include <QtTest>

#include "io/modbusframe.h"

// The Modbus TCP codec of the drive and IO links, as tables of raw frames.
class ModbusFrameTest : public QObject
{
    Q_OBJECT

private:
    // The spaces only group digits for reading, so "00000320" and "00 00 03 20" give the same four
    // bytes.
    static QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

private slots:
    // The counts decide the function code: values to read and to write give 23, a read alone 3, a
    // write alone 16 or 6. Counts are in values, not registers. No row sets the correction flags,
    // so the request's defaults apply, and these subtract one from the address.
    void buildFrame_data()
    {
        QTest::addColumn<int>("readStart");
        QTest::addColumn<int>("readCount");
        QTest::addColumn<bool>("readIs32Bit");
        QTest::addColumn<int>("writeStart");
        QTest::addColumn<QVector<qint32>>("writeValues");
        QTest::addColumn<bool>("writeIs32Bit");
        QTest::addColumn<int>("unitId");
        QTest::addColumn<int>("transactionId");
        QTest::addColumn<QByteArray>("frame");

        // Start 2025 less one is 0x07E8, and bit 14 (0x4000), which marks 32-bit access, makes it
        // 0x47E8. Twelve values take 24 registers (0x18). The write goes to 7209 - 1 = 0x1C28,
        // with the bit 0x5C28, as 2 registers in 4 bytes, and 500 is 0x1F4. Length 0x0F is the 15
        // bytes after the header.
        QTest::newRow("read/write (23): status poll with watchdog")
            << 2025 << 12 << true << 7209 << QVector<qint32>{500} << true << 1 << 5
            << hex("00 05 00 00 00 0F 01 17 47 E8 00 18 5C 28 00 02 04 00 00 01 F4");
        QTest::newRow("read (3), map 2 status block, unit 0")
            << 2030 << 7 << true << 0 << QVector<qint32>{} << true << 0 << 1
            << hex("00 01 00 00 00 06 00 03 47 ED 00 0E");
        // Function 6 carries a single 16-bit register, but a 32-bit value fills two, so even one
        // value needs function 16 with its register count (2) and byte count (4).
        QTest::newRow("one 32-bit write is function 16, never 6")
            << 0 << 0 << true << 7204 << QVector<qint32>{-2} << true << 1 << 2
            << hex("00 02 00 00 00 0B 01 10 5C 23 00 02 04 FF FF FF FE");
        // Four values make 8 registers and 0x10 = 16 data bytes. With the 7 bytes before them the
        // length is 23, or 0x17.
        QTest::newRow("four 32-bit writes (16): controlled stop operands")
            << 0 << 0 << true << 7204 << QVector<qint32>{0, 0, 0, 800} << true << 1 << 3
            << hex("00 03 00 00 00 17 01 10 5C 23 00 08 10 00000000 00000000 00000000 00000320");
        QTest::newRow("one 16-bit write is function 6")
            << 0 << 0 << true << 100 << QVector<qint32>{0x1234} << false << 1 << 4
            << hex("00 04 00 00 00 06 01 06 00 63 12 34");
        QTest::newRow("parameter 1 is register 0x4000")
            << 1 << 1 << true << 0 << QVector<qint32>{} << true << 1 << 6
            << hex("00 06 00 00 00 06 01 03 40 00 00 02");
        // 0 - 1 wraps to 0xFFFF in 16 bits. Bit 14 is already set there, so marking 32-bit access
        // changes nothing.
        QTest::newRow("parameter 0 is register 0xFFFF")
            << 0 << 1 << true << 0 << QVector<qint32>{} << true << 1 << 7
            << hex("00 07 00 00 00 06 01 03 FF FF 00 02");
        QTest::newRow("16-bit read: no bit 14, one register per value")
            << 10 << 3 << false << 0 << QVector<qint32>{} << true << 1 << 8
            << hex("00 08 00 00 00 06 01 03 00 09 00 03");
        // The unit id is a 16-bit field in the request but one byte on the wire, so 0x1FF is sent
        // as 0xFF.
        QTest::newRow("transaction id 65535, unit id low byte only")
            << 2025 << 1 << true << 0 << QVector<qint32>{} << true << 0x1FF << 65535
            << hex("FF FF 00 00 00 06 FF 03 47 E8 00 02");
        // With both counts zero there is no function code: the body is the unit id alone and the
        // length is 1.
        QTest::newRow("nothing to read or write: unit id only")
            << 0 << 0 << true << 0 << QVector<qint32>{} << true << 1 << 9 << hex("00 09 00 00 00 01 01");
    }

    void buildFrame()
    {
        QFETCH(int, readStart);
        QFETCH(int, readCount);
        QFETCH(bool, readIs32Bit);
        QFETCH(int, writeStart);
        QFETCH(QVector<qint32>, writeValues);
        QFETCH(bool, writeIs32Bit);
        QFETCH(int, unitId);
        QFETCH(int, transactionId);
        QFETCH(QByteArray, frame);

        ModbusRequest request;
        // The defaults are checked before they are overwritten; other tests here rely on unit id 1
        // without setting it.
        QCOMPARE(request.transactionId, quint16(1000));
        QCOMPARE(request.unitId, quint16(1));
        request.readStart = quint16(readStart);
        request.readCount = quint16(readCount);
        request.readIs32Bit = readIs32Bit;
        request.writeStart = quint16(writeStart);
        request.writeValues = writeValues;
        request.writeIs32Bit = writeIs32Bit;
        request.unitId = quint16(unitId);
        request.transactionId = quint16(transactionId);

        // Comparing hex text makes a mismatch readable in the test log.
        QCOMPARE(ModbusFrame::buildFrame(request).toHex(' '), frame.toHex(' '));
        // The PDU as buildPdu gives it starts with the unit id, so it is the frame without its six
        // header bytes.
        QCOMPARE(ModbusFrame::buildPdu(request), frame.mid(6));
    }

    // IO reads: plain, register-corrected and Control Techniques addressing,
    // holding (3) or input (4) registers. Transaction 1, unit 1.
    void ioAddressing_data()
    {
        QTest::addColumn<int>("configured");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("correction");
        QTest::addColumn<bool>("controlTechniques");
        QTest::addColumn<bool>("input");
        QTest::addColumn<QByteArray>("frame");

        QTest::newRow("plain: the number itself")
            << 1 << 3 << false << false << false << hex("00 01 00 00 00 06 01 03 00 01 00 03");
        QTest::newRow("corrected: register 1 is 0")
            << 1 << 3 << true << false << false << hex("00 01 00 00 00 06 01 03 00 00 00 03");
        QTest::newRow("corrected: register 0 is 0xFFFF")
            << 0 << 1 << true << false << false << hex("00 01 00 00 00 06 01 03 FF FF 00 01");
        QTest::newRow("input registers: function 4")
            << 30 << 2 << false << false << true << hex("00 01 00 00 00 06 01 04 00 1E 00 02");
        // 32-bit addressing subtracts one even with the correction flag off: parameter 1 becomes 0
        // and, with bit 14, 0x4000. Two values ask for 4 registers.
        QTest::newRow("Control Techniques: two registers per parameter")
            << 1 << 2 << false << true << false << hex("00 01 00 00 00 06 01 03 40 00 00 04");
        QTest::newRow("Control Techniques: parameter 0 is 0xFFFF")
            << 0 << 1 << false << true << false << hex("00 01 00 00 00 06 01 03 FF FF 00 02");
    }

    void ioAddressing()
    {
        QFETCH(int, configured);
        QFETCH(int, count);
        QFETCH(bool, correction);
        QFETCH(bool, controlTechniques);
        QFETCH(bool, input);
        QFETCH(QByteArray, frame);

        ModbusRequest request;
        request.transactionId = 1;
        request.readStart = quint16(configured);
        request.readCount = quint16(count);
        request.readCorrection = correction;
        request.readIs32Bit = controlTechniques;
        request.readInputRegisters = input;
        QCOMPARE(ModbusFrame::buildFrame(request).toHex(' '), frame.toHex(' '));

        // The same numbers address a write.
        ModbusRequest write;
        write.writeStart = quint16(configured);
        write.writeCorrection = correction;
        write.writeIs32Bit = controlTechniques;
        write.writeValues = {-1};
        const QByteArray pdu = ModbusFrame::buildPdu(write);
        // Index 0 of the PDU is the unit id and index 1 the function code. A single value goes out
        // with 16 when it is 32-bit, otherwise with 6.
        QCOMPARE(pdu.at(1), char(controlTechniques ? 16 : 6));
        // The address follows the function code: offset 2 in the PDU, offset 8 in the frame
        // because of its six header bytes.
        QCOMPARE(ModbusFrame::readUint16(pdu, 2), ModbusFrame::readUint16(frame, 8));
    }

    // An exception reply repeats the request's function code with the top bit set, so a read (3)
    // is answered by 0x83 and then the code. The result is -1 unless transaction, unit, function
    // and the exact size of nine bytes all match.
    void exceptionCode_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("code");
        // Request: read (3), transaction 7, unit 1.
        QTest::newRow("exception 2 to this read") << hex("00 07 00 00 00 03 01 83 02") << 2;
        QTest::newRow("exception of another function") << hex("00 07 00 00 00 03 01 84 02") << -1;
        QTest::newRow("another transaction") << hex("00 08 00 00 00 03 01 83 02") << -1;
        QTest::newRow("another unit") << hex("00 07 00 00 00 03 02 83 02") << -1;
        QTest::newRow("a trailing byte") << hex("00 07 00 00 00 04 01 83 02 00") << -1;
        QTest::newRow("a good reply") << hex("00 07 00 00 00 05 01 03 02 00 01") << -1;
    }

    void exceptionCode()
    {
        QFETCH(QByteArray, reply);
        ModbusRequest request;
        request.transactionId = 7;
        request.readStart = 1;
        request.readCount = 1;
        request.readIs32Bit = false;
        // QTEST compares with the value of the named column in the current row, so "code" needs no
        // QFETCH.
        QTEST(ModbusFrame::exceptionCode(reply, request), "code");
        // An exception reply is never taken as values.
        if (ModbusFrame::exceptionCode(reply, request) >= 0)
            QVERIFY(!ModbusFrame::parseReply(reply, request));
    }

    void parseReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("readIs32Bit");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVector<qint32>>("values");

        // Requests: transaction id 7, unit id 1.
        QByteArray twelve = hex("00 07 00 00 00 33 01 17 30");
        // Byte count 0x30 is 48, room for 12 values of four bytes. Length 0x33 is those 48 plus
        // unit id, function code and byte count.
        QVector<qint32> twelveValues;
        for (int i = 0; i < 12; ++i) {
            const qint32 value = (i - 6) * 100000;
            // The cast to quint32 gives the two's complement digits of negative values: -600000
            // becomes fff6d840. Padding to eight digits keeps each value four bytes long, as
            // 100000 alone is just "186a0".
            twelve += hex(QByteArray::number(quint32(value), 16).rightJustified(8, '0').constData());
            twelveValues << value;
        }
        QTest::newRow("byte count 48 gives 12 values") << twelve << true << true << twelveValues;
        // The byte count decides how many values come out, not the 12 requested. Six bytes hold
        // one whole 32-bit value, and the two left over (12 34) are dropped.
        QTest::newRow("byte count 6 gives 1 value")
            << hex("00 07 00 00 00 09 01 03 06 00 00 01 F4 12 34") << true << true << QVector<qint32>{500};
        // The largest read: 125 registers, the last from bytes 257-258.
        QByteArray largest = hex("00 07 00 00 00 FD 01 03 FA");
        QVector<qint32> largestValues;
        for (int i = 0; i < 125; ++i) {
            largest += ModbusFrame::int16ToBytes(qint16(i - 62));
            largestValues << i - 62;
        }
        QTest::newRow("125 registers") << largest << false << true << largestValues;
        // The request would be sent as function 3, yet a reply with 4 is accepted: parsing does
        // not compare the function code with the request's.
        QTest::newRow("input register reply (4)")
            << hex("00 07 00 00 00 05 01 04 02 80 00") << false << true << QVector<qint32>{-32768};
        QTest::newRow("16-bit values are sign-extended")
            << hex("00 07 00 00 00 07 01 03 04 FF FE 00 05") << false << true << QVector<qint32>{-2, 5};
        QTest::newRow("read reply without byte count: accepted, no values")
            << hex("00 07 00 00 00 02 01 03") << true << true << QVector<qint32>{};
        QTest::newRow("write acknowledgement with another address is accepted")
            << hex("00 07 00 00 00 06 01 10 12 34 00 08") << true << true << QVector<qint32>{};
        // 0x97 is function 23 (0x17) with the exception bit 0x80 set.
        QTest::newRow("exception 0x97")
            << hex("00 07 00 00 00 03 01 97 02") << true << false << QVector<qint32>{};
        QTest::newRow("exception 0x83")
            << hex("00 07 00 00 00 03 01 83 02") << true << false << QVector<qint32>{};
        QTest::newRow("another unit id")
            << hex("00 07 00 00 00 07 05 03 04 00 00 00 01") << true << false << QVector<qint32>{};
        QTest::newRow("another transaction id")
            << hex("00 08 00 00 00 07 01 03 04 00 00 00 01") << true << false << QVector<qint32>{};
        QTest::newRow("protocol id not 0")
            << hex("00 07 00 01 00 07 01 03 04 00 00 00 01") << true << false << QVector<qint32>{};
        // The length field says 9, but only 7 bytes follow the header.
        QTest::newRow("size and length disagree")
            << hex("00 07 00 00 00 09 01 03 04 00 00 00 01") << true << false << QVector<qint32>{};
        // The byte count claims 48 data bytes where 4 are present, so the reply is refused rather
        // than read in part.
        QTest::newRow("byte count beyond the reply")
            << hex("00 07 00 00 00 07 01 03 30 00 00 00 01") << true << false << QVector<qint32>{};
        QTest::newRow("five bytes") << hex("00 07 00 00 00") << true << false << QVector<qint32>{};
        QTest::newRow("header only") << hex("00 07 00 00 00 00") << true << false << QVector<qint32>{};
    }

    void parseReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, readIs32Bit);
        QFETCH(bool, accepted);
        QFETCH(QVector<qint32>, values);

        ModbusRequest request;
        request.transactionId = 7;
        request.unitId = 1;
        request.readStart = 2025;
        request.readCount = 12;
        request.readIs32Bit = readIs32Bit;
        QCOMPARE(ModbusFrame::parseReply(reply, request), accepted);
        // Checked for refused replies too: their rows expect readValues to stay empty.
        QCOMPARE(request.readValues, values);
    }

    // A receiver can use the result to cut frames from a stream: 0 means the header is still
    // incomplete, -1 that no valid frame starts here, and another number is the whole frame's
    // size, header included.
    void frameSize_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("size");

        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("partial header") << hex("00 07 00 00 00") << 0;
        // The size is known from the header alone: 6 + 4 = 10, though only 7 bytes have arrived.
        QTest::newRow("header of a 4-byte body") << hex("00 07 00 00 00 04 01") << 10;
        QTest::newRow("largest frame") << hex("00 07 00 00 00 FE") << 260;
        QTest::newRow("length above 254") << hex("00 07 00 00 00 FF") << -1;
        // A body needs at least the unit id and a function code, hence the minimum of 2.
        QTest::newRow("length below 2") << hex("00 07 00 00 00 01") << -1;
        QTest::newRow("protocol id not 0") << hex("00 07 12 34 00 06") << -1;
    }

    void frameSize()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, size);
        QCOMPARE(ModbusFrame::frameSize(buffer), size);
    }

    void fieldHelpers()
    {
        QCOMPARE(ModbusFrame::int32ToBytes(-2), hex("FF FF FF FE"));
        QCOMPARE(ModbusFrame::int32ToBytes(0x12345678), hex("12 34 56 78"));
        QCOMPARE(ModbusFrame::int16ToBytes(-1), hex("FF FF"));
        QCOMPARE(ModbusFrame::uint16ToBytes(0xABCD), hex("AB CD"));
        const QByteArray bytes = hex("80 00 00 01 FF");
        QCOMPARE(ModbusFrame::readInt32(bytes, 0), qint32(0x80000001));
        QCOMPARE(ModbusFrame::readInt16(bytes, 0), qint16(-32768));
        // Bytes beyond the end read as 0.
        QCOMPARE(ModbusFrame::readUint16(bytes, 4), quint16(0xFF00));
        QCOMPARE(ModbusFrame::readInt32(bytes, 3), qint32(0x01FF0000));
        // An offset before the start is padded with 0 as well: the missing byte, then 0x80, give
        // 0x0080.
        QCOMPARE(ModbusFrame::readUint16(bytes, -1), quint16(0x0080));
        QCOMPARE(ModbusFrame::registerCount(12, true), quint16(24));
        QCOMPARE(ModbusFrame::registerCount(12, false), quint16(12));
        // With the 32-bit flag the result is 7208 (0x1C28) plus bit 14; without it the bit stays
        // clear, and one is subtracted either way.
        QCOMPARE(ModbusFrame::correctedAddress(7209, true), quint16(0x5C28));
        QCOMPARE(ModbusFrame::correctedAddress(7209, false), quint16(0x1C28));
    }
};

QTEST_GUILESS_MAIN(ModbusFrameTest)
#include "tst_modbusframe.moc"
