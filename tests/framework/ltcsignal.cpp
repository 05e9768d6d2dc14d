/*
 * Produces timecode audio with libltc's encoder, which keeps the current time code between calls,
 * so successive frames() calls continue one another.
 */
#include "ltcsignal.h"

#include <ltc.h>

#include <cstring>

LtcSignal::LtcSignal(int fps)
{
    // Any rate other than 25 or 24 is treated as 525/60.
    const LTC_TV_STANDARD standard = fps == 25 ? LTC_TV_625_50 : (fps == 24 ? LTC_TV_FILM_24 : LTC_TV_525_60);
    m_encoder = ltc_encoder_create(SampleRate, fps, standard, LTC_USE_DATE);
}

LtcSignal::~LtcSignal()
{
    ltc_encoder_free(m_encoder);
}

void LtcSignal::setTimecode(int hours, int minutes, int seconds, int frame)
{
    SMPTETimecode code;
    std::memset(&code, 0, sizeof code);
    std::strcpy(code.timezone, "+0000");
    code.years = 26;
    code.months = 12;
    code.days = 17;
    code.hours = (unsigned char)hours;
    code.mins = (unsigned char)minutes;
    code.secs = (unsigned char)seconds;
    code.frame = (unsigned char)frame;
    ltc_encoder_set_timecode(m_encoder, &code);
}

QVector<qint16> LtcSignal::frames(int count, int step)
{
    QVector<qint16> samples;
    for (int i = 0; i < count; ++i) {
        ltc_encoder_encode_frame(m_encoder);
        ltcsnd_sample_t *buffer = nullptr;
        // The flush argument 1 empties the encoder's buffer, so each pass gets its own frame only.
        const int size = ltc_encoder_get_bufferptr(m_encoder, &buffer, 1);
        // Unsigned 8-bit samples centred on 128 become signed 16-bit: 128 gives 0, 0 gives -32768
        // and 255 gives 32512.
        for (int s = 0; s < size; ++s)
            samples.append(qint16((int(buffer[s]) - 128) * 256));
        if (step > 0)
            ltc_encoder_inc_timecode(m_encoder);
        else if (step < 0)
            ltc_encoder_dec_timecode(m_encoder);
    }
    return samples;
}

QVector<qint16> LtcSignal::silence(int samples)
{
    return QVector<qint16>(samples, 0);
}
