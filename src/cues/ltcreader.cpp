/*
 * Turns captured audio into a running clock. Each buffer goes from processBuffer to processAudio,
 * which feeds the decoder, reads the finished timecode frames and sets the clock's time and
 * direction from them. The frame numbers also reveal the frame rate, through detectFrameRate. Only
 * mode 0 has a decoder, stored settings and a stream; other modes just keep the values and emit
 * the signals.
 */
#include "cues/ltcreader.h"

#include "core/appproperties.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QMutexLocker>

#include <ltc.h>

namespace {
const char *const kLtcReaderPrefix = "LtcReader:";
const QString kActiveKey = QStringLiteral("ltc/input-active");
const QString kNameKey = QStringLiteral("ltc/input-name");

// The frame number of a forward wrap to frame 0 is at least this: 23 at 24
// fps, 24 at 25 fps, 29 at 30 fps.
constexpr int kLowestLastFrame = 23;
} // namespace

LtcReader::LtcReader(int mode, QObject *parent) : LtcAudioInput(parent), m_mode(mode)
{
    if (m_mode != 0)
        return;
    m_decoder = ltc_decoder_create(SamplesPerFrame, DecoderQueue);
    if (!m_decoder)
        qCWarning(lcCues) << kLtcReaderPrefix << "cannot create the timecode decoder";
    QSettings settings = AppProperties::appSettings();
    m_active = settings.value(kActiveKey, false).toBool();
    // m_active is set before this call, because setInputName opens the stream only for an active
    // reader.
    setInputName(settings.value(kNameKey, QString()).toString());
}

LtcReader::~LtcReader()
{
    // No callback may run into a freed decoder.
    closeStream();
    if (m_decoder)
        ltc_decoder_free(m_decoder);
}

QString LtcReader::inputName() const
{
    QMutexLocker lock(&m_nameMutex);
    return m_inputName;
}

void LtcReader::setActive(bool on)
{
    m_active = on;
    if (m_mode == 0) {
        AppProperties::appSettings().setValue(kActiveKey, on);
        // Setting the unchanged name again is what opens the stream.
        if (on)
            setInputName(inputName());
        else
            closeStream();
    }
    emit activeChanged();
}

bool LtcReader::setInputName(const QString &name)
{
    {
        // The lock ends with this block, so a slot of the signals below can call inputName()
        // without blocking on it.
        QMutexLocker lock(&m_nameMutex);
        m_inputName = name;
    }
    // An inactive reader has nothing to open, so storing the name already counts as success.
    bool result = !isActive();
    if (m_mode == 0) {
        AppProperties::appSettings().setValue(kNameKey, name);
        if (isActive()) {
            closeStream();
            result = openStream(name);
            if (!result) {
                const QString device = name.isEmpty() ? QStringLiteral("the default input") : name;
                qCWarning(lcCues) << kLtcReaderPrefix << "cannot open the audio input" << device;
                emit log(QStringLiteral("LTC Reader"), QStringLiteral("KX-NET"),
                         QStringLiteral("Cannot open audio input: %1").arg(device));
            }
        }
    }
    emit inputChanged();
    return result;
}

void LtcReader::setTimeCodeType(CommonTimeCodeType tcType)
{
    if (m_type.exchange(int(tcType)) == int(tcType))
        return;
    m_confirmations = 0;
    emit timeCodeTypeChanged(tcType);
}

int LtcReader::processBuffer(const void *input, void *output, unsigned long frameCount)
{
    if (m_mode == 0)
        processAudio(input, frameCount);
    Q_UNUSED(output)
    return 0;
}

void LtcReader::processAudio(const void *input, unsigned long frameCount)
{
    if (m_decoder && input) {
        // m_position is the count of samples before this buffer, which places the buffer in the
        // stream for the decoder.
        ltc_decoder_write_s16(m_decoder, static_cast<short *>(const_cast<void *>(input)), frameCount,
                              m_position);
        const CommonTime previous = m_clock.time();
        LTCFrameExt frame;
        while (ltc_decoder_read(m_decoder, &frame) > 0) {
            SMPTETimecode stime;
            ltc_frame_to_time(&stime, &frame.ltc, LTC_USE_DATE);
            // Runs before the conversion to ticks, so a rate recognised at this frame already
            // applies to it.
            detectFrameRate(stime.frame);
            const CommonTimeCode code{stime.hours, stime.mins, stime.secs, stime.frame};
            const CommonTime ticks = code.ticks(timeCodeType());
            // Only the direction is taken: 1 for a later time than before the buffer, -1 for an
            // earlier one, 0 for the same.
            m_clock.setRate(previous < ticks ? 1.0 : (previous > ticks ? -1.0 : 0.0));
            m_clock.setTime(ticks);
            m_framelessBuffers = 0;
        }
    }
    // Also counts a buffer that held a frame, so the count is 1 after it. At 25 fps a frame spans
    // 1920 samples, nearly four buffers of 512, so buffers without a frame are normal while
    // timecode runs.
    ++m_framelessBuffers;
    m_position += qint64(frameCount);
    if (m_framelessBuffers > FramelessBuffersToStop)
        m_clock.setRate(0.0);
    LtcAudioInput::processBuffer(input, nullptr, frameCount);
}

void LtcReader::detectFrameRate(int frameNumber)
{
    if (frameNumber != 0) {
        m_lastFrame = frameNumber;
        return;
    }
    // Only a forward wrap from the top of a second tells the rate: the first
    // frame, a repeated frame 0 and backward play (1 before 0) do not.
    if (m_lastFrame >= kLowestLastFrame) {
        // The rate needs two wraps in a row from the same frame: 24 to 0 is only remembered, and
        // the next 24 to 0 selects TimeCode25. A single wrap from 23, after a lost frame, changes
        // nothing.
        if (m_lastFrame == m_lastFrameBeforeZero) {
            ++m_confirmations;
            // Any top frame other than 23 and 24 selects TimeCode30.
            const CommonTimeCodeType chosen =
                m_lastFrame == 23 ? TimeCode24 : (m_lastFrame == 24 ? TimeCode25 : TimeCode30);
            setTimeCodeType(chosen);
        } else {
            m_confirmations = 0;
        }
        m_lastFrameBeforeZero = m_lastFrame;
    }
    m_lastFrame = 0;
}
