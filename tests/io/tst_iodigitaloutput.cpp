#include <QtTest>

#include "core/utils.h"
#include "io/io.h"

// The digital output services of an IO device that cue targets use: the
// mode texts, the request with its remote form, and the state flag.
class IoDigitalOutputTest : public QObject
{
    Q_OBJECT

private slots:
    void modeTexts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("on") << int(IO::OutputOn) << "on";
        QTest::newRow("off") << int(IO::OutputOff) << "off";
        QTest::newRow("t-on") << int(IO::OutputTOn) << "t-on";
        QTest::newRow("t-off") << int(IO::OutputTOff) << "t-off";
        QTest::newRow("t-pulse") << int(IO::OutputTPulse) << "t-pulse";
        QTest::newRow("not-used") << int(IO::OutputNotUsed) << "not-used";
    }
    void modeTexts()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QCOMPARE(IO::digitalOutputModeToString(mode), text);
        QCOMPARE(IO::digitalOutputModeFromString(text), mode);
    }

    void unknownModes()
    {
        QCOMPARE(IO::digitalOutputModeToString(-1), QStringLiteral("not-used"));
        QCOMPARE(IO::digitalOutputModeToString(9), QStringLiteral("not-used"));
        QCOMPARE(IO::digitalOutputModeFromString("On"), int(IO::OutputNotUsed));
        QCOMPARE(IO::digitalOutputModeFromString("pulse"), int(IO::OutputNotUsed));
    }

    void requestSetsTheStateOrOnlyAsks()
    {
        IO io(nullptr, QStringLiteral("IO 1"), false, QStringLiteral("127.0.17.41"), 502, QString());
        const QUuid cell = QUuid::createUuid();
        QSignalSpy asked(&io, &IO::clientRemoteCommand);
        QSignalSpy done(&io, &IO::onTarget);
        io.setDigitalOutput(cell, IO::OutputOn, 200, 0, true);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("io-digital-output"));
        const QJsonObject data = asked.at(0).at(1).toJsonObject();
        QCOMPARE(data.value("cell-uuid").toString(), Utils::uuidToText(cell));
        QCOMPARE(data.value("pulse-time").toDouble(), 200.0);
        QCOMPARE(done.count(), 0);
        QVERIFY(!io.getDigitalOutputActive(cell));

        io.setDigitalOutput(cell, IO::OutputOn, 0, 0, false);
        QVERIFY(io.getDigitalOutputActive(cell));
        QCOMPARE(done.count(), 1);
        io.setDigitalOutput(cell, IO::OutputNotUsed, 0, 0, false);
        QVERIFY(io.getDigitalOutputActive(cell));
        io.setDigitalOutput(cell, IO::OutputOff, 0, 0, false);
        QVERIFY(!io.getDigitalOutputActive(cell));
        QVERIFY(!io.getDigitalOutputActive(QUuid::createUuid()));
    }
};

QTEST_GUILESS_MAIN(IoDigitalOutputTest)
#include "tst_iodigitaloutput.moc"
