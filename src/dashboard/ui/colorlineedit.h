#pragma once

#include "dashboard/dbvcolorsetting.h"

#include <QLineEdit>

// A line edit that shows a DbvColorSetting of its own: its background is
// the setting's background brush (the dark colour where the mode gives no
// brush), its text the setting's foreground colour. By default setColor
// also writes the colour's #rrggbb name as the text; rows that hold a value
// or a description turn that off or set their text afterwards.
//
// Thread: GUI thread only.
class ColorLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ColorLineEdit(QWidget *parent = nullptr);

    void setColorMode(const int &mode);
    void setColor(const QColor &color);
    QColor color() const { return m_setting.color(); }
    int colorMode() const { return m_setting.mode(); }
    const DbvColorSetting &colorSetting() const { return m_setting; }

    bool showsColorName() const { return m_showsColorName; }
    void setShowsColorName(bool shows) { m_showsColorName = shows; }

private:
    void restyle();

    DbvColorSetting m_setting;
    bool m_showsColorName = true;
};
