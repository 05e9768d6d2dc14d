/*
 * Joins the form's buttons to the store table and passes the table's open and close requests on as
 * its own signals. The table does the work on the selection; this page holds no store state.
 */
#include "timelinestorewidget.h"

#include "timelinestoretable.h"
#include "ui_timelinestorewidget.h"

#include <QHeaderView>

TimeLineStoreWidget::TimeLineStoreWidget(QWidget *parent) : QWidget(parent), ui(new Ui::TimeLineStoreWidget)
{
    // setupUi also connects the on_..._clicked slots by object name, so a button renamed in the
    // form loses its slot without a compile error.
    ui->setupUi(this);
}

TimeLineStoreWidget::TimeLineStoreWidget(TimeLine *timeLine, Items *items, QWidget *parent)
    : TimeLineStoreWidget(parent)
{
    setTimeLine(timeLine, items);
}

TimeLineStoreWidget::~TimeLineStoreWidget()
{
    // Frees only the form's pointer struct; the widgets are children of this page and go with it.
    delete ui;
}

void TimeLineStoreWidget::setTimeLine(TimeLine *timeLine, Items *items)
{
    m_timeLine = timeLine;
    ui->storeWidget->setTimeLine(timeLine, items);
    ui->storeWidget->horizontalHeader()->setStretchLastSection(true);
    // The unique connections keep a repeated setTimeLine from delivering each request twice.
    connect(ui->storeWidget, &TimeLineStoreTable::openStore, this, &TimeLineStoreWidget::openStoreFromTable,
            Qt::UniqueConnection);
    connect(ui->storeWidget, &TimeLineStoreTable::closeStore, this, &TimeLineStoreWidget::closeStoreFromTable,
            Qt::UniqueConnection);
    connect(ui->storeWidget->verticalHeader(), &QHeaderView::sectionDoubleClicked, ui->storeWidget,
            &TimeLineStoreTable::verticalDeviceHeaderDoubleClicked, Qt::UniqueConnection);
    setWindowTitle(tr("Timeline Store"));
}

TimeLineStoreTable *TimeLineStoreWidget::table() const
{
    return ui->storeWidget;
}

void TimeLineStoreWidget::on_addNewButton_clicked()
{
    ui->storeWidget->addNew();
}

void TimeLineStoreWidget::on_deleteButton_clicked()
{
    ui->storeWidget->deleteSelected();
}

void TimeLineStoreWidget::openStoreFromTable(QUuid uuid)
{
    emit openStore(uuid);
}

void TimeLineStoreWidget::closeStoreFromTable(QUuid uuid)
{
    emit closeStore(uuid);
}

void TimeLineStoreWidget::on_loadButton_clicked()
{
    ui->storeWidget->loadSelected();
}

void TimeLineStoreWidget::on_releaseButton_clicked()
{
    ui->storeWidget->releaseSelected();
}
