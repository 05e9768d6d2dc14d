/*
 * Keeps a named curve pattern and writes it to or reads it from a settings object. The pen repeats
 * the colour and style held beside it, so changes go through the setters, which update both.
 * Points live in two parallel lists that grow and empty together. Loading reuses these same
 * methods, so both rules hold for read data too.
 */
#include "dashboard/dbvcurvepatronconfiguration.h"

#include <QSettings>

DbvCurvePatronConfiguration::DbvCurvePatronConfiguration(QObject *parent)
    : QObject(parent), m_color(220, 230, 240)
{
    // The style member already holds its in-class default here, so the pen starts as a solid line.
    m_pen = QPen(m_color, 1, Qt::PenStyle(m_penStyle));
}

void DbvCurvePatronConfiguration::setPenStyle(int style)
{
    m_penStyle = style;
    m_pen.setStyle(Qt::PenStyle(style));
}

void DbvCurvePatronConfiguration::setColor(const QColor &color)
{
    m_color = color;
    m_pen.setColor(color);
}

void DbvCurvePatronConfiguration::clearPoints()
{
    m_x.clear();
    m_y.clear();
}

void DbvCurvePatronConfiguration::addPoint(double x, double y)
{
    m_x.append(x);
    m_y.append(y);
}

void DbvCurvePatronConfiguration::saveSettings(QSettings *settings) const
{
    settings->beginGroup(QStringLiteral("Patron"));
    settings->setValue(QStringLiteral("Name"), m_name);
    settings->setValue(QStringLiteral("Color"), m_color.name());
    settings->setValue(QStringLiteral("PenStyle"), m_penStyle);
    // The size is stored with the array and is what beginReadArray returns on loading.
    settings->beginWriteArray(QStringLiteral("Points"), m_x.size());
    for (int i = 0; i < m_x.size(); ++i) {
        settings->setArrayIndex(i);
        settings->setValue(QStringLiteral("X"), m_x.at(i));
        settings->setValue(QStringLiteral("Y"), m_y.at(i));
    }
    settings->endArray();
    settings->endGroup();
}

void DbvCurvePatronConfiguration::loadSettings(QSettings *settings)
{
    settings->beginGroup(QStringLiteral("Patron"));
    m_name = settings->value(QStringLiteral("Name")).toString();
    QColor color;
    color.setNamedColor(settings->value(QStringLiteral("Color")).toString());
    setColor(color);
    setPenStyle(settings->value(QStringLiteral("PenStyle")).toInt());
    clearPoints();
    const int count = settings->beginReadArray(QStringLiteral("Points"));
    for (int i = 0; i < count; ++i) {
        settings->setArrayIndex(i);
        bool xOk = false;
        bool yOk = false;
        const double x = settings->value(QStringLiteral("X")).toDouble(&xOk);
        const double y = settings->value(QStringLiteral("Y")).toDouble(&yOk);
        // Both must parse, since one value alone would pair later points wrongly.
        if (xOk && yOk)
            addPoint(x, y);
    }
    settings->endArray();
    settings->endGroup();
}
