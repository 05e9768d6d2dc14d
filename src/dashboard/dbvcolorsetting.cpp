/*
 * Turns one colour and a display mode into the text colour and background brush to draw with. Both
 * setters store their value, then call updateColors, which compares the colour's contrast against
 * the two fixed text colours and picks the pair for the mode. The constructor runs the same
 * derivation, so the pair is filled before any setter is called.
 */
#include "dashboard/dbvcolorsetting.h"

#include <QtMath>

DbvColorSetting::DbvColorSetting()
    : m_lightColor(220, 230, 240), m_darkColor(25, 35, 45), m_color(220, 230, 240)
{
    updateColors();
}

void DbvColorSetting::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    updateColors();
    m_modified = true;
}

void DbvColorSetting::setMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    updateColors();
    m_modified = true;
}

void DbvColorSetting::updateColors()
{
    // Strictly greater, so a tie goes to the dark text. The default colour equals the light one:
    // its contrast there is 1, so this is false.
    const bool lightBetter = contrastRatio(m_color, m_lightColor) > contrastRatio(m_color, m_darkColor);
    switch (m_mode) {
    case Background:
        m_foregroundColor = lightBetter ? m_lightColor : m_darkColor;
        m_backgroundBrush = QBrush(m_color, Qt::SolidPattern);
        break;
    case Foreground:
        m_foregroundColor = m_color;
        m_backgroundBrush = QBrush(Qt::NoBrush);
        break;
    case Auto:
        if (!lightBetter) {
            // A light colour: shown as coloured text.
            m_foregroundColor = m_color;
            m_backgroundBrush = QBrush(Qt::NoBrush);
        } else {
            // A dark colour: a coloured background behind light text.
            m_foregroundColor = m_lightColor;
            m_backgroundBrush = QBrush(m_color, Qt::SolidPattern);
        }
        break;
    // An unknown mode keeps the pair derived before.
    default:
        break;
    }
}

double DbvColorSetting::relativeLuminance(const QColor &color)
{
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : qPow((v + 0.055) / 1.055, 2.4); };
    if (!color.isValid())
        return 0.0;
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double DbvColorSetting::contrastRatio(const QColor &first, const QColor &second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // The 0.05 keeps the divisor above 0: black against white gives 1.05 / 0.05 = 21.
    return (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
}
