#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class AxisLib;
class QLineEdit;
namespace Ui {
class AxisLibSettings;
}

// The editor of one axis template of an object library entry: Active and
// the fourteen values (manual speed, acceleration, deceleration; max and
// min clamps of position, speed, acceleration and load; dead-man, e-stop
// and error decelerations). It is embedded, one per axis tab, by the
// object template editor, which binds it at every refresh.
//
// Unit kinds: 0 linear (mm, mm/s, mm/s²), 1 rotary (cdeg, cdeg/s,
// cdeg/s²), any other: no unit text; loads are always kg.
//
// A field commits only when the user changed it since a refresh wrote it
// (QLineEdit::isModified), and never into a locked entry, so that the
// 'g', 6 display never writes a rounded value back. Text that is no
// number is refused by the template, which then shows its stored value
// again.
//
// Thread: GUI thread only.
class AxisLibSettings : public QWidget
{
    Q_OBJECT
public:
    explicit AxisLibSettings(QWidget *parent = nullptr);
    ~AxisLibSettings() override;

    // Binds the template (not owned), replacing the one subscription,
    // refreshes and sets the unit texts.
    void setAxisLib(AxisLib *axisLib, int unitKind, bool locked);
    AxisLib *axisLib() const;
    bool isLocked() const { return m_locked; }
    // Deselects the fourteen fields and commits those the user changed.
    void commitEdits();
    void setUnitKind(int unitKind);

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
    void refreshValues(AxisLib *axisLib = nullptr);

private:
    struct Field
    {
        QLineEdit *edit;
        int index;
    };
    QList<Field> fields() const;
    void commitField(QLineEdit *edit, int index);

    Ui::AxisLibSettings *ui;
    QPointer<AxisLib> m_axisLib;
    QMetaObject::Connection m_subscription;
    bool m_locked = false;
};
