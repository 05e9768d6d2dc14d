#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

// The IO vocabulary shared by IO devices, their editors, the cue target
// tables and the IO library entries: protocols, register kinds and cell
// formats with their storage keys and labels, the datablock and cell
// records with their JSON, and lookups over a datablock list. Holds no
// state: every operation takes the list it works on. Keys compare
// case-sensitively. All functions are reentrant.
class IOCommon final
{
public:
    IOCommon() = delete;

    enum Protocol {
        Modbus = 0,
        ModbusRegCorrection = 1,
        ModbusControlTechniques = 2,
        Mqtt = 3,
        Pozyx = 4,
        MprPsn = 5,
        MprDk = 6,
        MprK = 7
    };
    static constexpr int ProtocolCount = 8;

    enum RegisterType { HoldingRegister = 0, InputRegister = 1 };

    // Bit values, so that one mask selects several formats.
    enum CellFormat { Bool = 1, Int16 = 2, Int32 = 4, Array3 = 8, Array6 = 16 };

    // One value of a datablock.
    struct Cell
    {
        CellFormat format = Int16;
        QString name;
        QString unit;
        QString filter; // tracking: the tag id whose samples the cell takes
        QUuid uuid = QUuid::createUuid();
    };

    // A run of registers (or an MQTT topic) of one device; owns its cells.
    struct Datablock
    {
        Datablock() = default;
        ~Datablock() { qDeleteAll(cells); }
        Datablock(const Datablock &) = delete;
        Datablock &operator=(const Datablock &) = delete;

        QUuid uuid = QUuid::createUuid();
        bool doWrite = false; // written to the device; only holding-register blocks are
        RegisterType type = HoldingRegister;
        qint32 modbusRegister = 1; // first register as the device documents it
        qint32 address = 1;        // Modbus unit identifier
        QString topic = QStringLiteral("#");
        QList<Cell *> cells; // in register order, owned
    };
    using DatablockList = QList<Datablock *>;

    // Datablock columns: 0 do-write, 1 register-type key, 2 modbus register,
    // 3 address, 4 topic. Cell columns: 0 format key, 1 name, 2 unit, 3 filter.
    enum DatablockColumn { ColDoWrite = 0, ColType = 1, ColRegister = 2, ColAddress = 3, ColTopic = 4 };
    enum CellColumn { ColFormat = 0, ColName = 1, ColUnit = 2, ColFilter = 3 };

    static QString protocolLabel(int protocol);
    static QString protocolToString(int protocol);
    static Protocol protocolFromString(const QString &key);
    static bool isModbus(int protocol) { return protocol < Mqtt; }
    static bool isMqtt(int protocol) { return protocol == Mqtt; }
    static bool isTracking(int protocol) { return protocol > Mqtt; }

    static QString registerTypeLabel(int type);
    static QString registerTypeToString(int type);
    static RegisterType registerTypeFromString(const QString &key);

    static QString cellFormatLabel(int format);
    static QString cellFormatToString(int format);
    static CellFormat cellFormatFromString(const QString &key);

    // withoutIdentity leaves out "datablock-uuid", so that reading the
    // object back gives a new datablock; cells keep their uuids.
    static QJsonObject datablockToJson(const Datablock *datablock, bool withoutIdentity);
    // A new datablock (the caller owns it) from the defaults and the keys
    // that hold the right JSON type; numbers with a fraction read as 0.
    static Datablock *datablockFromJson(const QJsonObject &json);
    static QJsonObject cellToJson(const QUuid &datablockUuid, const Cell *cell);
    static Cell *cellFromJson(const QJsonObject &json);

    static Datablock *findDatablock(const QUuid &datablockUuid, const DatablockList &list);
    static Cell *findCell(const QUuid &datablockUuid, const QUuid &cellUuid, const DatablockList &list);
    static Cell *findCellByUuid(const QUuid &cellUuid, const DatablockList &list);
    static Datablock *findDatablockOfCell(const QUuid &cellUuid, const DatablockList &list);
    static QList<QUuid> getDatablocks(const DatablockList &list);
    static QList<QUuid> getCells(const QUuid &datablockUuid, const DatablockList &list);
    // A missing datablock gives the defaults: false, "holding-register", 1, 1, "#".
    static QVariant getDatablockInformation(int column, const QUuid &datablockUuid,
                                            const DatablockList &list);
    // Columns above 2 give the filter; a missing cell gives an empty text.
    static QVariant getCellInformation(int column, const QUuid &datablockUuid, const QUuid &cellUuid,
                                       const DatablockList &list);
    static QVariant getCellInformationByUuid(int column, const QUuid &cellUuid, const DatablockList &list);
    static bool isDatablockWritable(const QUuid &datablockUuid, const DatablockList &list);
    static bool isCellWritable(const QUuid &cellUuid, const DatablockList &list);
    // Adds name -> uuid of every cell whose format shares a bit with the
    // mask; a later cell of the same name wins. The hash is not emptied.
    static void getCellNames(int formatMask, QHash<QString, QUuid> *cells, const DatablockList &list);

private:
    static QVariant cellColumn(int column, const Cell *cell);
};
