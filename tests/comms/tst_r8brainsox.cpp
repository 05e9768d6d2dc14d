/*
 * Writes a two-second tone to a temporary file, has sox convert it in one run, then feeds the same
 * bytes to the wrapper in 10 ms blocks and joins what it emits. Both results go through the same
 * measuring script, so one set of limits applies to each before they are compared with one
 * another. The wrapper's output is complete only once it has signalled as often as it was written
 * to, so the test waits for that count before saving it. The last step destroys the wrapper's
 * owner and checks that its thread goes too.
 */
#include <QtTest>

#include "comms/intercom/r8brain.h"

#include "framework/testenv.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// The resampler wrapper against an independent resampler: the same 48 kHz
// stereo tone converted to 44.1 kHz mono by sox and by the wrapper, both
// results measured by a Python peer with numpy.
class R8brainSoxTest : public QObject
{
    Q_OBJECT
private slots:
    void matchesSox()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const int inFrames = 48000 * 2;
        std::vector<float> tone(static_cast<size_t>(inFrames) * 2);
        for (int i = 0; i < inFrames; ++i) {
            // One period is 48 samples at 48 kHz, and the peak of 0.5 leaves headroom against
            // clipping. Both channels get the same value, so a mono mix that averages them keeps
            // the level.
            const float x = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0));
            tone[2 * static_cast<size_t>(i)] = x;
            tone[2 * static_cast<size_t>(i) + 1] = x;
        }
        const QByteArray input(reinterpret_cast<const char *>(tone.data()),
                               static_cast<int>(tone.size() * sizeof(float)));
        QFile in(dir.filePath("in.raw"));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(input);
        in.close();

        QProcess sox;
        sox.start("sox", {"-t",
                          "raw",
                          "-r",
                          "48000",
                          "-e",
                          "floating-point",
                          "-b",
                          "32",
                          "-c",
                          "2",
                          in.fileName(),
                          "-t",
                          "raw",
                          "-r",
                          "44100",
                          "-e",
                          "floating-point",
                          "-b",
                          "32",
                          "-c",
                          "1",
                          dir.filePath("sox.raw")});
        QVERIFY2(sox.waitForFinished(60000), qPrintable(sox.errorString()));
        QVERIFY2(sox.exitCode() == 0, sox.readAllStandardError().constData());

        std::unique_ptr<QObject> owner(new QObject);
        auto *wrapper = new r8brain(owner.get());
        // Taken while the wrapper still exists: the guarded pointer turns null when the thread
        // object is deleted, which the end of the test waits for.
        QPointer<QThread> thread(wrapper->thread());
        QSignalSpy blocks(wrapper, &r8brain::resampled);
        wrapper->start(48000, 44100, 2, 1, 32);
        // 480 frames of two 4-byte floats make 3840 bytes, so the 768000 bytes of input go in as
        // 200 blocks.
        const int blockBytes = 480 * 2 * 4;
        int written = 0;
        for (int at = 0; at < input.size(); at += blockBytes, ++written)
            wrapper->write(input.mid(at, blockBytes));
        // One signal is expected for each block written, so equal counts mean that nothing is
        // still under way.
        QTRY_COMPARE_WITH_TIMEOUT(blocks.count(), written, 60000);
        QByteArray ours;
        for (const QList<QVariant> &b : qAsConst(blocks))
            ours += b.at(0).toByteArray();
        QFile out(dir.filePath("ours.raw"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(ours);
        out.close();

        const QJsonObject soxTone = measure(dir.filePath("sox.raw"));
        const QJsonObject ourTone = measure(out.fileName());
        qInfo().noquote() << "sox" << QJsonDocument(soxTone).toJson(QJsonDocument::Compact) << "ours"
                          << QJsonDocument(ourTone).toJson(QJsonDocument::Compact);
        QVERIFY(soxTone.contains("frequency"));
        QVERIFY(ourTone.contains("frequency"));
        // Same frequency (1 kHz), same level (0.5 / sqrt 2), and no more
        // than a trace of anything else in either.
        for (const QJsonObject &t : {soxTone, ourTone}) {
            QVERIFY(std::abs(t["frequency"].toDouble() - 1000.0) < 0.5);
            // 0.5 / sqrt 2 is about 0.3536, so an rms from roughly 0.349 to 0.358 passes.
            QVERIFY(std::abs(t["rms"].toDouble() - 0.5 / std::sqrt(2.0)) < 0.005);
        }
        QVERIFY(std::abs(ourTone["frequency"].toDouble() - soxTone["frequency"].toDouble()) < 0.2);
        const double levelDb = 20.0 * std::log10(ourTone["rms"].toDouble() / soxTone["rms"].toDouble());
        QVERIFY2(std::abs(levelDb) < 0.1, qPrintable(QString::number(levelDb)));
        // sox reaches about -140 dB here; 100 dB below the tone is far
        // beyond what a talker's path needs, yet fails any aliasing, a
        // gap or a click between blocks.
        QVERIFY(soxTone["rest_db"].toDouble() < -100.0);
        QVERIFY2(ourTone["rest_db"].toDouble() < -100.0,
                 qPrintable(QString::number(ourTone["rest_db"].toDouble())));
        // Two seconds at 44.1 kHz are 88200 frames; up to a tenth of a second may be missing, so
        // the result must exceed 83790.
        QVERIFY(ourTone["frames"].toInt() > 44100 * 2 - 4410);

        owner.reset();
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 30000);
    }

private:
    static QJsonObject measure(const QString &file)
    {
        QProcess python;
        python.start(TestEnv::python3(),
                     {TestEnv::sourceDir() + "/tests/comms/tone_measure.py", file, "44100", "1", "0.25"});
        if (!python.waitForFinished(120000) || python.exitCode() != 0) {
            qWarning() << python.readAllStandardError();
            // The empty object has no "frequency" key, so a failed measurement ends the test at
            // the checks for that key.
            return {};
        }
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }
};

QTEST_GUILESS_MAIN(R8brainSoxTest)
#include "tst_r8brainsox.moc"
