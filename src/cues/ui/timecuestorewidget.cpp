/*
 * Joins a form's buttons to the store table and passes the table's requests outward. The button
 * slots are connected by setupUi through their on_<object>_clicked names, so a renamed button
 * needs a renamed slot. A header double-click goes to the table, which looks up the uuid and emits
 * openStore, and this page emits it again for its owner.
 */
#include "timecuestorewidget.h"

#include "timecuestoretable.h"
#include "ui_timecuestorewidget.h"

#include <QHeaderView>

TimeCueStoreWidget::TimeCueStoreWidget(QWidget *parent) : QWidget(parent), ui(new Ui::TimeCueStoreWidget)
{
    ui->setupUi(this);
}

TimeCueStoreWidget::TimeCueStoreWidget(TimeCue *timeCue, Items *items, QWidget *parent)
    : TimeCueStoreWidget(parent)
{
    // The delegated constructor has already run setupUi, so the table that setTimeCue works on
    // exists.
    setTimeCue(timeCue, items);
}

TimeCueStoreWidget::~TimeCueStoreWidget()
{
    delete ui;
}

void TimeCueStoreWidget::setTimeCue(TimeCue *timeCue, Items *items)
{
    m_timeCue = timeCue;
    ui->storeWidget->setTimeCue(timeCue, items);
    ui->storeWidget->horizontalHeader()->setStretchLastSection(true);
    // Unique connections let setTimeCue run again without doubling them; a doubled one would ask
    // for two builders per double-click.
    connect(ui->storeWidget, &TimeCueStoreTable::openStore, this, &TimeCueStoreWidget::openStoreFromTable,
            Qt::UniqueConnection);
    connect(ui->storeWidget, &TimeCueStoreTable::closeStore, this, &TimeCueStoreWidget::closeStoreFromTable,
            Qt::UniqueConnection);
    connect(ui->storeWidget->verticalHeader(), &QHeaderView::sectionDoubleClicked, ui->storeWidget,
            &TimeCueStoreTable::verticalDeviceHeaderDoubleClicked, Qt::UniqueConnection);
    setWindowTitle(tr("Timecue Store"));
}

TimeCueStoreTable *TimeCueStoreWidget::table() const
{
    return ui->storeWidget;
}

void TimeCueStoreWidget::on_addNewButton_clicked()
{
    ui->storeWidget->addNew();
}

void TimeCueStoreWidget::on_deleteButton_clicked()
{
    ui->storeWidget->deleteSelected();
}

void TimeCueStoreWidget::openStoreFromTable(QUuid uuid)
{
    emit openStore(uuid);
}

void TimeCueStoreWidget::closeStoreFromTable(QUuid uuid)
{
    emit closeStore(uuid);
}

void TimeCueStoreWidget::on_loadButton_clicked()
{
    ui->storeWidget->loadSelected();
}

void TimeCueStoreWidget::on_releaseButton_clicked()
{
    ui->storeWidget->releaseSelected();
}
