// Datablocks and cells added and removed, discovery and stop, the command
// router and the status object with its change tracking.
#include "io/io.h"

#include "core/jsontextwriter.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>
#include <QSet>
#include <QtAlgorithms>

#include <charconv>
#include <cstring>

// Changes an IO device's datablocks and cells, handles commands from the network, and reports the
// device's status as JSON. Calls made with remote set emit clientRemoteCommand and change nothing
// here; processMessageFromRemote receives such commands and calls the same methods with remote
// false, which do the work, and adding or removing then announces the result through
// serverRemoteCommand. Cell values live in m_cellValues. onCellUpdate marks changed ones, and
// statusToJson or appendStatusText, which share those marks, write either everything or the
// changes since the last delta. statusFromJson takes such a status object in on the receiving
// side.
QUuid IO::newDatablock(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("io-datablock-add"), uuidData());
        return QUuid();
    }
    auto *datablock = new IOCommon::Datablock;
    // A new block continues the last one: after a block at register 7 it gets register 8 and the
    // same type and write flag. The first block of a device keeps the defaults of Datablock.
    if (!m_datablocks.isEmpty()) {
        const IOCommon::Datablock *last = m_datablocks.constLast();
        datablock->modbusRegister = last->modbusRegister + 1;
        datablock->doWrite = last->doWrite;
        datablock->type = last->type;
    }
    return addDatablock(datablock, false);
}

// Answers true for a cell without a uuid, for one the device already has a value record for, and
// for a uuid that occurs twice in the block itself. With cells A, B, A the third finds A in seen.
// A block without cells gives false.
bool IO::holdsAnyCell(const IOCommon::Datablock *datablock) const
{
    QSet<QUuid> seen;
    for (const IOCommon::Cell *cell : datablock->cells) {
        if (cell->uuid.isNull() || m_cellValues.contains(cell->uuid) || seen.contains(cell->uuid))
            return true;
        seen.insert(cell->uuid);
    }
    return false;
}

// Takes ownership of the datablock on each path: it ends up in m_datablocks or is deleted here, so
// the caller must go on with the returned uuid, not the pointer. A null pointer or a refused block
// gives a null uuid.
QUuid IO::addDatablock(IOCommon::Datablock *datablock, bool remote)
{
    if (!datablock)
        return QUuid();
    const QUuid uuid = datablock->uuid;
    QJsonObject payload = IOCommon::datablockToJson(datablock, false);
    payload.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("io-datablock-new"), payload);
        delete datablock;
        return uuid;
    }
    // Twins would share their value records: a datablock or cell uuid the
    // device already holds is refused, and so is one that is no uuid.
    if (uuid.isNull() || IOCommon::findDatablock(uuid, m_datablocks) || holdsAnyCell(datablock)) {
        qCWarning(lcIo) << "@IO" << m_name << "already holds datablock" << Utils::uuidToText(uuid)
                        << "or one of its cells, or a uuid is missing or repeated; not added";
        delete datablock;
        return QUuid();
    }
    m_datablocks.append(datablock);
    for (const IOCommon::Cell *cell : datablock->cells)
        createCellTimers(uuid, cell->uuid);
    // subscribeTopic does nothing while the client is not connected; such a block gets its
    // subscription in onMqttConnected, which goes through the whole list.
    if (isMqtt())
        subscribeTopic(datablock->topic);
    emit datablockAdded(uuid);
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("io-datablock-new"), payload);
    return uuid;
}

// Removes the cells first, each with its own signals and remote command, then the block itself. An
// unknown uuid ends the local call with nothing changed and nothing emitted.
void IO::removeDatablock(QUuid datablockUuid, bool remote)
{
    QJsonObject payload = uuidData();
    payload.insert(QStringLiteral("datablock-uuid"), Utils::uuidToText(datablockUuid));
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("io-datablock-remove"), payload);
        return;
    }
    IOCommon::Datablock *datablock = IOCommon::findDatablock(datablockUuid, m_datablocks);
    if (!datablock)
        return;
    while (!datablock->cells.isEmpty())
        removeCell(datablockUuid, datablock->cells.constLast()->uuid, false);
    // The block must leave the list before unsubscribeTopic, which looks there for another block
    // with the same topic and would otherwise find this one and keep the subscription. That is why
    // no exception is passed. The delete comes later because the topic is still read from the
    // block.
    m_datablocks.removeAll(datablock);
    m_refusedBlocks.remove(datablockUuid);
    if (isMqtt())
        unsubscribeTopic(datablock->topic, nullptr);
    delete datablock;
    emit serverRemoteCommand(QStringLiteral("io-datablock-remove"), payload);
    emit datablockRemoved(datablockUuid);
    emit settingsChanged(this);
}

QUuid IO::newCell(const QUuid &datablockUuid, bool remote)
{
    if (remote) {
        QJsonObject payload = uuidData();
        payload.insert(QStringLiteral("datablock-uuid"), Utils::uuidToText(datablockUuid));
        emit clientRemoteCommand(QStringLiteral("io-cell-add"), payload);
        return QUuid();
    }
    const IOCommon::Datablock *datablock = IOCommon::findDatablock(datablockUuid, m_datablocks);
    if (!datablock)
        return QUuid();
    auto *cell = new IOCommon::Cell;
    if (!datablock->cells.isEmpty())
        cell->format = datablock->cells.constLast()->format;
    // The number is the current cell count plus one: for a device named Rack, register 4 and two
    // cells present, the name is "Rack - D4 :  3".
    cell->name = QStringLiteral("%1 - D%2 :  %3")
                     .arg(m_name)
                     .arg(datablock->modbusRegister)
                     .arg(datablock->cells.size() + 1);
    return addCell(datablockUuid, cell);
}

// Owns the cell from the call on: it is appended to the datablock or deleted, also when the
// datablock does not exist. Unlike addDatablock it has no remote form and emits the server command
// on each success.
QUuid IO::addCell(const QUuid &datablockUuid, IOCommon::Cell *cell)
{
    if (!cell)
        return QUuid();
    IOCommon::Datablock *datablock = IOCommon::findDatablock(datablockUuid, m_datablocks);
    if (!datablock || cell->uuid.isNull() || m_cellValues.contains(cell->uuid)) {
        if (datablock)
            qCWarning(lcIo) << "@IO" << m_name << "already holds cell" << Utils::uuidToText(cell->uuid)
                            << "or it has no uuid; not added";
        delete cell;
        return QUuid();
    }
    datablock->cells.append(cell);
    createCellTimers(datablockUuid, cell->uuid);
    emit cellAdded(datablockUuid, cell->uuid);
    emit settingsChanged(this);
    QJsonObject payload = IOCommon::cellToJson(datablockUuid, cell);
    payload.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    emit serverRemoteCommand(QStringLiteral("io-cell-new"), payload);
    return cell->uuid;
}

// The uuids are passed by value, which matters: removeDatablock hands in the uuid stored inside
// the cell, and cellUuid is still read for the last signal after that cell is deleted.
void IO::removeCell(QUuid datablockUuid, QUuid cellUuid, bool remote)
{
    QJsonObject payload = uuidData();
    payload.insert(QStringLiteral("datablock-uuid"), Utils::uuidToText(datablockUuid));
    payload.insert(QStringLiteral("cell-uuid"), Utils::uuidToText(cellUuid));
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("io-cell-remove"), payload);
        return;
    }
    IOCommon::Datablock *datablock = IOCommon::findDatablock(datablockUuid, m_datablocks);
    if (IOCommon::Cell *cell = IOCommon::findCell(datablockUuid, cellUuid, m_datablocks)) {
        datablock->cells.removeAll(cell);
        removeCellTimers(cellUuid);
        delete cell;
    }
    emit serverRemoteCommand(QStringLiteral("io-cell-remove"), payload);
    emit settingsChanged(this);
    emit cellRemoved(datablockUuid, cellUuid);
}

void IO::setDiscover(bool enable, bool remote)
{
    if (remote) {
        QJsonObject payload = uuidData();
        payload.insert(QStringLiteral("enable"), enable);
        emit clientRemoteCommand(QStringLiteral("io-discover"), payload);
        return;
    }
    m_discoverEnabled = enable;
}

void IO::stop(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("io-stop"), uuidData());
        return;
    }
    // A null receiver and method act as wildcards: whatever is connected to onTarget and error is
    // cut off. Other signals, such as statusUpdate, keep their connections.
    disconnect(this, &IO::onTarget, nullptr, nullptr);
    disconnect(this, &IO::error, nullptr, nullptr);
}

// --- router ---------------------------------------------------------------------

void IO::applySettings(const QJsonObject &data)
{
    // Indexed by the column number itself, so the texts must stand in the order of the columns
    // from ColName to ColExpressionR. A column added in between needs its key at the same position
    // here.
    static const char *const deviceKeys[] = {"name",         "type",         "ip",           "port",
                                             "protocol",     "x-expression", "y-expression", "z-expression",
                                             "p-expression", "t-expression", "r-expression"};
    for (int column = ColName; column <= ColExpressionR; ++column) {
        const QJsonValue value = data.value(QLatin1String(deviceKeys[column]));
        // The port must be a number and the other fields text. A missing key or a value of another
        // type is skipped, so an object with just a few keys changes just those settings.
        if (column == ColPort ? value.isDouble() : value.isString())
            setInformation(column, value.isDouble() ? QVariant(value.toInt()) : value.toVariant(), false);
    }
    for (const QJsonValue &element : data.value(QStringLiteral("datablocks")).toArray()) {
        const QJsonObject block = element.toObject();
        const QJsonValue blockUuid = block.value(QStringLiteral("datablock-uuid"));
        if (!element.isObject() || !blockUuid.isString())
            continue;
        const QUuid datablock = Utils::textToUuid(blockUuid);
        // Pairs each column with its key and the JSON type it must have; a value of another type
        // is left out, so the text "5" does not set an address.
        static const struct
        {
            int column;
            const char *key;
            QJsonValue::Type type;
        } blockKeys[] = {{IOCommon::ColTopic, "topic", QJsonValue::String},
                         {IOCommon::ColAddress, "address", QJsonValue::Double},
                         {IOCommon::ColRegister, "modbus-register", QJsonValue::Double},
                         {IOCommon::ColType, "type", QJsonValue::String},
                         {IOCommon::ColDoWrite, "do-write", QJsonValue::Bool}};
        for (const auto &key : blockKeys) {
            const QJsonValue value = block.value(QLatin1String(key.key));
            if (value.type() == key.type) // numbers as whole numbers; a fraction reads as 0
                setDatablockInformation(key.column,
                                        value.isDouble() ? QVariant(value.toInt()) : value.toVariant(),
                                        datablock, false);
        }
        for (const QJsonValue &cellElement : block.value(QStringLiteral("cells")).toArray()) {
            const QJsonObject cell = cellElement.toObject();
            const QJsonValue cellUuid = cell.value(QStringLiteral("cell-uuid"));
            if (!cellElement.isObject() || !cellUuid.isString())
                continue;
            static const QPair<int, const char *> cellKeys[] = {{IOCommon::ColName, "name"},
                                                                {IOCommon::ColUnit, "unit"},
                                                                {IOCommon::ColFilter, "filter"},
                                                                {IOCommon::ColFormat, "format"}};
            for (const auto &key : cellKeys) {
                const QJsonValue value = cell.value(QLatin1String(key.second));
                if (value.isString())
                    setCellInformation(key.first, value.toString(), datablock, Utils::textToUuid(cellUuid),
                                       false);
            }
        }
    }
}

// Carries out a command received from the network. Where a method takes remote, false is passed,
// since true would emit the command again instead of executing it. A missing key reads as
// undefined and fails the type checks just as a wrong type does. An unknown command does nothing.
void IO::processMessageFromRemote(QString command, QJsonObject dataObject)
{
    const QJsonValue datablockUuid = dataObject.value(QStringLiteral("datablock-uuid"));
    const QJsonValue cellUuid = dataObject.value(QStringLiteral("cell-uuid"));
    if (command == QLatin1String("io-set-settings")) {
        applySettings(dataObject);
    } else if (command == QLatin1String("io-discover")) {
        // A missing "enable" must not reach toBool, which would turn it into false and switch
        // discovery off.
        const QJsonValue enable = dataObject.value(QStringLiteral("enable"));
        if (enable.isBool())
            setDiscover(enable.toBool(), false);
    } else if (command == QLatin1String("io-stop")) {
        stop(false);
    } else if (command == QLatin1String("io-digital-output")) {
        // All three keys are required: a request without its pulse time
        // would otherwise switch with a pulse of 0 s.
        const QJsonValue mode = dataObject.value(QStringLiteral("mode"));
        const QJsonValue pulseTime = dataObject.value(QStringLiteral("pulse-time"));
        if (cellUuid.isString() && mode.isString() && pulseTime.isDouble())
            setDigitalOutput(Utils::textToUuid(cellUuid), digitalOutputModeFromString(mode.toString()),
                             pulseTime.toDouble(), 0, false);
        else
            qCWarning(lcIo)
                << "@IO" << m_name
                << "ignores an \"io-digital-output\" without a text \"cell-uuid\", a text \"mode\" "
                   "and a number \"pulse-time\"";
    } else if (command == QLatin1String("io-cell-add")) {
        if (datablockUuid.isString())
            newCell(Utils::textToUuid(datablockUuid), false);
    } else if (command == QLatin1String("io-datablock-add")) {
        newDatablock(false);
    } else if (command == QLatin1String("io-cell-new")) {
        if (datablockUuid.isString())
            addCell(Utils::textToUuid(datablockUuid), IOCommon::cellFromJson(dataObject));
    } else if (command == QLatin1String("io-datablock-new")) {
        if (datablockUuid.isString())
            addDatablock(IOCommon::datablockFromJson(dataObject), false);
    } else if (command == QLatin1String("io-cell-remove")) {
        if (datablockUuid.isString() && cellUuid.isString())
            removeCell(Utils::textToUuid(datablockUuid), Utils::textToUuid(cellUuid), false);
    } else if (command == QLatin1String("io-datablock-remove")) {
        if (datablockUuid.isString())
            removeDatablock(Utils::textToUuid(datablockUuid), false);
    }
    // Register values come only from the device's own link; an
    // "io-received-registers" from the network is ignored.
}

// --- status ---------------------------------------------------------------------

void IO::onInfoUpdate()
{
    // Just a mark: several updates before the next delta end in one "info" and "status" pair with
    // the latest values.
    m_infoChanged = true;
}

// Records the change twice: as a flag in the cell's record, which both status writers go by, and
// as a bit that lets appendStatusText find changed cells without walking through the others. An
// unknown uuid is ignored.
void IO::onCellUpdate(QUuid cell)
{
    const auto found = m_cellValues.find(cell);
    if (found == m_cellValues.end())
        return;
    found->changed = true;
    m_cellsChanged = true;
    // With a stale order statusIndex may belong to an earlier numbering, so no bit is set;
    // makeStatusOrder later derives the bits from the flags. Otherwise index 70 gives word 1, bit
    // 6.
    if (!m_statusOrderStale)
        m_statusChangedBits[found->statusIndex / 64] |= quint64(1) << (found->statusIndex % 64);
}

// With all set the full status is written and the change marks stay, so a pending delta is not
// lost. Without it only changes are written and their marks cleared; as appendStatusText uses the
// same marks, a change reaches whichever of the two asks first. No change gives an empty object.
QJsonObject IO::statusToJson(bool all)
{
    QJsonObject status;
    if (m_infoChanged || all) {
        status.insert(QStringLiteral("status"), m_statusText);
        status.insert(QStringLiteral("info"), Utils::statusName(m_statusLevel));
        if (!all)
            m_infoChanged = false;
    }
    if (all || m_cellsChanged) {
        if (!all) {
            m_cellsChanged = false;
            m_statusChangedBits.fill(0);
        }
        QJsonArray cells;
        const QString uuidKey = QStringLiteral("cell-uuid");
        const QString boolKey = QStringLiteral("cell-data-bool");
        const QString intKey = QStringLiteral("cell-data-int");
        const QString trackingKey = QStringLiteral("cell-data-6d");
        // Most cells are no tracking cells: their six values stay 0.
        static const QJsonArray zeros{0, 0, 0, 0, 0, 0};
        for (auto it = m_cellValues.begin(); it != m_cellValues.end(); ++it) {
            if (!all && !it->changed)
                continue;
            if (!all)
                it->changed = false;
            // The cell's entry is a copy of its template (uuid text made
            // once, six zeros) with its values put in: one copy of a small
            // object, where building it anew allocates per key and text.
            if (it->status.isEmpty())
                it->status = QJsonObject{{uuidKey, Utils::uuidToText(it.key())},
                                         {boolKey, false},
                                         {intKey, 0},
                                         {trackingKey, zeros}};
            // Copying shares the data until the first insert, which detaches the copy, so the
            // template in the record keeps its zeros.
            QJsonObject cell = it->status;
            cell.insert(boolKey, it->boolValue);
            cell.insert(intKey, it->intValue);
            if (it->values != IO::TrackingData{{0, 0, 0, 0, 0, 0}}) {
                QJsonArray values;
                for (qint32 value : it->values)
                    values.append(value);
                cell.insert(trackingKey, values);
            }
            cells.append(cell);
        }
        if (!cells.isEmpty())
            status.insert(QStringLiteral("cells"), cells);
    }
    if (!status.isEmpty())
        status.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    return status;
}

// Integers are written as the compact JSON writer gives them: every 32-bit
// integer is a whole double below 2^53, written in fixed notation.

bool IO::appendStatusText(bool all, QByteArray &out)
{
    // The keys in the order a JSON object keeps them (sorted by code unit):
    // "cells", "info", "status", "uuid"; in a cell "cell-data-6d",
    // "cell-data-bool", "cell-data-int", "cell-uuid".
    const int start = out.size();
    // Tells whether the object has been opened yet, which decides between a brace and a comma
    // further down. Text the caller already has in out stays in front.
    bool written = false;
    if (all || m_cellsChanged) {
        if (!all)
            m_cellsChanged = false;
        out.append("{\"cells\":[");
        const int first = out.size();
        // Must come before the count: with a stale order neither the pointers nor the bits need
        // match the cells in m_cellValues.
        if (m_statusOrderStale)
            makeStatusOrder();
        // Written through a cursor into room made ahead (an entry is at
        // most MaxEntry bytes besides its uuid tail), the size cut back to
        // what was written at the end: a large delta lists thousands of
        // cells.
        constexpr int MaxEntry = 160;
        int count = m_statusOrder.size();
        if (!all) {
            count = 0;
            for (quint64 bits : qAsConst(m_statusChangedBits))
                count += qPopulationCount(bits);
        }
        // For 10 changed cells this makes room for 2080 bytes, 160 for each entry and 48 for each
        // tail. The room lambda still checks before each entry, so a longer tail is no problem.
        out.resize(first + count * (MaxEntry + 48));
        char *cursor = out.data() + first;
        const auto room = [&](int bytes) {
            // resize may move the buffer, so the position is kept as an offset and the cursor set
            // anew. With a size of 100, the cursor at 90 and 200 bytes wanted, the new size is the
            // larger of 200 and 290.
            const int at = int(cursor - out.constData());
            if (out.size() - at < bytes)
                out.resize(qMax(2 * out.size(), at + bytes));
            cursor = out.data() + at;
        };
        const auto put = [&cursor](const char *text, int length) {
            std::memcpy(cursor, text, size_t(length));
            cursor += length;
        };
        const auto integer = [&cursor](qint32 value) {
            // 11 bytes hold the longest 32-bit value, -2147483648. No terminating zero is written,
            // and the cursor moves to just after the last digit.
            cursor = std::to_chars(cursor, cursor + 11, value).ptr;
        };
        const auto write = [&](const CellValue &cell) {
            // The one check for the whole entry. Its fixed parts fit in MaxEntry: a comma, 16
            // bytes of head, at most 73 for six numbers with brackets and commas, 40 for the bool
            // and int keys and 11 for the last number make 141. Longer keys need this sum done
            // again.
            room(MaxEntry + cell.statusTail.size());
            if (cursor > out.constData() + first)
                *cursor++ = ',';
            static const char head[] = "{\"cell-data-6d\":";
            put(head, int(sizeof(head)) - 1);
            if (cell.values == IO::TrackingData{{0, 0, 0, 0, 0, 0}}) {
                static const char zeros[] = "[0,0,0,0,0,0]";
                put(zeros, int(sizeof(zeros)) - 1);
            } else {
                char separator = '[';
                for (qint32 value : cell.values) {
                    *cursor++ = separator;
                    separator = ',';
                    integer(value);
                }
                *cursor++ = ']';
            }
            static const char bitTrue[] = ",\"cell-data-bool\":true,\"cell-data-int\":";
            static const char bitFalse[] = ",\"cell-data-bool\":false,\"cell-data-int\":";
            if (cell.boolValue)
                put(bitTrue, int(sizeof(bitTrue)) - 1);
            else
                put(bitFalse, int(sizeof(bitFalse)) - 1);
            integer(cell.intValue);
            put(cell.statusTail.constData(), cell.statusTail.size());
        };
        if (all) {
            for (const CellValue *cell : qAsConst(m_statusOrder))
                write(*cell);
        } else {
            // A set bit whose flag the object path consumed lists nothing.
            for (int word = 0; word < m_statusChangedBits.size(); ++word) {
                quint64 bits = m_statusChangedBits.at(word);
                m_statusChangedBits[word] = 0;
                // Takes the set bits from the lowest up, so cells appear in the order of
                // m_statusOrder. In word 1 with bits 1 and 3 set, the first pass gives index 65
                // and clears that bit, which leaves index 67 for the next.
                while (bits) {
                    const int index = word * 64 + qCountTrailingZeroBits(bits);
                    bits &= bits - 1;
                    CellValue *cell = m_statusOrder.at(index);
                    if (!cell->changed)
                        continue;
                    cell->changed = false;
                    write(*cell);
                }
            }
        }
        out.resize(int(cursor - out.constData()));
        if (out.size() > first) {
            out.append(']');
            written = true;
        } else {
            // Cut back to start rather than to first, so that the opening text of the list goes
            // too and the info part can open the object itself.
            out.truncate(start); // no cell changed: no "cells" key
        }
    }
    if (m_infoChanged || all) {
        if (!all)
            m_infoChanged = false;
        out.append(written ? ",\"info\":" : "{\"info\":");
        JsonTextWriter::appendString(Utils::statusName(m_statusLevel), out);
        out.append(",\"status\":");
        JsonTextWriter::appendString(m_statusText, out);
        written = true;
    }
    // Without all and without a change nothing was added, and out is as long as it was on entry.
    if (!written)
        return false;
    if (m_statusTextUuidText.isEmpty() || m_statusTextUuid != m_uuid) {
        m_statusTextUuid = m_uuid;
        m_statusTextUuidText.clear();
        JsonTextWriter::appendString(Utils::uuidToText(m_uuid), m_statusTextUuidText);
    }
    out.append(",\"uuid\":").append(m_statusTextUuidText).append('}');
    return true;
}

// Numbers the cells in the iteration order of m_cellValues and keeps pointers to their records.
// Both hold only as long as no record is added or removed, so code that does so must set
// m_statusOrderStale before the next status text is written.
void IO::makeStatusOrder()
{
    m_statusOrder.clear();
    m_statusOrder.reserve(m_cellValues.size());
    // Rounded up to whole words: 64 cells need one, 65 need two.
    m_statusChangedBits.fill(0, (m_cellValues.size() + 63) / 64);
    for (auto it = m_cellValues.begin(); it != m_cellValues.end(); ++it) {
        const int index = m_statusOrder.size();
        it->statusIndex = index;
        m_statusOrder.append(&it.value());
        // Made here for every cell, not at a cell's first change: a delta
        // then only copies text.
        if (it->statusTail.isEmpty()) {
            it->statusTail = QByteArrayLiteral(",\"cell-uuid\":");
            JsonTextWriter::appendString(Utils::uuidToText(it.key()), it->statusTail);
            it->statusTail.append('}');
        }
        // Carries over changes that onCellUpdate marked only by flag while the order was stale.
        if (it->changed)
            m_statusChangedBits[index / 64] |= quint64(1) << (index % 64);
    }
    m_statusOrderStale = false;
}

// Takes over a status object of the form statusToJson gives. Values equal to those held raise no
// signal; for changes, cellUpdate goes out per cell, then statusUpdate once, then infoUpdate if
// the level or text changed.
void IO::statusFromJson(const QJsonObject &status)
{
    bool infoChanged = false;
    bool anyCellChanged = false;
    const QJsonValue text = status.value(QStringLiteral("status"));
    const QJsonValue info = status.value(QStringLiteral("info"));
    // Both must be there, so a new text is never paired with a level from an earlier status.
    if (text.isString() && info.isString()) {
        Utils::setIfChanged(text.toString(), m_statusText, infoChanged);
        Utils::setIfChanged(int(Utils::statusFromName(info.toString())), m_statusLevel, infoChanged);
    }
    for (const QJsonValue &element : status.value(QStringLiteral("cells")).toArray()) {
        const QJsonObject cell = element.toObject();
        const QJsonValue uuidValue = cell.value(QStringLiteral("cell-uuid"));
        if (!element.isObject() || !uuidValue.isString())
            continue;
        const QUuid uuid = Utils::textToUuid(uuidValue);
        const auto found = m_cellValues.find(uuid);
        if (found == m_cellValues.end())
            continue;
        bool changed = false;
        // The format held here, not the message, decides which value is read: a Bool cell ignores
        // the "cell-data-int" that its entry also carries.
        switch (found->format) {
        case IOCommon::Bool: {
            const QJsonValue value = cell.value(QStringLiteral("cell-data-bool"));
            if (value.isBool())
                Utils::setIfChanged(value.toBool(), found->boolValue, changed);
            break;
        }
        case IOCommon::Int16:
        case IOCommon::Int32: {
            const QJsonValue value = cell.value(QStringLiteral("cell-data-int"));
            if (value.isDouble())
                Utils::setIfChanged(int(value.toInt()), found->intValue, changed);
            break;
        }
        case IOCommon::Array3:
        case IOCommon::Array6: {
            const QJsonArray values = cell.value(QStringLiteral("cell-data-6d")).toArray();
            // A short array leaves the remaining values as they were, entries past the sixth are
            // ignored, and one that is no number keeps the old value at its place.
            for (int i = 0; i < values.size() && i < 6; ++i) {
                if (values.at(i).isDouble())
                    Utils::setIfChanged(int(values.at(i).toInt()), found->values[size_t(i)], changed);
            }
            break;
        }
        }
        if (changed) {
            anyCellChanged = true;
            emit cellUpdate(uuid);
        }
    }
    if (infoChanged || anyCellChanged)
        emit statusUpdate(this);
    if (infoChanged)
        emit infoUpdate(this);
}
