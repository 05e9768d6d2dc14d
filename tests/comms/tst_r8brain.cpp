#include <QtTest>

#include "comms/intercom/audiosampleformat.h"
#include "comms/intercom/r8brain.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The resampler wrapper in its own thread, driven only through its public
// slots and observed through its signals, as capture and playback use it.
namespace {

QByteArray r8Floats(const std::vector<float> &samples)
{
    return QByteArray(reinterpret_cast<const char *>(samples.data()),
                      static_cast<int>(samples.size() * sizeof(float)));
}

std::vector<float> r8Samples(const QByteArray &block)
{
    std::vector<float> out(static_cast<size_t>(block.size()) / 4);
    if (!out.empty())
        std::memcpy(out.data(), block.constData(), out.size() * 4);
    return out;
}

// One wrapper owned by a plain object, with spies on both signals.
struct R8Harness
{
    QObject *owner = new QObject;
    r8brain *wrapper = new r8brain(owner);
    QPointer<QThread> thread{wrapper->thread()};
    QSignalSpy blocks{wrapper, &r8brain::resampled};
    QSignalSpy errors{wrapper, &r8brain::error};

    // Writes, then an empty block as a marker, and waits for the marker's
    // (empty) answer: everything written before has been handled.
    bool settle(int expectedBlocks)
    {
        wrapper->write(QByteArray());
        return QTest::qWaitFor([&]() { return blocks.count() >= expectedBlocks + 1; }, 30000);
    }
    // The owner's end takes the wrapper and its thread with it.
    ~R8Harness()
    {
        delete owner;
        if (!QTest::qWaitFor([&]() { return thread.isNull(); }, 30000))
            qWarning("the wrapper's thread did not end");
    }
    std::vector<float> all(int upTo) const
    {
        std::vector<float> out;
        for (int i = 0; i < upTo && i < blocks.count(); ++i) {
            const std::vector<float> s = r8Samples(blocks.at(i).at(0).toByteArray());
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }
};

// Writes `seconds` of constant channel values in 10 ms blocks at 48 kHz and
// returns the output's mean per output channel over its last tenth.
std::vector<double> r8SteadyLevels(R8Harness &h, const std::vector<float> &frame, int outChannels)
{
    const int blockFrames = 480;
    std::vector<float> block;
    for (int i = 0; i < blockFrames; ++i)
        block.insert(block.end(), frame.begin(), frame.end());
    const int count = 50;
    for (int i = 0; i < count; ++i)
        h.wrapper->write(r8Floats(block));
    if (!h.settle(count))
        return {};
    const std::vector<float> out = h.all(count);
    const size_t frames = out.size() / static_cast<size_t>(outChannels);
    std::vector<double> levels(static_cast<size_t>(outChannels), 0.0);
    const size_t from = frames - frames / 10;
    for (size_t f = from; f < frames; ++f)
        for (int c = 0; c < outChannels; ++c)
            levels[static_cast<size_t>(c)] +=
                out[f * static_cast<size_t>(outChannels) + static_cast<size_t>(c)];
    for (double &l : levels)
        l /= static_cast<double>(frames - from);
    return levels;
}

} // namespace

class R8brainTest : public QObject
{
    Q_OBJECT
private slots:
    void startChecksInOrder_data()
    {
        QTest::addColumn<QList<int>>("args"); // in rate, out rate, in ch, out ch, size
        QTest::addColumn<QString>("message");
        QTest::newRow("16 bits, before the bad rate")
            << QList<int>{0, 44100, 1, 1, 16} << "Only 32 bits per sample are allowed!";
        QTest::newRow("rate 0, before the bad channels")
            << QList<int>{0, 44100, 0, 1, 32} << "Invalid sample rate!";
        QTest::newRow("negative out rate") << QList<int>{48000, -1, 1, 1, 32} << "Invalid sample rate!";
        QTest::newRow("no out channels, before the bad in channels")
            << QList<int>{48000, 44100, 5, 0, 32} << "Invalid channel count!";
        QTest::newRow("5 in") << QList<int>{48000, 44100, 5, 9, 32}
                              << "Input channel count 5 are not allowed!";
        QTest::newRow("9 in") << QList<int>{48000, 44100, 9, 1, 32}
                              << "Input channel count 9 are not allowed!";
        QTest::newRow("3 out") << QList<int>{48000, 44100, 2, 3, 32}
                               << "Output channel count 3 are not allowed!";
    }
    // A failed start says why (first failing check only), leaves the
    // wrapper deaf to writes, and a valid start afterwards still works.
    void startChecksInOrder()
    {
        QFETCH(QList<int>, args);
        QFETCH(QString, message);
        R8Harness h;
        h.wrapper->start(args[0], args[1], args[2], args[3], args[4]);
        h.wrapper->write(r8Floats({0.1f, 0.2f}));
        QTRY_COMPARE_WITH_TIMEOUT(h.errors.count(), 1, 30000);
        QCOMPARE(h.errors.at(0).at(0).toString(), message);

        h.wrapper->start(48000, 48000, 1, 1, 32);
        QVERIFY(h.settle(0));
        QCOMPARE(h.blocks.count(), 1); // only the marker's answer
        QCOMPARE(h.errors.count(), 1);
    }

    // Once started, further starts (valid or not) are ignored silently; the
    // first start's layout stays.
    void secondStartIgnored()
    {
        R8Harness h;
        h.wrapper->write(r8Floats({0.5f})); // before any start: nothing
        h.wrapper->start(48000, 48000, 2, 1, 32);
        h.wrapper->start(48000, 48000, 1, 8, 32);
        h.wrapper->start(0, 0, 0, 0, 0);
        std::vector<float> block(2 * 4800, 0.25f);
        h.wrapper->write(r8Floats(block));
        QVERIFY(h.settle(1));
        QCOMPARE(h.errors.count(), 0);
        QCOMPARE(h.blocks.count(), 2);
        // Stereo in, mono out: at most one output sample per input frame.
        QVERIFY(h.all(1).size() <= 4800);
    }

    void writeCases()
    {
        R8Harness h;
        h.wrapper->start(48000, 48000, 2, 2, 32);
        h.wrapper->write(QByteArray(6, '\0'));
        QTRY_COMPARE_WITH_TIMEOUT(h.errors.count(), 1, 30000);
        QCOMPARE(h.errors.at(0).at(0).toString(), QStringLiteral("Corrupted input!"));
        QVERIFY(h.settle(0));
        QCOMPARE(h.blocks.count(), 1);
        QVERIFY(h.blocks.at(0).at(0).toByteArray().isEmpty()); // an empty block converts to an empty one
    }

    // A 12-byte stereo block is one frame and a half: the half is ignored,
    // so blocks of 12 bytes give exactly what their first 8 bytes give.
    void trailingPartialFrameIgnored()
    {
        R8Harness whole;
        R8Harness partial;
        whole.wrapper->start(48000, 44100, 2, 2, 32);
        partial.wrapper->start(48000, 44100, 2, 2, 32);
        const int count = 4000;
        for (int i = 0; i < count; ++i) {
            const float l = static_cast<float>(std::sin(i * 0.13)) * 0.5f;
            const float r = static_cast<float>(std::cos(i * 0.07)) * 0.5f;
            whole.wrapper->write(r8Floats({l, r}));
            partial.wrapper->write(r8Floats({l, r, 0.9f}));
        }
        QVERIFY(whole.settle(count));
        QVERIFY(partial.settle(count));
        QCOMPARE(partial.errors.count(), 0);
        const std::vector<float> a = whole.all(count);
        const std::vector<float> b = partial.all(count);
        QVERIFY(a.size() > 2000);
        QCOMPARE(a.size(), b.size());
        QVERIFY(a == b);
    }

    // Samples beyond the range are clamped; a NaN becomes -1.0.
    void clamping_data()
    {
        QTest::addColumn<float>("input");
        QTest::addColumn<float>("expected");
        QTest::newRow("above") << 1.5f << 1.0f;
        QTest::newRow("below") << -3.0f << -1.0f;
        QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << -1.0f;
    }
    void clamping()
    {
        QFETCH(float, input);
        QFETCH(float, expected);
        R8Harness h;
        h.wrapper->start(48000, 44100, 1, 1, 32);
        const std::vector<double> levels = r8SteadyLevels(h, {input}, 1);
        QCOMPARE(levels.size(), size_t(1));
        const std::vector<float> out = h.all(50);
        QVERIFY(!out.empty());
        for (float x : out)
            QVERIFY2(x >= -1.0f && x <= 1.0f, qPrintable(QString::number(x)));
        QCOMPARE(out.back(), expected);
    }

    // Constant channel values show the mixing to stereo and the spreading
    // to the output channels, through the filter (which keeps DC).
    void channelTables_data()
    {
        QTest::addColumn<QList<float>>("frame");
        QTest::addColumn<int>("outChannels");
        QTest::addColumn<QList<double>>("expected");
        // Mixing to stereo, seen on stereo output.
        QTest::newRow("1 in") << QList<float>{0.3f} << 2 << QList<double>{0.3, 0.3};
        QTest::newRow("2 in") << QList<float>{0.3f, -0.2f} << 2 << QList<double>{0.3, -0.2};
        QTest::newRow("4 in") << QList<float>{0.2f, 0.4f, 0.6f, -0.8f} << 2 << QList<double>{0.4, -0.2};
        QTest::newRow("6 in") << QList<float>{0.4f, 0.8f, 0.2f, -0.2f, 0.6f, -0.4f} << 2
                              << QList<double>{0.25, 0.1};
        QTest::newRow("8 in") << QList<float>{0.5f, 1.0f, 0.25f, -0.25f, 0.5f, 0.75f, -1.0f, 0.0f} << 2
                              << QList<double>{0.0, 0.35};
        // Spreading stereo (L 0.2, R 0.6, C 0.4).
        QTest::newRow("1 out") << QList<float>{0.2f, 0.6f} << 1 << QList<double>{0.4};
        QTest::newRow("4 out") << QList<float>{0.2f, 0.6f} << 4 << QList<double>{0.2, 0.6, 0.2, 0.6};
        QTest::newRow("6 out") << QList<float>{0.2f, 0.6f} << 6
                               << QList<double>{0.2, 0.6, 0.4, 0.4, 0.2, 0.6};
        QTest::newRow("8 out") << QList<float>{0.2f, 0.6f} << 8
                               << QList<double>{0.2, 0.6, 0.4, 0.4, 0.2, 0.6, 0.2, 0.6};
    }
    void channelTables()
    {
        QFETCH(QList<float>, frame);
        QFETCH(int, outChannels);
        QFETCH(QList<double>, expected);
        R8Harness h;
        h.wrapper->start(48000, 44100, frame.size(), outChannels, 32);
        const std::vector<double> levels =
            r8SteadyLevels(h, std::vector<float>(frame.begin(), frame.end()), outChannels);
        QCOMPARE(levels.size(), static_cast<size_t>(expected.size()));
        for (int c = 0; c < expected.size(); ++c)
            QVERIFY2(std::abs(levels[static_cast<size_t>(c)] - expected[c]) < 1e-4,
                     qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(levels[static_cast<size_t>(c)])));
    }

    // Mono in, mono out: the average of two equal channels keeps the level
    // of a 1 kHz tone; a block longer than the kernels' input is split.
    void monoToneKeepsLevel_data()
    {
        QTest::addColumn<int>("blockFrames");
        QTest::newRow("10 ms blocks") << 480;
        QTest::newRow("one block of 2 s") << 96000;
    }
    void monoToneKeepsLevel()
    {
        QFETCH(int, blockFrames);
        R8Harness h;
        h.wrapper->start(48000, 44100, 1, 1, 32);
        const int total = 96000;
        std::vector<float> tone(total);
        for (int i = 0; i < total; ++i)
            tone[static_cast<size_t>(i)] =
                static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0));
        int blocks = 0;
        for (int at = 0; at < total; at += blockFrames, ++blocks)
            h.wrapper->write(
                r8Floats(std::vector<float>(tone.begin() + at, tone.begin() + at + blockFrames)));
        QVERIFY(h.settle(blocks));
        const std::vector<float> out = h.all(blocks);
        QVERIFY(out.size() > 80000);
        double re = 0.0, im = 0.0;
        const size_t begin = 22050, used = 44100;
        for (size_t i = 0; i < used; ++i) {
            const double phase = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0;
            re += out[begin + i] * std::cos(phase);
            im += out[begin + i] * std::sin(phase);
        }
        const double amplitude = 2.0 * std::hypot(re, im) / used;
        QVERIFY2(std::abs(amplitude - 0.5) < 0.005, qPrintable(QString::number(amplitude)));
    }

    // The owner's destruction deletes the wrapper in its thread and ends
    // and deletes that thread.
    void ownerDestructionEndsThread()
    {
        auto *owner = new QObject;
        auto *wrapper = new r8brain(owner);
        QVERIFY(wrapper->parent() == nullptr);
        QPointer<r8brain> guard(wrapper);
        QPointer<QThread> thread(wrapper->thread());
        QVERIFY(thread && thread != QThread::currentThread());
        QTRY_VERIFY_WITH_TIMEOUT(thread->isRunning(), 30000);
        wrapper->start(48000, 44100, 2, 1, 32);
        delete owner;
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 30000);
    }

    // dispose converts what was written first, then returns with the
    // wrapper and its thread gone.
    void disposeAfterPendingBlocks()
    {
        QObject owner;
        auto *wrapper = new r8brain(&owner);
        QPointer<r8brain> guard(wrapper);
        QPointer<QThread> thread(wrapper->thread());
        QSignalSpy blocks(wrapper, &r8brain::resampled);
        wrapper->start(48000, 44100, 1, 1, 32);
        for (int i = 0; i < 20; ++i)
            wrapper->write(r8Floats(std::vector<float>(480, 0.1f)));
        r8brain::dispose(wrapper);
        QVERIFY(guard.isNull());
        QVERIFY(thread.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(blocks.count(), 20, 30000); // queued before the end
        r8brain::dispose(nullptr);
    }

    void convertToFloat_data()
    {
        QTest::addColumn<int>("sampleSize");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<float>>("expected");
        QTest::newRow("8") << 8 << QByteArray("\x7f\x81\x00\x40\x01", 5)
                           << QList<float>{1.0f, -1.0f, 0.0f, 64.0f / 127.0f, 1.0f / 127.0f};
        const qint16 s16[] = {32767, -32767, -32768, 100};
        QTest::newRow("16, trailing byte")
            << 16 << QByteArray(reinterpret_cast<const char *>(s16), sizeof s16) + QByteArray(1, '\x7f')
            << QList<float>{1.0f, -1.0f, -32768.0f / 32767.0f, 100.0f / 32767.0f};
        const qint32 s32[] = {std::numeric_limits<qint32>::min(), 1 << 30, 0};
        QTest::newRow("32") << 32 << QByteArray(reinterpret_cast<const char *>(s32), sizeof s32)
                            << QList<float>{-1.0f, 0.5f, 0.0f};
        QTest::newRow("24") << 24 << QByteArray(6, '\x10') << QList<float>{};
        QTest::newRow("12") << 12 << QByteArray(6, '\x10') << QList<float>{};
    }
    void convertToFloat()
    {
        QFETCH(int, sampleSize);
        QFETCH(QByteArray, data);
        QFETCH(QList<float>, expected);
        QAudioFormat format;
        format.setSampleSize(sampleSize);
        format.setSampleType(QAudioFormat::SignedInt);
        const std::vector<float> got = r8Samples(::convertToFloat(data, format));
        QCOMPARE(QList<float>(got.begin(), got.end()), expected);
    }

    void convertFromFloat_data()
    {
        QTest::addColumn<int>("sampleSize");
        QTest::addColumn<QList<float>>("input");
        QTest::addColumn<QList<qint64>>("expected");
        const QList<float> in{1.0f, -1.0f, 0.5f, -0.999f, 0.0f};
        QTest::newRow("8") << 8 << in << QList<qint64>{127, -127, 63, -126, 0};
        QTest::newRow("16") << 16 << in << QList<qint64>{32767, -32767, 16383, -32734, 0};
        // +1.0 maps to the largest 32-bit sample instead of overflowing;
        // -0.999f is -0.99900001287460327 exactly, times 2^31.
        QTest::newRow("32") << 32 << in
                            << QList<qint64>{2147483647, -2147483648LL, 1073741824, -2145336192, 0};
        QTest::newRow("beyond the range") << 16 << QList<float>{2.0f, -2.0f} << QList<qint64>{32767, -32768};
        QTest::newRow("24") << 24 << in << QList<qint64>{};
    }
    void convertFromFloat()
    {
        QFETCH(int, sampleSize);
        QFETCH(QList<float>, input);
        QFETCH(QList<qint64>, expected);
        QAudioFormat format;
        format.setSampleSize(sampleSize);
        format.setSampleType(QAudioFormat::SignedInt);
        QByteArray data = r8Floats(std::vector<float>(input.begin(), input.end()));
        data.append('\x01'); // a trailing partial sample is ignored
        const QByteArray out = ::convertFromFloat(data, format);
        const int width = sampleSize / 8;
        QCOMPARE(out.size(), expected.size() * width);
        for (int i = 0; i < expected.size(); ++i) {
            qint64 v = 0;
            if (width == 1)
                v = static_cast<qint8>(out[i]);
            else if (width == 2)
                v = qFromLittleEndian<qint16>(out.constData() + 2 * i);
            else
                v = qFromLittleEndian<qint32>(out.constData() + 4 * i);
            QCOMPARE(v, expected[i]);
        }
    }
};

QTEST_GUILESS_MAIN(R8brainTest)
#include "tst_r8brain.moc"
