#pragma once

#include "io/iocommon.h"
#include "motion/library/onelib.h"

#include <QVariant>

// An IO device entry (kind 5): where a device is reached (host, port), how
// it is spoken to (protocol) and its ordered datablocks of cells, the
// template that an IO device of a show copies.
//
// Settings by index, with their keys in the library file: 0 "ip" (host
// text, default "127.0.0.1"), 1 "port" (integer 1 to 65535, default 502),
// 2 "protocol" (the protocol key, default "modbus"); "datablocks" holds the
// datablocks in IOCommon's JSON form, each with its uuid.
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
    // Stores one setting: 0 a non-empty host text, 1 a port number in 1 to
    // 65535, 2 one of the protocol keys. Refused (false, nothing changed)
    // for any other index or value. Emits settingsChanged on a change.
    bool setSetting(int index, const QVariant &value);

    // The entry's datablocks in order, owned by the entry.
    const IOCommon::DatablockList &datablocks() const { return m_datablocks; }
    // Takes ownership and appends; emits settingsChanged. A null datablock
    // or one whose uuid the entry already holds is refused (deleted).
    bool appendDatablock(IOCommon::Datablock *datablock);

    // The common keys, then "ip", "port", "protocol" and "datablocks".
    QJsonObject toJson() const override;
    // The common part first; only when it accepts the object are "ip" (a
    // string), "port" (a number in 1 to 65535), "protocol" (a known key)
    // and "datablocks" (an array, replacing the list; elements that are no
    // object with a "datablock-uuid" string are skipped) taken. A key of
    // another type or value leaves its field as it was, with a diagnostic.
    bool fromJson(const QJsonObject &json) override;

private:
    QString m_ip = QStringLiteral("127.0.0.1");
    int m_port = DefaultPort;
    IOCommon::Protocol m_protocol = IOCommon::Modbus;
    IOCommon::DatablockList m_datablocks;
};
