#pragma once

#include <QPointer>
#include <QWidget>

class MediaServer;

namespace Ui {
class MediaServerWidget;
}

// The settings page of the tracking sender: emitter, destination address
// and port, and the button that restores the protocol's defaults. The
// protocol list is filled but hidden, so the protocol cannot be chosen here.
// Every edit goes straight to the bound sender, which stores it and signals
// settingsChanged; the page then refills itself. While it fills its fields
// (the updating flag) its handlers do nothing, so a refill calls no setter.
//
// Thread: GUI thread, like the sender's setters it calls.
class MediaServerWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit MediaServerWidget(QWidget *parent = nullptr);
    ~MediaServerWidget() override;

    // Binds the page (not owned) and fills it.
    void setMediaServer(MediaServer *mediaServer);

public slots:
    void refreshSettings();

private slots:
    // Connected by object name.
    void on_emitterComboBox_currentIndexChanged(const QString &arg1);
    void on_protocolComboBox_currentIndexChanged(int index);
    void on_ipAddressEdit_editingFinished();
    void on_portEdit_editingFinished();
    void on_defaultButton_clicked();

private:
    Ui::MediaServerWidget *m_ui;
    QPointer<MediaServer> m_mediaServer;
    bool m_updating = false;
};
