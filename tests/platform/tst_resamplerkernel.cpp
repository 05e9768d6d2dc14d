#include <QtTest>

#include "platform/resampler/resamplerkernel.h"

#include <cmath>
#include <vector>

// The resampler kernel fed a 1 kHz tone block by block, as the intercom
// feeds it: the tone must come out at the same frequency and level with
// nothing else in it, and the filter's state must carry across calls.
namespace {

const double KernelTone = 1000.0;
const double KernelAmplitude = 0.5;

std::vector<double> kernelTone(double rate, int frames)
{
    std::vector<double> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i)] = KernelAmplitude * std::sin(2.0 * M_PI * KernelTone * i / rate);
    return samples;
}

std::vector<double> kernelRun(ResamplerKernel &kernel, std::vector<double> input, int block)
{
    std::vector<double> output;
    for (size_t at = 0; at < input.size(); at += static_cast<size_t>(block)) {
        const int length = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), input.size() - at));
        double *out = nullptr;
        const int n = kernel.process(input.data() + at, length, out);
        output.insert(output.end(), out, out + n);
    }
    return output;
}

} // namespace

class ResamplerKernelTest : public QObject
{
    Q_OBJECT
private slots:
    void toneKeepsFrequencyAndLevel_data()
    {
        QTest::addColumn<double>("source");
        QTest::addColumn<double>("target");
        QTest::addColumn<int>("block");
        QTest::newRow("48k to 44.1k, 10 ms") << 48000.0 << 44100.0 << 480;
        QTest::newRow("44.1k to 48k, 10 ms") << 44100.0 << 48000.0 << 441;
        QTest::newRow("same rate") << 44100.0 << 44100.0 << 441;
        QTest::newRow("8k to 48k, odd blocks") << 8000.0 << 48000.0 << 77;
        QTest::newRow("48k to 44.1k, one large block") << 48000.0 << 44100.0 << 65536;
    }
    void toneKeepsFrequencyAndLevel()
    {
        QFETCH(double, source);
        QFETCH(double, target);
        QFETCH(int, block);
        const int inFrames = static_cast<int>(source * 1.5);
        ResamplerKernel kernel(source, target, std::max(block, 65536));
        QVERIFY(kernel.isValid());
        const std::vector<double> out = kernelRun(kernel, kernelTone(source, inFrames), block);

        // Never more than the ratio gives; no more held back than a quarter
        // of a second (the filter's delay is longest at the lowest source
        // rate).
        const double expected = inFrames * target / source;
        QVERIFY2(out.size() <= static_cast<size_t>(std::ceil(expected)) + 1,
                 qPrintable(QString::number(out.size())));
        QVERIFY2(out.size() >= static_cast<size_t>(expected - 0.25 * target),
                 qPrintable(QString::number(out.size())));

        // Past the filter's delay, fit the 1 kHz tone over whole periods:
        // the fitted amplitude is the level, and the rest (another
        // frequency, distortion, noise, a gap) must be tiny.
        const size_t begin = static_cast<size_t>(0.3 * target);
        const size_t count = static_cast<size_t>(target); // 1 s: whole periods
        QVERIFY(out.size() >= begin + count / 2);
        const size_t used = std::min(count, (out.size() - begin) / static_cast<size_t>(target / KernelTone) *
                                                static_cast<size_t>(target / KernelTone));
        double re = 0.0, im = 0.0, energy = 0.0;
        for (size_t i = 0; i < used; ++i) {
            const double x = out[begin + i];
            const double phase = 2.0 * M_PI * KernelTone * static_cast<double>(i) / target;
            re += x * std::cos(phase);
            im += x * std::sin(phase);
            energy += x * x;
        }
        const double amplitude = 2.0 * std::hypot(re, im) / static_cast<double>(used);
        const double toneEnergy = amplitude * amplitude / 2.0 * static_cast<double>(used);
        QVERIFY2(std::abs(amplitude - KernelAmplitude) < 0.005, qPrintable(QString::number(amplitude)));
        const double rest = std::max(0.0, energy - toneEnergy) / toneEnergy;
        QVERIFY2(rest < 1e-4, qPrintable(QString::number(rest)));
    }

    // The same signal in one block and in many small ones gives the same
    // samples: the filter does not restart at each call.
    void stateCarriesAcrossCalls()
    {
        const std::vector<double> input = kernelTone(48000.0, 48000);
        ResamplerKernel whole(48000.0, 44100.0, 65536);
        ResamplerKernel pieces(48000.0, 44100.0, 65536);
        const std::vector<double> a = kernelRun(whole, input, 48000);
        const std::vector<double> b = kernelRun(pieces, input, 97);
        const size_t n = std::min(a.size(), b.size());
        QVERIFY(n > 30000);
        for (size_t i = 0; i < n; ++i)
            QVERIFY2(std::abs(a[i] - b[i]) < 1e-9, qPrintable(QString::number(i)));
    }

    void edgeCases()
    {
        ResamplerKernel invalid(0.0, 44100.0, 1024);
        QVERIFY(!invalid.isValid());
        std::vector<double> input(64, 0.25);
        double *out = nullptr;
        QCOMPARE(invalid.process(input.data(), 64, out), 0);

        ResamplerKernel kernel(48000.0, 44100.0, 1024);
        QCOMPARE(kernel.process(input.data(), 0, out), 0);
        // A block the room was not sized for still goes in whole.
        std::vector<double> large = kernelTone(48000.0, 8192);
        ResamplerKernel small(48000.0, 44100.0, 16);
        const std::vector<double> got = kernelRun(small, large, 8192);
        QVERIFY(got.size() > 4000);
    }
};

QTEST_GUILESS_MAIN(ResamplerKernelTest)
#include "tst_resamplerkernel.moc"
