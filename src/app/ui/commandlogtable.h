#pragma once

#include "show/logger.h"

#include <QPointer>
#include <QTableWidget>

// The newest command-log records of the logger, newest first: time, user, group, command and data (not the
// access level). A snapshot: rebuilt by reload() only. Rows hold copies of the texts.
//
// Thread: GUI thread; the logger lives in the worker thread and is read
// only through its locked value copies.
class CommandLogTable : public QTableWidget
{
    Q_OBJECT
public:
    // Records shown by a reload.
    static constexpr int ShownRecords = 101;

    explicit CommandLogTable(QWidget *parent = nullptr);

    // Stores the logger (not owned), then reloads.
    void setLogger(Logger *logger);
    void reload();
    int rowForRecord(quint64 id) const;

public slots:
    // Appends a row for the record (read at once; the pointer is not kept).
    void commandLogAdded(Logger::CommandLogRecord *record);
    // Writes the record's texts into its row; ignored without a row.
    void setCommandLogInformation(Logger::CommandLogRecord *record);

private:
    QPointer<Logger> m_logger; // not owned
};
