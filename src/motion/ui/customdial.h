#pragma once

#include <QColor>
#include <QDial>
#include <QPen>
#include <QRectF>

// The dial of the manual control panels: a standard dial (mouse and keyboard
// change its value within its range) that paints a disc, three centred texts
// (title, value, unit) and an arc whose length is the value's share of the
// maximum. Arc colour and width are properties, set by style sheets
// ("qproperty-arcColor", "qproperty-arcWidth"); the text colour and font
// come from "color", "font-size" and "font-family".
//
// Angles are kept in sixteenths of a degree, counter-clockwise from 3
// o'clock; configure() sets a 355-degree clockwise span from 265 degrees.
// A dial whose maximum is 0 draws no arc.
//
// Thread: GUI thread.
class CustomDial final : public QDial
{
    Q_OBJECT
    Q_PROPERTY(QString arcColor READ arcColor WRITE setArcColor)
    Q_PROPERTY(double arcWidth READ arcWidth WRITE setArcWidth)
public:
    explicit CustomDial(QWidget *parent = nullptr);

    // Prepares the dial for one quantity; minimum and maximum both 0 hide it
    // and set its value to 0, any other range shows it.
    void configure(const QString &title, const QString &unit, int minimum, int maximum);

    void setArcColor(const QString &name);
    QString arcColor() const;
    void setArcWidth(double width);
    double arcWidth() const { return m_arcWidth; }

    void setTitle(const QString &title) { m_title = title; }
    QString title() const { return m_title; }
    QString unit() const { return m_unit; }
    // Degrees in and out; stored in sixteenths.
    void setSpanAngle(double degrees) { m_spanAngle = degrees * 16; }
    double spanAngle() const { return m_spanAngle / 16; }
    void setStartAngle(double degrees) { m_startAngle = degrees * 16; }
    double startAngle() const { return m_startAngle / 16; }

    // What paintEvent draws with (read by tests).
    QString valueText() const { return m_valueText; }
    double currentSpan() const { return m_currentSpan; }
    QRectF titleRect() const { return m_titleRect; }
    QRectF valueRect() const { return m_valueRect; }
    QRectF unitRect() const { return m_unitRect; }
    QRectF arcRect() const { return m_arcRect; }
    QPen arcPen() const { return m_arcPen; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void updateValue();

private:
    double m_spanAngle = 0;
    double m_startAngle = 0;
    double m_arcWidth = 0;
    double m_currentSpan = 0;
    QString m_valueText;
    QString m_title;
    QString m_unit;
    QRectF m_titleRect;
    QRectF m_valueRect;
    QRectF m_unitRect;
    QRectF m_arcRect;
    QColor m_arcColor;
    QPen m_arcPen;
    bool m_connected = false;
};
