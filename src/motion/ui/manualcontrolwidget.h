#pragma once

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

class Device;
class Items;

namespace Ui {
class ManualControlWidget;
}

// A narrow manual-control panel for one device of the show: a device list
// ("Empty" first, then every device by name, its uuid's 16 bytes as the
// item's data), an image of the kind of travel, an LCD with the commanded
// speed and three dials (accel, decel, speed) whose ranges follow the
// chosen device. A host feeds it a manual input (percent of the speed dial,
// signed; an active flag): active moves the device toward its travel limit
// in the input's direction, inactive stops it. Every move and stop is a
// remote command.
//
// A device leaving the show (Items::deviceRemoved, emitted before the
// device leaves the list) is dropped at once from the list and from the
// selection, and never used afterwards; the device is held by guarded
// pointer.
//
// Thread: GUI thread only.
class ManualControlWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit ManualControlWidget(QWidget *parent = nullptr);
    ~ManualControlWidget() override;

    // Binds the panel once (a second call is refused with a message).
    // colourScheme 1: white dials, else blue. image 0 up-down, 1
    // left-right, 2 rotation; any other leaves the three images.
    void setup(Items *items, int colourScheme, int image);
    void setManualInput(int value, bool active);
    void moveToLimit(int speed, int accel, int decel);
    void stopDevice();
    void refreshDials();
    void fillDeviceList();

    Device *selectedDevice() const;

public slots:
    void deviceAdded(Device *device);
    void deviceRemoved(QUuid uuid);
    void setDeviceInformation(Device *device);

private slots:
    void on_comboBox_currentIndexChanged(int index);

private:
    Items *m_items = nullptr; // not owned; outlives the panel
    QPointer<Device> m_device;
    bool m_rebuilding = false;
    int m_manualInput = 0;
    bool m_inputActive = false;
    // Devices that announced their removal (still listed by the container
    // until it takes them out).
    QSet<QUuid> m_departed;
    Ui::ManualControlWidget *ui = nullptr;
};
