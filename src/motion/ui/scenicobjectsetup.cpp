/*
 * Wraps a scenic object table in a window with buttons: add, remove and copy clicks go straight to
 * the table, and the table's openUuid passes through to the window's own signal.
 */
#include "scenicobjectsetup.h"

#include "scenicobjecttable.h"
#include "ui_scenicobjectsetup.h"

#include <QHeaderView>

ScenicObjectSetup::ScenicObjectSetup(Items *items, QWidget *parent)
    : QWidget(parent), ui(new Ui::ScenicObjectSetup)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Scene Setup"));
    // The double-click runs a slot of the table itself; an openUuid the table emits reaches the
    // window through the connection made below.
    connect(ui->scenicObjectTable->verticalHeader(), &QHeaderView::sectionDoubleClicked,
            ui->scenicObjectTable, &ScenicObjectTable::verticalScenicObjectHeaderDoubleClicked);
    ui->scenicObjectTable->setItems(items, false);
    connect(ui->scenicObjectTable, &ScenicObjectTable::openUuid, this, &ScenicObjectSetup::receivedOpenUuid);
}

ScenicObjectSetup::~ScenicObjectSetup()
{
    // Frees only the struct of pointers; the table and buttons are deleted as children of the
    // window.
    delete ui;
}

ScenicObjectTable *ScenicObjectSetup::table() const
{
    return ui->scenicObjectTable;
}

void ScenicObjectSetup::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
}

void ScenicObjectSetup::on_addButton_clicked()
{
    ui->scenicObjectTable->addScenicObject();
}

void ScenicObjectSetup::on_removeButton_clicked()
{
    ui->scenicObjectTable->removeSelected();
}

void ScenicObjectSetup::on_copyButton_clicked()
{
    ui->scenicObjectTable->copySelected();
}
