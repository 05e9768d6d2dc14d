// test-labels: integration
// test-timeout: 180
#include <QTcpServer>
#include <QtTest>

#include "framework/testmosquitto.h"
#include "platform/mqtt/mqttclient.h"

// The MQTT client layer against a real broker, with Mosquitto's own command
// line clients as the other party.
class MqttClientTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_broker.start(), qPrintable(m_broker.errorString())); }

    // The broker's matching rules, which datablock filters follow.
    void topicMatches_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("matches");
        QTest::newRow("exact") << "room/a"
                               << "room/a" << true;
        QTest::newRow("other") << "room/a"
                               << "room/b" << false;
        QTest::newRow("plus") << "room/+"
                              << "room/b" << true;
        QTest::newRow("plus one level") << "room/+"
                                        << "room/b/c" << false;
        QTest::newRow("hash") << "room/#"
                              << "room/b/c" << true;
        QTest::newRow("hash parent") << "room/#"
                                     << "room" << true;
        QTest::newRow("case") << "Room/a"
                              << "room/a" << false;
    }
    void topicMatches()
    {
        QFETCH(QString, filter);
        QFETCH(QString, topic);
        QFETCH(bool, matches);
        QCOMPARE(QMQTT::Client::topicMatches(filter, topic), matches);
    }

    // A host name is looked up; messages go both ways in the client's thread;
    // wildcard topics and invalid filters are refused before the wire.
    void roundTrip()
    {
        QMQTT::Client client(QStringLiteral("localhost"), m_broker.port());
        client.setClientId(QStringLiteral("TARVEL-test"));
        QSignalSpy connected(&client, &QMQTT::Client::connected);
        QSignalSpy received(&client, &QMQTT::Client::received);
        client.connectToHost();
        QCOMPARE(client.connectionState(), QMQTT::STATE_CONNECTING);
        QVERIFY(connected.wait(15000));
        QVERIFY(client.isConnectedToHost());
        QVERIFY(client.subscribe(QStringLiteral("lamp/+"), 0));
        QVERIFY(!client.subscribe(QStringLiteral("lamp/#/x"), 0));

        TestMosquitto::Recorder recorder;
        QVERIFY(recorder.start(m_broker, QStringLiteral("out/#")));
        QVERIFY(client.publish(QMQTT::Message(7, QStringLiteral("out/1"), "hello")));
        QVERIFY(!client.publish(QMQTT::Message(8, QStringLiteral("out/+"), "no")));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.messages().size(), 1, 15000);
        QCOMPARE(recorder.messages().at(0).payload, QByteArray("hello"));

        // The subscription may take a moment at the broker: publish until seen.
        QTRY_VERIFY_WITH_TIMEOUT(
            (m_broker.publish(QStringLiteral("lamp/2"), QByteArray("on\0x", 4)), received.wait(300)), 15000);
        const auto message = received.constFirst().at(0).value<QMQTT::Message>();
        QCOMPARE(message.topic(), QStringLiteral("lamp/2"));
        QCOMPARE(message.payload(), QByteArray("on\0x", 4));

        QSignalSpy disconnected(&client, &QMQTT::Client::disconnected);
        client.disconnectFromHost();
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(client.connectionState(), QMQTT::STATE_DISCONNECTED);
        QVERIFY(!client.publish(QMQTT::Message(9, QStringLiteral("out/1"), "late")));
    }

    // Automatic reconnection: a killed broker is noticed, a restarted one
    // is found again; without it the client stays away.
    void reconnects()
    {
        QMQTT::Client client(QHostAddress(QStringLiteral("127.0.0.1")), m_broker.port());
        client.setAutoReconnect(true);
        client.setAutoReconnectInterval(200);
        QSignalSpy connected(&client, &QMQTT::Client::connected);
        QSignalSpy disconnected(&client, &QMQTT::Client::disconnected);
        client.connectToHost();
        QVERIFY(connected.wait(15000));
        m_broker.stop();
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 30000);
        QVERIFY(m_broker.start());
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 2, 30000);
        client.disconnectFromHost();
        QCOMPARE(disconnected.count(), 2);
        QTest::qWait(600); // no reconnection after an explicit disconnect
        QCOMPARE(connected.count(), 2);
    }

    // Nobody listening: the attempt fails without a signal and is repeated
    // until someone listens.
    void refusedConnection()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        const quint16 port = listener.serverPort();
        listener.close();
        QMQTT::Client client(QStringLiteral("127.0.0.1"), port);
        client.setAutoReconnect(true);
        client.setAutoReconnectInterval(50);
        QSignalSpy disconnected(&client, &QMQTT::Client::disconnected);
        client.connectToHost();
        QTest::qWait(300);
        QSignalSpy accepted(&listener, &QTcpServer::newConnection);
        QVERIFY(listener.listen(QHostAddress(QStringLiteral("127.0.0.1")), port));
        QVERIFY(accepted.wait(15000));
        QCOMPARE(disconnected.count(), 0);
    }

private:
    TestMosquitto m_broker;
};

QTEST_GUILESS_MAIN(MqttClientTest)
#include "tst_mqttclient.moc"
