// Drive replies into a device: the bytes are a drive's reply stream, cut
// into Modbus TCP frames and checked against the request each answers (the
// first byte of the input picks the requests in turn: status blocks of both
// register maps, settings, diagnostics and APC reads, writes). Every reply
// that passes the codec reaches the device as the drive link would hand it
// over: status words to its status slot, other reads as the link's reports.
#include "fuzzenv.h"

#include "io/modbusframe.h"
#include "motion/device.h"
#include "motion/motionmodbus.h"

#include <QJsonObject>
#include <QStringList>

namespace {

struct Kind
{
    quint16 start;
    quint16 count;
    const char *command; // null: a status block
    QStringList keys;
};

const QVector<Kind> &kinds()
{
    static const QVector<Kind> list{
        {2025, 12, nullptr, {}},
        {2030, 7, nullptr, {}},
        {7501,
         13,
         "device-set-settings",
         {"maxposition", "minposition", "maxspeed", "minspeed", "maxaccel", "minaccel", "estopdecel",
          "premove", "postmove", "encoderscale", "loadscale", "minweight", "maxweight"}},
        {1821, 1, "device-set-settings", {"loadtare"}},
        {3003,
         15,
         "device-internal-diagnostics",
         {"status-word", "running-time", "serial-number", "3006", "brake-1-cycle", "brake-2-cycle",
          "last-maintenance-day", "watchdog", "travelled-distance-input", "travelled-distance-output-low",
          "travelled-distance-output-high", "ptc-resistance", "load-ua", "load-kg", "last-inspection-day"}},
        {1912, 1, "device-apc-read", {"apc-config"}},
        {1919, 1, "device-apc-read", {"apc-safety"}},
        {0, 0, nullptr, {}}, // a write without read
    };
    return list;
}

void deliver(Device &device, const Kind &kind, const ModbusRequest &request)
{
    const QVector<qint32> &v = request.readValues;
    if (request.readCount == 0)
        return;
    if (!kind.command) {
        const bool map1 = kind.start == 2025;
        MotionModbus::StatusData status;
        status.position = v.value(0);
        status.speed = v.value(1);
        status.load = v.value(5);
        status.alarmWord = v.value(3);
        status.stateWord = v.value(4);
        status.version = v.value(map1 ? 11 : 6);
        device.modbusStatusUpdated(status);
        return;
    }
    QJsonObject report;
    for (int i = 0; i < kind.keys.size(); ++i)
        report.insert(kind.keys.at(i), double(v.value(i)));
    device.processMessageFromRemote(QString::fromLatin1(kind.command), report);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Device *device = new Device(nullptr, QStringLiteral("Hoist"), false, nullptr,
                                       QStringLiteral("127.0.11.9"), 502, QString());
    if (size < 1)
        return 0;
    quint8 pick = data[0];
    QByteArray stream(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    quint16 transaction = 1;
    while (!stream.isEmpty()) {
        const int frameSize = ModbusFrame::frameSize(stream);
        if (frameSize <= 0 || frameSize > stream.size())
            break; // out of step or incomplete: the link drops the rest
        const QByteArray frame = stream.left(frameSize);
        stream.remove(0, frameSize);

        const Kind &kind = kinds().at(pick % kinds().size());
        pick = quint8(pick * 5 + 3);
        ModbusRequest request;
        request.transactionId = transaction++;
        request.unitId = 1;
        request.readStart = kind.start;
        request.readCount = kind.count;
        if (kind.count == 0 || kind.start == 2025 || kind.start == 2030) {
            request.writeStart = kind.count ? 7209 : 7204;
            request.writeValues = {500};
        }
        if (ModbusFrame::parseReply(frame, request))
            deliver(*device, kind, request);
    }
    device->statusToJson(false);
    FuzzEnv::settle();
    return 0;
}
