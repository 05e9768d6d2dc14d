// test-labels: integration
// test-timeout: 240
#include <QtTest>

#include "core/utils.h"
#include "framework/fakeiodevice.h"
#include "framework/iotestdevice.h"
#include "framework/scriptedtcpserver.h"
#include "framework/testenv.h"
#include "io/io.h"

using IoTestDevice::Handle;

namespace {

const QString Address = QStringLiteral("127.0.22.1");

QJsonObject writable(int modbusRegister, int unit, const QString &type = QStringLiteral("holding-register"),
                     bool doWrite = true)
{
    return QJsonObject{
        {"modbus-register", modbusRegister}, {"address", unit}, {"type", type}, {"do-write", doWrite}};
}

QVector<LibModbusServer::Received> writes(const FakeIoDevice &fake)
{
    QVector<LibModbusServer::Received> found;
    for (const LibModbusServer::Received &request : fake.received()) {
        if (request.function == 6 || request.function == 16)
            found.append(request);
    }
    return found;
}

int reads(const FakeIoDevice &fake)
{
    int count = 0;
    for (const LibModbusServer::Received &request : fake.received())
        count += request.function == 3 || request.function == 4;
    return count;
}

} // namespace

// Digital outputs of a Modbus device against the libmodbus fake: the state
// machine of the six modes with its timers, and what reaches the registers.
class IOOutputsTest : public QObject
{
    Q_OBJECT

private slots:
    // The IO link threads' lines bypass Qt Test's log (its logger reads
    // the current test function's name without a lock).
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }
    void init()
    {
        m_fake = std::make_unique<FakeIoDevice>(Address);
        QVERIFY(m_fake->start());
        m_io = IoTestDevice::backEnd(Address, m_fake->port(), "modbus",
                                     {IoTestDevice::datablock({"bool", "bool"}, writable(10, 2))});
        QVERIFY(m_io);
        m_cell = IoTestDevice::cells(*m_io).at(0);
        // Connected first: a waiting write would be replaced by the next one.
        QTRY_COMPARE_WITH_TIMEOUT(m_io->statusLevel(), Utils::StatusOK, 20000);
    }
    void cleanup()
    {
        m_io.reset();
        m_fake.reset();
    }

    // Momentary On: the bit at once, gone after the pulse time; the output
    // counts as reached only then. A fraction of a second is dropped.
    void momentaryOn()
    {
        QElapsedTimer clock;
        clock.start();
        m_io->setDigitalOutput(m_cell, IO::MomentaryOn, 2.0, 0, false);
        QVERIFY(!m_io->getDigitalOutputActive(m_cell));
        QCOMPARE(m_io->digitalOutput(m_cell)->pulseTimer->interval(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->holding(2, 10, 1), QVector<quint16>{1}, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_io->getDigitalOutputActive(m_cell), 15000);
        QVERIFY2(clock.elapsed() >= 1800, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!m_io->digitalOutput(m_cell)->value);
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->holding(2, 10, 1), QVector<quint16>{0}, 10000);

        m_io->setDigitalOutput(m_cell, IO::MomentaryOn, 1.9, 0, false);
        QCOMPARE(m_io->digitalOutput(m_cell)->pulseTimer->interval(), 1000);
        m_io->setDigitalOutput(m_cell, IO::Pulse, 0.2, 0, false);
        QCOMPARE(m_io->digitalOutput(m_cell)->pulseTimer->interval(), 1000); // never below a second
        QVERIFY(!m_io->digitalOutput(m_cell)->pulseTimer->isSingleShot());
    }

    // A delayed request changes nothing until its delay ends.
    void delayedRequest()
    {
        m_io->setDigitalOutput(m_cell, IO::On, 0, 1.5, false);
        const IO::DigitalOutput *output = m_io->digitalOutput(m_cell);
        QCOMPARE(output->delayTimer->interval(), 1500);
        QVERIFY(output->delayTimer->isActive());
        QVERIFY(!output->value);
        QVERIFY(!m_io->getDigitalOutputActive(m_cell));
        QTRY_VERIFY_WITH_TIMEOUT(m_io->getDigitalOutputActive(m_cell), 15000);
        QVERIFY(output->value);
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->holding(2, 10, 1), QVector<quint16>{1}, 10000);
    }

    // On over a running pulse stops it and writes 1; Not Used writes 0 and
    // leaves the pulse running; Pulse toggles at every period.
    void pulseAndOverrides()
    {
        QSignalSpy onTarget(m_io.get(), &IO::onTarget);
        m_io->setDigitalOutput(m_cell, IO::Pulse, 1, 0, false);
        const IO::DigitalOutput *output = m_io->digitalOutput(m_cell);
        QVERIFY(output->value);
        QVERIFY(output->pulseTimer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(m_io->getDigitalOutputActive(m_cell), 15000);
        QVERIFY(onTarget.count() >= 2);

        m_io->setDigitalOutput(m_cell, IO::NotUsed, 0, 0, false);
        QVERIFY(!output->value);
        QVERIFY(output->pulseTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->holding(2, 10, 1), QVector<quint16>{0}, 10000);

        m_io->setDigitalOutput(m_cell, IO::On, 0, 0, false);
        QVERIFY(!output->pulseTimer->isActive());
        QVERIFY(output->value);
        QVERIFY(m_io->getDigitalOutputActive(m_cell));
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->holding(2, 10, 1), QVector<quint16>{1}, 10000);

        // The second cell shares the register: its bit joins the first's.
        m_io->setDigitalOutput(IoTestDevice::cells(*m_io).at(1), IO::MomentaryOff, 0, 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->holding(2, 10, 1), QVector<quint16>{3}, 10000);
    }

    // What one output request puts on the wire for its datablock.
    void writeFrames_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<int>("bools");
        QTest::addColumn<QJsonObject>("block");
        QTest::addColumn<int>("function"); // 0: nothing is written
        QTest::addColumn<QVector<quint16>>("registers");

        QTest::newRow("16 bools: one register")
            << "modbus" << 16 << writable(10, 2) << 6 << QVector<quint16>{1};
        QTest::newRow("17 bools: two registers")
            << "modbus" << 17 << writable(10, 2) << 16 << QVector<quint16>{1, 0};
        QTest::newRow("Control Techniques: 32-bit parameters")
            << "modbus-ct" << 1 << writable(10, 2) << 16 << QVector<quint16>{0, 1};
        QTest::newRow("input registers")
            << "modbus" << 1 << writable(10, 2, "input-register") << 0 << QVector<quint16>{};
        QTest::newRow("writing off") << "modbus" << 1 << writable(10, 2, "holding-register", false) << 0
                                     << QVector<quint16>{};
    }
    void writeFrames()
    {
        QFETCH(QString, protocol);
        QFETCH(int, bools);
        QFETCH(QJsonObject, block);
        QFETCH(int, function);
        QFETCH(QVector<quint16>, registers);

        m_io.reset();
        QStringList formats;
        for (int i = 0; i < bools; ++i)
            formats << "bool";
        m_io = IoTestDevice::backEnd(Address, m_fake->port(), protocol,
                                     {IoTestDevice::datablock(formats, block)});
        const QUuid cell = IoTestDevice::cells(*m_io).at(0);
        QTRY_VERIFY_WITH_TIMEOUT(reads(*m_fake) > 0, 15000);
        m_fake->clearReceived();
        if (function == 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not written"));
        m_io->setDigitalOutput(cell, IO::On, 0, 0, false);
        if (function == 0) {
            // Two polls later any queued write would have gone out.
            QTRY_VERIFY_WITH_TIMEOUT(reads(*m_fake) >= 2, 15000);
            QVERIFY(writes(*m_fake).isEmpty());
            QVERIFY(!m_io->getDigitalOutputActive(cell));
            QVERIFY(!m_io->cellValue(cell)->boolValue);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(writes(*m_fake).size(), 1, 15000);
        const LibModbusServer::Received write = writes(*m_fake).at(0);
        QCOMPARE(int(write.function), function);
        QCOMPARE(int(write.unitId), 2);
        if (protocol == QLatin1String("modbus"))
            QCOMPARE(int(write.writeAddress), 10);
        QCOMPARE(write.writeRegisters, registers);
        QVERIFY(m_io->getDigitalOutputActive(cell));
    }

    // A write the link drops never counts as reached.
    void droppedWrite()
    {
        ScriptedTcpServer silent; // takes the frame, never answers
        silent.setResponder([](const QByteArray &, int) { return ScriptedTcpServer::Script{}; });
        QVERIFY(silent.listen(QHostAddress(Address), 0));
        m_io = IoTestDevice::backEnd(Address, silent.serverPort(), "modbus",
                                     {IoTestDevice::datablock({"bool"}, writable(10, 2))});
        const QUuid cell = IoTestDevice::cells(*m_io).at(0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was dropped"));
        m_io->setDigitalOutput(cell, IO::On, 0, 0, false);
        QVERIFY(m_io->getDigitalOutputActive(cell));
        QTRY_VERIFY_WITH_TIMEOUT(!m_io->getDigitalOutputActive(cell), 20000);
    }

    // A mirror only asks the back end, without a delay; the back end's router
    // applies the command; cells leave with their records.
    void remoteRequestAndRecords()
    {
        IO mirror(nullptr, QStringLiteral("Rack"), true, Address, 1, Utils::uuidToText(m_io->getUuid()));
        mirror.addDatablock(
            IOCommon::datablockFromJson(IOCommon::datablockToJson(m_io->datablocks().at(0), false)), false);
        QSignalSpy commands(&mirror, &IO::clientRemoteCommand);
        mirror.setDigitalOutput(m_cell, IO::MomentaryOn, 2.5, 3, true);
        QCOMPARE(commands.count(), 1);
        QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("io-digital-output"));
        const QJsonObject data = commands.at(0).at(1).toJsonObject();
        QCOMPARE(data.value("cell-uuid").toString(), Utils::uuidToText(m_cell));
        QCOMPARE(data.value("mode").toString(), QStringLiteral("t-on"));
        QCOMPARE(data.value("pulse-time").toDouble(), 2.5);
        QVERIFY(!data.contains("delay"));
        QVERIFY(!mirror.digitalOutput(m_cell)->value);

        m_io->processMessageFromRemote("io-digital-output", data);
        QVERIFY(m_io->digitalOutput(m_cell)->value);
        QVERIFY(m_io->digitalOutput(m_cell)->pending);
        QVERIFY(!m_io->digitalOutput(m_cell)->delayTimer->isActive());

        m_io->removeCell(m_io->getDatablocks().at(0), m_cell, false);
        QVERIFY(!m_io->digitalOutput(m_cell));
        QVERIFY(!m_io->cellValue(m_cell));
        m_io->setDigitalOutput(m_cell, IO::On, 0, 0, false); // no record: nothing happens
        QVERIFY(!m_io->getDigitalOutputActive(m_cell));
    }

private:
    std::unique_ptr<FakeIoDevice> m_fake;
    Handle m_io;
    QUuid m_cell;
};

QTEST_GUILESS_MAIN(IOOutputsTest)
#include "tst_iooutputs.moc"
