/*
 * Hosts the top-cue table and forwards its open and close requests as the page's own signals, so a
 * host connects only to the page. The buttons call straight into the table, which does the work.
 * setSimpleCue hands the model to the table and wires the signals; it may be called again for
 * another SimpleCue.
 */
#include "simplecuetopcuewidget.h"

#include "simplecuetopcuetable.h"
#include "ui_simplecuetopcuewidget.h"

#include <QHeaderView>

SimpleCueTopCueWidget::SimpleCueTopCueWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::SimpleCueTopCueWidget)
{
    ui->setupUi(this);
}

SimpleCueTopCueWidget::SimpleCueTopCueWidget(SimpleCue *simpleCue, Items *items, QWidget *parent)
    : SimpleCueTopCueWidget(parent)
{
    setSimpleCue(simpleCue, items);
}

SimpleCueTopCueWidget::~SimpleCueTopCueWidget()
{
    delete ui;
}

void SimpleCueTopCueWidget::setSimpleCue(SimpleCue *simpleCue, Items *items)
{
    m_simpleCue = simpleCue;
    ui->topCueWidget->setSimpleCue(simpleCue, items);
    ui->topCueWidget->horizontalHeader()->setStretchLastSection(true);
    // Qt::UniqueConnection keeps a repeated setSimpleCue from doubling these links, which would
    // emit openTopCue twice for one request. It works with member function pointers but not with
    // lambdas.
    connect(ui->topCueWidget, &SimpleCueTopCueTable::openTopCue, this,
            &SimpleCueTopCueWidget::openTopCueFromTable, Qt::UniqueConnection);
    connect(ui->topCueWidget, &SimpleCueTopCueTable::closeTopCue, this,
            &SimpleCueTopCueWidget::closeTopCueFromTable, Qt::UniqueConnection);
    connect(ui->topCueWidget->verticalHeader(), &QHeaderView::sectionDoubleClicked, ui->topCueWidget,
            &SimpleCueTopCueTable::verticalDeviceHeaderDoubleClicked, Qt::UniqueConnection);
    setWindowTitle(tr("Timecue TopCue"));
}

SimpleCueTopCueTable *SimpleCueTopCueWidget::table() const
{
    return ui->topCueWidget;
}

void SimpleCueTopCueWidget::on_addNewButton_clicked()
{
    ui->topCueWidget->addNew();
}

void SimpleCueTopCueWidget::on_deleteButton_clicked()
{
    ui->topCueWidget->deleteSelected();
}

void SimpleCueTopCueWidget::openTopCueFromTable(QUuid uuid)
{
    emit openTopCue(uuid);
}

void SimpleCueTopCueWidget::closeTopCueFromTable(QUuid uuid)
{
    emit closeTopCue(uuid);
}
