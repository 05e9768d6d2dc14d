#include <QtTest>

#include "core/utils.h"
#include "framework/testenv.h"
#include "io/io.h"

#include <algorithm>

// The digital output services of an IO device that cue targets use: the
// request with its remote form, and the state flag.
class IoDigitalOutputTest : public QObject
{
    Q_OBJECT

private slots:
    // The back-end devices' link threads log as they end, which may be after
    // the last test function.
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    void requestSetsTheStateOrOnlyAsks()
    {
        IO io(nullptr, QStringLiteral("IO 1"), false, QStringLiteral("127.0.17.41"), 502, QString());
        const QUuid block = io.newDatablock(false);
        const QUuid cell = io.newCell(block, false);
        io.setDatablockInformation(IOCommon::ColDoWrite, true, block, false);
        QSignalSpy asked(&io, &IO::clientRemoteCommand);
        QSignalSpy done(&io, &IO::onTarget);
        io.setDigitalOutput(cell, IO::On, 200, 0, true);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("io-digital-output"));
        const QJsonObject data = asked.at(0).at(1).toJsonObject();
        QCOMPARE(data.value("cell-uuid").toString(), Utils::uuidToText(cell));
        QCOMPARE(data.value("mode").toString(), QStringLiteral("on"));
        QCOMPARE(data.value("pulse-time").toDouble(), 200.0);
        QCOMPARE(done.count(), 0);
        QVERIFY(!io.getDigitalOutputActive(cell));

        io.setDigitalOutput(cell, IO::On, 0, 0, false);
        QVERIFY(io.getDigitalOutputActive(cell));
        QCOMPARE(done.count(), 1);
        // Every request starts anew: Not Used never reaches a final state.
        io.setDigitalOutput(cell, IO::NotUsed, 0, 0, false);
        QVERIFY(!io.getDigitalOutputActive(cell));
        io.setDigitalOutput(cell, IO::Off, 0, 0, false);
        QVERIFY(io.getDigitalOutputActive(cell));
        io.setDigitalOutput(cell, 17, 0, 0, false); // an unknown mode acts as Not Used
        QVERIFY(!io.getDigitalOutputActive(cell));
        QCOMPARE(done.count(), 4);

        // A cell the device does not have: nothing happens.
        const QUuid stranger = QUuid::createUuid();
        io.setDigitalOutput(stranger, IO::On, 0, 0, false);
        QVERIFY(!io.getDigitalOutputActive(stranger));
        QCOMPARE(done.count(), 4);
    }

    // Delays and pulse times are waited out in full, whatever their phase
    // against the clock: momentary outputs with delays a few ms apart each
    // switch on only after their delay and off only after delay + pulse.
    void delaysAndPulsesNeverEndEarly()
    {
        IO io(nullptr, QStringLiteral("IO 1"), false, QStringLiteral("127.0.17.43"), 502, QString());
        const QUuid block = io.newDatablock(false);
        io.setDatablockInformation(IOCommon::ColDoWrite, true, block, false);
        struct Request
        {
            QUuid cell;
            int delayMs = 0;
            qint64 onNs = -1; // since the requests, when the output switched on
            qint64 offNs = -1;
        };
        QVector<Request> requests;
        for (int i = 0; i < 8; ++i)
            requests.append({io.newCell(block, false), 1500 + 37 * i});

        QElapsedTimer clock;
        connect(&io, &IO::onTarget, this, [&] {
            for (Request &request : requests) {
                const bool value = io.digitalOutput(request.cell)->value;
                if (value && request.onNs < 0)
                    request.onNs = clock.nsecsElapsed();
                else if (!value && request.onNs >= 0 && request.offNs < 0)
                    request.offNs = clock.nsecsElapsed();
            }
        });
        clock.start();
        for (const Request &request : qAsConst(requests))
            io.setDigitalOutput(request.cell, IO::MomentaryOn, 1, request.delayMs / 1000.0, false);

        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(requests.cbegin(), requests.cend(),
                                             [](const Request &request) { return request.offNs >= 0; }),
                                 30000);
        constexpr qint64 Ms = 1000000;
        for (const Request &request : qAsConst(requests)) {
            const QByteArray where = QByteArray::number(request.delayMs) + " ms delay: on at " +
                                     QByteArray::number(request.onNs / double(Ms)) + " ms, off at " +
                                     QByteArray::number(request.offNs / double(Ms)) + " ms";
            QVERIFY2(request.onNs >= request.delayMs * Ms, where.constData());
            QVERIFY2(request.offNs >= (request.delayMs + 1000) * Ms, where.constData());
        }
    }

    // The command names the cell, the mode and the pulse time; one missing
    // or of another type leaves the output as it was, with a diagnostic.
    void commandNeedsItsThreeKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined: the key is left out
        QTest::addColumn<bool>("applied");

        QTest::newRow("complete") << QString() << QJsonValue() << true;
        QTest::newRow("no pulse-time") << "pulse-time" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("pulse-time a text") << "pulse-time" << QJsonValue("2") << false;
        QTest::newRow("pulse-time null") << "pulse-time" << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("no mode") << "mode" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("mode a number") << "mode" << QJsonValue(1) << false;
        QTest::newRow("no cell-uuid") << "cell-uuid" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("cell-uuid a number") << "cell-uuid" << QJsonValue(7) << false;
    }
    void commandNeedsItsThreeKeys()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, applied);

        IO io(nullptr, QStringLiteral("IO 1"), false, QStringLiteral("127.0.17.42"), 502, QString());
        const QUuid block = io.newDatablock(false);
        const QUuid cell = io.newCell(block, false);
        io.setDatablockInformation(IOCommon::ColDoWrite, true, block, false);
        io.setDigitalOutput(cell, IO::On, 0, 0, false);
        QVERIFY(io.digitalOutput(cell)->value);
        QSignalSpy done(&io, &IO::onTarget);

        QJsonObject command{{"uuid", Utils::uuidToText(io.getUuid())},
                            {"cell-uuid", Utils::uuidToText(cell)},
                            {"mode", "t-off"},
                            {"pulse-time", 3}};
        if (value.isUndefined())
            command.remove(key);
        else if (!key.isEmpty())
            command.insert(key, value);
        if (!applied)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignores an \"io-digital-output\""));
        io.processMessageFromRemote(QStringLiteral("io-digital-output"), command);

        const IO::DigitalOutput *output = io.digitalOutput(cell);
        if (applied) {
            QCOMPARE(output->value, false);
            QCOMPARE(output->pulseTimer->interval(), 3000);
            QVERIFY(output->pulseTimer->isActive());
            return;
        }
        QCOMPARE(output->value, true);
        QVERIFY(!output->pulseTimer->isActive());
        QVERIFY(!output->delayTimer->isActive());
        QVERIFY(io.getDigitalOutputActive(cell));
        QCOMPARE(done.count(), 0);
    }
};

QTEST_GUILESS_MAIN(IoDigitalOutputTest)
#include "tst_iodigitaloutput.moc"
