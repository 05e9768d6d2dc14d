/*
 * Shows internal records as table rows, each found again by the record's number. A reload empties
 * the table and feeds the records one by one through internalLogAdded(), which creates the row
 * first and then has its texts filled in.
 */
#include "app/ui/internallogtable.h"

#include "app/ui/logtablerows.h"

InternalLogTable::InternalLogTable(QWidget *parent) : QTableWidget(parent)
{
    LogTableRows::setColumns(this,
                             {{tr("Time"), 150}, {tr("From"), 150}, {tr("To"), 150}, {tr("Data"), 300}});
}

void InternalLogTable::setLogger(Logger *logger)
{
    m_logger = logger;
    reload();
}

void InternalLogTable::reload()
{
    // A null logger gives an empty list, so the table is cleared rather than left with stale rows.
    LogTableRows::refill(
        this, m_logger ? m_logger->newestInternalRecords(ShownRecords) : QList<Logger::InternalLogRecord>(),
        &InternalLogTable::internalLogAdded);
}

int InternalLogTable::rowForRecord(quint64 id) const
{
    return LogTableRows::rowForId(this, id);
}

void InternalLogTable::internalLogAdded(Logger::InternalLogRecord *record)
{
    if (!record)
        return;
    // The row has to exist before the next call, which looks it up by number and gives up without
    // one.
    LogTableRows::appendRow(this, record->number);
    setInternalLogInformation(record);
}

void InternalLogTable::setInternalLogInformation(Logger::InternalLogRecord *record)
{
    if (!record)
        return;
    const int row = rowForRecord(record->number);
    if (row < 0)
        return;
    LogTableRows::setTexts(this, row,
                           {record->time.toString(Qt::TextDate), record->from, record->to, record->data});
}
