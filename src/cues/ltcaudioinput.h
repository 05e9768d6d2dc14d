#pragma once

#include "cues/ltcaudiocommon.h"

#include <QStringList>

// A mono signed 16-bit capture stream (48000 Hz, 512-sample buffers) on a
// named audio input that reports the signal level of every buffer.
class LtcAudioInput : public LtcAudioCommon
{
    Q_OBJECT
public:
    explicit LtcAudioInput(QObject *parent = nullptr);
    ~LtcAudioInput() override;

    // Names of every device with at least one input channel, in the
    // library's order (initialises and terminates the library around it).
    static QStringList inputDeviceNames();

public slots:
    // Initialises the audio library when it is not yet, then opens and
    // starts the stream on the first input device whose name equals name
    // exactly; an empty name means the default input. A name of
    // no input device fails (there is no fall-back to the default).
    bool openStream(const QString &name) override;
    // Emits audioProcessed with the lowest (at most 0) and highest (at
    // least 0) sample of the buffer; returns 0. Audio callback thread.
    int processBuffer(const void *input, void *output, unsigned long frameCount) override;

signals:
    void audioProcessed(int minLevel, int maxLevel);
};
