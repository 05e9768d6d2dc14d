/*
 * Shows the store of an ArtNetServer as a grid of numbers and its packet rate in a label. Changed
 * ids pass from dmxStorageUpdated through the coalescer to updateCell, which fetches the value
 * only when it draws.
 */
#include "comms/ui/artdmxwidget.h"

#include "comms/artnetcodec.h"
#include "comms/artnetserver.h"
#include "comms/ui/coalescedupdates.h"
#include "comms/ui/displaytable.h"
#include "ui_artdmxwidget.h"

#include <QTableWidgetItem>

namespace {
constexpr int ArtDmxWidgetRedrawPeriodMs = 50;
} // namespace

ArtDMXWidget::ArtDMXWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::ArtDMXWidget),
      m_updates(new CoalescedUpdates(
          ArtNetCodec::StoreSize, ArtDmxWidgetRedrawPeriodMs, [this](int id) { updateCell(id); }, this))
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("ArtNet DMX Server"));
    QStringList headers;
    for (int net = 0; net < ArtNetCodec::BlockCount; ++net)
        headers << QStringLiteral("Net %1").arg(net + 1);
    // The cells exist from construction on, so the page shows zeros until a server is bound and
    // sends changes.
    DisplayTable::fill(ui->tableWidget, headers, ArtNetCodec::BlockSize, 100, QStringLiteral("0"));
}

ArtDMXWidget::~ArtDMXWidget()
{
    delete ui;
}

void ArtDMXWidget::setArtNetServer(ArtNetServer *server)
{
    m_server = server;
    connect(server, &ArtNetServer::dmxStorageUpdated, this, &ArtDMXWidget::dmxStorageUpdated);
    connect(server, &ArtNetServer::dmxPackedPerSecondUpdated, this, &ArtDMXWidget::dmxPackedPerSecondUpdated);
}

QString ArtDMXWidget::rateText(double packetsPerSecond)
{
    // Padded to four characters with one decimal, so 7.5 gets a leading space and takes the same
    // number of characters as 44.0.
    return QStringLiteral("Receving: %1 pkg/s").arg(packetsPerSecond, 4, 'f', 1);
}

void ArtDMXWidget::dmxStorageUpdated(int id)
{
    m_updates->mark(id);
}

void ArtDMXWidget::updateCell(int id)
{
    if (!m_server)
        return;
    // Ids count through the store block by block: with blocks of 512, id 1030 is row 6 of column
    // 2, the one headed "Net 3".
    QTableWidgetItem *item = ui->tableWidget->item(id % ArtNetCodec::BlockSize, id / ArtNetCodec::BlockSize);
    if (item)
        item->setText(QString::number(m_server->dmxValue(id)));
}

void ArtDMXWidget::dmxPackedPerSecondUpdated()
{
    if (m_server)
        ui->label->setText(rateText(m_server->packetsPerSecondValue()));
}
