/*
 * Paints a load ring: setProgress stores the percentage as a fraction, setSize fixes the widget's
 * geometry, and both request a repaint. paintEvent then draws disc, arc and label in that order,
 * each over the one before, from that shared state.
 */
#include "progresscircle.h"

#include <QFontMetricsF>
#include <QPainter>

ProgressCircle::ProgressCircle(QWidget *parent) : QWidget(parent)
{
    update();
}

void ProgressCircle::setSize(int d)
{
    m_size = d;
    setMinimumSize(d + 12, d);
    setMaximumSize(d + 12, d);
    resize(d + 12, d);
    update();
}

void ProgressCircle::setProgress(int val)
{
    m_progress = val / 100.0;
    update();
}

QString ProgressCircle::labelText() const
{
    // Six significant digits hide rounding noise: 29 is stored as 0.29, and a product like
    // 28.999999999999996 still prints as "29".
    QString text = QString::number(m_progress * 100, 'g', 6);
    if (m_progress < 0.01)
        text += QLatin1Char('%');
    return text;
}

void ProgressCircle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor discColour(m_progress < 0.000001 ? QStringLiteral("#777777") : QStringLiteral("#0d13e1"));
    painter.setPen(QPen(discColour, 2));
    painter.setBrush(discColour);
    const int disc = int(m_size - 1.5);
    painter.drawEllipse(QRect(7, 1, disc, disc));

    const QRectF arcRect(8, 2, m_size - 4, m_size - 4);
    painter.setPen(QPen(QColor(QStringLiteral("#FFFFFF")), 2));
    painter.setBrush(Qt::NoBrush);
    // Qt counts sixteenths of a degree, counter-clockwise from three o'clock: 25 percent spans
    // 1440, a quarter turn from the bottom.
    painter.drawArc(arcRect, -90 * 16, int(m_progress * 360 * 16));

    const QString label = labelText();
    QFont font = painter.font();
    const qreal advance = QFontMetricsF(font).horizontalAdvance(QStringLiteral("100"));
    if (advance > 0 && font.pointSizeF() > 0) {
        const qreal ratio = (m_size - 4) / advance;
        if (ratio < 1 || ratio > 1.25) {
            font.setPointSizeF(font.pointSizeF() * ratio);
            painter.setFont(font);
        }
    }
    painter.drawText(arcRect, Qt::AlignCenter, label);
}
