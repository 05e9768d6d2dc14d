#pragma once

#include <QWidget>

class AppProperties;
class MosquittoBroker;
class QCheckBox;
class QPushButton;
class QTextEdit;

// The "Mosquitto Broker (MQTT)" settings page: a check box that switches
// the broker setting, and a view of the broker's output while the button is
// held down (the output collected so far at each press, then what arrives
// while it is held).
//
// Thread: GUI thread; the broker's output arrives as queued calls.
class MosquittoBrokerWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit MosquittoBrokerWidget(QWidget *parent = nullptr);

    // Once, after construction (neither owned).
    void setBroker(MosquittoBroker *broker, AppProperties *settings);

public slots:
    void updateText(QString text, bool error);
    void on_mqttMoquittoBrokercheckBox_clicked();
    void on_pushButton_pressed();
    void on_pushButton_released();

private:
    QCheckBox *m_checkBox = nullptr;
    QPushButton *m_button = nullptr;
    QTextEdit *m_text = nullptr;
    MosquittoBroker *m_broker = nullptr;
    AppProperties *m_settings = nullptr;
    // One for the whole program: set while a page's button is held.
    static bool s_hold;
};
