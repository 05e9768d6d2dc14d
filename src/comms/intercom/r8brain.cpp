/*
 * Resamples interleaved float blocks on a thread owned by the wrapper. The public slots queue
 * calls into that thread, where the samples are mixed to stereo, run through one kernel per side,
 * spread to the output channels and clamped. The kernels, the mixing buffers and the started flag
 * are used only there, which is why no lock is needed. A block written before a successful start
 * is dropped without a signal.
 */
#include "comms/intercom/r8brain.h"

#include "platform/resampler/resamplerkernel.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstring>

namespace {

// Must match the cases in mixToStereo() and spread(). Their default branches handle eight
// channels, so a count allowed here without a case of its own would be read and written as eight.
bool r8brainChannelsAllowed(int channels)
{
    return channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 8;
}

// NaN is tested for explicitly because it fails both comparisons and would otherwise pass through;
// it becomes -1.0.
float r8brainClamp(float x)
{
    if (std::isnan(x) || x < -1.0f)
        return -1.0f;
    return x > 1.0f ? 1.0f : x;
}

} // namespace

// The parent is not handed to QObject, because an object with a parent cannot be moved to another
// thread. It serves only as the owner whose destruction is watched.
r8brain::r8brain(QObject *parent) : QObject(nullptr)
{
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("r8brain"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    moveToThread(thread);
    thread->start(QThread::InheritPriority);
    if (parent) {
        // With the wrapper as context, the lambda runs in the wrapper's thread even when the owner
        // is destroyed in another.
        connect(parent, &QObject::destroyed, this,
                [this]() { QTimer::singleShot(0, this, &QObject::deleteLater); });
    }
}

r8brain::~r8brain()
{
    // Runs in the wrapper's own thread: end its event loop; the thread
    // deletes itself once finished.
    thread()->quit();
}

void r8brain::dispose(r8brain *wrapper)
{
    if (!wrapper)
        return;
    // Fetched first: once its deletion is queued, the wrapper may vanish at any moment and must
    // not be touched again.
    QThread *thread = wrapper->thread();
    wrapper->deleteLater();
    thread->wait();
    // Deleting the finished thread here drops its own deferred deletion.
    delete thread;
}

void r8brain::start(int in_sample_rate, int out_sample_rate, int in_channels, int out_channels,
                    int sample_size)
{
    // The slot is found by name at run time, so its name and argument types must match the
    // declaration exactly; a mismatch shows up as a runtime warning and not as a build error.
    QMetaObject::invokeMethod(this, "startPrivate", Qt::QueuedConnection, Q_ARG(int, in_sample_rate),
                              Q_ARG(int, out_sample_rate), Q_ARG(int, in_channels), Q_ARG(int, out_channels),
                              Q_ARG(int, sample_size));
}

void r8brain::write(QByteArray input)
{
    QMetaObject::invokeMethod(this, "writePrivate", Qt::QueuedConnection, Q_ARG(QByteArray, input));
}

void r8brain::startPrivate(int in_sample_rate, int out_sample_rate, int in_channels, int out_channels,
                           int sample_size)
{
    // The first successful start fixes the rates and channels for the wrapper's life; later ones
    // are ignored without an error. Other rates need a new wrapper.
    if (m_started)
        return;
    // The checks all come before any member changes, so a refused start leaves the wrapper
    // unstarted and start may be called again.
    if (sample_size != 32) {
        emit error(QStringLiteral("Only 32 bits per sample are allowed!"));
        return;
    }
    if (in_sample_rate <= 0 || out_sample_rate <= 0) {
        emit error(QStringLiteral("Invalid sample rate!"));
        return;
    }
    if (in_channels <= 0 || out_channels <= 0) {
        emit error(QStringLiteral("Invalid channel count!"));
        return;
    }
    if (!r8brainChannelsAllowed(in_channels)) {
        emit error(QStringLiteral("Input channel count %0 are not allowed!").arg(in_channels));
        return;
    }
    if (!r8brainChannelsAllowed(out_channels)) {
        emit error(QStringLiteral("Output channel count %0 are not allowed!").arg(out_channels));
        return;
    }
    m_inChannels = in_channels;
    m_outChannels = out_channels;
    m_started = true;
    m_sampleSize = 32;
    // Both kernels get the same rates and later the same input lengths; writePrivate() counts on
    // them returning equally many frames.
    for (int c = 0; c < 2; ++c) {
        m_channelIn[c].assign(MaxKernelFrames, 0.0);
        m_kernels[c].reset(new ResamplerKernel(in_sample_rate, out_sample_rate, MaxKernelFrames));
    }
}

// Fills the two kernel inputs from `count` frames beginning at frame `offset`; `count` must not
// exceed MaxKernelFrames, the size of those buffers. The weights on each side add up to 1, so
// input within ±1.0 stays within it. With six channels, values 0.8, 0.4, 0 and 0.4 at indexes 0,
// 2, 3 and 4 give 0.2 + 0.1 + 0 + 0.1 = 0.4 on the left. Indexes 2 and 3 feed both sides.
void r8brain::mixToStereo(const float *frames, int count, int offset)
{
    double *left = m_channelIn[0].data();
    double *right = m_channelIn[1].data();
    for (int i = 0; i < count; ++i) {
        const float *c = frames + static_cast<size_t>(offset + i) * static_cast<size_t>(m_inChannels);
        float l = 0.0f;
        float r = 0.0f;
        switch (m_inChannels) {
        case 1:
            l = r = c[0];
            break;
        case 2:
            l = c[0];
            r = c[1];
            break;
        case 4:
            l = c[0] / 2.0f + c[2] / 2.0f;
            r = c[1] / 2.0f + c[3] / 2.0f;
            break;
        case 6:
            l = c[0] / 4.0f + c[2] / 4.0f + c[3] / 4.0f + c[4] / 4.0f;
            r = c[1] / 4.0f + c[2] / 4.0f + c[3] / 4.0f + c[5] / 4.0f;
            break;
        default: // 8
            l = c[0] / 5.0f + c[2] / 5.0f + c[3] / 5.0f + c[4] / 5.0f + c[6] / 5.0f;
            r = c[1] / 5.0f + c[2] / 5.0f + c[3] / 5.0f + c[5] / 5.0f + c[7] / 5.0f;
            break;
        }
        left[i] = l;
        right[i] = r;
    }
}

QByteArray r8brain::spread(const std::vector<float> &stereo) const
{
    const size_t frames = stereo.size() / 2;
    std::vector<float> out(frames * static_cast<size_t>(m_outChannels));
    float *o = out.data();
    for (size_t j = 0; j < frames; ++j) {
        const float l = stereo[2 * j];
        const float r = stereo[2 * j + 1];
        // The average fills the mono output and indexes 2 and 3 of the wider layouts. For l = 0.6
        // and r = 0.2 it is 0.4, and six channels become 0.6, 0.2, 0.4, 0.4, 0.6, 0.2.
        const float c = 0.5f * l + 0.5f * r;
        switch (m_outChannels) {
        case 1:
            *o++ = c;
            break;
        case 2:
            *o++ = l, *o++ = r;
            break;
        case 4:
            *o++ = l, *o++ = r, *o++ = l, *o++ = r;
            break;
        case 6:
            *o++ = l, *o++ = r, *o++ = c, *o++ = c, *o++ = l, *o++ = r;
            break;
        default: // 8
            *o++ = l, *o++ = r, *o++ = c, *o++ = c, *o++ = l, *o++ = r, *o++ = l, *o++ = r;
            break;
        }
    }
    // Clamped after resampling because the filter can overshoot ±1.0 even when its input did not.
    for (float &x : out)
        x = r8brainClamp(x);
    return QByteArray(reinterpret_cast<const char *>(out.data()),
                      static_cast<int>(out.size() * sizeof(float)));
}

void r8brain::writePrivate(QByteArray input)
{
    if (!m_started)
        return;
    if (input.size() % 4 != 0) {
        emit error(QStringLiteral("Corrupted input!"));
        return;
    }
    // Integer division drops a trailing incomplete frame: 20 bytes of stereo are 5 samples, hence
    // 2 frames, and the fifth sample is lost.
    const int frames = input.size() / 4 / m_inChannels;
    // Copied out of the block: its bytes need not be aligned for floats.
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(m_inChannels));
    if (!samples.empty())
        std::memcpy(samples.data(), input.constData(), samples.size() * sizeof(float));

    std::vector<float> stereo;
    // A block of 150000 frames goes in as pieces of 65536, 65536 and 18928. The kernels persist
    // between pieces and between blocks, so the sound runs on across the cuts.
    for (int offset = 0; offset < frames; offset += MaxKernelFrames) {
        const int count = std::min(MaxKernelFrames, frames - offset);
        mixToStereo(samples.data(), count, offset);
        double *out[2] = {nullptr, nullptr};
        m_kernels[0]->process(m_channelIn[0].data(), count, out[0]);
        // This kernel's frame count serves for both sides.
        const int n = m_kernels[1]->process(m_channelIn[1].data(), count, out[1]);
        for (int j = 0; j < n; ++j) {
            stereo.push_back(static_cast<float>(out[0][j]));
            stereo.push_back(static_cast<float>(out[1][j]));
        }
    }
    emit resampled(spread(stereo));
}
