// test-labels: integration
// test-serial
#include <QtTest>

#include "comms/mediaclient.h"
#include "comms/mediaserver.h"
#include "core/appproperties.h"
#include "framework/trackingshow.h"

#include <QSettings>
#include <QUdpSocket>

// Sender and receiver on the protocols' own ports and groups (so this test
// runs alone): a fresh sender's defaults reach a receiver that listens where
// a lighting desk would.
namespace {

// Copies what one newData signal carries; the values come by pointer, so they are kept here for
// checks made after the slot has returned.
struct Report
{
    int id;
    MediaClient::TrackerData values;
    int mediaType;
};

} // namespace

class TrackingDefaultPortsTest : public QObject
{
    Q_OBJECT
private slots:
    // One client listens throughout while the senders change, so reports gathers media types 0, 1
    // and 2 in turn and each stage waits for its own type.
    void senderToReceiverOnDefaults()
    {
        // Comes before the client and server are built, so that settings stored by an earlier run
        // cannot replace the defaults.
        AppProperties::appSettings().clear();
        MediaClient client;
        client.socketInit(1, 1, 1);
        QList<Report> reports;
        connect(&client, &MediaClient::newData,
                [&reports](QString, int id, QString, MediaClient::TrackerData *record, MediaType type) {
                    reports.append({id, *record, int(type)});
                });

        TrackingShow show;
        TrackingShow::setValues(show.addDevice(true), 2500, 300);
        MediaServer server(show.items(), false, nullptr);
        QCOMPARE(server.ipAddress(), QStringLiteral("236.10.10.10"));
        QCOMPARE(server.port(), 56565);
        server.setEmitter(MediaServer::ServerApp);
        QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty(), 10000);
        QCOMPARE(reports.first().id, 1);
        QCOMPARE(reports.first().mediaType, 0);
        QCOMPARE(reports.first().values.y, 2500.0f);
        QCOMPARE(reports.first().values.speedY, 300.0f);

        // Kinesys on its defaults.
        server.setProtocol(MediaServer::ProtocolKinesys);
        server.setDefaults();
        // Looks at the last report because the list still holds those of type 0; the wait above
        // has made sure it is not empty.
        QTRY_VERIFY_WITH_TIMEOUT(reports.constLast().mediaType == 1, 10000);
        QCOMPARE(reports.constLast().id, 1);
        QCOMPARE(reports.constLast().values.z, 2500.0f);
        // Stopped before the wagon record goes out, or further type 1 reports could follow it and
        // become the last.
        server.setEmitter(MediaServer::NoEmitter);

        // A wagon record on its port.
        QUdpSocket wagonSender;
        QVERIFY(wagonSender.bind(QHostAddress(QStringLiteral("127.0.18.40")), 0));
        const QByteArray record = QByteArray::fromHex("0207E8030000D0070000230600006400"
                                                      "00000A00"
                                                      "00000000"
                                                      "000000"
                                                      "0D");
        // 16 + 4 + 4 + 3 + 1 bytes; fromHex skips characters that are not hex digits, so a slip in
        // the text would shorten the record.
        QCOMPARE(record.size(), 28);
        wagonSender.writeDatagram(record, QHostAddress::LocalHost, 7783);
        QTRY_VERIFY_WITH_TIMEOUT(reports.constLast().mediaType == 2, 10000);
        QCOMPARE(reports.constLast().id, 7);
    }
};

QTEST_GUILESS_MAIN(TrackingDefaultPortsTest)
#include "tst_tracking_defaultports.moc"
