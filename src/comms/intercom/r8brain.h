#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class ResamplerKernel;

// Converts blocks of interleaved 32-bit float samples (little endian,
// nominally -1.0 to +1.0) from one sample rate and channel layout to
// another. Whatever the channel counts, exactly two channels are resampled:
// input frames are mixed or spread to stereo, left and right go through one
// kernel each, and the stereo result is spread or mixed to the output
// channel count. Channel counts are 1, 2, 4, 6 or 8.
//
// Self-threaded: the wrapper leaves its parent's child list, lives in a
// QThread of its own and deletes itself there once its owner (the parent
// given to the constructor) is destroyed; its thread then ends and is
// deleted. The public slots only queue their `…Private` twins into that
// thread; results come back as signals (connect with the automatic type).
//
// A block may hold any number of frames; it is fed to the kernels in pieces
// of at most MaxKernelFrames frames, so a wrapper holds well under 2 MiB.
// The first blocks after start may convert to short or empty blocks while
// the filter fills.
class r8brain : public QObject
{
    Q_OBJECT
public:
    // The kernels' maximum input length (frames per piece).
    static constexpr int MaxKernelFrames = 65536;

    explicit r8brain(QObject *parent);
    ~r8brain() override;

    // Deletes `wrapper` in its own thread after the blocks already written,
    // and returns once its thread has ended and is deleted. Called from the
    // thread that created the wrapper; null does nothing.
    static void dispose(r8brain *wrapper);

signals:
    // One converted block per accepted write, also an empty one.
    void resampled(QByteArray block);
    // A failure message, without prefix.
    void error(QString message);

public slots:
    void start(int in_sample_rate, int out_sample_rate, int in_channels, int out_channels, int sample_size);
    void write(QByteArray input);

private slots:
    void startPrivate(int in_sample_rate, int out_sample_rate, int in_channels, int out_channels,
                      int sample_size);
    void writePrivate(QByteArray input);

private:
    void mixToStereo(const float *frames, int count, int offset);
    QByteArray spread(const std::vector<float> &stereo) const;

    int m_sampleSize = 0;
    int m_inChannels = 0;
    int m_outChannels = 0;
    std::vector<double> m_channelIn[2];
    std::unique_ptr<ResamplerKernel> m_kernels[2];
    bool m_started = false;
};
