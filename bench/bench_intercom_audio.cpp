// Intercom audio benchmark.
//
// 1. The resampler wrapper converting 48 kHz stereo to 44.1 kHz mono (a
//    microphone) and 44.1 kHz mono to 48 kHz stereo (a speaker) in 10 ms
//    blocks: CPU time of the wrapper's thread per second of audio. Target:
//    at most 2 % of one core each way.
// 2. Resident memory per started resampler (kernels filled once). Target:
//    at most 4 MiB.
// 3. The playback on the scripted device (no sound card), in simulated
//    time stepped by hand: 10 ms blocks sent at a steady pace arrive with
//    ±30 ms of jitter (in order), the device plays 10 ms every 10 ms from
//    its 10240-byte buffer. Underruns per minute and the adaptive
//    pre-buffer the playback settles at.
// 4. Mouth-to-ear delay through a private PulseAudio server: a capture on
//    a null sink's monitor feeds a playback into the same sink, so each
//    tone burst pacat plays comes back as an echo one capture-to-playback
//    delay later, all in one parec recording. Target: at most 300 ms.
//
//   ../shared/tools/isolated build/bench/bench_intercom_audio [simulated minutes, default 5]

#include "comms/intercom/audioinput.h"
#include "comms/intercom/audiooutput.h"
#include "comms/intercom/r8brain.h"
#include "framework/scriptedaudiodevice.h"
#include "framework/testpulseaudio.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// CPU seconds (user and system) of this process's threads of one name.
double benchThreadCpu(const QByteArray &name)
{
    // Sums over all living threads with this name. A thread that has ended is no longer listed, so
    // a difference of two readings makes sense only if the thread lives through both.
    double seconds = 0.0;
    const long ticks = sysconf(_SC_CLK_TCK);
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // A thread may end between the listing and the opening; it is then skipped.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // Fields after the command's closing parenthesis: state is field 3,
        // utime 14 and stime 15.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // The list starts at field 3, so index 11 is field 14 and index 12 is field 15. Both count
        // clock ticks: 250 ticks at 100 per second are 2.5 s. The cut is made at the last
        // parenthesis because the name may itself contain one.
        if (fields.size() > 12)
            seconds += double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(ticks);
    }
    return seconds;
}

// The kernel gives the value in kB: 20480 kB are returned as 20. An unreadable file gives 0.
double benchRssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0.0;
}

// 10 ms of a 1 kHz tone (ten whole cycles, so blocks join seamlessly).
QByteArray benchToneBlock(int rate, int channels, double amplitude)
{
    // 480 frames at 48 kHz, 441 at 44.1 kHz. Channels are interleaved and carry the same sample, 4
    // bytes each, so a stereo block at 48 kHz has 3840 bytes.
    const int frames = rate / 100;
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i) {
        const auto x = static_cast<float>(amplitude * std::sin(2.0 * M_PI * 1000.0 * i / rate));
        for (int c = 0; c < channels; ++c)
            samples.push_back(x);
    }
    return QByteArray(reinterpret_cast<const char *>(samples.data()), static_cast<int>(samples.size() * 4));
}

// Checks the condition before the deadline, so one that already holds succeeds even with no time
// left. Events are processed between the checks for whatever needs this thread's event loop, and
// the short sleep keeps the waiting cheap.
bool benchWaitFor(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void benchResamplerCpu(int inRate, int outRate, int inChannels, int outChannels, const char *label)
{
    const int seconds = 120;
    QObject owner;
    auto *wrapper = new r8brain(&owner);
    // Atomic because the direct connection runs the counting lambda in whichever thread emits the
    // signal, while this thread polls the count.
    std::atomic<int> converted{0};
    QObject::connect(
        wrapper, &r8brain::resampled, wrapper, [&converted](QByteArray) { ++converted; },
        Qt::DirectConnection);
    wrapper->start(inRate, outRate, inChannels, outChannels, 32);
    const QByteArray block = benchToneBlock(inRate, inChannels, 0.5);
    wrapper->write(block); // kernels built
    // The one-time cost of the first block has to be over before the first CPU reading. The count
    // also relies on one result per written block: 1 here, 12001 at the end.
    benchWaitFor([&]() { return converted.load() == 1; }, 30000);
    const double before = benchThreadCpu("r8brain");
    // Written without pacing: only CPU time is measured, so it does not matter how fast the audio
    // is handed over.
    for (int i = 0; i < seconds * 100; ++i)
        wrapper->write(block);
    if (!benchWaitFor([&]() { return converted.load() == 1 + seconds * 100; }, 600000)) {
        std::printf("%s: did not finish\n", label);
        return;
    }
    // Read only after the last block is converted, while the owner still keeps the wrapper alive.
    // 1.2 s of CPU for 120 s of audio would print as 1 %.
    const double cpu = benchThreadCpu("r8brain") - before;
    std::printf("resampler %s: %.3f %% of one core (CPU %.3f s for %d s of audio; target <= 2 %%)\n", label,
                100.0 * cpu / seconds, cpu, seconds);
}

void benchResamplerMemory()
{
    const int count = 16;
    const double before = benchRssMiB();
    // Keeps all the wrappers alive until the second memory reading, so that their memory adds up
    // and the division by count gives the share of one.
    std::vector<std::unique_ptr<QObject>> owners;
    std::atomic<int> converted{0};
    for (int i = 0; i < count; ++i) {
        owners.emplace_back(new QObject);
        auto *wrapper = new r8brain(owners.back().get());
        QObject::connect(
            wrapper, &r8brain::resampled, wrapper, [&converted](QByteArray) { ++converted; },
            Qt::DirectConnection);
        wrapper->start(48000, 44100, 2, 1, 32);
        // One block each, so that the buffers filled at the first conversion are part of the
        // figure.
        wrapper->write(benchToneBlock(48000, 2, 0.5));
    }
    benchWaitFor([&]() { return converted.load() == count; }, 60000);
    const double after = benchRssMiB();
    std::printf("resampler memory: %.2f MiB resident per started resampler (%d started: %.1f -> %.1f MiB; "
                "target <= 4 MiB)\n",
                (after - before) / count, count, before, after);
    // Done by hand because converted is declared later and would be destroyed first, while the
    // wrappers' lambdas still refer to it.
    owners.clear();
}

void benchJitter(int minutes)
{
    ScriptedAudioDeviceBackend backend;
    QAudioFormat device;
    device.setSampleRate(44100);
    device.setChannelCount(1);
    device.setSampleSize(16);
    device.setSampleType(QAudioFormat::SignedInt);
    device.setByteOrder(QAudioFormat::LittleEndian);
    device.setCodec(QStringLiteral("audio/pcm"));
    // The device takes 16-bit integers only, while the stream below is 32-bit float at the same
    // rate and channel count. Device bytes are therefore half the stream's: 882 against 1764 per
    // 10 ms.
    backend.setSupported({device});
    backend.setKeepWritten(false);
    QAudioFormat stream = device;
    stream.setSampleSize(32);
    stream.setSampleType(QAudioFormat::Float);

    QObject owner;
    auto *output = new AudioOutput(&owner);
    output->start(QAudioDeviceInfo(), stream, 0, true);
    output->setVolume(100);
    benchWaitFor([&]() { return output->bufferState().started; }, 30000);

    const QByteArray block = benchToneBlock(44100, 1, 0.5);
    const int deviceBuffer = 10240;
    const int perTick = 882; // 10 ms at 16-bit mono
    // A fixed seed, so that runs with the same library meet the same jitter and can be compared.
    std::mt19937 random(74);
    std::uniform_int_distribution<int> jitter(-30, 30);
    const qint64 totalMs = qint64(minutes) * 60000;
    // The fixed 30 ms outweigh the largest negative jitter, so a block sent at 10 * n arrives
    // between 10 * n and 10 * n + 60 and never before it was sent.
    qint64 nextArrival = 30 + jitter(random);
    qint64 sent = 0;
    qint64 played = 0;
    int underruns = 0;
    int underrunsLastMinute = 0;
    bool starving = false;
    qint64 bufferedSum = 0;
    qint64 bufferedSamples = 0;
    // One pass is one simulated millisecond: first the arrivals, then, every tenth pass, the
    // device's playing.
    for (qint64 now = 1; now <= totalMs; ++now) {
        backend.advanceClock(1);
        bool event = false;
        while (nextArrival <= now) {
            // Hands the block over at the point where converted audio comes in, so no resampler
            // takes part.
            QMetaObject::invokeMethod(output, "resampledData", Qt::QueuedConnection,
                                      Q_ARG(QByteArray, block));
            ++sent;
            // The maximum keeps the order. Block 5 with +30 arrives at 110; block 6 with -30 would
            // arrive at 60 and is held back to 110 too, which is why the loop may deliver several
            // blocks in one pass.
            nextArrival = std::max(nextArrival, sent * 10 + 30 + jitter(random));
            event = true;
        }
        if (now % 10 == 0) {
            const qint64 written = backend.writtenBytes();
            // What the device has been given but has not played yet.
            qint64 queued = written - played;
            // Before the first write there is nothing to run dry, so the start does not count as
            // an underrun.
            if (written > 0) {
                if (queued >= perTick) {
                    played += perTick;
                    starving = false;
                } else {
                    // Less than a full 10 ms is left: the rest is played and the gap counts once.
                    // starving stays set until a full period can be played again, so a long gap is
                    // still one underrun.
                    played += queued;
                    if (!starving) {
                        ++underruns;
                        if (now > totalMs - 60000)
                            ++underrunsLastMinute;
                    }
                    starving = true;
                }
            }
            queued = written - played;
            // Set after playing and before the two calls are posted, so that they find the room
            // just freed: with 2000 bytes queued, 8240 are free.
            backend.setBytesFree(deviceBuffer - static_cast<int>(queued));
            QMetaObject::invokeMethod(output, "verifyBuffer", Qt::QueuedConnection);
            QMetaObject::invokeMethod(output, "prePlay", Qt::QueuedConnection);
            event = true;
        }
        if (event) {
            const AudioOutput::BufferState state = output->bufferState();
            if (now > totalMs - 60000 && now % 10 == 0) {
                // Adds what waits in the output's own buffer to what waits in the device, once per
                // 10 ms of the last minute, when the adaptive pre-buffer has had time to settle.
                bufferedSum += state.bufferedBytes + (backend.writtenBytes() - played);
                ++bufferedSamples;
            }
        }
    }
    const AudioOutput::BufferState state = output->bufferState();
    std::printf("playback with +-30 ms jitter, %d simulated minutes: %.2f underruns per minute (%d in all, "
                "%d in the last minute)\n",
                minutes, double(underruns) / minutes, underruns, underrunsLastMinute);
    // 88.2 is the number of device bytes per millisecond (44100 samples of 2 bytes per second), so
    // 8820 bytes print as 100 ms.
    std::printf(
        "  settled at: time to buffer %d ms, pre-buffer %d bytes (%.0f ms), underrun reserve %.0f ms; "
        "mean queued in the last minute %.0f ms (jitter buffer and device)\n",
        state.timeToBuffer, state.preBufferBytes, state.preBufferBytes / 88.2,
        state.underrunReserveBytes / 88.2,
        bufferedSamples ? double(bufferedSum) / bufferedSamples / 88.2 : 0.0);
}

// Onsets (first sample above `level`) in a mono recording, at least
// `gap` samples apart.
std::vector<size_t> benchOnsets(const std::vector<float> &samples, float level, size_t gap)
{
    std::vector<size_t> onsets;
    for (size_t i = 0; i < samples.size(); ++i) {
        // A tone crosses the level again in every cycle; the gap keeps these crossings from
        // counting as new onsets.
        if (std::abs(samples[i]) > level && (onsets.empty() || i - onsets.back() > gap))
            onsets.push_back(i);
    }
    return onsets;
}

void benchMouthToEar(TestPulseAudio &server, const QString &sink)
{
    QAudioDeviceInfo speaker;
    QAudioDeviceInfo microphone;
    // The result is not looked at, as the test below finds out which device is still null after a
    // timeout.
    benchWaitFor(
        [&]() {
            for (const QAudioDeviceInfo &d : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput)) {
                if (d.deviceName() == sink)
                    speaker = d;
            }
            for (const QAudioDeviceInfo &d : QAudioDeviceInfo::availableDevices(QAudio::AudioInput)) {
                if (d.deviceName() == sink + QStringLiteral(".monitor"))
                    microphone = d;
            }
            return !speaker.isNull() && !microphone.isNull();
        },
        30000);
    if (speaker.isNull() || microphone.isNull()) {
        std::printf("mouth-to-ear: the null sink is not listed by Qt Multimedia\n");
        return;
    }
    QTemporaryDir folder;
    const int rate = 44100;
    // The echoes of one burst have to fade before the next one starts, and benchOnsets() needs
    // more than its gap of one second between bursts.
    const int period = rate * 3 / 2; // one burst each 1.5 s
    const int bursts = 8;
    std::vector<float> train(static_cast<size_t>(period * bursts), 0.0f);
    for (int b = 0; b < bursts; ++b) {
        for (int i = 0; i < rate / 50; ++i) // 20 ms at 0.8
            train[static_cast<size_t>(b * period + i)] =
                static_cast<float>(0.8 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
    }
    const QString trainFile = folder.filePath(QStringLiteral("train.raw"));
    {
        QFile f(trainFile);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char *>(train.data()), static_cast<qint64>(train.size() * 4));
    }
    const QString recording = folder.filePath(QStringLiteral("loop.raw"));

    QAudioFormat stream;
    stream.setSampleRate(44100);
    stream.setChannelCount(1);
    stream.setSampleSize(32);
    stream.setSampleType(QAudioFormat::Float);
    stream.setByteOrder(QAudioFormat::LittleEndian);
    stream.setCodec(QStringLiteral("audio/pcm"));

    AudioOutput::BufferState state;
    {
        // Ends the capture and the playback with this block, before the recording is examined;
        // state is copied out for the report.
        QObject owner;
        auto *input = new AudioInput(&owner);
        auto *output = new AudioOutput(&owner);
        // write() runs in the thread that emits readyRead, so no event queue adds to the measured
        // delay.
        QObject::connect(input, &AudioInput::readyRead, output, &AudioOutput::write, Qt::DirectConnection);
        // The playback starts before the capture, so it is ready for the first captured block.
        output->start(speaker, stream, 0, true);
        output->setVolume(50); // echoes fade: × 0.354 per round
        input->start(microphone, stream);
        input->setMute(false);
        QThread::sleep(3); // the adaptive pre-buffer's first second and more
        // Recording begins before pacat plays, or the first burst could be missed.
        TestPulseAudio::Recorder recorder;
        if (!recorder.start(server, sink + QStringLiteral(".monitor"), rate, 1, recording)) {
            std::printf("mouth-to-ear: parec did not start\n");
            return;
        }
        TestPulseAudio::Player player;
        if (!player.start(server, sink, rate, 1, trainFile) || !player.waitForEnd(60000)) {
            std::printf("mouth-to-ear: pacat did not play\n");
            return;
        }
        // Leaves time for the last echoes to reach the recording.
        QThread::sleep(1);
        recorder.stop();
        state = output->bufferState();
    }
    QFile f(recording);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    // The division drops an incomplete sample at the end of the file, and the copy takes whole
    // samples only.
    std::vector<float> samples(static_cast<size_t>(bytes.size()) / 4);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
    // A burst peaks at 0.8, its first echo at 0.8 × 0.354 = 0.28 and the second at 0.10. The level
    // of 0.5 thus finds only the bursts, and 0.15 below finds the first echo but not the second.
    const std::vector<size_t> originals = benchOnsets(samples, 0.5f, size_t(rate));
    std::vector<double> delays;
    // The search begins 25 ms after the onset, past the 20 ms burst, and ends after one second,
    // before the next burst. A burst without an echo in that span adds no delay.
    for (size_t onset : originals) {
        // The echo: the next sound above 0.15 after the burst itself.
        for (size_t i = onset + size_t(rate / 40); i < std::min(samples.size(), onset + size_t(rate)); ++i) {
            if (std::abs(samples[i]) > 0.15f) {
                delays.push_back(1000.0 * double(i - onset) / rate);
                break;
            }
        }
    }
    if (delays.empty()) {
        std::printf("mouth-to-ear: no echo found (%zu bursts recorded)\n", originals.size());
        return;
    }
    // Sorted for the median, minimum and maximum. With 8 delays the median printed is the fifth,
    // as no mean of the middle two is taken.
    std::sort(delays.begin(), delays.end());
    std::printf(
        "mouth-to-ear through PulseAudio null sinks: median %.0f ms, min %.0f ms, max %.0f ms over %zu "
        "bursts (target <= 300 ms); playback settled at time to buffer %d ms, pre-buffer %.0f ms\n",
        delays[delays.size() / 2], delays.front(), delays.back(), delays.size(), state.timeToBuffer,
        state.preBufferBytes / 88.2);
}

void benchQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(benchQuiet);
    // The private sound server first: Qt Multimedia connects once.
    const QString sink = QStringLiteral("intercom_loop");
    TestPulseAudio server({sink});
    // A failed start is not fatal: the other measurements need no sound server, and the last one
    // prints the reason instead.
    const bool pulse = server.start();
    if (pulse)
        server.exportToProcess();
    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // Line buffering shows each result as soon as it is ready, even when the output goes to a file
    // or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    benchResamplerCpu(48000, 44100, 2, 1, "48 kHz stereo -> 44.1 kHz mono");
    benchResamplerCpu(44100, 48000, 1, 2, "44.1 kHz mono -> 48 kHz stereo");
    benchResamplerMemory();
    benchJitter(minutes);
    if (pulse)
        benchMouthToEar(server, sink);
    else
        std::printf("mouth-to-ear: no PulseAudio server (%s)\n", qPrintable(server.errorString()));
    server.stop();
    return 0;
}
