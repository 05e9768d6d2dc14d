/*
 * Turns HID reports of 3D mice into Qt signals for motion and keys. translateReport stores axis
 * counts per device in m_devices and returns true once a sample is complete; processMotion then
 * scales the counts by speed and elapsed time and emits them. Key changes don't wait for that:
 * translateReport finds them by comparing the new button set with the one kept in m_buttons. A
 * device leaves m_devices when processMotion sends all-zero axes for it, so an empty map marks a
 * pause.
 */
#include "platform/mouse3d/mouse3dinput.h"

#include "platform/logcategories.h"
#include "platform/mouse3d/hidrawfeeder.h"

#include <QDeadlineTimer>
#include <QDebug>

namespace {

Mouse3DInput *s_current = nullptr;

// The casts to quint8 keep a negative char from filling the upper bits. Bytes 0x38 0xFF make
// 0xFF38, that is -200. The caller must have checked that at + 1 lies inside the report.
qint16 readInt16(const QByteArray &report, int at)
{
    const auto lo = static_cast<quint8>(report.at(at));
    const auto hi = static_cast<quint8>(report.at(at + 1));
    return static_cast<qint16>(static_cast<quint16>(lo | (hi << 8)));
}

quint32 readUInt32(const QByteArray &report, int at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(report.at(at + i));
    return value;
}

// Indexed by button number, which starts at 1; entry 0 is a filler. Button 3 gives 15 here and 3
// in the table below.
const int TableC625[] = {0, 13, 14, 15, 16, 17, 18, 3, 4, 5, 6, 23, 24, 25, 26, 2, 1, 30, 31, 29, 27};
const int TableC627[] = {0, 13, 14, 3, 4, 5, 6, 23, 24, 25, 26, 2, 1, 30, 31, 27};

} // namespace

Mouse3DInput::Mouse3DInput(QObject *widget)
    : QObject(widget), m_clock([] { return static_cast<quint32>(QDeadlineTimer::current().deadline()); }),
      m_activeCheck([] { return true; })
{
    m_lastInputTime = 0;
    // The hidraw nodes are opened once per process, like a raw-input
    // registration; they hand their reports to whichever reader is current.
    HidRawFeeder::startSystemFeeders();
    s_current = this;
}

Mouse3DInput::~Mouse3DInput()
{
    // An older reader may be destroyed after a newer one took over; the newer one must then stay
    // current.
    if (s_current == this)
        s_current = nullptr;
}

Mouse3DInput *Mouse3DInput::current()
{
    return s_current;
}

bool Mouse3DInput::acceptsVendor(quint16 vendorId)
{
    return vendorId == 0x046D || vendorId == 0x256F;
}

// Products without a table use the button number itself as key code. With a table, 0 means no key:
// TableC627 has 16 entries, so button 15 gives 27 and button 16 gives 0.
int Mouse3DInput::hidToVirtualKey(quint16 productId, int button)
{
    const int *table = nullptr;
    int size = 0;
    if (productId == 0xC625) {
        table = TableC625;
        size = int(sizeof(TableC625) / sizeof(int));
    } else if (productId == 0xC627) {
        table = TableC627;
        size = int(sizeof(TableC627) / sizeof(int));
    } else {
        return button;
    }
    if (button < 0 || button >= size)
        return 0;
    return table[button];
}

void Mouse3DInput::setClock(std::function<quint32()> clock)
{
    m_clock = std::move(clock);
}

void Mouse3DInput::setActiveCheck(std::function<bool()> check)
{
    m_activeCheck = std::move(check);
}

bool Mouse3DInput::translateReport(bool background, DeviceHandle device, quint16 vendorId, quint16 productId,
                                   const QByteArray &report)
{
    if (!acceptsVendor(vendorId) || report.isEmpty())
        return false;
    const int reportId = static_cast<quint8>(report.at(0));
    // The layouts read fixed byte positions: a report too short for its
    // layout (a short read) is dropped instead of read past its end.
    const int needed = reportId == 3 ? 5 : 7;
    if ((reportId == 1 || reportId == 2 || reportId == 3) && report.size() < needed) {
        qCWarning(lcPlatform,
                  "3D mouse: report %d of %d bytes is shorter than its layout (%d bytes); ignored", reportId,
                  int(report.size()), needed);
        return false;
    }

    if (reportId == 1) {
        DeviceInput &input = m_devices[device];
        // processMotion counts this down once per round, so a device that falls silent is zeroed
        // and dropped in the fifth round after its last report.
        input.timeToLive = 5;
        if (background) {
            input.axes.assign(6, 0.0f);
            return false;
        }
        for (int i = 0; i < 3; ++i)
            input.axes[i] = readInt16(report, 1 + 2 * i);
        // Thirteen bytes hold the id and all six values. A shorter report brings the translation
        // only; the sample then waits for report 2, which adds the rotation.
        if (report.size() > 12) {
            for (int i = 0; i < 3; ++i)
                input.axes[3 + i] = readInt16(report, 7 + 2 * i);
            input.isDirty = true;
            return true;
        }
        return false;
    }
    if (reportId == 2) {
        if (background)
            return false;
        DeviceInput &input = m_devices[device];
        input.timeToLive = 5;
        for (int i = 0; i < 3; ++i)
            input.axes[3 + i] = readInt16(report, 1 + 2 * i);
        input.isDirty = true;
        return true;
    }
    if (reportId == 3) {
        const quint32 pressed = readUInt32(report, 1);
        auto it = m_buttons.find(device);
        const quint32 old = it == m_buttons.end() ? 0 : it->second;
        if (pressed == 0) {
            if (it != m_buttons.end())
                m_buttons.erase(it);
        } else {
            m_buttons[device] = pressed;
        }
        if (background)
            return false;
        // Only buttons that differ give events: old 0b001 and pressed 0b101 leave 0b100, a key
        // down for button 3 alone.
        const quint32 changed = pressed ^ old;
        for (int n = 1; n <= 32; ++n) {
            const quint32 bit = 1u << (n - 1);
            if (!(changed & bit))
                continue;
            const int key = hidToVirtualKey(productId, n);
            if (key == 0)
                continue;
            if (pressed & bit)
                onKeyDown(device, key);
            else
                onKeyUp(device, key);
        }
        return false;
    }
    return false;
}

void Mouse3DInput::processMotion()
{
    if (!m_activeCheck()) {
        // The zeros are marked dirty so that the loop below sends one last, zero motion per device
        // and erases it.
        for (auto &entry : m_devices) {
            entry.second.axes.assign(6, 0.0f);
            entry.second.isDirty = true;
        }
    }

    const quint32 now = m_clock();
    quint32 elapsed = 10;
    if (m_lastInputTime != 0) {
        // Subtracting the smaller value avoids unsigned underflow. When the clock wraps, the
        // difference is huge and the 500 ms limit turns it into 10.
        elapsed = now > m_lastInputTime ? now - m_lastInputTime : m_lastInputTime - now;
        if (elapsed == 0)
            elapsed = 1;
        else if (elapsed > 500)
            elapsed = 10;
    }

    float scale = 8e-6f;
    if (m_parameters.speed == Mouse3DParameters::Low)
        scale = 2e-6f;
    else if (m_parameters.speed == Mouse3DParameters::High)
        scale = 3.2e-5f;

    for (auto it = m_devices.begin(); it != m_devices.end();) {
        DeviceInput &input = it->second;
        bool ready = input.isDirty;
        if (--input.timeToLive == 0) {
            input.axes.assign(6, 0.0f);
            ready = true;
        }
        if (!ready) {
            ++it;
            continue;
        }
        input.isDirty = false;
        // Scaling and switching off act on a copy, so the raw counts remain for the zero test and
        // the next round. At Medium speed 350 counts over 10 ms give 350 x 8e-6 x 10 = 0.028.
        std::vector<float> motion = input.axes;
        if (!m_parameters.translationEnabled)
            motion[0] = motion[1] = motion[2] = 0.0f;
        if (!m_parameters.rotationEnabled)
            motion[3] = motion[4] = motion[5] = 0.0f;
        for (float &value : motion)
            value = value * scale * float(elapsed);
        bool allZero = true;
        for (float axis : input.axes)
            allZero = allZero && axis == 0.0f;
        // Copied first, because the erase invalidates the entry and the input reference.
        const DeviceHandle device = it->first;
        if (allZero)
            it = m_devices.erase(it);
        else
            ++it;
        onMotion(device, motion);
    }

    m_lastInputTime = m_devices.empty() ? 0 : now;
}

void Mouse3DInput::onMotion(DeviceHandle, std::vector<float> &motionData)
{
    emit mouse3DMoving(motionData);
}

void Mouse3DInput::onKeyDown(DeviceHandle, int virtualKeyCode)
{
    emit On3dmouseKeyDown(virtualKeyCode);
}

void Mouse3DInput::onKeyUp(DeviceHandle, int virtualKeyCode)
{
    emit On3dmouseKeyUp(virtualKeyCode);
}
