#pragma once

#include <QWidget>

#include <memory>

class RadioClient;

namespace Ui {
class RadioSettingsWidget;
}

// The intercom page of the settings window: intercom on or off,
// microphone and speaker device, speaker volume. Shows the client's state
// when bound and on "Refresh"; every change applies and saves at once.
//
// Thread: GUI thread.
class RadioSettingsWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit RadioSettingsWidget(QWidget *parent = nullptr);
    ~RadioSettingsWidget() override;

    void setRadioClient(RadioClient *client);
    void updateWidget();

private slots:
    void on_refreshPushButton_clicked();
    void on_enableRadioWidgetGroupBox_clicked();
    void on_inputComboBox_currentIndexChanged(const QString &name);
    void on_outputComboBox_currentIndexChanged(const QString &name);
    // Every value change, by drag, key or click on the groove.
    void on_volumeHorizontalSlider_valueChanged(int value);

private:
    std::unique_ptr<Ui::RadioSettingsWidget> m_ui;
    RadioClient *m_client = nullptr;
    bool m_filling = false;
};
