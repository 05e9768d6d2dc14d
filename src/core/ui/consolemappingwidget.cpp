/*
 * Shows the current state of a console mapping and passes the operator's learn and remove clicks
 * on to it. The page keeps no copy of the values: newData() reads them all from the mapping again
 * on each signal. Targets go by number throughout, 0 to 6 for x, y, z, p, t, r and c, and 7 for
 * speed control. The button slots, axisNumber() and the calls into the mapping have to agree on
 * these numbers.
 */
#include "core/ui/consolemappingwidget.h"

#include "core/consolemapping.h"
#include "ui_consolemappingwidget.h"

ConsoleMappingWidget::ConsoleMappingWidget(ConsoleMapping *mapping, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ConsoleMappingWidget>()), m_mapping(mapping)
{
    // Has to come first: it creates the displays newData() writes to, and it connects the
    // on_..._clicked slots by matching their names to object names in the form. Renaming one side
    // alone disconnects a button without a compile error.
    m_ui->setupUi(this);
    setWindowTitle(tr("Console Mapping"));
    if (m_mapping)
        connect(m_mapping, &ConsoleMapping::newData, this, &ConsoleMappingWidget::newData);
    // No signal has arrived yet, so the first fill is done by hand. With a null mapping it sets
    // the displays to 0 and disables the target displays.
    newData();
}

// Defaulted here and not in the header, where the Ui class is only declared: unique_ptr needs the
// complete type to delete it.
ConsoleMappingWidget::~ConsoleMappingWidget() = default;

QLCDNumber *ConsoleMappingWidget::axisNumber(int axis) const
{
    switch (axis) {
    case 0:
        return m_ui->xNumber;
    case 1:
        return m_ui->yNumber;
    case 2:
        return m_ui->zNumber;
    case 3:
        return m_ui->pNumber;
    case 4:
        return m_ui->tNumber;
    case 5:
        return m_ui->rNumber;
    case 6:
        return m_ui->cNumber;
    // Speed control, target 7, ends here, as does any number outside 0 to 6, so the caller always
    // gets a display.
    default:
        return m_ui->speedControlNumber;
    }
}

void ConsoleMappingWidget::newData()
{
    for (int axis = 0; axis < 8; ++axis) {
        QLCDNumber *number = axisNumber(axis);
        // At most one target equals mappingAxis(), so when another is learned the outline moves to
        // it on the next refresh.
        const bool learning = m_mapping && m_mapping->mappingAxis() == axis;
        number->display(m_mapping ? m_mapping->axisValue(axis) : 0);
        number->setSegmentStyle(learning ? QLCDNumber::Outline : QLCDNumber::Flat);
        number->setEnabled(m_mapping && m_mapping->isMapped(axis));
    }
    // The position in this array is the channel number given to channelValue(), so the order
    // matters.
    QLCDNumber *const channels[] = {m_ui->joystick_0, m_ui->joystick_1, m_ui->joystick_2,  m_ui->joystick_3,
                                    m_ui->joystick_4, m_ui->joystick_5, m_ui->joystick_6,  m_ui->joystick_7,
                                    m_ui->joystick_8, m_ui->joystick_9, m_ui->joystick_10, m_ui->joystick_11};
    for (int channel = 0; channel < 12; ++channel)
        channels[channel]->display(m_mapping ? m_mapping->channelValue(channel) : 0);
    m_ui->enableButtonCheck->setChecked(m_mapping && m_mapping->enableButton());
}

void ConsoleMappingWidget::startMapping(int axis)
{
    if (m_mapping)
        m_mapping->startMapping(axis);
}

void ConsoleMappingWidget::removeMapping(int axis)
{
    if (m_mapping)
        m_mapping->removeMapping(axis);
}

void ConsoleMappingWidget::on_speedControlButton_clicked()
{
    startMapping(7);
}
void ConsoleMappingWidget::on_xButton_clicked()
{
    startMapping(0);
}
void ConsoleMappingWidget::on_yButton_clicked()
{
    startMapping(1);
}
void ConsoleMappingWidget::on_zButton_clicked()
{
    startMapping(2);
}
void ConsoleMappingWidget::on_pButton_clicked()
{
    startMapping(3);
}
void ConsoleMappingWidget::on_tButton_clicked()
{
    startMapping(4);
}
void ConsoleMappingWidget::on_rButton_clicked()
{
    startMapping(5);
}
void ConsoleMappingWidget::on_cButton_clicked()
{
    startMapping(6);
}
void ConsoleMappingWidget::on_speedControlRemove_clicked()
{
    removeMapping(7);
}
void ConsoleMappingWidget::on_xRemove_clicked()
{
    removeMapping(0);
}
void ConsoleMappingWidget::on_yRemove_clicked()
{
    removeMapping(1);
}
void ConsoleMappingWidget::on_zRemove_clicked()
{
    removeMapping(2);
}
void ConsoleMappingWidget::on_pRemove_clicked()
{
    removeMapping(3);
}
void ConsoleMappingWidget::on_tRemove_clicked()
{
    removeMapping(4);
}
void ConsoleMappingWidget::on_rRemove_clicked()
{
    removeMapping(5);
}
void ConsoleMappingWidget::on_cRemove_clicked()
{
    removeMapping(6);
}
