#pragma once

#include <QString>

#include <memory>

class QLibrary;

// Calling convention of the desk driver's exports: the vendor's Windows
// library uses the standard Windows convention; elsewhere the C default.
#if defined(_WIN32)
#define TARVEL_LABJACK_CALL __stdcall
#else
#define TARVEL_LABJACK_CALL
#endif

// The control desk's data-acquisition driver, loaded at run time.
//
// The real kit: the desk (joystick axes, a speed control, eight push
// buttons with lamps and an enable button) is wired to a LabJack U6 on USB.
// The vendor ships a "UD" driver only for Windows ("labjackud.dll"); no
// Debian package offers its interface, and the joysticks are analogue lines
// of the U6, not a HID game controller, so no gamepad or input-event layer
// can read them. The driver keeps a request list per open device: requests
// added with AddRequest are all executed by one GoOne (one USB exchange),
// then read back in order with GetFirstResult / GetNextResult. Every call
// returns a driver error code (0 = success; 1006 from GetNextResult means
// "no result left"), except GetDriverVersion. Codes used by the desk:
//   device type 6 = U6, connection type 1 = USB;
//   IO type 10    = read one analogue input as volts (channel = input);
//   IO type 35    = read a digital port as a bit mask (channel = first
//                   line, x1 = number of lines);
//   IO type 2017  = reset every line to its default configuration;
//   eDO           = drive one digital line as an output (state 0 or 1).
//
// This class binds the eight exports by name with C linkage. It loads only
// from an absolute path (never a bare name through the library search path,
// so a library planted under that name elsewhere is never run) and counts
// as loaded only when all eight exports resolve; otherwise no entry point
// is ever called and the library is unloaded again.
//
// Thread: whoever owns it; the driver calls block for one USB exchange.
class LabJackDriver final
{
public:
    using Handle = qint32;
    using ErrorCode = qint32;

    using GetDriverVersionFn = double(TARVEL_LABJACK_CALL *)();
    using OpenLabJackFn = ErrorCode(TARVEL_LABJACK_CALL *)(qint32 deviceType, qint32 connectionType,
                                                           const char *address, qint32 firstFound,
                                                           Handle *handle);
    using EPutFn = ErrorCode(TARVEL_LABJACK_CALL *)(Handle handle, qint32 ioType, qint32 channel,
                                                    double value, qint32 x1);
    using AddRequestFn = ErrorCode(TARVEL_LABJACK_CALL *)(Handle handle, qint32 ioType, qint32 channel,
                                                          double value, qint32 x1, double userData);
    using GoOneFn = ErrorCode(TARVEL_LABJACK_CALL *)(Handle handle);
    using GetResultFn = ErrorCode(TARVEL_LABJACK_CALL *)(Handle handle, qint32 *ioType, qint32 *channel,
                                                         double *value, qint32 *x1Out, double *userDataOut);
    using EDOFn = ErrorCode(TARVEL_LABJACK_CALL *)(Handle handle, qint32 line, qint32 state);

    // The default library: "labjackud.dll" on Windows, "liblabjackud.so"
    // elsewhere, in the running program's folder (an absolute path).
    static QString defaultPath();

    // Loads the library at path; a relative path or bare name is refused.
    explicit LabJackDriver(const QString &absolutePath = defaultPath());
    ~LabJackDriver();
    LabJackDriver(const LabJackDriver &) = delete;
    LabJackDriver &operator=(const LabJackDriver &) = delete;

    // True when the library loaded and all eight exports resolved.
    bool isLoaded() const { return m_loaded; }
    // Why it did not load (empty when loaded).
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

    // The bound entry points; call them only while isLoaded().
    double getDriverVersion() const { return m_getDriverVersion(); }
    ErrorCode openLabJack(qint32 deviceType, qint32 connectionType, const char *address, qint32 firstFound,
                          Handle *handle) const
    {
        return m_openLabJack(deviceType, connectionType, address, firstFound, handle);
    }
    ErrorCode ePut(Handle handle, qint32 ioType, qint32 channel, double value, qint32 x1) const
    {
        return m_ePut(handle, ioType, channel, value, x1);
    }
    ErrorCode addRequest(Handle handle, qint32 ioType, qint32 channel, double value, qint32 x1,
                         double userData) const
    {
        return m_addRequest(handle, ioType, channel, value, x1, userData);
    }
    ErrorCode goOne(Handle handle) const { return m_goOne(handle); }
    ErrorCode getFirstResult(Handle handle, qint32 *ioType, qint32 *channel, double *value) const
    {
        return m_getFirstResult(handle, ioType, channel, value, nullptr, nullptr);
    }
    ErrorCode getNextResult(Handle handle, qint32 *ioType, qint32 *channel, double *value) const
    {
        return m_getNextResult(handle, ioType, channel, value, nullptr, nullptr);
    }
    ErrorCode eDO(Handle handle, qint32 line, qint32 state) const { return m_eDO(handle, line, state); }

private:
    QString m_path;
    QString m_error;
    bool m_loaded = false;
    std::unique_ptr<QLibrary> m_library;
    GetDriverVersionFn m_getDriverVersion = nullptr;
    OpenLabJackFn m_openLabJack = nullptr;
    EPutFn m_ePut = nullptr;
    AddRequestFn m_addRequest = nullptr;
    GoOneFn m_goOne = nullptr;
    GetResultFn m_getFirstResult = nullptr;
    GetResultFn m_getNextResult = nullptr;
    EDOFn m_eDO = nullptr;
};
