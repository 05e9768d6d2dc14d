/*
 * Wraps the generated form around one IOTable: most buttons forward to the table, and
 * double-clicks on row heads come back from it as openUuid, which this window emits again.
 * Discovery goes to the container directly, so that slot does its own null check.
 */
#include "logic/ui/iosetup.h"

#include "logic/ui/iotable.h"
#include "motion/items.h"
#include "ui_iosetup.h"

#include <QHeaderView>

IOSetup::IOSetup(QWidget *parent) : QWidget(parent), m_ui(new Ui::IOSetup)
{
    m_ui->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("IOSetup"));
    setWindowTitle(tr("IO Setup"));
}

IOSetup::~IOSetup()
{
    delete m_ui;
}

IOTable *IOSetup::table() const
{
    return m_ui->ioTable;
}

void IOSetup::setItems(Items *items, int dark)
{
    m_container = items;
    // The unique connections here keep a second binding from doubling the signals, so one
    // double-click still asks for one window.
    connect(m_ui->ioTable->verticalHeader(), &QHeaderView::sectionDoubleClicked, m_ui->ioTable,
            &IOTable::verticalIOHeaderDoubleClicked, Qt::UniqueConnection);
    m_ui->ioTable->setItems(items, dark);
    connect(m_ui->ioTable, &IOTable::openUuid, this, &IOSetup::receivedOpenUuid, Qt::UniqueConnection);
}

void IOSetup::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
}

void IOSetup::on_addIO_clicked()
{
    m_ui->ioTable->addIo();
}

void IOSetup::on_copyIOButton_clicked()
{
    m_ui->ioTable->copySelected();
}

void IOSetup::on_removeIO_clicked()
{
    m_ui->ioTable->removeSelected();
}

void IOSetup::on_discoverIO_clicked()
{
    if (m_container)
        m_container->discoverAll(true);
}
