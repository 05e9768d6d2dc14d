/*
 * Shows the radio settings of a RadioClient and writes the user's changes back to it. updateWidget
 * reads everything from the client, on binding and on the refresh button, while m_filling keeps
 * the handlers from sending the values back.
 */
#include "comms/ui/radiosettingswidget.h"

#include "comms/radioclient.h"
#include "ui_radiosettingswidget.h"

#include <QSignalBlocker>

namespace {
// Rebuilds a device box and selects the current device. With the names "not set", "A" and "B", the
// setting "B" selects index 2, while a device that is no longer listed falls back to index 0.
void fill(QComboBox *box, const QStringList &names, const QString &current)
{
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems(names);
    // An empty setting is no device: the "not set" entry stands for it.
    const int index = current.isEmpty() ? -1 : names.indexOf(current);
    box->setCurrentIndex(index >= 0 ? index : 0);
}
} // namespace

RadioSettingsWidget::RadioSettingsWidget(QWidget *parent) : QWidget(parent), m_ui(new Ui::RadioSettingsWidget)
{
    m_ui->setupUi(this);
}

RadioSettingsWidget::~RadioSettingsWidget() = default;

void RadioSettingsWidget::setRadioClient(RadioClient *client)
{
    m_client = client;
    updateWidget();
}

void RadioSettingsWidget::updateWidget()
{
    if (!m_client)
        return;
    // The blocker in fill covers only the boxes; the slider's setValue emits valueChanged, so it
    // relies on this flag.
    m_filling = true;
    m_ui->enableRadioWidgetGroupBox->setChecked(m_client->isEnabled());
    m_ui->volumeHorizontalSlider->setValue(m_client->volume());
    fill(m_ui->inputComboBox, m_client->inputDeviceNames(), m_client->inputDevice());
    fill(m_ui->outputComboBox, m_client->outputDeviceNames(), m_client->outputDevice());
    m_filling = false;
}

void RadioSettingsWidget::on_refreshPushButton_clicked()
{
    updateWidget();
}

void RadioSettingsWidget::on_enableRadioWidgetGroupBox_clicked()
{
    // No check of m_filling is needed, as clicked comes from the user and not from setChecked.
    if (m_client)
        m_client->setEnabled(m_ui->enableRadioWidgetGroupBox->isChecked());
}

void RadioSettingsWidget::on_inputComboBox_currentIndexChanged(const QString &name)
{
    if (m_client && !m_filling)
        m_client->setInputDevice(name);
}

void RadioSettingsWidget::on_outputComboBox_currentIndexChanged(const QString &name)
{
    if (m_client && !m_filling)
        m_client->setOutputDevice(name);
}

void RadioSettingsWidget::on_volumeHorizontalSlider_valueChanged(int value)
{
    if (m_client && !m_filling)
        m_client->setVolume(value);
}
