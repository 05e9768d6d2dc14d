/*
 * Turns a signed percent input into a move of one axis toward a travel limit, or into a stop.
 * setup binds the axis and its signals, setManualInput stores the input, and applyManualInput
 * scales it by the speed dial and a factor and then sends the command. speedFactor supplies such a
 * factor from a panel used as speed control. Signals from the axis lead back to the display: a
 * status change redraws the labels and a settings change sets up the dials again.
 */
#include "motion/ui/manualaxiscontrolwidget.h"

#include "motion/axis.h"
#include "motion/ui/manualcontroltiles.h"
#include "ui_manualaxiscontrolwidget.h"

#include <cmath>

ManualAxisControlWidget::ManualAxisControlWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::ManualAxisControlWidget)
{
    ui->setupUi(this);
    ui->labelAxis->setAlignment(Qt::AlignCenter);
    ui->labelStatus->setAlignment(Qt::AlignCenter);
    ui->labelPosition->setAlignment(Qt::AlignRight);
    ui->labelSpeed->setAlignment(Qt::AlignRight);
}

ManualAxisControlWidget::~ManualAxisControlWidget()
{
    delete ui;
}

Axis *ManualAxisControlWidget::axis() const
{
    return m_axis;
}

void ManualAxisControlWidget::setup(int colourScheme, int axisType, bool invert, bool speedControl,
                                    Axis *axis)
{
    // The members are set before anything is drawn: axisTitle reads m_speedControl, and the two
    // refresh calls at the end read the axis and its type.
    m_invert = invert;
    m_axis = axis;
    m_axisType = axisType;
    m_speedControl = speedControl;
    ui->speeddial->setStyleSheet(ManualControlTiles::dialStyle(colourScheme, 22, 7));
    const QString small = ManualControlTiles::dialStyle(colourScheme, 16, 4);
    ui->acceldial->setStyleSheet(small);
    ui->deceldial->setStyleSheet(small);
    ui->labelAxis->setText(axisTitle(axisType));
    if (axis) {
        // Unique, so that a repeated setup with the same axis does not make each signal refresh
        // the panel several times.
        connect(axis, &Axis::settingsChanged, this, &ManualAxisControlWidget::settingsChanged,
                Qt::UniqueConnection);
        connect(axis, &Axis::statusUpdate, this, &ManualAxisControlWidget::statusUpdate,
                Qt::UniqueConnection);
    }
    refreshStatus();
    refreshDials();
}

QString ManualAxisControlWidget::axisTitle(int type) const
{
    switch (type) {
    case -1:
        return QStringLiteral("--");
    case 0:
        return QStringLiteral("X");
    case 1:
        return QStringLiteral("Y");
    case 2:
        return QStringLiteral("Z");
    case 3:
        return QStringLiteral("Pitch");
    case 4:
        return QStringLiteral("Tilt");
    case 5:
        return QStringLiteral("Rotate");
    default:
        // Types outside -1 to 5 have no axis name; the title then depends on the speed-control
        // flag, which is why this is a member and not a plain lookup.
        return m_speedControl ? QStringLiteral("Speed") : QStringLiteral("--");
    }
}

QString ManualAxisControlWidget::unit() const
{
    // The bound axis decides the type; the type given to setup serves while there is no axis.
    // Dropping the last two characters takes the "/s" off the speed unit.
    const int type = m_axis ? m_axis->type() : m_axisType;
    return ManualControlTiles::speedUnit(type).chopped(2); // "mm" or "cdeg"
}

// Stores the input without sending anything; the axis reacts at the next applyManualInput.
void ManualAxisControlWidget::setManualInput(int value, bool active)
{
    m_manualInput = value;
    m_inputActive = active;
}

// An ordinary panel returns 1, which leaves a speed unchanged when used as a factor. A
// speed-control panel maps its input to -1 to 1, so 50 gives 0.5 and 130 is held at 1.
double ManualAxisControlWidget::speedFactor() const
{
    if (!m_speedControl)
        return 1.0;
    if (m_manualInput > 100)
        return 1.0;
    if (m_manualInput < -100)
        return -1.0;
    return m_manualInput / 100.0;
}

void ManualAxisControlWidget::applyManualInput(double factor)
{
    // Written as a negated comparison because a comparison with not-a-number is false; a plain
    // "factor > 1" would let it through into the speed.
    if (!(factor <= 1))
        factor = 1; // not a number counts as 1 too
    if (factor < -1)
        factor = -1;
    // The input is a percentage, taken out by the division by 100 below. Dial 200, input 50 and
    // factor 0.5 give 5000 and so a commanded speed of 50, or -50 when inverted. Truncation goes
    // toward zero in both directions.
    double speed = ui->speeddial->value() * (m_manualInput * factor);
    if (m_invert)
        speed = -speed;
    m_commanded = int(std::trunc(speed / 100));
    // The commanded speed is worked out in both cases, so the label shows it even when the input
    // is inactive and the axis is told to stop.
    if (m_inputActive)
        moveToLimit(m_commanded, ui->acceldial->value(), ui->deceldial->value());
    else if (m_axis)
        m_axis->stop(true);
    refreshStatus();
}

// The sign of the speed picks the limit to move to, and the speed itself is sent as a magnitude:
// -50 becomes a move to the minimum position at 50. An axis already beyond the limit in the chosen
// direction gets no command, since moving to that limit would run it the opposite way.
void ManualAxisControlWidget::moveToLimit(int speed, int accel, int decel)
{
    Axis *axis = m_axis;
    if (!axis)
        return;
    const double position = axis->position();
    if (speed < 0) {
        const double min = axis->getSetting(Axis::MinPosition).toDouble();
        if (position >= min)
            axis->move(min, std::abs(double(speed)), accel, decel, 0, true, false);
    } else {
        const double max = axis->getSetting(Axis::MaxPosition).toDouble();
        if (position <= max)
            axis->move(max, double(speed), accel, decel, 0, true, false);
    }
}

// Stops the axis whatever the stored input says; the input and the commanded speed stay as they
// are.
void ManualAxisControlWidget::stopAxis()
{
    if (m_axis)
        m_axis->stop(true);
}

void ManualAxisControlWidget::refreshStatus()
{
    Axis *axis = m_axis;
    if (!axis) {
        ui->labelPosition->setText(QStringLiteral("--"));
        ui->labelSpeed->setText(QStringLiteral("--"));
        ui->labelStatus->setText(QString());
        return;
    }
    const QString u = unit();
    ui->labelPosition->setText(QString::number(axis->position(), 'f', 0) + u);
    // Actual speed first, commanded speed in brackets: 120(150)mm/s for an axis that has not yet
    // reached its commanded 150.
    ui->labelSpeed->setText(QString::number(axis->speed(), 'f', 0) + QLatin1Char('(') +
                            QString::number(m_commanded) + QLatin1String(")") + u + QLatin1String("/s"));
    ui->labelStatus->setText(axis->statusText());
}

// Puts accel and decel at the axis maximum and speed at its minimum on each call, so a settings
// change also discards what was dialled in. Without an axis the three dials get a placeholder
// title and a range of 0 to 0.
void ManualAxisControlWidget::refreshDials()
{
    Axis *axis = m_axis;
    if (!axis) {
        for (CustomDial *dial : {ui->acceldial, ui->deceldial, ui->speeddial})
            ManualControlTiles::configureDial(dial, QStringLiteral("--"), QString(), 0, 0);
        return;
    }
    const QString speedUnit = unit() + QLatin1String("/s");
    // The appended character is the superscript two, giving mm/s² or cdeg/s².
    const QString accelUnit = speedUnit + QChar(0x00B2);
    const int maxAccel = axis->getSetting(Axis::MaxAccel).toInt();
    const int minAccel = axis->getSetting(Axis::MinAccel).toInt();
    ManualControlTiles::configureDial(ui->acceldial, QStringLiteral("Accel"), accelUnit, minAccel, maxAccel);
    ui->acceldial->setValue(maxAccel);
    ManualControlTiles::configureDial(ui->deceldial, QStringLiteral("Decel"), accelUnit, minAccel, maxAccel);
    ui->deceldial->setValue(maxAccel);
    const int minSpeed = axis->getSetting(Axis::MinSpeed).toInt();
    ManualControlTiles::configureDial(ui->speeddial, QStringLiteral("Speed"), speedUnit, minSpeed,
                                      axis->getSetting(Axis::MaxSpeed).toInt());
    ui->speeddial->setValue(minSpeed);
}

// The argument is not used; the redraw reads the axis bound in setup.
void ManualAxisControlWidget::statusUpdate(Axis *)
{
    refreshStatus();
}

void ManualAxisControlWidget::settingsChanged(Axis *)
{
    refreshDials();
}
