// test-labels: integration
#include <QtTest>

#include "cues/ltcreader.h"
#include "framework/ltcsignal.h"

#include <QDir>
#include <QFile>

#include <memory>

// The reader on the real PortAudio library, without a sound card: ALSA's
// "file" plugin over its "null" slave makes a capture device "ltcfile" that
// plays an encoded signal from a raw file. The configuration lives in the
// test's private HOME and is written before PortAudio first starts.
class LtcPortAudioTest : public QObject
{
    Q_OBJECT

    QString signalPath;

private slots:
    void initTestCase()
    {
        LtcSignal signal(25);
        signal.setTimecode(10, 42, 0, 5);
        const QVector<qint16> samples = signal.frames(5 * 25);
        signalPath = QDir(QDir::tempPath()).filePath(QStringLiteral("ltc-25fps.raw"));
        QFile raw(signalPath);
        QVERIFY(raw.open(QIODevice::WriteOnly));
        raw.write(reinterpret_cast<const char *>(samples.constData()),
                  samples.size() * qint64(sizeof(qint16)));
        raw.close();

        QFile asoundrc(QDir::home().filePath(QStringLiteral(".asoundrc")));
        QVERIFY(asoundrc.open(QIODevice::WriteOnly | QIODevice::Text));
        asoundrc.write(QStringLiteral("pcm.ltcfile {\n"
                                      "  type file\n"
                                      "  slave.pcm \"null\"\n"
                                      "  file \"/dev/null\"\n"
                                      "  infile \"%1\"\n"
                                      "  format \"raw\"\n"
                                      "}\n")
                           .arg(signalPath)
                           .toUtf8());
    }

    void decodesTheFileDevice()
    {
        QVERIFY(LtcAudioInput::inputDeviceNames().contains(QStringLiteral("ltcfile")));

        // Declared before the reader: its queued calls go with it.
        QVector<CommonTime> times;
        QObject receiver;
        LtcReader reader(0);
        QVERIFY(!reader.isInitialised());
        QVERIFY(!reader.openStream(QStringLiteral("no such input")));
        QVERIFY(reader.isInitialised());
        QVERIFY(!reader.isStreamOpen());

        // The clock signals from PortAudio's thread: queued to this one.
        connect(reader.clock(), &CommonClock::timeChanged, &receiver, [&](CommonTime t) { times << t; });
        QVERIFY(reader.openStream(QStringLiteral("ltcfile")));
        // The null slave delivers faster than real time: stop at the first time.
        QTRY_VERIFY_WITH_TIMEOUT(!times.isEmpty(), 30000);
        reader.closeStream();
        QVERIFY(!reader.isStreamOpen());

        QCOMPARE(reader.timeCodeType(), TimeCode25);
        const CommonTimeCode code = ticksToTimeCode(reader.clock()->time(), TimeCode25);
        QCOMPARE(code.hours, 10);
        QCOMPARE(code.minutes, 42);
    }
};

QTEST_MAIN(LtcPortAudioTest)
#include "tst_ltcportaudio.moc"
