#pragma once

#include "libeditorframe.h"

class ConfigLib;
class Library;
class QComboBox;
namespace Ui {
class ConfigLibSettings;
}

// The editor of one device configuration entry (window kind
// "WidgetConfigLibSettings"): the frame's name and index, the APC ID, the
// numeric settings 0 to 21 (0 decimals; Kp, Ki and Kd with 2), the unit
// ("mm" or "cdeg") and the links to a machine, a controller and a safety
// tag entry, chosen among the library's entries of those kinds.
//
// A field is written into the entry only when the user changed it since
// the last refresh (QLineEdit::isModified), and never into a locked entry:
// the display rounds (a stored 123.45 shows 123), so writing an untouched
// field back would lose the stored value. A text that the entry refuses
// (no number) shows the stored value again at once. The unit labels follow
// the entry's unit at each refresh; "kg" and "ms" never change.
//
// Thread: GUI thread only.
class ConfigLibSettings final : public LibEditorFrame
{
    Q_OBJECT
public:
    ConfigLibSettings(QWidget *parent, Library *library);
    ~ConfigLibSettings() override;

    // Shows the entry (the frame's binding; title "Modify config library
    // " and the name at this call).
    void setLib(ConfigLib *entry);
    QString titlePrefix() const override;

public slots:
    void on_deviceID_editingFinished();
    void on_deviceMaxSpeed_editingFinished();
    void on_deviceMaxAccel_editingFinished();
    void on_deviceMaxLoad_editingFinished();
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
    void on_deviceStatic_editingFinished();
    void on_DeviceDynamic_editingFinished();
    void on_deviceDeadmanDecel_editingFinished();
    void on_deviceErrorDecel_editingFinished();
    void on_deviceKp_editingFinished();
    void on_deviceKi_editingFinished();
    void on_deviceKd_editingFinished();
    void on_unitsComboBox_currentIndexChanged(int index);
    void on_machineComboBox_currentIndexChanged(int index);
    void on_controllerComboBox_currentIndexChanged(int index);
    void on_safetyComboBox_currentIndexChanged(int index);

protected:
    void refreshOwnFields(bool locked) override;
    void commitOwnFields() override;

private:
    struct NumberField
    {
        QLineEdit *field;
        int setting;
        int decimals;
    };

    ConfigLib *config() const;
    bool writable() const;
    void commitNumber(QLineEdit *field, int setting);
    QString numberText(int setting) const;
    void fillEquipment(QComboBox *combo, int kind, int setting, bool locked);
    void chooseEquipment(QComboBox *combo, int kind, int setting);
    void relabelUnits();

    Ui::ConfigLibSettings *ui;
    Library *m_library;
    QList<NumberField> m_numbers;
    // Set from construction to the end of the first refresh's combo step,
    // and while a refresh fills the combo boxes.
    bool m_comboMute = true;
};
