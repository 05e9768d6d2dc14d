/*
 * Puts the two log tables into tabs above a refresh button. The tables do the reading: binding a
 * logger loads both at once, and each click on the button makes both read again, whichever tab is
 * in front.
 */
#include "app/ui/logswidget.h"

#include "app/ui/commandlogtable.h"
#include "app/ui/internallogtable.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

LogsWidget::LogsWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogsWidget"));
    setWindowTitle(tr("Logs"));
    resize(544, 332);

    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    m_commandTable = new CommandLogTable(tabs);
    m_commandTable->setObjectName(QStringLiteral("commandTableLog"));
    m_internalTable = new InternalLogTable(tabs);
    m_internalTable->setObjectName(QStringLiteral("internalTableLog"));
    tabs->addTab(m_commandTable, tr("Command Logs"));
    tabs->addTab(m_internalTable, tr("Internal Logs"));
    tabs->setCurrentIndex(0);
    layout->addWidget(tabs);

    auto *refresh = new QPushButton(tr("Refresh Logs"), this);
    refresh->setObjectName(QStringLiteral("pushButton"));
    layout->addWidget(refresh);

    // Links the button to on_pushButton_clicked() by its object name "pushButton", so the name and
    // the slot must change together and the button must exist by now.
    QMetaObject::connectSlotsByName(this);
}

void LogsWidget::setLogger(Logger *logger)
{
    m_commandTable->setLogger(logger);
    m_internalTable->setLogger(logger);
}

void LogsWidget::on_pushButton_clicked()
{
    m_commandTable->reload();
    m_internalTable->reload();
}
