/*
 * Polls the control desk over its driver, turning analogue volts and port bits into axis values
 * and a button word, and writing lamp outputs back. The constructor runs the first step when the
 * driver is loaded; after that a timer repeats it, and the status from the previous step decides
 * whether a step opens the device or reads it. Opening queues a fixed list of requests that each
 * read executes again. A read compares its results with the last reported ones, signals a
 * difference, then writes the lamps.
 */
#include "core/labjack.h"

#include "core/conditionreporter.h"
#include "platform/labjack/labjackdriver.h"
#include "platform/logcategories.h"

#include <QDebug>

#include <cstdio>

namespace {
// Driver codes of the desk's calls (see LabJackDriver).
constexpr qint32 kLabJackDeviceU6 = 6;
constexpr qint32 kLabJackConnectionUsb = 1;
constexpr qint32 kLabJackIoAnalogueIn = 10;
constexpr qint32 kLabJackIoDigitalPortIn = 35;
constexpr qint32 kLabJackIoPinConfigReset = 2017;
constexpr qint32 kLabJackNoMoreData = 1006;
// Lines of the lamp bits 0..7.
constexpr std::array<qint32, 8> kLabJackLampLines{10, 16, 11, 17, 12, 18, 13, 19};
// Port A lines of the button bits 0..7.
constexpr std::array<int, 8> kLabJackButtonLines{0, 4, 1, 5, 2, 6, 3, 7};
// Whether the desk driver is missing, for all desks of the program.
ConditionReporter deskDriverReport;
} // namespace

LabJack::LabJack(QObject *parent)
    : LabJack(std::make_unique<LabJackDriver>(LabJackDriver::defaultPath()), parent)
{
}

LabJack::LabJack(std::unique_ptr<LabJackDriver> driver, QObject *parent, Intervals intervals)
    : QObject(parent), m_driver(std::move(driver)), m_intervals(intervals)
{
    qRegisterMetaType<SetSetting>("SetSetting");
    // Single-shot, since each step arms the next one itself; a slow device call therefore cannot
    // pile up timeouts.
    m_pollTimer.setSingleShot(true);
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pollTimer, &QTimer::timeout, this, &LabJack::requestNewData);
    if (loadDriver() != 0) {
        // A lasting condition of the machine: reported once, and again
        // when the driver's problem changes (or after it loaded).
        // First what it means (which driver, and that the desk is not
        // used), then the fixed text.
        const QString why = m_driver ? m_driver->errorString() : QString();
        if (deskDriverReport.changed(why)) {
            qCInfo(lcDesk).noquote() << QStringLiteral("LabJack: %1; the control desk is not used")
                                            .arg(why.isEmpty() ? QStringLiteral("no desk driver") : why);
            qCInfo(lcDesk).noquote() << "Failed to load DLL";
        } else {
            qCDebug(lcDesk).noquote() << "Failed to load DLL";
        }
        return;
    }
    deskDriverReport.clear();
    status = LabJackDriverLoaded;
    qCDebug(lcDesk).noquote() << QString::asprintf("LabJack Driver Version = %.3f\n",
                                                   m_driver->getDriverVersion());
    values.fill(0);
    // This runs inside the constructor, before anyone can connect to the signals, so a creator has
    // to read status itself to learn the outcome.
    requestNewData();
}

// Defined here because the header only forward-declares LabJackDriver, and unique_ptr needs the
// complete type to delete it.
LabJack::~LabJack() = default;

int LabJack::loadDriver()
{
    return m_driver && m_driver->isLoaded() ? 0 : -1;
}

// Scales volts linearly, clamps to ±100, cuts out the middle ±20 and stretches the remaining 80 by
// 1.25 so that full range is still reached. 4.0 V gives (175 - 101.45) * 1.1 = 80.9, then 60.9 *
// 1.25 = 76 after truncation; about 2.17 to 2.89 V gives 0.
qint32 LabJack::convertVolts(double volts)
{
    double g = ((volts - 0.5) * 200 * 0.25 - 100 - 1.45) * 1.1;
    if (g > 100)
        g = 100;
    else if (g < -100)
        g = -100;
    if (g > -20 && g < 20)
        return 0;
    if (g > 0)
        return static_cast<qint32>((g - 20) * 1.25);
    return static_cast<qint32>((g + 20) * 1.25);
}

quint32 LabJack::decodeButtons(qint32 portA, qint32 portB)
{
    // Bit 12 makes a decoded word differ from the initial reportedButtons of 0, so the first read
    // with both port words signals dataChanged even if nothing is pressed.
    quint32 word = 1u << 12;
    if ((portB & 1) == 0)
        word |= (1u << 8) | (1u << 9);
    for (int bit = 0; bit < 8; ++bit) {
        if ((portA & (1 << kLabJackButtonLines[bit])) == 0)
            word |= 1u << bit;
    }
    return word;
}

void LabJack::requestNewData()
{
    if (status == LabJackNoDriver)
        return;
    const SetSetting previous = status;
    // The period follows the status before this step, so the first read comes one retry period
    // after a successful open.
    m_pollTimer.start(previous == LabJackConnected ? m_intervals.connectedMs : m_intervals.retryMs);
    if (previous == LabJackConnected) {
        if (readDevice() != 0) {
            status = LabJackReadFailed;
            handle = 0;
        }
    } else if (openDevice() == 0) {
        status = LabJackConnected;
    }
    if (status != previous)
        emit changeStatus(status);
}

int LabJack::openDevice()
{
    LabJackDriver::Handle opened = 0;
    if (m_driver->openLabJack(kLabJackDeviceU6, kLabJackConnectionUsb, "1", 1, &opened) != 0)
        return -1;
    handle = opened;
    if (m_driver->ePut(handle, kLabJackIoPinConfigReset, 0, 0.0, 0) != 0)
        return -1;
    struct Request
    {
        qint32 ioType;
        qint32 channel;
        qint32 x1;
    };
    static constexpr Request requests[] = {
        {kLabJackIoAnalogueIn, 8, 0}, {kLabJackIoAnalogueIn, 9, 0},    {kLabJackIoAnalogueIn, 10, 0},
        {kLabJackIoAnalogueIn, 3, 0}, {kLabJackIoDigitalPortIn, 0, 8}, {kLabJackIoDigitalPortIn, 8, 2},
    };
    for (const Request &request : requests) {
        if (m_driver->addRequest(handle, request.ioType, request.channel, 0.0, request.x1, 0.0) != 0)
            return -1;
    }
    // The pin reset drove every lamp line back to its default.
    m_unwrittenLamps = 0xFF;
    return 0;
}

int LabJack::readDevice()
{
    if (m_driver->goOne(handle) != 0)
        return -1;
    qint32 ioType = 0;
    qint32 channel = 0;
    double value = 0.0;
    if (m_driver->getFirstResult(handle, &ioType, &channel, &value) != 0)
        return -1;
    bool havePortA = false;
    bool havePortB = false;
    qint32 portA = 0;
    qint32 portB = 0;
    for (;;) {
        if (ioType == kLabJackIoAnalogueIn && channel >= 0 && channel <= 10) {
            // Stored at once: if a later result fails, these values stay, and the next complete
            // read reports them.
            values[static_cast<size_t>(channel)] = convertVolts(value);
        } else if (ioType == kLabJackIoDigitalPortIn && channel == 0) {
            portA = static_cast<qint32>(value);
            havePortA = true;
        } else if (ioType == kLabJackIoDigitalPortIn && channel == 8) {
            portB = static_cast<qint32>(value);
            havePortB = true;
        }
        // The no-more-data code is the normal end of the results; other non-zero codes fail the
        // read before lamps are written.
        const LabJackDriver::ErrorCode code = m_driver->getNextResult(handle, &ioType, &channel, &value);
        if (code == kLabJackNoMoreData)
            break;
        if (code != 0)
            return -1;
    }
    // Without both port words the lines are unknown: no press is invented.
    if (havePortA && havePortB)
        buttons = decodeButtons(portA, portB);

    bool changed = false;
    if (buttons != reportedButtons) {
        reportedButtons = buttons;
        changed = true;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] != reportedValues[i]) {
            reportedValues[i] = values[i];
            changed = true;
        }
    }
    if (changed)
        emit dataChanged();

    const quint32 requested = lamps;
    const quint32 toWrite = ((requested ^ writtenLamps) | m_unwrittenLamps) & 0xFF;
    for (int bit = 0; bit < 8; ++bit) {
        if (toWrite & (1u << bit))
            m_driver->eDO(handle, kLabJackLampLines[static_cast<size_t>(bit)],
                          (requested & (1u << bit)) ? 0 : 1);
    }
    writtenLamps = requested;
    m_unwrittenLamps = 0;
    return 0;
}
