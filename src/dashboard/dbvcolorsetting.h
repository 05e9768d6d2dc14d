#pragma once

#include <QBrush>
#include <QColor>

// A colour with a display mode, and the text colour and background brush an
// element draws a value with. Light or dark text is chosen by the WCAG 2.0
// contrast ratio against the two fixed text colours.
//
// Value class, copied freely (a copy takes the modified flag too).
// Thread: GUI thread only.
class DbvColorSetting
{
public:
    enum Mode { Auto = 0, Background = 1, Foreground = 2 };

    // Colour rgb(220, 230, 240), mode Auto: that colour as text, no brush.
    DbvColorSetting();

    QColor lightColor() const { return m_lightColor; }
    QColor darkColor() const { return m_darkColor; }
    QColor color() const { return m_color; }
    QColor foregroundColor() const { return m_foregroundColor; }
    QBrush backgroundBrush() const { return m_backgroundBrush; }
    int mode() const { return m_mode; }

    // Both store, derive the colours again and mark modified on a real
    // change only. An invalid colour is stored (its components count as 0);
    // a mode outside the enumeration is stored and derives nothing.
    void setColor(const QColor &color);
    void setMode(int mode);

    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // Derives foregroundColor and backgroundBrush from color and mode.
    void updateColors();

    // WCAG 2.0 relative luminance, 0 (black) to 1 (white).
    static double relativeLuminance(const QColor &color);
    // WCAG 2.0 contrast ratio, 1 to 21.
    static double contrastRatio(const QColor &first, const QColor &second);

private:
    QColor m_lightColor;
    QColor m_darkColor;
    QColor m_color;
    QColor m_foregroundColor;
    QBrush m_backgroundBrush;
    int m_mode = Auto;
    bool m_modified = false;
};
