/*
 * Builds the broker page in code and links the broker's output to the text view. Pressing the
 * button appends what takeText returns and sets the hold flag; while it is set, updateText appends
 * each arriving piece, and release clears it. The check box writes the stored setting.
 */
#include "logic/ui/mosquittobrokerwidget.h"

#include "core/appproperties.h"
#include "core/ui/freetext.h"
#include "logic/mosquittobroker.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QTextEdit>

bool MosquittoBrokerWidget::s_hold = false;

MosquittoBrokerWidget::MosquittoBrokerWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MosquittoBrokerWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(552, 225);
    auto *layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("gridLayout"));
    m_checkBox = new QCheckBox(QStringLiteral("Activate MQTT Mosquitto Broker"), this);
    m_checkBox->setObjectName(QStringLiteral("mqttMoquittoBrokercheckBox"));
    m_button = new QPushButton(QStringLiteral("Update Debug Messages  (Press and Hold)"), this);
    m_button->setObjectName(QStringLiteral("pushButton"));
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("mqttMosquittoText"));
    // The broker's messages, not a field for text: Space stops here too.
    FreeText::mark(m_text, false);
    layout->addWidget(m_checkBox, 1, 0);
    layout->addWidget(m_button, 1, 1);
    layout->addWidget(m_text, 2, 0, 1, 2);
    // Slots are matched by object name, so this runs after the children exist and are named.
    // Renaming "pushButton" without its slots would leave the button without effect.
    QMetaObject::connectSlotsByName(this);
}

void MosquittoBrokerWidget::setBroker(MosquittoBroker *broker, AppProperties *settings)
{
    m_broker = broker;
    m_settings = settings;
    connect(broker, &MosquittoBroker::updateText, this, &MosquittoBrokerWidget::updateText);
    // setChecked doesn't emit clicked, so loading the stored state doesn't write it back.
    m_checkBox->setChecked(settings->mqttBrokerActive());
}

void MosquittoBrokerWidget::updateText(QString text, bool)
{
    // Text arriving while no button is held isn't kept here; the next press asks the broker for
    // it.
    if (s_hold)
        m_text->append(text);
}

void MosquittoBrokerWidget::on_mqttMoquittoBrokercheckBox_clicked()
{
    if (m_settings)
        m_settings->setMqttBrokerActive(m_checkBox->isChecked());
}

void MosquittoBrokerWidget::on_pushButton_pressed()
{
    if (m_broker)
        m_text->append(m_broker->takeText());
    s_hold = true;
}

void MosquittoBrokerWidget::on_pushButton_released()
{
    s_hold = false;
}
