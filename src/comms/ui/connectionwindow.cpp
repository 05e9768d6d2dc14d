/*
 * Lets the operator choose or type a server address and passes it to the client link. A choice in
 * the box and an edited field both end in connectTo, which updates the field, stores the address
 * and reconnects from the stored value. The box is rebuilt whenever the link announces a new
 * server list, with m_updating keeping the rebuild from acting as a choice.
 */
#include "comms/ui/connectionwindow.h"

#include "ui_connectionwindow.h"

#include "comms/clientbrx.h"
#include "core/appproperties.h"

namespace {
// The position in this array is also the index passed to cloudHost, so names and configured hosts
// must keep the same order.
const char *const kCloudNames[SystemConfig::CloudHostCount] = {"Jupiter (FRA)", "Mars (AMS)", "Saturn (LON)"};
}

ConnectionWindow::ConnectionWindow(ClientBRX *link, AppProperties *settings, QWidget *parent)
    : ConnectionWindow(link, settings, SystemConfig::global(), parent)
{
}

ConnectionWindow::ConnectionWindow(ClientBRX *link, AppProperties *settings, const SystemConfig &config,
                                   QWidget *parent)
    : QWidget(parent), m_ui(new Ui::ConnectionWindow), m_link(link), m_settings(settings), m_config(config)
{
    m_ui->setupUi(this);
    connect(m_link, &ClientBRX::connectionStatusChanged, this, &ConnectionWindow::displayStatus);
    setWindowTitle(QStringLiteral("Connection to the Server"));
    // The field is set before serverListChanged runs, because that compares the field with the
    // announced addresses to find the selected entry.
    m_ui->hoistIpEdit->setText(m_settings->linkIp());
    displayStatus();
    serverListChanged();
    connect(m_link, &ClientBRX::serverListChanged, this, &ConnectionWindow::serverListChanged);
}

// Defined here, where Ui::ConnectionWindow is a complete type, as the unique_ptr needs it to
// delete the object.
ConnectionWindow::~ConnectionWindow() = default;

void ConnectionWindow::showWindow()
{
    show();
    raise();
}

void ConnectionWindow::displayStatus()
{
    m_ui->statusIndicatorLabel->setText(m_link->connectionStatusText());
}

void ConnectionWindow::serverListChanged()
{
    // Removing and adding entries moves the current index and emits its change signal; without the
    // flag a refill would reconnect.
    m_updating = true;
    QComboBox *box = m_ui->serverSelectBox;
    for (int i = box->count() - 1; i >= 0; --i)
        box->removeItem(i);
    for (int i = 0; i < SystemConfig::CloudHostCount; ++i)
        box->addItem(QString::fromLatin1(kCloudNames[i]), m_config.cloudHost(i));
    // Index 0 stays selected when no announced address equals the field; if several do, the last
    // one is selected.
    int selected = 0;
    const QString field = m_ui->hoistIpEdit->text();
    for (const ServerEntry &server : m_link->availableServers()) {
        box->addItem(server.name, server.address);
        if (server.address == field)
            selected = box->count() - 1;
    }
    box->setCurrentIndex(selected);
    m_updating = false;
}

void ConnectionWindow::on_serverSelectBox_currentIndexChanged(int index)
{
    if (m_updating || index < 0)
        return;
    const QString address = m_ui->serverSelectBox->itemData(index).toString();
    // A cloud entry without a configured host does nothing.
    if (address.isEmpty())
        return;
    connectTo(address);
}

void ConnectionWindow::on_hoistIpEdit_editingFinished()
{
    const QString text = m_ui->hoistIpEdit->text().trimmed();
    // Reconnecting drops a logged-in front end, which stops the stage: only
    // for a real change.
    if (text.isEmpty() || text == m_settings->linkIp())
        return;
    connectTo(text);
}

void ConnectionWindow::on_connectPushButton_clicked()
{
    // Connects to the stored address, not to what the field holds at the moment; connectTo
    // therefore has to store the new one before calling this.
    m_link->setServerAddress(m_settings->linkIp());
}

void ConnectionWindow::connectTo(const QString &address)
{
    m_ui->hoistIpEdit->setText(address);
    m_settings->setLinkIp(address);
    on_connectPushButton_clicked();
}
