// test-labels: integration
// test-timeout: 240
#include <QtTest>

#include "core/utils.h"
#include "framework/iotestdevice.h"
#include "framework/testenv.h"
#include "framework/testmosquitto.h"
#include "io/io.h"
#include "io/iomodbus.h"
#include "platform/mqtt/mqttclient.h"

using IoTestDevice::Handle;

namespace {

const QString Host = QStringLiteral("127.0.0.1");

QJsonObject topicBlock(const QString &topic, const QStringList &formats = {"int16"}, bool doWrite = false)
{
    return IoTestDevice::datablock(formats, QJsonObject{{"topic", topic}, {"do-write", doWrite}});
}

} // namespace

// MQTT devices against a real broker (mosquitto), with mosquitto_pub and
// mosquitto_sub as the independent other party.
class IOMqttTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The devices' link threads log as they end, which may be after the
        // last test function.
        TestEnv::keepThreadMessagesOutOfTestLog();
        QVERIFY2(m_broker.start(), qPrintable(m_broker.errorString()));
    }

    // An output publishes "1" or "0" on its datablock's topic, QoS 0, not
    // retained; a topic with a wildcard is no place to publish.
    void outputPublishes()
    {
        Handle io =
            connectedDevice({topicBlock("lamp/1", {"bool"}, true), topicBlock("lamp/+", {"bool"}, true)});
        QCOMPARE(io->statusLevel(), Utils::StatusOK);
        TestMosquitto::Recorder recorder;
        QVERIFY(recorder.start(m_broker, QStringLiteral("lamp/#")));
        const QUuid lamp = IoTestDevice::cells(*io, 0).at(0);
        io->setDigitalOutput(lamp, IO::On, 0, 0, false);
        QVERIFY(io->getDigitalOutputActive(lamp));
        QVERIFY(io->cellValue(lamp)->boolValue);
        io->setDigitalOutput(lamp, IO::Off, 0, 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.messages().size(), 2, 15000);
        const TestMosquitto::Received first = recorder.messages().at(0);
        QCOMPARE(first.topic, QStringLiteral("lamp/1"));
        QCOMPARE(first.payload, QByteArray("1"));
        QCOMPARE(first.qos, 0);
        QVERIFY(!first.retain);
        QCOMPARE(recorder.messages().at(1).payload, QByteArray("0"));

        const QUuid wildcard = IoTestDevice::cells(*io, 1).at(0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no topic a message can go to"));
        io->setDigitalOutput(wildcard, IO::On, 0, 0, false);
        QVERIFY(!io->getDigitalOutputActive(wildcard));
    }

    // Value texts: on and off words set the bool, integers the int.
    void valueTexts_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("boolValue");
        QTest::addColumn<int>("intValue");
        QTest::newRow("on word") << QByteArray("ON") << true << 7;
        QTest::newRow("one: bool and int") << QByteArray("1") << true << 1;
        QTest::newRow("integer only") << QByteArray("42") << false << 42;
        QTest::newRow("negative") << QByteArray("-12") << false << -12;
        QTest::newRow("neither") << QByteArray("abc") << false << 7;
        QTest::newRow("too large for int32") << QByteArray("4294967296") << false << 7;
        QTest::newRow("up to the NUL") << QByteArray("true\0junk", 9) << true << 7;
    }
    void valueTexts()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, boolValue);
        QFETCH(int, intValue);
        Handle io = IoTestDevice::backEnd(Host, 1, "mqtt", {topicBlock("#", {"int16", "bool"})});
        const QList<QUuid> cells = IoTestDevice::cells(*io);
        io->processMqttMessage(QMQTT::Message(0, "any/topic", "7"));
        QSignalSpy status(io.get(), &IO::statusUpdate);
        io->processMqttMessage(QMQTT::Message(0, "any/topic", payload));
        for (const QUuid &cell : cells) {
            QCOMPARE(io->cellValue(cell)->boolValue, boolValue);
            QCOMPARE(io->cellValue(cell)->intValue, intValue);
        }
        QCOMPARE(status.count(), boolValue || intValue != 7 ? 1 : 0);
    }

    // What the broker delivers reaches the datablocks whose filter matches;
    // cells with a tag filter take nothing; a topic edit subscribes at once.
    void topics()
    {
        QJsonObject roomA = topicBlock("room/a", {"int16", "int16"});
        QJsonArray cells = roomA.value("cells").toArray();
        QJsonObject filtered = cells.at(1).toObject();
        filtered.insert("filter", "17");
        cells.replace(1, filtered);
        roomA.insert("cells", cells);
        Handle io = connectedDevice({roomA, topicBlock("room/b"), topicBlock("room/+")});
        QCOMPARE(io->statusLevel(), Utils::StatusOK);
        const QUuid a = IoTestDevice::cells(*io, 0).at(0);
        const QUuid tagged = IoTestDevice::cells(*io, 0).at(1);
        const QUuid b = IoTestDevice::cells(*io, 1).at(0);
        const QUuid any = IoTestDevice::cells(*io, 2).at(0);

        QVERIFY(m_broker.publish("room/a", "5"));
        QTRY_COMPARE_WITH_TIMEOUT(io->cellValue(a)->intValue, 5, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(io->cellValue(any)->intValue, 5, 15000);
        QCOMPARE(io->cellValue(b)->intValue, 0);
        QVERIFY(m_broker.publish("room/b", "6"));
        QTRY_COMPARE_WITH_TIMEOUT(io->cellValue(b)->intValue, 6, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(io->cellValue(any)->intValue, 6, 15000);
        QCOMPARE(io->cellValue(a)->intValue, 5);
        QCOMPARE(io->cellValue(tagged)->intValue, 0);

        io->setDatablockInformation(IOCommon::ColTopic, "hall/x", io->getDatablocks().at(1), false);
        QTRY_VERIFY_WITH_TIMEOUT((m_broker.publish("hall/x", "9"), io->cellValue(b)->intValue == 9), 15000);
    }

    // The status follows the broker: offline when it dies, connected again
    // with the subscriptions renewed when it is back.
    void reconnection()
    {
        Handle io = connectedDevice({topicBlock("room/a")});
        QCOMPARE(io->statusLevel(), Utils::StatusOK);
        QCOMPARE(io->statusText(), QStringLiteral("CONNECTED"));
        QCOMPARE(io->statusLevel(), Utils::StatusOK);
        QSignalSpy info(io.get(), &IO::infoUpdate);
        m_broker.stop();
        QTRY_COMPARE_WITH_TIMEOUT(io->statusLevel(), Utils::StatusOffline, 30000);
        QCOMPARE(io->statusText(), QStringLiteral("--"));
        QCOMPARE(info.count(), 1);
        QVERIFY(m_broker.start());
        QTRY_COMPARE_WITH_TIMEOUT(io->statusLevel(), Utils::StatusOK, 30000);
        const QUuid cell = IoTestDevice::cells(*io).at(0);
        QTRY_VERIFY_WITH_TIMEOUT((m_broker.publish("room/a", "3"), io->cellValue(cell)->intValue == 3),
                                 15000);
    }

    // A Pozyx device takes its tags from the topic "tags".
    void pozyxThroughBroker()
    {
        Handle io = IoTestDevice::backEnd(Host, m_broker.port(), "pozyx");
        io->setDiscover(true, false);
        QTRY_COMPARE_WITH_TIMEOUT(io->statusLevel(), Utils::StatusOK, 15000);
        // The inactive Modbus link's thread reports its first state when it
        // gets to run, on a loaded machine after the broker has answered:
        // the device stays connected.
        IOModbus *link = io->findChild<IOModbus *>();
        QVERIFY(link);
        emit link->connectionChanged(false);
        QCOMPARE(io->statusLevel(), Utils::StatusOK);
        const QByteArray tags =
            R"([{"version":"2.0","success":true,"tagId":"17","data":{"coordinates":{"x":10,"y":20,"z":30}}}])";
        QTRY_VERIFY_WITH_TIMEOUT((m_broker.publish("tags", tags), !IoTestDevice::cells(*io).isEmpty()),
                                 15000);
        // The device's thread makes the cell, then gives it the message's
        // values: on a loaded machine the test may look in between.
        const QUuid cell = IoTestDevice::cells(*io).at(0);
        QTRY_COMPARE_WITH_TIMEOUT(io->cellValue(cell)->values, (IO::TrackingData{{10, 20, 30, 0, 0, 0}}),
                                  15000);
    }

    // The status signals only on a change of level.
    void connectionChangedOnce()
    {
        IO mirror(nullptr, "Rack", true, Host, 1, QString());
        QSignalSpy info(&mirror, &IO::infoUpdate);
        QSignalSpy status(&mirror, &IO::statusUpdate);
        mirror.connectionChanged(true);
        mirror.connectionChanged(true);
        QCOMPARE(info.count(), 1);
        QCOMPARE(status.count(), 1);
        mirror.connectionChanged(false);
        QCOMPARE(info.count(), 2);
    }

private:
    // Waits for the connection; the caller checks the status.
    Handle connectedDevice(const QJsonArray &datablocks)
    {
        Handle io = IoTestDevice::backEnd(Host, m_broker.port(), "mqtt", datablocks);
        if (!io)
            return io;
        (void)QTest::qWaitFor([&io] { return io->statusLevel() == Utils::StatusOK; }, 15000);
        return io;
    }

    TestMosquitto m_broker;
};

QTEST_GUILESS_MAIN(IOMqttTest)
#include "tst_iomqtt.moc"
