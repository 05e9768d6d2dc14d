/*
 * Connects the fields of the settings page to a MediaServer. The edit handlers pass values to the
 * sender, and refreshSettings copies the sender's state back into the fields whenever
 * settingsChanged arrives. The combo boxes show a text but keep the matching name as item data,
 * and that name is what gets converted and looked up.
 */
#include "comms/ui/mediaserverwidget.h"

#include "comms/mediaserver.h"
#include "ui_mediaserverwidget.h"

MediaServerWidget::MediaServerWidget(QWidget *parent) : QWidget(parent), m_ui(new Ui::MediaServerWidget)
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Position Tracking Sender"));
    m_ui->protocolComboBox->hide();
}

MediaServerWidget::~MediaServerWidget()
{
    delete m_ui;
}

void MediaServerWidget::setMediaServer(MediaServer *mediaServer)
{
    // A sender bound earlier must no longer refill the page. The QPointer is null by itself if
    // that sender has been destroyed.
    if (m_mediaServer)
        disconnect(m_mediaServer, nullptr, this, nullptr);
    m_mediaServer = mediaServer;
    if (mediaServer)
        connect(mediaServer, &MediaServer::settingsChanged, this, &MediaServerWidget::refreshSettings);
    // With a null sender this returns at once, so the fields keep their last contents.
    refreshSettings();
}

void MediaServerWidget::refreshSettings()
{
    if (!m_mediaServer)
        return;
    // Clearing, filling and selecting in a combo box emit currentIndexChanged; unguarded, the
    // first entry added would be written to the sender as if chosen.
    m_updating = true;
    m_ui->ipAddressEdit->setText(m_mediaServer->ipAddress());
    m_ui->portEdit->setText(QString::number(m_mediaServer->port()));

    m_ui->protocolComboBox->clear();
    for (int protocol = 0; protocol < 3; ++protocol)
        m_ui->protocolComboBox->addItem(MediaServer::protocolText(protocol),
                                        MediaServer::protocolName(protocol));
    // findData gives -1 for a name not in the list, which leaves the box without a selection.
    m_ui->protocolComboBox->setCurrentIndex(
        m_ui->protocolComboBox->findData(MediaServer::protocolName(m_mediaServer->protocol())));

    m_ui->emitterComboBox->clear();
    for (int emitter = 0; emitter < 3; ++emitter)
        m_ui->emitterComboBox->addItem(MediaServer::emitterText(emitter), MediaServer::emitterName(emitter));
    m_ui->emitterComboBox->setCurrentIndex(
        m_ui->emitterComboBox->findData(MediaServer::emitterName(m_mediaServer->emitter())));
    m_updating = false;
}

void MediaServerWidget::on_emitterComboBox_currentIndexChanged(const QString &arg1)
{
    Q_UNUSED(arg1)
    if (m_updating || !m_mediaServer)
        return;
    // The signal's argument is the displayed text, so the name is read from the current item's
    // data instead.
    m_mediaServer->setEmitter(MediaServer::emitterFromName(m_ui->emitterComboBox->currentData().toString()));
}

void MediaServerWidget::on_protocolComboBox_currentIndexChanged(int index)
{
    Q_UNUSED(index)
    if (m_updating || !m_mediaServer)
        return;
    m_mediaServer->setProtocol(
        MediaServer::protocolFromName(m_ui->protocolComboBox->currentData().toString()));
}

void MediaServerWidget::on_ipAddressEdit_editingFinished()
{
    if (m_updating || !m_mediaServer)
        return;
    m_mediaServer->setIpAddress(m_ui->ipAddressEdit->text());
}

void MediaServerWidget::on_portEdit_editingFinished()
{
    if (m_updating || !m_mediaServer)
        return;
    // Not a number: 0.
    m_mediaServer->setPort(m_ui->portEdit->text().toInt(nullptr, 10));
}

void MediaServerWidget::on_defaultButton_clicked()
{
    // The fields aren't touched here; they follow when the sender signals settingsChanged.
    if (m_mediaServer)
        m_mediaServer->setDefaults();
}
