/*
 * Shows the command slots of an ArtDMXCommand in a table and its packet rate in a label. A change
 * signal carries only a slot id; the id is marked in the coalescer, whose timer later calls
 * updateRow, and that reads the slot afresh and rewrites the row. setArtDMXCommand both binds the
 * source and creates the cells, so until it has run there is nothing to update.
 */
#include "comms/ui/artdmxcommandwidget.h"

#include "comms/artdmxcommand.h"
#include "comms/ui/artdmxwidget.h"
#include "comms/ui/coalescedupdates.h"
#include "comms/ui/displaytable.h"
#include "ui_artdmxcommandwidget.h"

#include <QTableWidgetItem>

namespace {
constexpr int ArtDmxCommandWidgetRedrawPeriodMs = 50;
// Has to match the number of headers given to DisplayTable::fill and the entries of texts in
// updateRow.
constexpr int ColumnCount = 5;
} // namespace

ArtDMXCommandWidget::ArtDMXCommandWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::ArtDMXCommandWidget),
      m_updates(new CoalescedUpdates(
          ArtDMXCommand::SlotCount, ArtDmxCommandWidgetRedrawPeriodMs, [this](int id) { updateRow(id); },
          this))
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("ArtNet DMX Commands"));
}

ArtDMXCommandWidget::~ArtDMXCommandWidget()
{
    delete ui;
}

void ArtDMXCommandWidget::setArtDMXCommand(ArtDMXCommand *command)
{
    m_command = command;
    connect(command, &ArtDMXCommand::dmxCommandUpdated, this, &ArtDMXCommandWidget::dmxCommandUpdated);
    connect(command, &ArtDMXCommand::dmxPkgPerSecond, this, &ArtDMXCommandWidget::dmxPkgPerSecond);
    DisplayTable::fill(ui->tableWidget,
                       {QStringLiteral("Position"), QStringLiteral("Speed"), QStringLiteral("Accel"),
                        QStringLiteral("Decel"), QStringLiteral("Command")},
                       ArtDMXCommand::SlotCount, 150, QStringLiteral("(0)"));
}

void ArtDMXCommandWidget::dmxCommandUpdated(int id)
{
    m_updates->mark(id);
}

// mark has already dropped ids outside 0 to SlotCount - 1, so id can be used directly as the table
// row.
void ArtDMXCommandWidget::updateRow(int id)
{
    if (!m_command)
        return;
    const DmxCommandSlot slot = m_command->commandSlot(id);
    // A position of 1250 with raw value 80 reads "1250 mm (80)"; each arg call fills the lowest
    // placeholder still left, so the order of the two calls matters.
    const QString texts[ColumnCount] = {
        QStringLiteral("%1 mm (%2)").arg(slot.position).arg(slot.rawPosition),
        QStringLiteral("%1 mm/s (%2)").arg(slot.speed).arg(slot.rawSpeed),
        QStringLiteral("%1 mm/s² (%2)").arg(slot.accel).arg(slot.rawAccel),
        QStringLiteral("%1 mm/s² (%2)").arg(slot.decel).arg(slot.rawDecel),
        (slot.active ? QStringLiteral("GO (%1)") : QStringLiteral("STOP (%1)")).arg(slot.command)};
    for (int column = 0; column < ColumnCount; ++column) {
        if (QTableWidgetItem *item = ui->tableWidget->item(id, column))
            item->setText(texts[column]);
    }
}

void ArtDMXCommandWidget::dmxPkgPerSecond(double pkgsec)
{
    ui->label->setText(ArtDMXWidget::rateText(pkgsec));
}
