#pragma once

#include <QVector>

struct LTCEncoder;

// Linear timecode audio made by libltc's own encoder, independent of the
// decoding under test: 48000 Hz, signed 16-bit mono.
class LtcSignal
{
public:
    // fps 24, 25 or 30 (30 without drop frame).
    explicit LtcSignal(int fps);
    ~LtcSignal();
    LtcSignal(const LtcSignal &) = delete;
    LtcSignal &operator=(const LtcSignal &) = delete;

    static constexpr int SampleRate = 48000;

    // The time code of the next frame.
    void setTimecode(int hours, int minutes, int seconds, int frame);
    // count frames, each one later (step +1), earlier (-1) or the same (0)
    // than the one before; the frame after them is the next one in that
    // direction.
    QVector<qint16> frames(int count, int step = 1);
    static QVector<qint16> silence(int samples);

private:
    LTCEncoder *m_encoder = nullptr;
};
