/*
 * Routes each tracking sample to the IO device that matches its sender. newData looks the device
 * up, makes one on the spot while the items are discovering, cuts the six float values to integers
 * and hands them on twice: as the trackingSample signal and directly to the device.
 */
#include "app/trackinghandler.h"

#include "motion/items.h"

#include <cmath>

namespace {
// Indexed by media type, so the order must stay 0 MprPsn, 1 MprK, 2 MprDk, and the 0..2 range
// checks below must match its length.
const IOCommon::Protocol kProtocols[] = {IOCommon::MprPsn, IOCommon::MprK, IOCommon::MprDk};
constexpr int kSixValueFormat = 16;

qint32 truncated(float value)
{
    // NaN, infinity and too large values give 0, since converting them to qint32 is undefined. The
    // literal rounds to 2147483648 as a float, so the largest value let through is 2147483520.
    if (!std::isfinite(value) || std::fabs(value) >= 2147483647.0f)
        return 0;
    return qint32(std::trunc(value));
}
} // namespace

TrackingHandler::TrackingHandler(Items *items, QObject *parent) : QObject(parent), m_items(items) {}

QString TrackingHandler::protocolKey(int mediaType)
{
    if (mediaType < 0 || mediaType > 2)
        return QString();
    return IOCommon::protocolToString(kProtocols[mediaType]);
}

IO *TrackingHandler::deviceFor(Items *items, const QString &sender, int mediaType)
{
    if (mediaType < 0 || mediaType > 2)
        return nullptr;
    for (IO *io : *items->ios()) {
        if (io->getInformation(IO::ColIp).toString() == sender &&
            IOCommon::protocolFromString(io->getInformation(IO::ColProtocol).toString()) ==
                kProtocols[mediaType])
            return io;
    }
    return nullptr;
}

void TrackingHandler::newData(QString sender, int id, QString, MediaClient::TrackerData *trackerData,
                              MediaType mediaType)
{
    if (!trackerData)
        return;
    IO *device = deviceFor(m_items, sender, int(mediaType));
    if (!device && m_items->isDiscovering()) {
        device = new IO(m_items, QStringLiteral("Discovered - ") + sender, false, sender, 0, QString());
        // deviceFor compares the protocol as well as the address, so later samples match this
        // device only once its protocol is set.
        const QString key = protocolKey(int(mediaType));
        if (!key.isEmpty())
            device->setInformation(IO::ColProtocol, key, false);
        m_items->appendIo(device);
        device->setDiscover(m_items->isDiscovering(), false);
    }
    if (!device)
        return;
    const IO::TrackingData values{{truncated(trackerData->x), truncated(trackerData->y),
                                   truncated(trackerData->z), truncated(trackerData->p),
                                   truncated(trackerData->t), truncated(trackerData->r)}};
    emit trackingSample(device, QString::number(id), kSixValueFormat, values);
    device->updateTrackingData(QString::number(id), IOCommon::CellFormat(kSixValueFormat), values[0],
                               values[1], values[2], values[3], values[4], values[5]);
}
