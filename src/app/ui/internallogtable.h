#pragma once

#include "show/logger.h"

#include <QPointer>
#include <QTableWidget>

// The newest internal-log records of the logger, newest first: time, from, to and data. A
// snapshot: rebuilt by reload() only. Rows hold copies of the texts.
//
// Thread: GUI thread; the logger lives in the worker thread and is read
// only through its locked value copies.
class InternalLogTable : public QTableWidget
{
    Q_OBJECT
public:
    // Records shown by a reload.
    static constexpr int ShownRecords = 101;

    explicit InternalLogTable(QWidget *parent = nullptr);

    // Stores the logger (not owned), then reloads.
    void setLogger(Logger *logger);
    void reload();
    int rowForRecord(quint64 id) const;

public slots:
    // Appends a row for the record (read at once; the pointer is not kept).
    void internalLogAdded(Logger::InternalLogRecord *record);
    // Writes the record's texts into its row; ignored without a row.
    void setInternalLogInformation(Logger::InternalLogRecord *record);

private:
    QPointer<Logger> m_logger; // not owned
};
