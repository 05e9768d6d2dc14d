/*
 * Turns datablocks and their cells into JSON and back, and searches the list of datablocks that
 * the caller passes in. Two tables pair protocols and cell formats with a stored key and a display
 * label; unknown keys or numbers fall back to a default instead of failing. Loading starts from
 * default objects and overwrites just the fields that are present with the right JSON type. The
 * searches are linear, skip null datablocks and return null without a match; the column getters
 * and the writable checks build on them.
 */
#include "io/iocommon.h"

#include "core/utils.h"

#include <QJsonArray>

namespace {

// One table row. The key is what goes into JSON, so changing it makes stored settings fall back to
// the default; the label is for display.
struct Name
{
    int value;
    const char *key;
    const char *label;
};

// The first row is the fallback for unknown numbers, so Modbus has to stay on top.
const Name Protocols[] = {
    {IOCommon::Modbus, "modbus", "Modbus"},
    {IOCommon::ModbusRegCorrection, "modbus-reg-correction", "Modbus (Register Corrected)"},
    {IOCommon::ModbusControlTechniques, "modbus-ct", "Modbus (Control Techniques)"},
    {IOCommon::Mqtt, "mqtt", "MQTT"},
    {IOCommon::Pozyx, "pozyx", "Pozyx"},
    {IOCommon::MprPsn, "mpr-psn", "Media Position Receiver - PSN"},
    {IOCommon::MprDk, "mpr-dk", "Media Position Receiver - DK"},
    {IOCommon::MprK, "mpr-k", "Media Position Receiver - K"}};

// Unlike the protocols, the fallback here is Int16, which is not the first row; the functions
// below name it themselves.
const Name Formats[] = {{IOCommon::Bool, "bool", "Boolean (Bit)"},
                        {IOCommon::Int16, "int16", "Integer 16 bits"},
                        {IOCommon::Int32, "int32", "Integer 32 bits"},
                        {IOCommon::Array3, "array3-32", "3D - 3x32bits"},
                        {IOCommon::Array6, "array6-32", "6D - 6x32bits"}};

// Taking the array by reference lets the compiler deduce its length, so a new row needs no other
// change.
template <size_t N> const Name *byValue(const Name (&names)[N], int value)
{
    for (const Name &name : names) {
        if (name.value == value)
            return &name;
    }
    return nullptr;
}

// The match is exact and case-sensitive: "Modbus" does not find the key "modbus".
template <size_t N> const Name *byKey(const Name (&names)[N], const QString &key)
{
    for (const Name &name : names) {
        if (key == QLatin1String(name.key))
            return &name;
    }
    return nullptr;
}

// A JSON number as a whole number; a fraction (or a value outside int) gives 0.
qint32 wholeNumber(const QJsonValue &value)
{
    return value.toInt(0);
}

} // namespace

QString IOCommon::protocolLabel(int protocol)
{
    const Name *name = byValue(Protocols, protocol);
    return QString::fromLatin1(name ? name->label : Protocols[0].label);
}

QString IOCommon::protocolToString(int protocol)
{
    const Name *name = byValue(Protocols, protocol);
    return QString::fromLatin1(name ? name->key : Protocols[0].key);
}

IOCommon::Protocol IOCommon::protocolFromString(const QString &key)
{
    const Name *name = byKey(Protocols, key);
    // An unknown key loads as plain Modbus, the same default that the two functions above use.
    return name ? Protocol(name->value) : Modbus;
}

QString IOCommon::registerTypeLabel(int type)
{
    return type == HoldingRegister ? QStringLiteral("Holding Register") : QStringLiteral("Input Register");
}

QString IOCommon::registerTypeToString(int type)
{
    // A number that is neither type is written as an input register.
    return type == HoldingRegister ? QStringLiteral("holding-register") : QStringLiteral("input-register");
}

IOCommon::RegisterType IOCommon::registerTypeFromString(const QString &key)
{
    // Only the exact input key gives an input register; an empty or unknown text gives a holding
    // register.
    return key == QLatin1String("input-register") ? InputRegister : HoldingRegister;
}

QString IOCommon::cellFormatLabel(int format)
{
    const Name *name = byValue(Formats, format);
    return QString::fromLatin1(name ? name->label : "Integer 16 bits");
}

QString IOCommon::cellFormatToString(int format)
{
    const Name *name = byValue(Formats, format);
    return QString::fromLatin1(name ? name->key : "int16");
}

IOCommon::CellFormat IOCommon::cellFormatFromString(const QString &key)
{
    const Name *name = byKey(Formats, key);
    // An unknown key loads as Int16, which takes one register in the layout.
    return name ? CellFormat(name->value) : Int16;
}

// Gives an empty object for a null datablock. Without identity, the block's own uuid is left out,
// while the cells keep theirs.
QJsonObject IOCommon::datablockToJson(const Datablock *datablock, bool withoutIdentity)
{
    if (!datablock)
        return QJsonObject();
    QJsonArray cells;
    for (const Cell *cell : datablock->cells)
        cells.append(cellToJson(datablock->uuid, cell));
    QJsonObject json{{QStringLiteral("type"), registerTypeToString(datablock->type)},
                     {QStringLiteral("do-write"), datablock->doWrite},
                     {QStringLiteral("address"), datablock->address},
                     {QStringLiteral("topic"), datablock->topic},
                     {QStringLiteral("modbus-register"), datablock->modbusRegister},
                     {QStringLiteral("cells"), cells}};
    if (!withoutIdentity)
        json.insert(QStringLiteral("datablock-uuid"), Utils::uuidToText(datablock->uuid));
    return json;
}

// Never returns null; the caller owns the new datablock. A field that is missing or has the wrong
// type keeps the default of Datablock.
IOCommon::Datablock *IOCommon::datablockFromJson(const QJsonObject &json)
{
    auto *datablock = new Datablock;
    const QJsonValue uuid = json.value(QStringLiteral("datablock-uuid"));
    if (uuid.isString())
        datablock->uuid = Utils::textToUuid(uuid);
    const QJsonValue type = json.value(QStringLiteral("type"));
    if (type.isString())
        datablock->type = registerTypeFromString(type.toString());
    const QJsonValue doWrite = json.value(QStringLiteral("do-write"));
    if (doWrite.isBool())
        datablock->doWrite = doWrite.toBool();
    const QJsonValue modbusRegister = json.value(QStringLiteral("modbus-register"));
    // Without the type test, a missing number would be read as 0 and replace the default.
    if (modbusRegister.isDouble())
        datablock->modbusRegister = wholeNumber(modbusRegister);
    const QJsonValue address = json.value(QStringLiteral("address"));
    if (address.isDouble())
        datablock->address = wholeNumber(address);
    const QJsonValue topic = json.value(QStringLiteral("topic"));
    if (topic.isString())
        datablock->topic = topic.toString();
    const QJsonValue cells = json.value(QStringLiteral("cells"));
    if (cells.isArray()) {
        for (const QJsonValue &element : cells.toArray()) {
            const QJsonObject cell = element.toObject();
            // An entry that is no object or has no text uuid is dropped, since a cell can only be
            // addressed by its uuid.
            if (element.isObject() && cell.value(QStringLiteral("cell-uuid")).isString())
                datablock->cells.append(cellFromJson(cell));
        }
    }
    return datablock;
}

// The uuid of the datablock is added so that the object tells where the cell belongs; cellFromJson
// does not read it back.
QJsonObject IOCommon::cellToJson(const QUuid &datablockUuid, const Cell *cell)
{
    if (!cell)
        return QJsonObject();
    return QJsonObject{{QStringLiteral("datablock-uuid"), Utils::uuidToText(datablockUuid)},
                       {QStringLiteral("cell-uuid"), Utils::uuidToText(cell->uuid)},
                       {QStringLiteral("name"), cell->name},
                       {QStringLiteral("unit"), cell->unit},
                       {QStringLiteral("filter"), cell->filter},
                       {QStringLiteral("format"), cellFormatToString(cell->format)}};
}

// Accepts any object and returns a new cell that the caller owns; the test for a uuid is made by
// datablockFromJson.
IOCommon::Cell *IOCommon::cellFromJson(const QJsonObject &json)
{
    auto *cell = new Cell;
    const QJsonValue uuid = json.value(QStringLiteral("cell-uuid"));
    if (uuid.isString())
        cell->uuid = Utils::textToUuid(uuid);
    const QJsonValue name = json.value(QStringLiteral("name"));
    if (name.isString())
        cell->name = name.toString();
    const QJsonValue unit = json.value(QStringLiteral("unit"));
    if (unit.isString())
        cell->unit = unit.toString();
    const QJsonValue filter = json.value(QStringLiteral("filter"));
    if (filter.isString())
        cell->filter = filter.toString();
    const QJsonValue format = json.value(QStringLiteral("format"));
    if (format.isString())
        cell->format = cellFormatFromString(format.toString());
    return cell;
}

// The first match wins. The pointer belongs to the list and must not be kept after the datablock
// is removed.
IOCommon::Datablock *IOCommon::findDatablock(const QUuid &datablockUuid, const DatablockList &list)
{
    for (Datablock *datablock : list) {
        if (datablock && datablock->uuid == datablockUuid)
            return datablock;
    }
    return nullptr;
}

// Searches just the named datablock, so a cell that lies in another one is not found.
IOCommon::Cell *IOCommon::findCell(const QUuid &datablockUuid, const QUuid &cellUuid,
                                   const DatablockList &list)
{
    const Datablock *datablock = findDatablock(datablockUuid, list);
    if (!datablock)
        return nullptr;
    for (Cell *cell : datablock->cells) {
        if (cell->uuid == cellUuid)
            return cell;
    }
    return nullptr;
}

// For callers that do not know the datablock: finds the block that holds the cell first, then the
// cell in it.
IOCommon::Cell *IOCommon::findCellByUuid(const QUuid &cellUuid, const DatablockList &list)
{
    const Datablock *datablock = findDatablockOfCell(cellUuid, list);
    return datablock ? findCell(datablock->uuid, cellUuid, list) : nullptr;
}

IOCommon::Datablock *IOCommon::findDatablockOfCell(const QUuid &cellUuid, const DatablockList &list)
{
    for (Datablock *datablock : list) {
        if (!datablock)
            continue;
        for (const Cell *cell : datablock->cells) {
            if (cell->uuid == cellUuid)
                return datablock;
        }
    }
    return nullptr;
}

QList<QUuid> IOCommon::getDatablocks(const DatablockList &list)
{
    QList<QUuid> uuids;
    for (const Datablock *datablock : list) {
        if (datablock)
            uuids.append(datablock->uuid);
    }
    return uuids;
}

QList<QUuid> IOCommon::getCells(const QUuid &datablockUuid, const DatablockList &list)
{
    QList<QUuid> uuids;
    if (const Datablock *datablock = findDatablock(datablockUuid, list)) {
        for (const Cell *cell : datablock->cells)
            uuids.append(cell->uuid);
    }
    return uuids;
}

// An unknown datablock gives the default values and not an error, so the result does not tell
// whether it exists. Only an unknown column gives an invalid QVariant.
QVariant IOCommon::getDatablockInformation(int column, const QUuid &datablockUuid, const DatablockList &list)
{
    // Built once on the first call and constant, so it can stand in for any missing datablock.
    static const Datablock defaults;
    const Datablock *datablock = findDatablock(datablockUuid, list);
    if (!datablock)
        datablock = &defaults;
    switch (column) {
    case ColDoWrite:
        return datablock->doWrite;
    case ColType:
        return registerTypeToString(datablock->type);
    case ColRegister:
        return datablock->modbusRegister;
    case ColAddress:
        return datablock->address;
    case ColTopic:
        return datablock->topic;
    default:
        return QVariant();
    }
}

// Shared by both cell getters. A missing cell gives an empty text, whichever column is asked for.
QVariant IOCommon::cellColumn(int column, const Cell *cell)
{
    if (!cell)
        return QString();
    switch (column) {
    case ColFormat:
        return cellFormatToString(cell->format);
    case ColName:
        return cell->name;
    case ColUnit:
        return cell->unit;
    // Also catches unknown columns: any number other than format, name or unit returns the filter.
    default:
        return cell->filter;
    }
}

QVariant IOCommon::getCellInformation(int column, const QUuid &datablockUuid, const QUuid &cellUuid,
                                      const DatablockList &list)
{
    return cellColumn(column, findCell(datablockUuid, cellUuid, list));
}

QVariant IOCommon::getCellInformationByUuid(int column, const QUuid &cellUuid, const DatablockList &list)
{
    return cellColumn(column, findCellByUuid(cellUuid, list));
}

// Needs both a type other than input register and writing switched on. An unknown datablock is not
// writable.
bool IOCommon::isDatablockWritable(const QUuid &datablockUuid, const DatablockList &list)
{
    const Datablock *datablock = findDatablock(datablockUuid, list);
    return datablock && datablock->type != InputRegister && datablock->doWrite;
}

bool IOCommon::isCellWritable(const QUuid &cellUuid, const DatablockList &list)
{
    // The right to write belongs to the datablock, so all cells in it share the answer.
    const Datablock *datablock = findDatablockOfCell(cellUuid, list);
    return datablock && isDatablockWritable(datablock->uuid, list);
}

// Adds to the hash without clearing it, so a caller can gather from several lists. Of two cells
// with the same name, the later one replaces the earlier.
void IOCommon::getCellNames(int formatMask, QHash<QString, QUuid> *cells, const DatablockList &list)
{
    if (!cells)
        return;
    for (const Datablock *datablock : list) {
        if (!datablock)
            continue;
        for (const Cell *cell : datablock->cells) {
            // The format is tested as a bit in the mask, so a mask can combine formats, as in Bool
            // | Int16; a mask of 0 selects nothing.
            if (cell->format & formatMask)
                cells->insert(cell->name, cell->uuid);
        }
    }
}
