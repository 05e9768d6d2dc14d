#pragma once

#include <QPointer>
#include <QWidget>

class Axis;

namespace Ui {
class ManualAxisControlWidget;
}

// A narrow manual-control panel for one construct axis: its title,
// position, actual and commanded speed, status text and three dials (speed,
// accel, decel) whose ranges follow the axis. A host sets a manual input
// (percent of the speed dial, signed; an active flag) and applies it with a
// speed factor (-1..1): active moves the axis toward its travel limit in
// the commanded direction, inactive stops it. Every move and stop is a
// remote command.
//
// A speed-control panel stands for the desk's speed control instead of an
// axis: its title is "Speed" (axis types other than -1..5) and
// speedFactor() turns its own input into the factor.
//
// Units follow the axis type: cdeg for pitch, tilt and rotate, mm
// otherwise. The axis is held by guarded pointer: once it is gone the panel
// behaves as without one.
//
// Thread: GUI thread only.
class ManualAxisControlWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit ManualAxisControlWidget(QWidget *parent = nullptr);
    ~ManualAxisControlWidget() override;

    // Binds the panel (again for another axis or none). colourScheme 1:
    // white dials, else blue.
    void setup(int colourScheme, int axisType, bool invert, bool speedControl, Axis *axis);
    void setManualInput(int value, bool active);
    void applyManualInput(double factor);
    double speedFactor() const;
    void moveToLimit(int speed, int accel, int decel);
    void stopAxis();
    void refreshStatus();
    void refreshDials();
    QString axisTitle(int type) const;

    int commandedSpeed() const { return m_commanded; }
    Axis *axis() const;

public slots:
    void statusUpdate(Axis *axis);
    void settingsChanged(Axis *axis);

private:
    QString unit() const;

    QPointer<Axis> m_axis;
    int m_axisType = -1;
    bool m_invert = false;
    bool m_speedControl = false;
    int m_manualInput = 0;
    int m_commanded = 0;
    bool m_inputActive = false;
    Ui::ManualAxisControlWidget *ui = nullptr;
};
