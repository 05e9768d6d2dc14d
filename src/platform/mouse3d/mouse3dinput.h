#pragma once

#include "platform/mouse3d/mouse3dparameters.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <map>
#include <vector>

// Turns the HID reports of 3D mice (six-axis multi-axis controllers) into
// motion events of six floats (translation x, y, z, rotation x, y, z) and
// key events for their buttons.
//
// This is the portable core of a raw-input reader: the reports reach it
// from a feeder (HidRawFeeder on Linux reads the hidraw nodes of the mice);
// devices are told apart by an opaque handle that the feeder chooses. One
// process-wide pointer names the current reader: every construction makes
// the new reader current and destroying it clears the pointer, so with two
// visualisers open the one created last receives the 3D mouse and, once it
// is gone, none does.
//
// Accepted vendors 0x046D and 0x256F. Reports (byte 0 = report id, integers
// little endian): 1 = signed 16-bit translation x, y, z in bytes 1-6, and
// rotation x, y, z in bytes 7-12 when the report is longer than 12 bytes;
// 2 = signed 16-bit rotation x, y, z in bytes 1-6; 3 = 32-bit button set in
// bytes 1-4 (bit n-1 = button n). A report shorter than its layout is
// ignored with a diagnostic.
//
// Motion values are raw counts x speed scale x milliseconds elapsed since
// the previous motion (10 ms after a pause, at most 500 ms).
//
// Thread: GUI thread. `mouse3DMoving` passes a reference to a local vector,
// so it must be connected directly.
class Mouse3DInput : public QObject
{
    Q_OBJECT
public:
    using DeviceHandle = quintptr;

    struct DeviceInput
    {
        int timeToLive = 0;
        bool isDirty = false;
        std::vector<float> axes = std::vector<float>(6, 0.0f);
    };

    // Child of the given widget (any QObject will do).
    explicit Mouse3DInput(QObject *widget);
    ~Mouse3DInput() override;

    // The reader that receives the 3D mouse, or null.
    static Mouse3DInput *current();

    static bool acceptsVendor(quint16 vendorId);
    static int hidToVirtualKey(quint16 productId, int button);

    // One HID report of a device; true when a complete new motion sample is
    // ready (the caller then runs processMotion once per burst of reports).
    bool translateReport(bool background, DeviceHandle device, quint16 vendorId, quint16 productId,
                         const QByteArray &report);
    // Emits the motion of every device that has some.
    void processMotion();

    // Milliseconds tick count (wrapping 32-bit); replaceable for tests.
    void setClock(std::function<quint32()> clock);
    // Whether the application has an active window; without one every
    // device is zeroed on the next motion round. Defaults to always active;
    // a widget owner passes its own check.
    void setActiveCheck(std::function<bool()> check);

    Mouse3DParameters parameters() const { return m_parameters; }
    void setParameters(const Mouse3DParameters &parameters) { m_parameters = parameters; }
    const std::map<DeviceHandle, DeviceInput> &devices() const { return m_devices; }
    const std::map<DeviceHandle, quint32> &buttons() const { return m_buttons; }
    quint32 lastInputTime() const { return m_lastInputTime; }

signals:
    void mouse3DMoving(std::vector<float> &motionData);
    void On3dmouseKeyDown(int virtualKeyCode);
    void On3dmouseKeyUp(int virtualKeyCode);

protected:
    virtual void onMotion(DeviceHandle device, std::vector<float> &motionData);
    virtual void onKeyDown(DeviceHandle device, int virtualKeyCode);
    virtual void onKeyUp(DeviceHandle device, int virtualKeyCode);

private:
    std::map<DeviceHandle, DeviceInput> m_devices;
    std::map<DeviceHandle, quint32> m_buttons;
    Mouse3DParameters m_parameters;
    quint32 m_lastInputTime = 0;
    std::function<quint32()> m_clock;
    std::function<bool()> m_activeCheck;
};
