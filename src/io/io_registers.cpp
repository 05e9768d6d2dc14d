// Register polling of a Modbus IO device and the one layout rule that
// places cells in registers, shared by reading and writing.
#include "io/io.h"

#include "io/iomodbus.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>

// One cell placed by the walk: registers [first, first + registers) of the
// datablock (0-based), and for a bool cell its bit in the first one.
struct IO::Placement
{
    // Not owned; a placement is valid only as long as the datablock it was made from.
    const IOCommon::Cell *cell = nullptr;
    int first = 0;
    int registers = 0; // 0 for array cells, which take no register
    // Stays -1 for cells that are not bool; the readers test for >= 0 to choose the bit path.
    int bit = -1;
};

// Walks the cells in list order, so reordering them moves their registers. With 16-bit registers,
// Bool, Bool, Int16, Bool, Int32 gives register 0 bits 0 and 1, register 1, register 2 bit 0, and
// registers 3 and 4. A null datablock gives an empty layout.
QVector<IO::Placement> IO::layout(const IOCommon::Datablock *datablock) const
{
    QVector<Placement> placements;
    if (!datablock)
        return placements;
    placements.reserve(datablock->cells.size());
    const int width = controlTechniques() ? 32 : 16; // bits per register
    int count = 0;                                   // registers taken so far
    int bit = 0;
    int previous = 0; // format of the previous cell; 0 = none
    for (const IOCommon::Cell *cell : datablock->cells) {
        Placement placement;
        placement.cell = cell;
        switch (cell->format) {
        case IOCommon::Bool:
            // Neighbouring bools share a register until it is full or another format comes between
            // them. Of 17 bools in a row at 16 bits, the last one lands in register 1, bit 0.
            if (previous != IOCommon::Bool || bit == width) {
                ++count;
                bit = 0;
            }
            // The register was already counted when its first bool opened it, hence the minus one.
            placement.first = count - 1;
            placement.registers = 1;
            placement.bit = bit++;
            break;
        case IOCommon::Int16:
            placement.first = count++;
            placement.registers = 1;
            break;
        case IOCommon::Int32:
            placement.first = count;
            // A Control Techniques register is 32 bits wide and holds the whole value; otherwise
            // the value is split over two.
            placement.registers = controlTechniques() ? 1 : 2;
            count += placement.registers;
            break;
        // Takes no register, but still ends a run of bools, since it becomes the previous format.
        case IOCommon::Array3:
        case IOCommon::Array6:
            placement.first = count;
            break;
        }
        previous = cell->format;
        placements.append(placement);
    }
    return placements;
}

// The highest end of a placement is the length of the request; it is 0 for a null datablock or one
// with array cells alone.
int IO::registerCount(const IOCommon::Datablock *datablock) const
{
    int count = 0;
    for (const Placement &placement : layout(datablock))
        count = qMax(count, placement.first + placement.registers);
    return count;
}

// Stores the received registers in the cell values and signals those that changed. Returns the
// number of registers the layout needs, which may be more than arrived.
int IO::mapRegistersToCells(const IOCommon::Datablock *datablock, const QVector<qint32> &values)
{
    const QVector<Placement> placements = layout(datablock);
    bool anyChanged = false;
    int count = 0;
    for (const Placement &placement : placements) {
        count = qMax(count, placement.first + placement.registers);
        // With a short reply, cells that lie wholly inside it are still updated and the others
        // keep their old value.
        if (placement.registers == 0 || placement.first + placement.registers > values.size())
            continue;
        const auto found = m_cellValues.find(placement.cell->uuid);
        if (found == m_cellValues.end())
            continue;
        const qint32 word = values.at(placement.first);
        bool changed = false;
        if (placement.bit >= 0) {
            // Shifting as unsigned keeps bit 31 of a 32-bit register free of sign handling.
            Utils::setIfChanged(bool((quint32(word) >> placement.bit) & 1u), found->boolValue, changed);
        } else if (placement.registers == 2) {
            // The high word comes first: registers 1 and 2 give 1 * 65536 + 2 = 65538. The mask
            // removes the sign bits of a negative low word, which would otherwise overwrite the
            // high half.
            const qint32 value =
                qint32((quint32(word) << 16) | (quint32(values.at(placement.first + 1)) & 0xFFFFu));
            Utils::setIfChanged(int(value), found->intValue, changed);
        } else {
            Utils::setIfChanged(int(word), found->intValue, changed);
        }
        if (changed) {
            anyChanged = true;
            emit cellUpdate(placement.cell->uuid);
        }
    }
    // Sent once after the loop, however many cells changed.
    if (anyChanged)
        emit statusUpdate(this);
    return count;
}

// The reverse of mapRegistersToCells, using the same layout, so a value is written to the place it
// is read from.
QVector<qint32> IO::makeWriteRegisters(const IOCommon::Datablock *datablock) const
{
    const QVector<Placement> placements = layout(datablock);
    int count = 0;
    for (const Placement &placement : placements)
        count = qMax(count, placement.first + placement.registers);
    // Starts from zero, so a cell without a stored value is written as 0; a write always covers
    // the whole block.
    QVector<qint32> words(count, 0);
    for (const Placement &placement : placements) {
        const CellValue *value = cellValue(placement.cell->uuid);
        if (placement.registers == 0 || !value)
            continue;
        qint32 &word = words[placement.first];
        if (placement.bit >= 0) {
            const quint32 mask = 1u << placement.bit;
            // Changes just this cell's bit, since other bools may already have put theirs into the
            // same word.
            word = qint32(value->boolValue ? quint32(word) | mask : quint32(word) & ~mask);
        } else if (placement.registers == 2) {
            // High word first, as in reading: 65538 becomes 1 and 2.
            word = value->intValue >> 16;
            words[placement.first + 1] = value->intValue & 0xFFFF;
        } else {
            word = value->intValue;
        }
    }
    return words;
}

// Needs a datablock that is not null. The first problem found is the one reported, with the size
// tested before unit identifier and start register.
bool IO::checkRequestFits(const IOCommon::Datablock *datablock, int count, bool write)
{
    QString problem;
    const int limit =
        write ? IOModbus::maxWriteCount(controlTechniques()) : IOModbus::maxReadCount(controlTechniques());
    if (count > limit)
        problem = QStringLiteral("takes %1 registers, more than one request can %2 (%3)")
                      .arg(count)
                      .arg(write ? QStringLiteral("write") : QStringLiteral("read"))
                      .arg(limit);
    else if (datablock->address < 0 || datablock->address > 255)
        problem = QStringLiteral("has unit identifier %1, outside 0 to 255").arg(datablock->address);
    else if (datablock->modbusRegister < 0 || datablock->modbusRegister > 0xFFFF)
        problem = QStringLiteral("starts at register %1, outside 0 to 65535").arg(datablock->modbusRegister);

    if (problem.isEmpty()) {
        // Forgetting the old problem lets the same one be logged again if it returns later.
        m_refusedBlocks.remove(datablock->uuid);
        return true;
    }
    // One diagnostic per datablock until its problem changes.
    if (m_refusedBlocks.value(datablock->uuid) != problem) {
        m_refusedBlocks.insert(datablock->uuid, problem);
        qCWarning(lcIo).noquote() << "@IO" << m_name << "datablock" << Utils::uuidToText(datablock->uuid)
                                  << problem << "; it is not" << (write ? "written" : "polled");
    }
    return false;
}

// Queues one read request per datablock that has registers; clients never poll.
void IO::loadRegisters()
{
    if (m_isClient || !m_modbusLink || !isModbus())
        return;
    for (const IOCommon::Datablock *datablock : qAsConst(m_datablocks)) {
        const int count = registerCount(datablock);
        // The zero test must come first: it also stops a null datablock, for which the layout is
        // empty, before checkRequestFits uses it.
        if (count == 0 || !checkRequestFits(datablock, count, false))
            continue;
        m_modbusLink->addRequest(Utils::uuidToText(datablock->uuid), datablock->address,
                                 datablock->modbusRegister, count,
                                 datablock->type == IOCommon::HoldingRegister ? 1 : 0,
                                 m_protocol == IOCommon::ModbusRegCorrection, controlTechniques());
    }
}

// Writes all registers of the block from the stored cell values, even if a single cell changed.
// The result is false when nothing was handed to the link.
bool IO::writeDatablock(const QUuid &datablockUuid)
{
    const IOCommon::Datablock *datablock = IOCommon::findDatablock(datablockUuid, m_datablocks);
    if (m_isClient || !m_modbusLink || !isModbus() || !datablock || !isDatablockWritable(datablockUuid))
        return false;
    const QVector<qint32> words = makeWriteRegisters(datablock);
    if (words.isEmpty() || !checkRequestFits(datablock, words.size(), true))
        return false;
    return m_modbusLink->addWriteRequest(Utils::uuidToText(datablock->uuid), datablock->address,
                                         datablock->modbusRegister, words,
                                         m_protocol == IOCommon::ModbusRegCorrection, controlTechniques());
}

// Accepts just the register command and finds the datablock by the uuid under which loadRegisters
// made the request.
void IO::receiveRegisters(QString command, QJsonObject dataObject)
{
    if (command != QLatin1String("io-received-registers"))
        return;
    const QJsonValue data = dataObject.value(QStringLiteral("data"));
    // The datablock may have been removed since the request was made; its reply is then ignored.
    const IOCommon::Datablock *datablock = IOCommon::findDatablock(
        Utils::textToUuid(dataObject.value(QStringLiteral("register-uuid"))), m_datablocks);
    if (!datablock || !data.isArray())
        return;
    QVector<qint32> values;
    for (const QJsonValue &value : data.toArray()) {
        if (value.isDouble())
            values.append(value.toInt());
    }
    mapRegistersToCells(datablock, values);
}
