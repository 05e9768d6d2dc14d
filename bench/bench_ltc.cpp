// LTC decoding benchmark: the CPU time of decoding one 512-sample buffer of
// 25 fps timecode in the audio callback (decoder, frame-rate detection,
// clock and level), as a share of the buffer period (512 / 48000 s, about
// 10.7 ms). Target: p99 at most 1 %.
//
// The signal is made by libltc's encoder; the reader runs on a scripted
// audio input (no sound card), its clock and level signals queued to a
// receiver in another thread as in the back end. Settings go to a
// temporary home folder.
//
//   ../shared/tools/isolated build/bench/bench_ltc [seconds of timecode, default 120]

#include "benchstats.h"
#include "cues/ltcreader.h"
#include "framework/ltcsignal.h"
#include "framework/scriptedaudiobackend.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

qint64 threadCpuNs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(10, atoi(argv[1])) : 120;

    ScriptedAudioBackend backend;
    QThread receiverThread;
    QObject receiver;
    receiver.moveToThread(&receiverThread);
    receiverThread.start();

    std::vector<double> shares; // % of the buffer period
    {
        LtcReader reader(0);
        qint64 frames = 0;
        QObject::connect(reader.clock(), &CommonClock::timeChanged, &receiver,
                         [&frames](CommonTime) { ++frames; });
        QObject::connect(reader.clock(), &CommonClock::rateChanged, &receiver, [](CommonRate) {});
        QObject::connect(&reader, &LtcAudioInput::audioProcessed, &receiver, [](int, int) {});

        LtcSignal signal(25);
        signal.setTimecode(10, 0, 0, 0);
        const QVector<qint16> audio = signal.frames(seconds * 25);
        const int bufferSize = 512;
        const double periodNs = 1e9 * bufferSize / 48000.0;
        const int warmUp = 48000 * 5 / bufferSize; // type detected, caches warm
        for (int at = 0, buffer = 0; at + bufferSize <= audio.size(); at += bufferSize, ++buffer) {
            const qint64 start = threadCpuNs();
            reader.processBuffer(audio.constData() + at, nullptr, bufferSize);
            const qint64 used = threadCpuNs() - start;
            if (buffer >= warmUp)
                shares.push_back(100.0 * double(used) / periodNs);
        }
        std::printf("decoded type %d, clock at %s\n", int(reader.timeCodeType()),
                    qPrintable(ticksToText(reader.clock()->time(), reader.timeCodeType())));
    }
    receiverThread.quit();
    receiverThread.wait();

    std::printf("%-32s %10s %10s %10s %10s\n", "25 fps, 512-sample buffers", "buffers", "p50 %", "p99 %",
                "max %");
    std::printf("%-32s %10zu %10.4f %10.4f %10.4f\n", "CPU time / 10.67 ms period", shares.size(),
                percentile(shares, 0.50), percentile(shares, 0.99), percentile(shares, 1.0));
    std::printf("target: p99 <= 1 %%: %s\n", percentile(shares, 0.99) <= 1.0 ? "met" : "NOT met");
    return 0;
}
