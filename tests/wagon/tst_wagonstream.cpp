// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "wagon/debugcapture.h"
#include "wagon/pythonpeer.h"

#include "wagon/wagonstreamreader.h"

#include <QRandomGenerator>

// The TCP stream reader against frames that Python's zlib and struct
// build: whole frames are handed on record by record and removed exactly,
// partial ones wait for the next read, and garbage that can never end a
// frame is dropped with one debug line, within the frame size limit,
// after which the stream is read again.
class WagonStreamTest : public QObject
{
    Q_OBJECT

    static QByteArray frames(const QStringList &pieces)
    {
        return PythonPeer::run(QStringLiteral("framepeer.py"), QStringList{QStringLiteral("build")} + pieces);
    }

    // Feeds `chunk`, collecting the records handed on as hex.
    static int feed(KX::WagonStreamReader &reader, const QByteArray &chunk, QStringList *records)
    {
        return reader.feed(chunk, [records](const QByteArray &record) { *records << record.toHex(); });
    }

private slots:
    // Each row: the stream, the pieces to cut it into (sizes; the rest is
    // the last piece), the records handed on after each piece and the
    // bytes kept after each piece.
    void pieces_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<int>>("cuts");
        QTest::addColumn<QList<QStringList>>("records");
        QTest::addColumn<QList<int>>("kept");

        const QByteArray two = frames({"frame:0a0161", "frame:0801,0802"});
        QTest::newRow("two frames in one read")
            << two << QList<int>{} << QList<QStringList>{{"0a0161", "0801", "0802"}} << QList<int>{0};

        const QByteArray three = frames({"frame:01,0203,", "frame:0a0161"});
        const int firstFrame = 4 + 1 + 4 + 2 + 4 + 0 + 4;
        const int half = 6;
        QTest::newRow("three records then half a frame")
            << three << QList<int>{firstFrame + half} << QList<QStringList>{{"01", "0203", ""}, {"0a0161"}}
            << QList<int>{half, 0};

        QTest::newRow("a frame cut inside its checksum")
            << two << QList<int>{9} << QList<QStringList>{{}, {"0a0161", "0801", "0802"}} << QList<int>{9, 0};
        QTest::newRow("a frame cut after a record, before the checksum")
            << two << QList<int>{7} << QList<QStringList>{{}, {"0a0161", "0801", "0802"}} << QList<int>{7, 0};
        QTest::newRow("a frame cut inside a length field")
            << two << QList<int>{11 + 2} << QList<QStringList>{{"0a0161"}, {"0801", "0802"}}
            << QList<int>{2, 0};
    }

    void pieces()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<int>, cuts);
        QFETCH(QList<QStringList>, records);
        QFETCH(QList<int>, kept);
        QVERIFY(!stream.isNull());

        KX::WagonStreamReader reader;
        DebugCapture capture;
        int at = 0;
        for (int i = 0; i <= cuts.size(); ++i) {
            const int size = i < cuts.size() ? cuts.at(i) : stream.size() - at;
            QStringList handed;
            QCOMPARE(feed(reader, stream.mid(at, size), &handed), records.at(i).size());
            at += size;
            QCOMPARE(handed, records.at(i));
            QCOMPARE(reader.bufferedBytes(), qint64(kept.at(i)));
        }
        QCOMPARE(DebugCapture::lines(), QStringList());
    }

    // One byte at a time: each frame comes out whole with its last byte.
    void byteAtATime()
    {
        const QByteArray stream = frames({"frame:0a0161,08ac02", "frame:"});
        QVERIFY(!stream.isNull());
        KX::WagonStreamReader reader;
        QStringList handed;
        QList<int> completedAt;
        for (int i = 0; i < stream.size(); ++i) {
            if (feed(reader, stream.mid(i, 1), &handed) > 0)
                completedAt << i;
        }
        QCOMPARE(handed, (QStringList{"0a0161", "08ac02", ""}));
        QCOMPARE(completedAt, (QList<int>{4 + 3 + 4 + 3 + 4 - 1, stream.size() - 1}));
        QCOMPARE(reader.bufferedBytes(), qint64(0));
    }

    // Many frames of Python's in random pieces come out in order.
    void randomPieces()
    {
        QStringList pieces;
        QStringList expected;
        QRandomGenerator random(51);
        for (int i = 0; i < 300; ++i) {
            QStringList records;
            const int count = 1 + int(random.bounded(4));
            for (int r = 0; r < count; ++r) {
                QByteArray payload(int(random.bounded(700)), '\0');
                for (char &c : payload)
                    c = char(random.bounded(256));
                records << payload.toHex();
            }
            pieces << QStringLiteral("frame:") + records.join(QLatin1Char(','));
            expected += records;
        }
        const QByteArray stream = frames(pieces);
        QVERIFY(!stream.isNull());
        KX::WagonStreamReader reader;
        QStringList handed;
        DebugCapture capture;
        for (int at = 0; at < stream.size();) {
            const int size = 1 + int(random.bounded(1500));
            feed(reader, stream.mid(at, size), &handed);
            at += size;
        }
        QCOMPARE(handed.size(), expected.size());
        QCOMPARE(handed, expected);
        QCOMPARE(reader.bufferedBytes(), qint64(0));
        QCOMPARE(DebugCapture::lines(), QStringList());
    }

    // Zero-length records chained without a frame end: the buffer never
    // passes the limit, one line tells of the drop, and a frame sent after
    // it is read.
    void garbageChainedPastTheLimit()
    {
        const QByteArray zeros(1024 * 1024, '\0');
        const int chunks = int(KX::WagonStreamReader::maximumFrameBytes / zeros.size());
        KX::WagonStreamReader reader;
        QStringList handed;
        DebugCapture capture;
        for (int i = 0; i < chunks; ++i) {
            feed(reader, zeros, &handed);
            QVERIFY(reader.bufferedBytes() <= KX::WagonStreamReader::maximumFrameBytes);
        }
        QCOMPARE(handed, QStringList());
        QCOMPARE(DebugCapture::lines().size(), 1);
        QVERIFY2(DebugCapture::lines().constFirst().startsWith(QLatin1String("Wagon stream: ")),
                 qPrintable(DebugCapture::lines().constFirst()));
        QCOMPARE(reader.droppedBuffers(), 1);
        QCOMPARE(reader.bufferedBytes(), qint64(0));

        feed(reader, frames({"frame:0a0161"}), &handed);
        QCOMPARE(handed, QStringList{"0a0161"});
    }

    void unreadableStarts_data()
    {
        QTest::addColumn<QStringList>("pieces");
        // A record length that can never fit.
        QTest::newRow("length past the limit") << QStringList{"raw:01000000aabbccdd"};
        QTest::newRow("length near 2^32") << QStringList{"length:0xFFFFFFFC:0102"};
        // The checksum 0x45bce841 of a bad frame reads as such a length.
        QTest::newRow("a frame failing its checksum") << QStringList{"badcrc:0a0161"};
    }

    // What can never end a frame is dropped at once, with one line; the
    // next frame is read.
    void unreadableStarts()
    {
        QFETCH(QStringList, pieces);
        const QByteArray bad = frames(pieces);
        QVERIFY(!bad.isNull());
        KX::WagonStreamReader reader;
        QStringList handed;
        DebugCapture capture;
        QCOMPARE(feed(reader, bad, &handed), 0);
        QCOMPARE(DebugCapture::lines().size(), 1);
        QCOMPARE(reader.bufferedBytes(), qint64(0));
        QCOMPARE(feed(reader, frames({"frame:0801,0802"}), &handed), 2);
        QCOMPARE(handed, (QStringList{"0801", "0802"}));
        QCOMPARE(DebugCapture::lines().size(), 1);
    }

    // A frame just below the limit is read; its length field tells the
    // reader the frame can fit.
    void largestFrame()
    {
        const int payload = int(KX::WagonStreamReader::maximumFrameBytes) - 8;
        QByteArray frame(4, '\0');
        qToBigEndian(quint32(payload), frame.data());
        frame += QByteArray(payload, 'x');
        const QByteArray crc =
            PythonPeer::run(QStringLiteral("framepeer.py"), {QStringLiteral("crc")}, frame);
        QVERIFY(!crc.isNull());
        const QByteArray withChecksum = frame + QByteArray::fromHex(crc.trimmed());
        KX::WagonStreamReader reader;
        int handed = 0;
        for (int at = 0; at < withChecksum.size(); at += 65536)
            handed += reader.feed(withChecksum.mid(at, 65536),
                                  [&](const QByteArray &record) { QCOMPARE(record.size(), payload); });
        QCOMPARE(handed, 1);
        QCOMPARE(reader.droppedBuffers(), 0);
    }
};

QTEST_GUILESS_MAIN(WagonStreamTest)
#include "tst_wagonstream.moc"
