/*
 * Shows the id of one tag entry in a text field and stores the typed text back as a number, when
 * editing ends or the frame asks for pending edits.
 */
#include "taglibsettings.h"

#include "motion/library/taglib.h"
#include "ui_taglibsettings.h"

TagLibSettings::TagLibSettings(QWidget *parent) : LibEditorFrame(parent), ui(new Ui::TagLibSettings)
{
    ui->setupUi(this);
}

TagLibSettings::~TagLibSettings()
{
    delete ui;
}

void TagLibSettings::setLib(TagLib *entry)
{
    bindEntry(entry);
}

void TagLibSettings::refreshOwnFields(bool locked)
{
    if (entry())
        showText(ui->deviceID, QString::number(entry()->id()), locked);
}

void TagLibSettings::commitOwnFields()
{
    ui->deviceID->deselect();
    on_deviceID_editingFinished();
}

void TagLibSettings::on_deviceID_editingFinished()
{
    if (!entry())
        return;
    bool ok = false;
    // Base 10 refuses 0x1F and reads 010 as 10.
    const int id = ui->deviceID->text().toInt(&ok, 10);
    entry()->setId(ok ? id : 0);
}
