// test-labels: integration
// test-timeout: 180
#include <QTcpServer>
#include <QtTest>

#include "framework/privatehosts.h"
#include "framework/testmosquitto.h"
#include "platform/mqtt/mqttclient.h"

#include <memory>

// The MQTT client given a host name whose first address refuses (localhost
// as a stock Debian hosts file has it: ::1 first, the broker on 127.0.0.1
// only): the client goes on to the next address and connects. The test has
// its own hosts file (framework/privatehosts.h).
class MqttHostNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void nextAddressAfterRefusal_data() { PrivateHosts::addRefusingFirstRows(); }
    void nextAddressAfterRefusal()
    {
        TARVEL_FETCH_REFUSING_FIRST();
        TestMosquitto broker(accepting);
        QVERIFY2(broker.start(), qPrintable(broker.errorString()));

        QMQTT::Client client(name, broker.port());
        client.setClientId(QStringLiteral("TARVEL-hostnames"));
        QSignalSpy connected(&client, &QMQTT::Client::connected);
        client.connectToHost();
        QVERIFY(connected.wait(15000));
        QVERIFY(client.isConnectedToHost());

        // It is a working session, not only a socket.
        QVERIFY(client.subscribe(QStringLiteral("probe"), 0));
        QSignalSpy received(&client, &QMQTT::Client::received);
        QTRY_VERIFY_WITH_TIMEOUT((broker.publish(QStringLiteral("probe"), "here"), received.wait(300)),
                                 15000);
        client.disconnectFromHost();
    }

    // No address of the name answers: one failed attempt over all of them,
    // repeated with automatic reconnection, and no signal.
    void everyAddressRefuses()
    {
        const auto entry = PrivateHosts::refusingFirstNames().constLast();
        TARVEL_REQUIRE_REFUSING_FIRST(entry);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress(entry.accepting), 0));
        const quint16 port = probe.serverPort();
        probe.close();

        QMQTT::Client client(entry.name, port);
        client.setAutoReconnect(true);
        client.setAutoReconnectInterval(50);
        QSignalSpy connected(&client, &QMQTT::Client::connected);
        QSignalSpy disconnected(&client, &QMQTT::Client::disconnected);
        client.connectToHost();
        QTest::qWait(300); // some attempts over both addresses fail
        // A later try reaches the accepting address once it listens.
        QSignalSpy accepted(&probe, &QTcpServer::newConnection);
        QVERIFY(probe.listen(QHostAddress(entry.accepting), port));
        QVERIFY(accepted.wait(15000));
        QCOMPARE(connected.count(), 0);
        QCOMPARE(disconnected.count(), 0);
        client.disconnectFromHost();
    }
};

TARVEL_PRIVATE_HOSTS_MAIN(MqttHostNamesTest)

#include "tst_mqtthostnames.moc"
