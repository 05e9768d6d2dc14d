#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPen>
#include <QString>

class QSettings;

// A named curve pattern: a colour, a pen style and a list of points, with
// its own settings form (group "Patron", array "Points" of "X"/"Y").
//
// Thread: GUI thread only.
class DbvCurvePatronConfiguration final : public QObject
{
    Q_OBJECT
public:
    explicit DbvCurvePatronConfiguration(QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // Qt::PenStyle number; also the pen's style.
    int penStyle() const { return m_penStyle; }
    void setPenStyle(int style);
    // Also the pen's colour.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Width 1.
    QPen pen() const { return m_pen; }

    QList<double> xValues() const { return m_x; }
    QList<double> yValues() const { return m_y; }
    void clearPoints();
    void addPoint(double x, double y);

    // Relative to the settings object's current group. Loading replaces the
    // points; an entry whose "X" or "Y" is no number is dropped.
    void saveSettings(QSettings *settings) const;
    void loadSettings(QSettings *settings);

private:
    QString m_name;
    QList<double> m_x;
    QList<double> m_y; // always as long as m_x
    int m_penStyle = Qt::SolidLine;
    QColor m_color;
    QPen m_pen;
};
