#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class AxisDialWidget;
}

// The display of one construct axis in the manual control side panel: the
// axis name, an LCD with the speed commanded now, and three small labels
// with the axis's manual speed, acceleration and deceleration in its unit
// ("120 cdeg/s ", "500 cdeg/s²", "800 cdeg/s²").
//
// Thread: GUI thread.
class AxisDialWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit AxisDialWidget(QWidget *parent = nullptr);
    ~AxisDialWidget() override;

    void setup(const QString &name, const QString &unit);
    // The three labels show the unit only.
    void clear();
    void setValues(int speed, int accel, int decel);
    void display(int value);

    QString unit() const { return m_unit; }

private:
    QString m_unit;
    std::unique_ptr<Ui::AxisDialWidget> m_ui;
};
