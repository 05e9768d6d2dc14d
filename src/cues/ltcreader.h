#pragma once

#include "cues/commonclock.h"
#include "cues/ltcaudioinput.h"

#include <QMutex>
#include <QString>

#include <atomic>

struct LTCDecoder;

// Reads SMPTE linear timecode from the audio input: feeds every buffer to
// the libltc decoder, sets its clock (ticks of 1/24000 s) from each decoded
// frame, detects the frame rate and the play direction, and keeps the chosen
// input and the on/off state in the application settings ("ltc/input-name",
// "ltc/input-active").
//
// Only the back end's reader (mode 0) has a decoder, reads and writes the
// settings and opens the input; a mirror's reader (mode 1) is inert. The
// audio library is initialised (the devices probed) only when reading is
// switched on, at construction when the settings say so.
//
// Threads: the reader lives in the back end's worker thread; the settings
// page calls setActive/setInputName from the GUI thread. processBuffer and
// the decoding run in the audio callback thread, which alone touches the
// decoder, the detection fields and the sample position. The clock's time
// and rate and the detected type are atomics; the on flag is atomic and the
// input name is guarded by a mutex. Signals from the callback thread reach
// other threads queued.
class LtcReader final : public LtcAudioInput
{
    Q_OBJECT
public:
    // Decoder geometry: samples per video frame and frames the queue holds.
    static constexpr int SamplesPerFrame = 1920;
    static constexpr int DecoderQueue = 3840;
    // Buffers without a frame after which the clock's rate becomes 0.
    static constexpr int FramelessBuffersToStop = 20;

    LtcReader(int mode, QObject *parent = nullptr);
    ~LtcReader() override;

    CommonClock *clock() { return &m_clock; }
    CommonTimeCodeType timeCodeType() const { return CommonTimeCodeType(m_type.load()); }
    // Reading is switched on (whether or not the input could be opened).
    bool isActive() const { return m_active.load(); }
    // Reading is switched on and the input is open.
    bool isReading() const { return isActive() && isStreamOpen(); }
    QString inputName() const;
    bool hasDecoder() const { return m_decoder != nullptr; }

    // Switches reading on (opening the stored input) or off (closing it);
    // stores the state in mode 0. Emits activeChanged.
    void setActive(bool on);
    // Chooses the input (empty: the default input); stores it in mode 0 and,
    // while reading is on, reopens the stream on it. Emits inputChanged.
    // False when the input could not be opened (logged once with its name).
    bool setInputName(const QString &name);

    // Mode 0: decodes the buffer, then reports its level. Audio callback
    // thread. Returns 0.
    int processBuffer(const void *input, void *output, unsigned long frameCount) override;
    void processAudio(const void *input, unsigned long frameCount);

public slots:
    void setTimeCodeType(CommonTimeCodeType tcType);

signals:
    void timeCodeTypeChanged(CommonTimeCodeType tcType);
    void activeChanged();
    void inputChanged();
    // Never emitted by the decoding; the timecode module releases on it.
    void sequenceInterrupted();
    // An operational event for the internal log.
    void log(QString from, QString to, QString data);

private:
    void detectFrameRate(int frameNumber);

    std::atomic_bool m_active{false};
    mutable QMutex m_nameMutex; // guards m_inputName
    QString m_inputName;
    std::atomic<int> m_type{TimeCodeNone};
    CommonClock m_clock;

    // Audio callback thread only.
    qint64 m_position = 0; // samples fed to the decoder so far
    LTCDecoder *m_decoder = nullptr;
    const int m_mode;
    int m_framelessBuffers = 0;
    int m_lastFrame = 0;
    int m_lastFrameBeforeZero = 0;
    std::atomic<int> m_confirmations{0}; // also reset by setTimeCodeType
};
