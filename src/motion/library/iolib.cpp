/*
 * Keeps the description of one IO device and edits it by setting index, by column and by uuid.
 * Host, port and protocol are tested completely before they are stored, and storing an equal value
 * reports nothing. Datablocks enter the list through appendDatablock, whether they are made here
 * or read from JSON, which keeps their uuids unique within the entry. The entry owns them as plain
 * pointers, so a pointer from a lookup holds only until that datablock or cell is removed.
 */
#include "motion/library/iolib.h"

#include "core/utils.h"
#include "motion/library/libraryvalue.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

#include <limits>

IOLib::IOLib(const QString &uuidText, const QString &name, QObject *parent)
    : OneLib(OneLib::IOLib, uuidText, name, parent)
{
    setKeepsAppliedJson(false);
}

IOLib::~IOLib()
{
    // The list holds plain pointers and would not free the datablocks itself. No removal signals
    // are sent on this way out.
    qDeleteAll(m_datablocks);
}

QVariant IOLib::getSetting(int index) const
{
    if (index == 0)
        return m_ip;
    if (index == 1)
        return m_port;
    return IOCommon::protocolToString(m_protocol);
}

bool IOLib::setSetting(int index, const QVariant &value)
{
    const QString who = QStringLiteral("IO library entry \"%1\":").arg(name());
    if (index == 0) {
        const QString host = value.toString().trimmed();
        if (host.isEmpty()) {
            qCWarning(lcLibrary).noquote() << who << "an empty host is no host; kept" << m_ip;
            return false;
        }
        if (host != m_ip) {
            m_ip = host;
            reportChange();
        }
        return true;
    }
    if (index == 1) {
        int port = 0;
        // The number goes into a local first, so a refused value never reaches m_port. The range
        // is tested only after the conversion succeeded: 0 and 65536 are refused, 1 and 65535
        // pass.
        if (!LibraryValue::toInteger(value, &port) || port < 1 || port > 65535) {
            qCWarning(lcLibrary).noquote() << who << QStringLiteral("\"%1\"").arg(value.toString())
                                           << "is no port (an integer from 1 to 65535); kept" << m_port;
            return false;
        }
        if (port != m_port) {
            m_port = port;
            reportChange();
        }
        return true;
    }
    if (index == 2) {
        const QString key = value.toString();
        const IOCommon::Protocol protocol = IOCommon::protocolFromString(key);
        // The conversion from text has no failure result of its own, so the protocol is turned
        // back into its key and compared. Only a text that survives this round trip unchanged is
        // taken; anything else would silently select some other protocol.
        if (IOCommon::protocolToString(protocol) != key) {
            qCWarning(lcLibrary).noquote()
                << who << QStringLiteral("\"%1\"").arg(key) << "is no protocol key; kept"
                << IOCommon::protocolToString(m_protocol);
            return false;
        }
        if (protocol != m_protocol) {
            m_protocol = protocol;
            // The protocol is stored before the datablock is added, so a receiver of
            // datablockAdded already sees the entry as a tracking one. Datablocks that exist from
            // an earlier protocol are kept and none is added to them.
            if (protocol == IOCommon::Pozyx && m_datablocks.isEmpty())
                addDatablock();
            reportChange();
        }
        return true;
    }
    return false;
}

QVariant IOLib::getDatablockInformation(int column, const QUuid &datablockUuid) const
{
    return IOCommon::getDatablockInformation(column, datablockUuid, m_datablocks);
}

QVariant IOLib::getCellInformation(int column, const QUuid &datablockUuid, const QUuid &cellUuid) const
{
    return IOCommon::getCellInformation(column, datablockUuid, cellUuid, m_datablocks);
}

QVariant IOLib::getCellInformation(int column, const QUuid &cellUuid) const
{
    return IOCommon::getCellInformationByUuid(column, cellUuid, m_datablocks);
}

void IOLib::setDatablockInformation(int column, const QVariant &value, const QUuid &datablockUuid)
{
    IOCommon::Datablock *datablock = IOCommon::findDatablock(datablockUuid, m_datablocks);
    if (!datablock)
        return;
    bool changed = false;
    switch (column) {
    case 0:
        Utils::setIfChanged(value.toBool(), datablock->doWrite, changed);
        break;
    case 1:
        // Compared as key text, so an unknown key always counts as a change, even when the type it
        // yields is the one already held.
        if (value.toString() != IOCommon::registerTypeToString(datablock->type)) {
            datablock->type = IOCommon::registerTypeFromString(value.toString());
            changed = true;
        }
        break;
    case 2:
    case 3: {
        int number = 0;
        // Register and address share this number rule. Returning here leaves the datablock
        // untouched and reports nothing.
        if (!LibraryValue::toInteger(value, &number)) {
            qCWarning(lcLibrary).noquote()
                << QStringLiteral("IO library entry \"%1\": \"%2\" is no integer; kept")
                       .arg(name(), value.toString());
            return;
        }
        // The conditional yields the field itself and not a copy of it, so the chosen field is
        // what gets written: the register for column 2, the address for column 3.
        Utils::setIfChanged(number, column == 2 ? datablock->modbusRegister : datablock->address, changed);
        break;
    }
    case 4:
        Utils::setIfChanged(value.toString(), datablock->topic, changed);
        break;
    default:
        return;
    }
    if (changed)
        reportChange();
}

void IOLib::setCellInformation(int column, const QVariant &value, const QUuid &datablockUuid,
                               const QUuid &cellUuid)
{
    IOCommon::Cell *cell = IOCommon::findCell(datablockUuid, cellUuid, m_datablocks);
    if (!cell)
        return;
    bool changed = false;
    switch (column) {
    case 0:
        if (value.toString() != IOCommon::cellFormatToString(cell->format)) {
            cell->format = IOCommon::cellFormatFromString(value.toString());
            changed = true;
        }
        break;
    case 1:
        Utils::setIfChanged(value.toString(), cell->name, changed);
        break;
    case 2:
        Utils::setIfChanged(value.toString(), cell->unit, changed);
        break;
    case 3:
        Utils::setIfChanged(value.toString(), cell->filter, changed);
        break;
    default:
        return;
    }
    if (changed)
        reportChange();
}

QUuid IOLib::addDatablock()
{
    auto *datablock = new IOCommon::Datablock;
    // Continues the series of the last datablock: after one with register 40 the new one gets 41,
    // with the same do-write and type. Address and topic are not carried over.
    if (!m_datablocks.isEmpty()) {
        const IOCommon::Datablock *last = m_datablocks.last();
        datablock->doWrite = last->doWrite;
        datablock->type = last->type;
        // At the largest 32-bit value the addition would overflow, so the new datablock then keeps
        // its default register.
        if (last->modbusRegister < std::numeric_limits<qint32>::max())
            datablock->modbusRegister = last->modbusRegister + 1;
    }
    // Read before the hand-over, because appendDatablock takes ownership and deletes a datablock
    // that it refuses; the pointer must not be used after the call.
    const QUuid uuid = datablock->uuid;
    appendDatablock(datablock);
    return uuid;
}

bool IOLib::appendDatablock(IOCommon::Datablock *datablock)
{
    // The null test comes first, so the lookup never reads through a null pointer, and deleting
    // null does nothing. After a false result the caller's pointer is gone and must not be used or
    // deleted again.
    if (!datablock || IOCommon::findDatablock(datablock->uuid, m_datablocks)) {
        delete datablock;
        return false;
    }
    // In the list before the signal, so a receiver can already look the datablock up by the uuid
    // it is given.
    m_datablocks.append(datablock);
    emit datablockAdded(datablock->uuid);
    reportChange();
    return true;
}

void IOLib::removeDatablock(const QUuid &datablockUuid)
{
    IOCommon::Datablock *datablock = IOCommon::findDatablock(datablockUuid, m_datablocks);
    if (!datablock)
        return;
    while (!datablock->cells.isEmpty())
        removeCell(datablockUuid, datablock->cells.last()->uuid);
    m_datablocks.removeAll(datablock);
    delete datablock;
    emit datablockRemoved(datablockUuid);
    reportChange();
}

QUuid IOLib::addCell(const QUuid &datablockUuid)
{
    IOCommon::Datablock *datablock = IOCommon::findDatablock(datablockUuid, m_datablocks);
    if (!datablock)
        return QUuid();
    auto *cell = new IOCommon::Cell;
    if (!datablock->cells.isEmpty())
        cell->format = datablock->cells.last()->format;
    // The position is the cell count before the append plus one. In an entry named "Gate", the
    // third cell of a datablock with register 40 becomes "Gate - D40 :  3", with two blanks after
    // the colon. The text is fixed at this moment: renaming the entry or changing the register
    // later does not touch it.
    cell->name = name() + QStringLiteral(" - D") + QString::number(datablock->modbusRegister) +
                 QStringLiteral(" : ") + QLatin1Char(' ') + QString::number(datablock->cells.size() + 1);
    datablock->cells.append(cell);
    emit cellAdded(datablockUuid, cell->uuid);
    reportChange();
    return cell->uuid;
}

void IOLib::removeCell(const QUuid &datablockUuid, const QUuid &cellUuid)
{
    if (IOCommon::Datablock *datablock = IOCommon::findDatablock(datablockUuid, m_datablocks)) {
        if (IOCommon::Cell *cell = IOCommon::findCell(datablockUuid, cellUuid, m_datablocks)) {
            datablock->cells.removeAll(cell);
            delete cell;
        }
    }
    reportChange();
    emit cellRemoved(datablockUuid, cellUuid);
}

QJsonObject IOLib::toJson() const
{
    QJsonObject json = OneLib::toJson();
    json.insert(QStringLiteral("ip"), m_ip);
    json.insert(QStringLiteral("port"), m_port);
    json.insert(QStringLiteral("protocol"), IOCommon::protocolToString(m_protocol));
    QJsonArray blocks;
    // Written in list order, which is also the order in which fromJson appends them, so the
    // sequence survives saving and loading.
    for (const IOCommon::Datablock *datablock : m_datablocks)
        blocks.append(IOCommon::datablockToJson(datablock, false));
    json.insert(QStringLiteral("datablocks"), blocks);
    return json;
}

bool IOLib::fromJson(const QJsonObject &json)
{
    if (!OneLib::fromJson(json))
        return false;
    const QString who = QStringLiteral("IO library entry \"%1\":").arg(name());
    const QJsonValue ip = json.value(QStringLiteral("ip"));
    // Goes through setSetting and so gets the same trimming and refusal. The result is ignored on
    // purpose of the loop-free sequence here: a refused host does not keep the later keys from
    // being applied.
    if (ip.isString())
        setSetting(0, ip.toString());
    else if (!ip.isUndefined())
        qCWarning(lcLibrary).noquote() << who << "\"ip\" is no text; kept" << m_ip;
    const QJsonValue port = json.value(QStringLiteral("port"));
    // Stricter than setSetting, which also takes a text that reads as a number: "502" in quotes is
    // refused here. A number still has to pass the port range, so 70000 leaves the old port in
    // place.
    if (port.isDouble())
        setSetting(1, port.toDouble());
    else if (!port.isUndefined())
        qCWarning(lcLibrary).noquote() << who << "\"port\" is no number; kept" << m_port;
    const QJsonValue protocol = json.value(QStringLiteral("protocol"));
    if (protocol.isString()) {
        // Not through setSetting: JSON brings its own datablocks, none is
        // added for a tracking protocol here.
        const IOCommon::Protocol known = IOCommon::protocolFromString(protocol.toString());
        if (IOCommon::protocolToString(known) != protocol.toString())
            qCWarning(lcLibrary).noquote()
                << who << QStringLiteral("\"%1\"").arg(protocol.toString()) << "is no protocol key; kept"
                << IOCommon::protocolToString(m_protocol);
        else if (known != m_protocol) {
            m_protocol = known;
            reportChange();
        }
    } else if (!protocol.isUndefined())
        qCWarning(lcLibrary).noquote()
            << who << "\"protocol\" is no text; kept" << IOCommon::protocolToString(m_protocol);
    const QJsonValue blocks = json.value(QStringLiteral("datablocks"));
    // Without the key the present datablocks stay, whereas an empty array leaves the entry with
    // none.
    if (blocks.isArray()) {
        // A newer version replaces the datablocks (the same uuids again).
        while (!m_datablocks.isEmpty())
            removeDatablock(m_datablocks.last()->uuid);
        for (const QJsonValue &element : blocks.toArray()) {
            // An element that is no object turns into an empty one here, so it lacks the uuid and
            // is skipped by the same test.
            const QJsonObject object = element.toObject();
            if (!object.value(QStringLiteral("datablock-uuid")).isString()) {
                qCWarning(lcLibrary).noquote() << who << "skipped a datablock without \"datablock-uuid\"";
                continue;
            }
            // The new datablock is handed over in either case. When two elements carry the same
            // uuid the first one stays and the second is deleted by appendDatablock.
            if (!appendDatablock(IOCommon::datablockFromJson(object)))
                qCWarning(lcLibrary).noquote() << who << "skipped a datablock whose uuid it already holds";
        }
    } else if (!blocks.isUndefined()) {
        qCWarning(lcLibrary).noquote() << who << "\"datablocks\" is no array; kept the datablocks";
    }
    // True means that the common part was accepted; single keys may still have been refused and
    // left as they were.
    return true;
}
