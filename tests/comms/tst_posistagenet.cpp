#include <QtTest>

#include "comms/posistagenet.h"
#include "comms/psn_chunk.h"
#include "framework/trackingshow.h"
#include "motion/device.h"
#include "platform/psn/psndecoder.h"

#include <QtEndian>

#include <cmath>
#include <limits>

// The PosiStageNet chunk tree, the DATA and INFO builders and the reader.
namespace {

TrackingSnapshot::Object object(int listPosition, const QString &name = QString())
{
    TrackingSnapshot::Object o;
    o.listPosition = listPosition;
    o.name = name;
    return o;
}

quint32 headerAt(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// The ids of the chunks directly inside a payload.
QList<quint16> childIds(const QByteArray &payload)
{
    QList<quint16> ids;
    for (int offset = 0; offset + 4 <= payload.size();) {
        const quint32 header = headerAt(payload, offset);
        ids.append(quint16(header & 0xFFFF));
        offset += 4 + int((header >> 16) & 0x7FFF);
    }
    return ids;
}

QList<quint16> trackerIds(const QByteArray &packet)
{
    PsnDecoder decoder;
    if (!decoder.decode(packet))
        return {};
    return decoder.trackers().keys();
}

// A value chunk of three floats.
psn_chunk *vec3(quint16 id, float x, float y, float z)
{
    QByteArray data(12, '\0');
    qToLittleEndian<float>(x, data.data());
    qToLittleEndian<float>(y, data.data() + 4);
    qToLittleEndian<float>(z, data.data() + 8);
    return new psn_chunk(id, data, QString());
}

// A DATA packet of one tracker with the given value chunks (taken over).
QByteArray dataPacket(quint8 frame, quint16 trackerId, const QList<psn_chunk *> &values)
{
    QByteArray header(12, '\0');
    header[8] = 2;
    header[9] = 2;
    header[10] = char(frame);
    header[11] = 1;
    psn_chunk root(0x6755, QByteArray(), QString());
    root.addChild(new psn_chunk(0, header, QString()));
    auto *list = new psn_chunk(1, QByteArray(), QString());
    root.addChild(list);
    auto *tracker = new psn_chunk(trackerId, QByteArray(), QString());
    list->addChild(tracker);
    for (psn_chunk *value : values)
        tracker->addChild(value);
    QByteArray out;
    root.serialize(out, 1500, 0);
    return out;
}

} // namespace

class PosiStageNetTest : public QObject
{
    Q_OBJECT
private slots:
    void chunkWireForm()
    {
        psn_chunk parent(0x0007, QByteArray(), QStringLiteral("LIST"));
        for (int i = 0; i < 3; ++i)
            parent.addChild(new psn_chunk(quint16(i), QByteArray(12, char(i)), QStringLiteral("VALUE")));
        QCOMPARE(parent.size(), 52);
        QByteArray out("ab");
        QVERIFY(parent.serialize(out, 52, 1));
        QCOMPARE(out.size(), 54);
        QCOMPARE(out.at(0), 'a');
        QCOMPARE(out.at(53), 'b');
        const quint32 header = headerAt(out, 1);
        QCOMPARE(header & 0xFFFF, 7u);
        QCOMPARE((header >> 16) & 0x7FFF, 48u);
        QVERIFY(header & 0x80000000u);
        QCOMPARE(headerAt(out, 5), 0x000C0000u); // first child: id 0, 12 bytes, no sub-chunks

        QByteArray tooSmall;
        QVERIFY(!parent.serialize(tooSmall, 51, 0));

        // An empty leaf has payload length 0.
        psn_chunk empty(1, QByteArray(), QString());
        QByteArray emptyOut;
        QVERIFY(empty.serialize(emptyOut, 4, 0));
        QCOMPARE(emptyOut, QByteArray::fromHex("01000000"));
    }

    void chunkTreeKeepsOneParent()
    {
        psn_chunk root(1, QByteArray(), QString());
        auto *a = new psn_chunk(2, QByteArray(), QString());
        auto *b = new psn_chunk(3, QByteArray(), QString());
        root.addChild(a);
        a->addChild(b);
        QVERIFY(root.hasChild(b));

        root.addChild(nullptr);
        root.addChild(&root); // itself
        b->addChild(a);       // an ancestor
        root.addChild(b);     // already below: stays where it is
        QCOMPARE(root.children().size(), 1);
        QCOMPARE(b->parent(), a);

        auto *c = new psn_chunk(4, QByteArray(), QString());
        b->addChild(c);
        a->addChild(c); // already below a: stays with b
        QCOMPARE(c->parent(), b);
        psn_chunk other(5, QByteArray(), QString());
        other.addChild(c); // taken from b
        QCOMPARE(c->parent(), &other);
        QVERIFY(b->children().isEmpty());
        other.removeChild(c, false);

        QVERIFY(a->removeChild(b, false));
        QVERIFY(!a->removeChild(b, false));
        QCOMPARE(b->parent(), nullptr);
        delete b;
        delete c; // leaves its parent
        QVERIFY(a->children().isEmpty());
        QCOMPARE(root.size(), 8);
    }

    void oneDeviceDataPacket()
    {
        TrackingShow show;
        Device *device = show.addDevice(true);
        TrackingShow::setValues(device, 2500, 300, 50);
        PosiStageNet psn(show.items(), nullptr);

        const QList<QByteArray> packets = psn.dataPackets();
        QCOMPARE(packets.size(), 1);
        const QByteArray &p = packets.first();
        QCOMPARE(p.size(), 92);
        QCOMPARE(p.left(8), QByteArray::fromHex("556758800000 0C00"));
        QCOMPARE(p.mid(16, 4), QByteArray::fromHex("02020101")); // version 2.2, frame 1, one packet
        QCOMPARE(p.mid(20, 8), QByteArray::fromHex("0100448001004080"));
        QCOMPARE(p.mid(28, 16),
                 QByteArray::fromHex("00000C00") + QByteArray::fromHex("00000000 00002040 00000000"));
        QCOMPARE(p.mid(44, 4), QByteArray::fromHex("01000C00"));
        QCOMPARE(qFromLittleEndian<float>(p.constData() + 52), 0.3f);
        QCOMPARE(p.mid(60, 4), QByteArray::fromHex("04000C00"));
        QCOMPARE(qFromLittleEndian<float>(p.constData() + 68), 0.05f);
        QCOMPARE(p.mid(76, 4), QByteArray::fromHex("05000C00"));
        QCOMPARE(psn.frameId(), quint8(2));
    }

    void packetsOfAShow_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<QList<int>>("unflagged");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QList<QList<quint16>>>("trackers");

        QList<quint16> first, second;
        for (quint16 i = 1; i <= 17; ++i)
            first << i;
        second << 18 << 19 << 20;
        QTest::newRow("20 devices") << 20 << QList<int>() << QList<int>{1180, 228}
                                    << QList<QList<quint16>>{first, second};
        QTest::newRow("device 2 without media output")
            << 3 << QList<int>{2} << QList<int>{160} << QList<QList<quint16>>{{1, 3}};
        QTest::newRow("no media output") << 2 << QList<int>{1, 2} << QList<int>() << QList<QList<quint16>>();
    }

    void packetsOfAShow()
    {
        QFETCH(int, devices);
        QFETCH(QList<int>, unflagged);
        QFETCH(QList<int>, sizes);
        QFETCH(QList<QList<quint16>>, trackers);
        TrackingShow show;
        for (int i = 1; i <= devices; ++i)
            show.addDevice(!unflagged.contains(i));
        PosiStageNet psn(show.items(), nullptr);
        const QList<QByteArray> packets = psn.dataPackets();
        QCOMPARE(packets.size(), sizes.size());
        for (int i = 0; i < packets.size(); ++i) {
            QCOMPARE(packets.at(i).size(), sizes.at(i));
            QCOMPARE(trackerIds(packets.at(i)), trackers.at(i));
        }
        QCOMPARE(psn.infoPackets("Desk").size(), sizes.size());
    }

    void constructAndScenicTrackers()
    {
        TrackingSnapshot snapshot;
        TrackingSnapshot::Object construct = object(2);
        construct.position[0] = 1000;
        construct.position[5] = 9000; // rotate, cdeg
        construct.speed[1] = 250;
        construct.target[2] = 4000;
        snapshot.constructs << construct;
        TrackingSnapshot::Object scenic = object(1);
        scenic.position[2] = -500;
        scenic.position[3] = 18000;
        scenic.speed[0] = 999; // a scenic object sends no speed
        snapshot.scenicObjects << scenic;

        PosiStageNet psn(nullptr, nullptr);
        const QList<QByteArray> packets = psn.dataPackets(snapshot);
        QCOMPARE(packets.size(), 1);
        QCOMPARE(packets.first().size(), 24 + 2 * 84);
        // Value chunks in the order POS, SPEED, ORI, ACCEL, TRGTPOS.
        QCOMPARE(childIds(packets.first().mid(28, 80)), (QList<quint16>{0, 1, 2, 4, 5}));

        PsnDecoder decoder;
        QVERIFY(decoder.decode(packets.first()));
        QCOMPARE(decoder.trackers().keys(), (QList<quint16>{1002, 10001}));
        const PsnDecoder::Tracker c = decoder.trackers().value(1002);
        QCOMPARE(c.pos.x, 1.0f);
        QCOMPARE(c.speed.y, 0.25f);
        QCOMPARE(c.target.z, 4.0f);
        QCOMPARE(c.ori.z, float(M_PI / 2));
        const PsnDecoder::Tracker s = decoder.trackers().value(10001);
        QCOMPARE(s.pos.z, -0.5f);
        QCOMPARE(s.ori.x, float(M_PI));
        QCOMPARE(s.speed.x, 0.0f);
    }

    void frameIdsStepAcrossInfoAndDataAndWrap()
    {
        TrackingSnapshot snapshot;
        snapshot.devices << object(1, QStringLiteral("Hoist"));
        PosiStageNet psn(nullptr, nullptr);
        psn.setFrameId(254);
        const QByteArray info = psn.infoPackets("Desk", snapshot).first();
        const QByteArray data1 = psn.dataPackets(snapshot).first();
        const QByteArray data2 = psn.dataPackets(snapshot).first();
        QCOMPARE(uchar(info.at(18)), uchar(254));
        QCOMPARE(uchar(data1.at(18)), uchar(255));
        QCOMPARE(uchar(data2.at(18)), uchar(0));
    }

    void infoPackets()
    {
        TrackingSnapshot snapshot;
        snapshot.devices << object(1, QStringLiteral("Hoist 1")) << object(4, QStringLiteral("Zug"));
        PosiStageNet psn(nullptr, nullptr);

        const QList<QByteArray> packets = psn.infoPackets(QByteArray(), snapshot);
        QCOMPARE(packets.size(), 1);
        QCOMPARE(headerAt(packets.first(), 0) & 0xFFFF, 0x6756u);
        QCOMPARE(headerAt(packets.first(), 20), 0x00000001u); // system name: id 1, payload 0
        PsnDecoder decoder;
        QVERIFY(decoder.decode(psn.infoPackets("Bühne links", snapshot).first()));
        QCOMPARE(decoder.systemName(), QStringLiteral("Bühne links"));
        QVERIFY(decoder.decode(psn.dataPackets(snapshot).first()));
        QCOMPARE(decoder.trackers().value(4).name, QStringLiteral("Zug"));
    }

    // Long names: a packet that would pass 1500 bytes takes fewer trackers,
    // and a name too long for a packet of its own is cut to fit.
    void longNamesSplitAndCut()
    {
        TrackingSnapshot snapshot;
        for (int i = 1; i <= 17; ++i)
            snapshot.devices << object(i, QString(200, QLatin1Char('a' + i % 26)));
        snapshot.devices << object(18, QString(3000, QLatin1Char('x')));
        PosiStageNet psn(nullptr, nullptr);
        const QList<QByteArray> packets = psn.infoPackets(QByteArray(600, 's'), snapshot);
        QCOMPARE(packets.size(), 6); // four 208-byte trackers fit beside the name, the cut one alone
        PsnDecoder decoder;
        for (const QByteArray &packet : packets) {
            QVERIFY(packet.size() <= 1500);
            QVERIFY2(decoder.decode(packet), qPrintable(decoder.errorString()));
            QCOMPARE(decoder.systemName().size(), 600);
        }
        QCOMPARE(packets.last().size(), 1500);
        const QList<QByteArray> data = psn.dataPackets(snapshot);
        QVERIFY(decoder.decode(data.first()));
        QCOMPARE(decoder.trackers().size(), 17);
        QCOMPARE(decoder.trackers().value(5).name, QString(200, QLatin1Char('f')));
        QVERIFY(decoder.decode(data.last()));
        QCOMPARE(decoder.trackers().value(18).name, QString(1500 - 24 - 4 - 600 - 8, QLatin1Char('x')));

        // A system name that leaves no room is cut too.
        const QList<QByteArray> huge = psn.infoPackets(QByteArray(5000, 's'), snapshot);
        QCOMPARE(huge.size(), 18);
        for (const QByteArray &packet : huge) {
            QVERIFY(packet.size() <= 1500);
            QVERIFY(decoder.decode(packet));
        }
    }

    void readerConvertsUnits()
    {
        TrackingSnapshot snapshot;
        TrackingSnapshot::Object scenic = object(1, QStringLiteral("Wall"));
        scenic.position[0] = 1500;
        scenic.position[5] = 18000; // π rad
        snapshot.scenicObjects << scenic;
        PosiStageNet sender(nullptr, nullptr);
        PosiStageNet reader(nullptr, nullptr);

        const QByteArray data = sender.dataPackets(snapshot).first();
        QCOMPARE(reader.readPacket(data), QList<int>{10001});
        const MediaClient::TrackerData *record = reader.tracker(10001);
        QVERIFY(record);
        QCOMPARE(record->x, 1500.0f);
        QVERIFY(qAbs(record->r - 18000.0f) < 0.1f);
        QCOMPARE(record->name, QString()); // no INFO yet
        QCOMPARE(reader.systemName(), QString());
        // The same frame again is reported once.
        QVERIFY(reader.readPacket(data).isEmpty());
        // An INFO packet completes no DATA frame but names the next ones.
        QVERIFY(reader.readPacket(sender.infoPackets("Desk", snapshot).first()).isEmpty());
        QCOMPARE(reader.readPacket(sender.dataPackets(snapshot).first()), QList<int>{10001});
        QCOMPARE(reader.systemName(), QStringLiteral("Desk"));
        QCOMPARE(record->name, QStringLiteral("Wall"));
    }

    void readerKeepsFieldsNotSentAndNonFinite()
    {
        PosiStageNet reader(nullptr, nullptr);
        QCOMPARE(reader.readPacket(dataPacket(1, 9, {vec3(0, 1, 2, 3)})), QList<int>{9});
        MediaClient::TrackerData *record = reader.tracker(9);
        QCOMPARE(record->z, 3000.0f);
        QCOMPARE(record->p, 0.0f);
        QCOMPARE(record->speedX, 0.0f);

        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        QCOMPARE(reader.readPacket(dataPacket(2, 9, {vec3(0, nan, 5, inf), vec3(1, 3e38f, 0.5f, 0)})),
                 QList<int>{9});
        QCOMPARE(record->x, 1000.0f); // NaN: unchanged
        QCOMPARE(record->y, 5000.0f);
        QCOMPARE(record->z, 3000.0f);   // infinite: unchanged
        QCOMPARE(record->speedX, 0.0f); // finite in m/s, infinite in mm/s: unchanged
        QCOMPARE(record->speedY, 500.0f);
    }
};

QTEST_GUILESS_MAIN(PosiStageNetTest)
#include "tst_posistagenet.moc"
