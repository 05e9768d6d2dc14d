/*
 * Runs the audio input against a scripted backend whose devices and call results each test sets,
 * then checks both the returned result and the backend's call counters. The backend is never
 * passed to the input, so each test creates it first and lets it outlive the input. A table drives
 * device choice and failure handling, while the remaining tests cover repeated opens, closing and
 * the list of names. Inner scopes destroy the input early where a test has to see what its
 * destructor releases.
 */
#include <QtTest>

#include "cues/ltcaudioinput.h"
#include "framework/scriptedaudiobackend.h"

#include <memory>

using Devices = QVector<AudioInputBackend::Device>;
// Lets the device list travel through a QTest data column and QFETCH.
Q_DECLARE_METATYPE(Devices)

// Choosing and opening the audio input through a scripted audio library.
class LtcAudioInputTest : public QObject
{
    Q_OBJECT

    static Devices studio()
    {
        // The position in this list is the device index the tests expect, and the number is 0 for
        // a device that cannot record. "Line In" appears at 1 and 3 to test duplicates, so
        // reordering entries breaks the expected indexes.
        return {{QStringLiteral("Speakers"), 0},
                {QStringLiteral("Line In"), 2},
                {QStringLiteral("Stage Box \u00e9"), 8},
                {QStringLiteral("Line In"), 1}};
    }

private slots:
    void openStream_data()
    {
        QTest::addColumn<Devices>("devices");
        QTest::addColumn<int>("defaultDevice");
        QTest::addColumn<bool>("initialises");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("opened"); // device index, -1: nothing opened

        QTest::newRow("empty name: default input") << studio() << 2 << true << true << true << "" << 2;
        // Indexes 1 and 3 both match, and the lower one wins although the default is 2.
        QTest::newRow("first of two equal names") << studio() << 2 << true << true << true << "Line In" << 1;
        QTest::newRow("Latin-1 name") << studio() << 1 << true << true << true << "Stage Box \u00e9" << 2;
        QTest::newRow("case differs") << studio() << 1 << true << true << true << "line in" << -1;
        QTest::newRow("missing name: no fall-back") << studio() << 1 << true << true << true << "Gone" << -1;
        QTest::newRow("output device only") << studio() << 1 << true << true << true << "Speakers" << -1;
        QTest::newRow("no device at all") << Devices() << -1 << true << true << true << "" << -1;
        // The default index is valid here, but that device has no inputs, so it is refused.
        QTest::newRow("outputs only, empty name")
            << Devices{{QStringLiteral("Speakers"), 0}} << 0 << true << true << true << "" << -1;
        // Usable inputs exist, yet an empty name does not fall back to the first of them.
        QTest::newRow("no default input") << studio() << -1 << true << true << true << "" << -1;
        QTest::newRow("library did not initialise") << studio() << 1 << false << true << true << "" << -1;
        QTest::newRow("open fails") << studio() << 1 << true << false << true << "Line In" << -1;
        QTest::newRow("start fails") << studio() << 1 << true << true << false << "Line In" << -1;
    }
    void openStream()
    {
        QFETCH(Devices, devices);
        QFETCH(int, defaultDevice);
        QFETCH(bool, initialises);
        QFETCH(bool, opens);
        QFETCH(bool, starts);
        QFETCH(QString, name);
        QFETCH(int, opened);

        ScriptedAudioBackend backend;
        backend.deviceList = devices;
        backend.defaultDevice = defaultDevice;
        backend.initialiseResult = initialises;
        backend.openResult = opens;
        backend.startResult = starts;
        {
            LtcAudioInput input;
            QVERIFY(!input.isInitialised());
            // Constructing the input must not touch the library; the first open does.
            QCOMPARE(backend.initialiseCalls(), 0);
            const bool result = input.openStream(name);
            QCOMPARE(backend.initialiseCalls(), 1);
            QCOMPARE(input.isInitialised(), initialises);
            QCOMPARE(result, opened >= 0);
            QCOMPARE(input.isStreamOpen(), opened >= 0);
            // In the "start fails" row the open itself succeeds, so this also proves that the
            // stream is closed again after the failed start.
            QCOMPARE(backend.openStreams(), opened >= 0 ? 1 : 0);
            // When the script lets open and start succeed, a refusal must come from initialisation
            // or device choice, before any open is attempted. The two failing rows are exempt.
            if (opened >= 0)
                QCOMPARE(backend.lastOpenedDevice(), opened);
            else if (opens && starts)
                QCOMPARE(backend.openCalls(), 0);
        }
        // The input is destroyed by now, so its stream must be closed, and terminate is owed only
        // for an initialisation that succeeded.
        QCOMPARE(backend.openStreams(), 0);
        QCOMPARE(backend.terminateCalls(), initialises ? 1 : 0);
    }

    // The library is initialised by the first stream to open, once; a
    // failed initialisation is tried again by the next one.
    void initialisesOnceOnFirstOpen()
    {
        ScriptedAudioBackend backend;
        backend.deviceList = studio();
        backend.initialiseResult = false;
        {
            LtcAudioInput input;
            QVERIFY(!input.openStream(QStringLiteral("Line In")));
            QCOMPARE(backend.initialiseCalls(), 1);
            backend.initialiseResult = true;
            QVERIFY(input.openStream(QStringLiteral("Line In")));
            QVERIFY(input.openStream(QStringLiteral("Stage Box \u00e9")));
            input.closeStream();
            QVERIFY(input.openStream(QStringLiteral("Line In")));
            // One failed call plus one successful call; the later opens and the close add none.
            QCOMPARE(backend.initialiseCalls(), 2);
            QCOMPARE(backend.terminateCalls(), 0);
        }
        // Two initialise calls but one terminate, because the failed one is not paired.
        QCOMPARE(backend.terminateCalls(), 1);
        QCOMPARE(backend.openStreams(), 0);
    }

    void reopeningClosesTheOpenStream()
    {
        ScriptedAudioBackend backend;
        backend.deviceList = studio();
        backend.defaultDevice = 1;
        LtcAudioInput input;
        QVERIFY(input.openStream(QStringLiteral("Line In")));
        QVERIFY(input.openStream(QStringLiteral("Stage Box \u00e9")));
        QCOMPARE(backend.openStreams(), 1);
        QCOMPARE(backend.lastOpenedDevice(), 2);
        input.closeStream();
        // A second close with nothing open must be harmless.
        input.closeStream();
        QCOMPARE(backend.openStreams(), 0);
    }

    void inputDeviceNames()
    {
        ScriptedAudioBackend backend;
        backend.deviceList = studio();
        // Names keep device order and duplicates, and "Speakers" is left out for having no inputs.
        QCOMPARE(LtcAudioInput::inputDeviceNames(),
                 (QStringList{QStringLiteral("Line In"), QStringLiteral("Stage Box \u00e9"),
                              QStringLiteral("Line In")}));
        // Listing without an input object must leave the library as it was, each initialise
        // matched by a terminate.
        QCOMPARE(backend.initialiseCalls(), backend.terminateCalls());
        backend.initialiseResult = false;
        QVERIFY(LtcAudioInput::inputDeviceNames().isEmpty());
    }
};

QTEST_MAIN(LtcAudioInputTest)
#include "tst_ltcaudioinput.moc"
