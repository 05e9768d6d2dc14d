#pragma once

#include "comms/mediaclient.h"
#include "io/io.h"

#include <QObject>

class Items;

// Hands the samples of the position tracking receiver to the IO device of
// the back-end show whose address and protocol match the sender (PosiStageNet
// "mpr-psn", Kinesys "mpr-k", wagon records "mpr-dk"); while the items
// discover IO devices, a sender without a device gets a new one named
// "Discovered - <address>". Samples of other senders are dropped.
//
// Thread: lives in the core worker thread with the back-end show.
class TrackingHandler final : public QObject
{
    Q_OBJECT
public:
    TrackingHandler(Items *items, QObject *parent);

    // The first IO device of the items matching sender and media type;
    // null when none.
    static IO *deviceFor(Items *items, const QString &sender, int mediaType);
    // The protocol key of a media type; empty outside 0..2.
    static QString protocolKey(int mediaType);

public slots:
    void newData(QString sender, int id, QString serverName, MediaClient::TrackerData *trackerData,
                 MediaType mediaType);

signals:
    // One sample for a device: the tracker id as decimal text, the cell
    // format (16, the six-value format) and x, y, z (mm) and the three
    // angles (cdeg), each cut toward zero.
    void trackingSample(IO *device, QString trackerId, int cellFormat, IO::TrackingData values);

private:
    Items *m_items = nullptr;
};
