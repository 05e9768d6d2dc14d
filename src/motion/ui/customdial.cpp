/*
 * Paints a dial from cached values: updateValue prepares the value text and the arc span,
 * resizeEvent the rectangles, and paintEvent just draws them. configure has to run first, since it
 * connects valueChanged to updateValue and sets the angles the span is derived from.
 */
#include "motion/ui/customdial.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

CustomDial::CustomDial(QWidget *parent) : QDial(parent) {}

void CustomDial::configure(const QString &title, const QString &unit, int minimum, int maximum)
{
    m_title = title;
    m_unit = unit;
    setRange(minimum, maximum);
    setCursor(Qt::PointingHandCursor);
    if (!m_connected) {
        connect(this, &QDial::valueChanged, this, &CustomDial::updateValue);
        m_connected = true;
    }
    setMinimumSize(100, 100);
    m_spanAngle = -5680;
    m_startAngle = 4240;
    // Called directly, because setRange emits valueChanged only when it has to move the value. The
    // angles must be set by now.
    updateValue();
    if (minimum == 0 && maximum == 0) {
        hide();
        setValue(0);
    } else {
        show();
    }
}

void CustomDial::setArcColor(const QString &name)
{
    m_arcColor.setNamedColor(name);
    m_arcPen.setColor(m_arcColor);
    update();
}

QString CustomDial::arcColor() const
{
    return m_arcColor.name();
}

void CustomDial::setArcWidth(double width)
{
    m_arcWidth = width;
    // Inset by half the width because the pen straddles the rectangle: width 10 in a dial 100 wide
    // gives 5 to 95, and the left edge is painted from 0 to 10.
    m_arcRect = QRectF(width / 2, width / 2, this->width() - width, height() - width);
    m_arcPen.setWidth(static_cast<int>(width));
    update();
}

void CustomDial::updateValue()
{
    // With a maximum of 100 and a value of 25 the span is -5680 * 0.25 = -1420, or 88.75 degrees
    // clockwise.
    const int max = maximum();
    // A range ending at 0 has no share to show: no arc, and no division.
    m_currentSpan = max != 0 ? m_spanAngle * (static_cast<double>(value()) / max) : 0.0;
    if (!std::isfinite(m_currentSpan))
        m_currentSpan = 0.0;
    m_valueText = QString::number(static_cast<double>(value()), 'g', 6);
    update();
}

void CustomDial::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(painter.background());

    const QPen textPen = painter.pen();
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0, 0, width() - 1, height() - 1));

    painter.setPen(textPen);
    painter.setFont(font());
    painter.drawText(m_titleRect, Qt::AlignCenter, m_title);
    painter.drawText(m_valueRect, Qt::AlignCenter, m_valueText);
    painter.drawText(m_unitRect, Qt::AlignCenter, m_unit);

    const int span = static_cast<int>(m_currentSpan);
    if (span != 0) {
        painter.setPen(m_arcPen);
        painter.drawArc(m_arcRect, static_cast<int>(m_startAngle), span);
    }
}

void CustomDial::resizeEvent(QResizeEvent *event)
{
    QDial::resizeEvent(event);
    const double w = event->size().width();
    const double h = event->size().height();
    const double a = m_arcWidth;
    setMinimumSize(event->size());
    // The text boxes overlap and derive from the width alone: w 100 and a 10 give inner 80 and
    // vertical ranges 10 to 50, 25 to 65 and 40 to 80.
    const double inner = w - 2 * a;
    m_titleRect = QRectF(a, a, inner, inner / 2);
    m_valueRect = QRectF(a, (a + inner / 2) / 2, inner, inner / 2);
    m_unitRect = QRectF(a, inner / 2, inner, inner / 2);
    m_arcRect = QRectF(a / 2, a / 2, w - a, h - a);
}
