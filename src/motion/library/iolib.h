#pragma once

#include "io/iocommon.h"
#include "motion/library/onelib.h"

#include <QList>
#include <QUuid>
#include <QVariant>

// An IO device entry (kind 5): where a device is reached (host, port), how
// it is spoken to (protocol) and its ordered datablocks of cells, the
// template that an IO device of a show copies.
//
// Settings by index, with their keys in the library file: 0 "ip" (host
// text, default "127.0.0.1"), 1 "port" (integer 1 to 65535, default 502),
// 2 "protocol" (the protocol key, default "modbus"); "datablocks" holds the
// datablocks in IOCommon's JSON form, each with its uuid.
// Datablock columns: 0 do-write, 1 register-type key, 2 modbus register,
// 3 address, 4 topic. Cell columns: 0 format key, 1 name, 2 unit, 3 filter.
//
// Every datablock and cell that enters or leaves the lists is signalled
// (also while JSON is applied), so that an editor can follow.
//
// Thread: the library's thread; no locks.
class IOLib final : public OneLib
{
    Q_OBJECT
public:
    static constexpr int DefaultPort = 502;

    IOLib(const QString &uuidText, const QString &name, QObject *parent);
    ~IOLib() override;

    // 0 the host text, 1 the port, any other index the protocol key.
    QVariant getSetting(int index) const;
    // Stores one setting: 0 a non-empty host text, 1 a port, an integer in
    // 1 to 65535 (a number or a text that reads as one), 2 one of the
    // protocol keys; setting pozyx on an entry without datablocks adds one.
    // Refused (false, nothing changed, a diagnostic) for any other value or
    // index. A change is reported (settingsChanged 50 ms after).
    bool setSetting(int index, const QVariant &value);

    bool isModbus() const { return IOCommon::isModbus(m_protocol); }
    bool isMqtt() const { return IOCommon::isMqtt(m_protocol); }
    bool isTracking() const { return IOCommon::isTracking(m_protocol); }

    // The entry's datablocks in order, owned by the entry.
    const IOCommon::DatablockList &datablocks() const { return m_datablocks; }
    QList<QUuid> datablockUuids() const { return IOCommon::getDatablocks(m_datablocks); }
    QList<QUuid> cellUuids(const QUuid &datablockUuid) const
    {
        return IOCommon::getCells(datablockUuid, m_datablocks);
    }
    // IOCommon's column values (its defaults for a datablock or cell that
    // is not there).
    QVariant getDatablockInformation(int column, const QUuid &datablockUuid) const;
    QVariant getCellInformation(int column, const QUuid &datablockUuid, const QUuid &cellUuid) const;
    QVariant getCellInformation(int column, const QUuid &cellUuid) const;
    // Set one column of a datablock or cell the entry holds (nothing for
    // another uuid or column). Register and address take an integer by the
    // library's number rule (a refused text keeps the value); the type and
    // format keys compare as text, an unknown key giving the default.
    void setDatablockInformation(int column, const QVariant &value, const QUuid &datablockUuid);
    void setCellInformation(int column, const QVariant &value, const QUuid &datablockUuid,
                            const QUuid &cellUuid);

    // A new datablock behind the others: after a last one, its do-write,
    // type and register + 1; otherwise the IOCommon defaults.
    QUuid addDatablock();
    // Takes ownership and appends; datablockAdded. A null datablock or one
    // whose uuid the entry already holds is refused (deleted).
    bool appendDatablock(IOCommon::Datablock *datablock);
    // Removes its cells last first (each with cellRemoved), then the
    // datablock (datablockRemoved). Nothing for another uuid.
    void removeDatablock(const QUuid &datablockUuid);
    // A new cell behind the datablock's others, with the last cell's format
    // (int16 for the first), named "<entry name> - D<register> :  <position>".
    // The null uuid when the datablock is not there.
    QUuid addCell(const QUuid &datablockUuid);
    // Removes the cell when it is there; reports and signals cellRemoved in
    // every case.
    void removeCell(const QUuid &datablockUuid, const QUuid &cellUuid);

    // The common keys, then "ip", "port", "protocol" and "datablocks".
    QJsonObject toJson() const override;
    // The common part first; only when it accepts the object are "ip" (a
    // string), "port" (a number in 1 to 65535), "protocol" (a known key)
    // and "datablocks" (an array: the entry's datablocks are removed first,
    // then elements that are objects with a "datablock-uuid" string are
    // appended) taken. A key of another type or value leaves its field as
    // it was, with a diagnostic.
    bool fromJson(const QJsonObject &json) override;

signals:
    void datablockAdded(const QUuid &datablockUuid);
    void datablockRemoved(const QUuid &datablockUuid);
    void cellAdded(const QUuid &datablockUuid, const QUuid &cellUuid);
    void cellRemoved(const QUuid &datablockUuid, const QUuid &cellUuid);

private:
    QString m_ip = QStringLiteral("127.0.0.1");
    int m_port = DefaultPort;
    IOCommon::Protocol m_protocol = IOCommon::Modbus;
    IOCommon::DatablockList m_datablocks;
};
