#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

class Device;
class Library;
class QLineEdit;
class Ui_DeviceSettings;

// The device editor: the content of a device settings window. It shows
// every setting of one front-end device, writes each accepted edit back
// through Device::setSetting with remote set (the device forwards it to the
// show server after its 250 ms settings delay), ties the device to a
// configuration entry of the library, shows the APC ids and the diagnostics
// the drive reports, reads and writes single drive parameters, and asks the
// window for the previous or next device (openSibling).
//
// The editor never changes the model itself: the fields follow the device
// through its signals. A field is written only when its text or state
// differs from the device's value, so a field that already shows it keeps
// its cursor and selection. A line edit commits only when the user changed
// it since the editor last wrote it (QLineEdit::isModified); a numeric field
// whose text is no number (C locale, empty included) commits nothing and
// shows the device's value again. An edit whose repaired result would invert
// a pair of limits, or that the repair would not keep as typed
// (Device::judgeLimits; a deceleration too), commits nothing either: the
// field shows the device's value again and a message through the prompt
// names the value and why. An edit that widens a limit (raises a maximum or
// lowers a minimum) is sent only after the prompt's question, default No;
// one that the repair narrows other values with is sent and a message names
// them.
//
// Thread: GUI thread only, on the front end's copy of the device.
class DeviceSettings final : public QWidget
{
    Q_OBJECT
public:
    // library: not owned, may be null (then no configuration entry is
    // offered and every APC id is "not found").
    DeviceSettings(Library *library, QWidget *parent = nullptr);
    ~DeviceSettings() override;

    // Binds the editor to a device (null unbinds): the window title becomes
    // "Modify device " + its name (and follows a rename), the connections made for the device shown
    // before are dropped, the fields are refreshed, the drive's APC and
    // diagnostic values are requested, and the editor is shown and raised.
    void setDevice(Device *device);
    Device *device() const;

    // Runs the commit slot of every line edit that has one, in the fixed
    // order; only fields the user changed send anything.
    void commitEdits();

    // The form, for tests and the window's own use.
    Ui_DeviceSettings *form() const { return ui; }

signals:
    // Show the device siblingOffset places away (-1 previous, +1 next) from
    // the device myUuid in this same window.
    void openSibling(QUuid myUuid, int siblingOffset);
    // The bound device was destroyed; the editor closes itself after this.
    void deviceGone();

public slots:
    // Device::sendSettings with remote set on the bound device.
    void sendSettingsCommand();

private slots:
    void refreshValues();
    void reloadLibrary();
    void requestNewAPC();
    void refreshAPCField();
    void refreshDeviceDiagnostics();
    void refreshParameterValueField();
    void on_deviceName_editingFinished();
    void on_deviceIP_editingFinished();
    void on_devicePort_editingFinished();
    void on_deviceMaxPosition_editingFinished();
    void on_deviceMaxSpeed_editingFinished();
    void on_deviceMaxAccel_editingFinished();
    void on_deviceMaxLoad_editingFinished();
    void on_deviceMinPosition_editingFinished();
    void on_deviceMinSpeed_editingFinished();
    void on_deviceMinAccel_editingFinished();
    void on_deviceMinLoad_editingFinished();
    void on_deviceEstopDecel_editingFinished();
    void on_deviceManualSpeed_editingFinished();
    void on_deviceManualAccel_editingFinished();
    void on_deviceManualDecel_editingFinished();
    void on_devicePreMove_editingFinished();
    void on_DevicePostMove_editingFinished();
    void on_deviceEncoderScale_editingFinished();
    void on_deviceLoadScale_editingFinished();
    void on_deviceLoadTare_editingFinished();
    void on_getFromDriveButton_clicked();
    void on_sendtoDriveButton_clicked();
    void on_resetButton_clicked();
    void on_simulationCheckBox_clicked();
    void on_pushButtonPrevious_clicked();
    void on_pushButtonNext_clicked();
    void on_deviceStatic_editingFinished();
    void on_DeviceDynamic_editingFinished();
    void on_deviceDeadmanDecel_editingFinished();
    void on_deviceErrorDecel_editingFinished();
    void on_readPushButton_clicked();
    void on_writePushButton_clicked();
    void on_deviceKp_editingFinished();
    void on_deviceKi_editingFinished();
    void on_deviceKd_editingFinished();
    void on_libraryReload_clicked();
    void on_librarySelect_currentIndexChanged(int index);
    void on_apcRefreshButton_clicked();
    void on_artDMXSlot_editingFinished();
    void on_unitsComboBox_currentIndexChanged(int index);
    void on_mediaOutputCheckBox_clicked();
    void on_refreshMachineDataButton_clicked();

private:
    // One line edit and the device setting it shows.
    struct Field
    {
        QLineEdit *edit;
        int index;    // Device::Setting
        int decimals; // fixed-notation decimals; -1 for a text field
    };
    // The 28 line edits in commit order.
    QList<Field> fields() const;
    Field fieldOf(const QLineEdit *edit) const;
    // The refresh rule for one line edit.
    void refreshField(const Field &field);
    // The commit of one line edit (see the class comment).
    void commitField(QLineEdit *edit);
    void refreshUnitLabels(int unit);
    void refreshMediaCaption();
    // "Modify device " + the device's name, also after a rename.
    void refreshTitle();
    // The unit of a limit setting's value ("mm/s", "kg"); empty for others.
    QString limitUnit(int index) const;
    void deviceDestroyed();
    // The integer parts of the parameter page's fields; false (after the
    // message) when one is no number or out of the 32-bit range.
    bool parameterFields(bool withValue, int *menu, int *parameter, qint64 *value);
    // The first item of librarySelect whose data is that uuid text, else 0.
    int libraryItemOf(const QString &uuidText) const;

    Ui_DeviceSettings *ui = nullptr;
    QPointer<Device> m_device;
    Library *m_library = nullptr; // not owned
    bool m_updating = false;
    QList<QMetaObject::Connection> m_deviceConnections;
    // What librarySelect holds, (name, uuid text) per item: kept beside the
    // combo so that a library change and a refresh need not query its model
    // item by item.
    QList<QPair<QString, QString>> m_libraryItems;
};
