/*
 * Shows command records as table rows. Both setLogger() and the reload() slot path end in
 * LogTableRows::refill(), which empties the table and hands each record back to commandLogAdded().
 * That adds a row keyed by the record's number, and the texts are then written by looking the
 * number up again.
 */
#include "app/ui/commandlogtable.h"

#include "app/ui/logtablerows.h"

CommandLogTable::CommandLogTable(QWidget *parent) : QTableWidget(parent)
{
    LogTableRows::setColumns(this, {{tr("Time"), 150},
                                    {tr("Username"), 150},
                                    {tr("Group"), 150},
                                    {tr("Command"), 150},
                                    {tr("Data"), 1000}});
}

void CommandLogTable::setLogger(Logger *logger)
{
    m_logger = logger;
    reload();
}

void CommandLogTable::reload()
{
    // Without a logger, or once it has been destroyed, the empty list still clears the old rows.
    LogTableRows::refill(
        this, m_logger ? m_logger->newestCommandRecords(ShownRecords) : QList<Logger::CommandLogRecord>(),
        &CommandLogTable::commandLogAdded);
}

int CommandLogTable::rowForRecord(quint64 id) const
{
    return LogTableRows::rowForId(this, id);
}

void CommandLogTable::commandLogAdded(Logger::CommandLogRecord *record)
{
    if (!record)
        return;
    LogTableRows::appendRow(this, record->number);
    setCommandLogInformation(record);
}

void CommandLogTable::setCommandLogInformation(Logger::CommandLogRecord *record)
{
    if (!record)
        return;
    const int row = rowForRecord(record->number);
    if (row < 0)
        return;
    // The order must match the columns set in the constructor, since texts are placed by position.
    LogTableRows::setTexts(
        this, row,
        {record->time.toString(Qt::TextDate), record->user, record->group, record->command, record->data});
}
