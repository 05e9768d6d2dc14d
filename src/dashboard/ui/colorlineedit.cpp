/*
 * Passes mode and colour changes to the widget's own setting and rebuilds the style sheet from it
 * after each change.
 */
#include "dashboard/ui/colorlineedit.h"

ColorLineEdit::ColorLineEdit(QWidget *parent) : QLineEdit(parent)
{
    // Styles the widget from the default setting at once and, as names are shown by default, fills
    // in the text.
    setColor(m_setting.color());
}

void ColorLineEdit::setColorMode(const int &mode)
{
    m_setting.setMode(mode);
    restyle();
}

void ColorLineEdit::setColor(const QColor &color)
{
    m_setting.setColor(color);
    restyle();
    if (m_showsColorName)
        setText(color.name(QColor::HexRgb));
}

void ColorLineEdit::restyle()
{
    const QBrush brush = m_setting.backgroundBrush();
    // A default-constructed brush means the mode supplies no background.
    const QColor background = brush == QBrush() ? m_setting.darkColor() : brush.color();
    const QString style =
        QStringLiteral("background-color: %1; color: %2;")
            .arg(background.name(QColor::HexRgb), m_setting.foregroundColor().name(QColor::HexRgb));
    // Each style sheet change re-polishes the widget: skip equal ones.
    if (style != styleSheet())
        setStyleSheet(style);
}
