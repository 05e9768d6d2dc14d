// test-labels: integration
// test-timeout: 180
#include <QtTest>

#include "comms/mediaclient.h"
#include "framework/trackingpeer.h"

#include <QJsonArray>
#include <QUdpSocket>

// The tracking receiver against datagrams of the independent Python writer,
// sent from several loopback source addresses.
namespace {

// The tests' own receive ports. endpoints() gives them to the receiver and the scenario builders
// write them into each "target", so both sides must take them from here or nothing arrives.
constexpr quint16 PsnPort = 51881;
constexpr quint16 KinesysPort = 51882;
constexpr quint16 WagonPort = 51883;

// One newData call, kept for checking after the event loop has run. The pointer serves to compare
// record identity and to read the record's later state, the copy to see what was reported at the
// time. A test may follow the pointer only while its client is in scope.
struct Report
{
    QString sender;
    int id;
    QString serverName;
    MediaClient::TrackerData *record;
    MediaClient::TrackerData values; // as the record was during the call
    int mediaType;
};

// Filled only while recordMessage is installed. A test clears it first so that its counts cover
// its own messages alone.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

// Keeps the text and passes the message on to the handler it replaced, so the test log still shows
// it.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Builds one DATA frame for the Python writer. A caller may add "truncate" or "overlong" to the
// returned object to have the datagram damaged.
QJsonObject psnData(const QString &source, int frame, const QJsonArray &trackers)
{
    return QJsonObject{{"source", source},
                       {"target", QJsonArray{"236.10.10.10", PsnPort}},
                       {"kind", "psn-data"},
                       {"frame", frame},
                       {"trackers", trackers}};
}

// Only x varies. The value comes back a thousand times larger in the reports: 1.5 here is 1500
// there.
QJsonObject tracker(int id, double x)
{
    return QJsonObject{{"id", id}, {"pos", QJsonArray{x, 0, 0}}};
}

// Everything but source and id is fixed, because wagonDatagramAfterItsDebugLine compares the
// complete logged datagram. Changing a number here means changing that expected string.
QJsonObject wagon(const QString &source, int id)
{
    return QJsonObject{{"source", source},
                       {"target", QJsonArray{"127.0.0.1", WagonPort}},
                       {"kind", "wagon28"},
                       {"records", QJsonArray{QJsonObject{{"id", id},
                                                          {"x", 1000},
                                                          {"y", 2000},
                                                          {"heading", 1571},
                                                          {"speedX", 100},
                                                          {"speedY", 200},
                                                          {"turn", 10}}}}};
}

} // namespace

// Each test makes its own MediaClient on the test ports, opens sockets with socketInit, connects
// collect() and only then sends a scenario. Reports arrive through the event loop, so the tests
// wait for a count in m_reports before they look at entries, which stand in order of arrival.
class MediaClientTest : public QObject
{
    Q_OBJECT

    MediaClient::Endpoints endpoints() const
    {
        MediaClient::Endpoints e;
        e.psnPort = PsnPort;
        e.kinesysPort = KinesysPort;
        e.wagonPort = WagonPort;
        return e;
    }

    // Must be called before send(), as earlier reports are not recorded.
    void collect(MediaClient *client)
    {
        connect(client, &MediaClient::newData, this,
                [this](QString sender, int id, QString serverName, MediaClient::TrackerData *record,
                       MediaType type) {
                    // The record is copied here because the client may go on changing the object
                    // behind the pointer. The copy holds the values of this very report.
                    m_reports.append({sender, id, serverName, record, *record, int(type)});
                });
    }

    // A failed write is reported with the writer's error text. The check returns from this helper
    // only, not from the calling test.
    void send(const QJsonArray &scenario)
    {
        QString error;
        QVERIFY2(TrackingPeer::write(scenario, &error), qPrintable(error));
    }

    QList<Report> m_reports;

private slots:
    void initTestCase()
    {
        // The lookups below go by name, so they pin the exact spellings under which the signal's
        // argument types are registered. Qt needs such registration to carry these arguments
        // through a queued connection.
        MediaClient::registerMetaTypes();
        QVERIFY(QMetaType::type("MediaClient::TrackerData*") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("MediaType") != QMetaType::UnknownType);
    }

    void init() { m_reports.clear(); }

    void socketInitOpensTheListedSockets_data()
    {
        // The columns are numbers of sockets per protocol, not flags: the last row asks for two
        // PSN sockets.
        QTest::addColumn<int>("psn");
        QTest::addColumn<int>("kinesys");
        QTest::addColumn<int>("wagon");
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("Kinesys only") << 0 << 1 << 0;
        QTest::newRow("all three") << 1 << 1 << 1;
        QTest::newRow("two PSN devices, one wagon") << 2 << 0 << 1;
    }

    void socketInitOpensTheListedSockets()
    {
        QFETCH(int, psn);
        QFETCH(int, kinesys);
        QFETCH(int, wagon);
        MediaClient client(endpoints(), nullptr);
        // Opens all three first, so that a zero in the second call has to close something. Without
        // this the "none" row would pass even if socketInit never closed a socket.
        client.socketInit(1, 1, 1);
        client.socketInit(psn, kinesys, wagon); // closes and reopens
        QCOMPARE(client.isOpen(MediaPosiStageNet), psn > 0);
        QCOMPARE(client.isOpen(MediaKinesys), kinesys > 0);
        QCOMPARE(client.isOpen(MediaWagon), wagon > 0);
    }

    void wagonDatagramAfterItsDebugLine()
    {
        MediaClient client(endpoints(), nullptr);
        client.socketInit(0, 0, 1);
        QString lastMessage;
        // Notes the newest logged message at the moment the report arrives. If the receiver logged
        // the datagram after reporting it, the comparison at the end would find another text or
        // none.
        connect(&client, &MediaClient::newData, this,
                [&lastMessage] { lastMessage = g_messages.isEmpty() ? QString() : g_messages.constLast(); });
        collect(&client);
        g_messages.clear();
        // Installed before sending so that the datagram's debug line is caught.
        g_previousHandler = qInstallMessageHandler(recordMessage);
        send({wagon("127.0.18.5", 4)});
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 1, 10000);
        qInstallMessageHandler(g_previousHandler);
        const Report &r = m_reports.first();
        QCOMPARE(r.sender, QStringLiteral("127.0.18.5"));
        QCOMPARE(r.id, 4);
        QCOMPARE(r.serverName, QStringLiteral("Dornbeck"));
        QCOMPARE(r.mediaType, 2);
        // The heading of 1571, taken as thousandths of a radian, is 90.01 degrees. The record
        // holds it in hundredths of a degree, hence 9001.
        QCOMPARE(r.values.r, 9001.0f);
        QCOMPARE(lastMessage,
                 QStringLiteral("DK Datagram: 0204e8030000d0070000230600006400c8000a00000000000000000d"));
    }

    // Two senders with the same tracker ids keep two record sets; an INFO
    // packet of one re-reports nobody; broken datagrams change nothing.
    void psnSendersKeepTheirOwnRecords()
    {
        // Eight datagrams give five reports: two trackers from a, two from b, and one from b's
        // frame 3. The two INFO packets, a's repeated frame 1, and the truncated and overlong
        // packets give none.
        MediaClient client(endpoints(), nullptr);
        client.socketInit(1, 0, 0);
        collect(&client);
        const QString a = QStringLiteral("127.0.18.1");
        const QString b = QStringLiteral("127.0.18.2");
        QJsonObject info{
            {"source", b},        {"target", QJsonArray{"236.10.10.10", PsnPort}},
            {"kind", "psn-info"}, {"frame", 2},
            {"system", "Second"}, {"trackers", QJsonArray{QJsonObject{{"id", 1}, {"name", "Spot"}}}}};
        // Both damaged packets carry x = 9 under new frame numbers, so if either were accepted the
        // record of a would read 9000 instead of 1500.
        QJsonObject truncated = psnData(a, 3, {tracker(1, 9)});
        truncated["truncate"] = 3;
        QJsonObject overlong = psnData(a, 4, {tracker(1, 9)});
        overlong["overlong"] = 8;
        // An INFO packet as the first datagram of a new sender.
        QJsonObject newcomer = info;
        newcomer["source"] = QStringLiteral("127.0.18.6");
        send({psnData(a, 1, {tracker(1, 1.5), tracker(2, 2)}),
              psnData(b, 1, {tracker(1, -1), tracker(2, -2)}), info, newcomer, psnData(a, 1, {tracker(1, 7)}),
              truncated, overlong, psnData(b, 3, {tracker(1, 0.25)})});
        // The last datagram sent is a valid one, so the fifth report comes after the packets that
        // must be ignored. The extra wait then catches a late sixth.
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 5, 10000);
        QTest::qWait(200); // nothing further arrives
        QCOMPARE(m_reports.size(), 5);

        QCOMPARE(m_reports.at(0).sender, a);
        QCOMPARE(m_reports.at(0).id, 1);
        QCOMPARE(m_reports.at(0).values.x, 1500.0f);
        QCOMPARE(m_reports.at(0).serverName, QString()); // no INFO from this sender
        QCOMPARE(m_reports.at(0).mediaType, 0);
        QCOMPARE(m_reports.at(1).id, 2);
        QCOMPARE(m_reports.at(2).sender, b);
        QCOMPARE(m_reports.at(2).values.x, -1000.0f);
        // Both reports are for tracker 1, yet the records must be two objects.
        QVERIFY(m_reports.at(2).record != m_reports.at(0).record);
        QCOMPARE(m_reports.at(4).sender, b);
        // The INFO packet caused no report itself, but its system and tracker names show up in the
        // sender's next DATA report.
        QCOMPARE(m_reports.at(4).serverName, QStringLiteral("Second"));
        QCOMPARE(m_reports.at(4).values.name, QStringLiteral("Spot"));
        QCOMPARE(m_reports.at(4).values.x, 250.0f);
        QCOMPARE(m_reports.at(0).record->x, 1500.0f); // the repeated frame and broken ones left it
        // The third is the newcomer, which counts as a sender although it sent INFO only.
        QCOMPARE(client.senderCount(MediaPosiStageNet), 3);
    }

    void kinesysSequence()
    {
        MediaClient client(endpoints(), nullptr);
        client.socketInit(0, 1, 0);
        collect(&client);
        const auto packet = [](int sequence, const QJsonArray &records) {
            return QJsonObject{{"source", "127.0.18.3"},
                               {"target", QJsonArray{"239.195.0.1", KinesysPort}},
                               {"kind", "kinesys"},
                               {"sequence", sequence},
                               {"records", records}};
        };
        const QJsonObject first =
            packet(1, {QJsonObject{{"id", 102}, {"position", 12345}, {"speed", -25536}}});
        // The packet with sequence 1 goes out twice and the repeat is dropped, so three packets
        // make two reports.
        send({first, first, packet(2, {QJsonObject{{"id", 10106}, {"position", 5}, {"speed", 5}}})});
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 2, 10000);
        QTest::qWait(200);
        QCOMPARE(m_reports.size(), 2);
        // The last two digits of the sent id choose the value and the rest is the tracker: 102 is
        // tracker 1 with its position in z, 10106 is tracker 101.
        QCOMPARE(m_reports.at(0).id, 1);
        QCOMPARE(m_reports.at(0).serverName, QStringLiteral("KINESYS NET"));
        QCOMPARE(m_reports.at(0).mediaType, 1);
        QCOMPARE(m_reports.at(0).values.z, 12345.0f);
        QCOMPARE(m_reports.at(0).values.speedZ, -25536.0f);
        QCOMPARE(m_reports.at(1).id, 101);
        // The second packet's position of 5 must not end up in x.
        QCOMPARE(m_reports.at(1).values.x, 0.0f);
    }

    // Decoders are capped per protocol: the 65th sender is dropped, with
    // one warning for its address.
    void sendersAreCapped()
    {
        MediaClient client(endpoints(), nullptr);
        client.socketInit(0, 0, 1);
        collect(&client);
        QJsonArray scenario;
        for (int i = 0; i < MediaClient::MaxSendersPerProtocol + 1; ++i)
            scenario.append(wagon(QStringLiteral("127.0.18.%1").arg(10 + i), 1));
        scenario.append(wagon(QStringLiteral("127.0.18.%1").arg(10 + MediaClient::MaxSendersPerProtocol), 1));
        g_messages.clear();
        g_previousHandler = qInstallMessageHandler(recordMessage);
        send(scenario);
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), MediaClient::MaxSendersPerProtocol, 10000);
        // The 64 reports can be complete before the last two datagrams have been read. Dropped
        // datagrams are logged as well, so waiting for all 66 debug lines makes sure that the
        // checks below see their effect.
        QTRY_COMPARE_WITH_TIMEOUT(
            g_messages.filter(QRegularExpression(QStringLiteral("^DK Datagram"))).size(), scenario.size(),
            10000);
        qInstallMessageHandler(g_previousHandler);
        // The address occurs in the warning but not in the debug lines, so one match for two
        // dropped datagrams means that the warning is not repeated.
        QCOMPARE(g_messages.filter(QStringLiteral("127.0.18.74")).size(), 1);
        QCOMPARE(client.senderCount(MediaWagon), MediaClient::MaxSendersPerProtocol);
        QCOMPARE(m_reports.size(), MediaClient::MaxSendersPerProtocol);
    }
};

QTEST_GUILESS_MAIN(MediaClientTest)
#include "tst_mediaclient.moc"
