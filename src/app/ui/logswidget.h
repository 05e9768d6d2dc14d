#pragma once

#include <QWidget>

class CommandLogTable;
class InternalLogTable;
class Logger;

// The "System Logs" page: the newest command-log and internal-log records
// in two tabs, refreshed by "Refresh Logs" only.
//
// Thread: GUI thread.
class LogsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LogsWidget(QWidget *parent = nullptr);

    // Binds both tables to the back end's logger (not owned); call once.
    void setLogger(Logger *logger);

    CommandLogTable *commandTable() const { return m_commandTable; }
    InternalLogTable *internalTable() const { return m_internalTable; }

public slots:
    void on_pushButton_clicked();

private:
    CommandLogTable *m_commandTable = nullptr;
    InternalLogTable *m_internalTable = nullptr;
};
