#pragma once

#include "motion/axis.h"
#include "motion/device.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class Axis;
class Device;
class QLineEdit;

namespace Ui {
class AxisSettings;
}

// The editor panel of one axis of a construct: the active flag, the clamps,
// the manual-move values, the three stop decelerations, the direct drive
// and the Art-Net slot. The panel owns no model data: every edit goes to
// the shown Axis as a remote change, and the panel redraws from the axis'
// settingsChanged.
//
// A line edit commits only when the user changed its text since the panel
// last wrote it (QLineEdit::isModified), so a value the 'g', 6 display
// rounds is never written back rounded. A text that is no number (C locale,
// empty included) is refused by the axis, and the field shows the axis'
// value again at once. An edit whose repaired result would invert a pair of
// limits, or that the repair would not keep as typed (Axis::judgeLimits; a
// deceleration too), is not sent either: the field shows the axis' value
// again and a message through the prompt names the value and why. An edit
// that widens a limit (raises a maximum or lowers a minimum) is sent only
// after the prompt's question, default No; one that the repair narrows other
// values with is sent and a message names them.
//
// Units: unit kind 0 shows mm, mm/s, mm/s²; 1 cdeg, cdeg/s, cdeg/s²; any
// other kind leaves the unit labels empty.
//
// Thread: GUI thread only.
class AxisSettings : public QWidget
{
    Q_OBJECT
public:
    explicit AxisSettings(QWidget *parent = nullptr);
    ~AxisSettings() override;

    // Shows axis (not owned; null shows nothing) with the devices that may
    // drive it (the show's list, not owned, read at every refresh and every
    // direct-drive choice; must outlive its use here). Replaces the one
    // settingsChanged connection of the axis shown before.
    void setAxis(Axis *axis, int unitKind, QList<Device *> *devices);
    void setUnits(int unitKind);
    // Deselects every line edit and commits the ones the user changed, in a
    // fixed order (see the source).
    void commitEdits();

    Axis *axis() const { return m_axis; }

private slots:
    void on_maxPosition_editingFinished();
    void on_maxSpeed_editingFinished();
    void on_maxAccel_editingFinished();
    void on_maxLoad_editingFinished();
    void on_minPosition_editingFinished();
    void on_minSpeed_editingFinished();
    void on_minAccel_editingFinished();
    void on_minLoad_editingFinished();
    void on_estopDecel_editingFinished();
    void on_manualSpeed_editingFinished();
    void on_manualAccel_editingFinished();
    void on_manualDecel_editingFinished();
    void on_deadmanDecel_editingFinished();
    void on_errorDecel_editingFinished();
    void on_activeCheckBox_clicked();
    void refreshValues(Axis *axis = nullptr);
    void on_artDMXSlot_editingFinished();
    void on_comboDirectDrive_currentIndexChanged(int index);

private:
    struct Field
    {
        QLineEdit *edit;
        int setting; // Axis::Setting
    };
    // The fifteen line edits in commit order.
    QList<Field> fields() const;
    void commitField(QLineEdit *edit, int setting);
    void showSetting(QLineEdit *edit, int setting);
    void refillDirectDrive();

    Ui::AxisSettings *ui;
    QPointer<Axis> m_axis;
    QList<Device *> *m_devices = nullptr; // not owned
    bool m_updating = false;              // refreshValues refills the combo box
    QString m_unitTexts[3];               // position, speed, acceleration unit (setUnits)
    QMetaObject::Connection m_settingsConnection;
};
