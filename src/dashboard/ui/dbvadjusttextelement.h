#pragma once

#include <qcustomplot.h>

#include <QBrush>
#include <QString>

class DbvCanvas;

// A text element of the board whose font size follows the room it is
// given: at every layout phase it grows or shrinks its point size one point
// at a time between its limits until the text just fits its inner
// rectangle, and hides itself when even the minimum size does not fit. It
// refits only when its text or its room changed (unless always refit is
// set), starting from the previous size, so a stable layout measures
// nothing and a new value of similar width costs two or three measurements.
//
// Thread: GUI thread only.
class DbvAdjustTextElement : public QCPTextElement
{
    Q_OBJECT
public:
    explicit DbvAdjustTextElement(DbvCanvas *board);

    int maximumFontSize() const { return m_maximumFontSize; }
    void setMaximumFontSize(int size) { m_maximumFontSize = size; }
    int minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(int size) { m_minimumFontSize = size; }
    int pointSize() const { return mFont.pointSize(); }
    // Sizes below 1 point are taken as 1.
    void setPointSize(int size);
    QBrush backgroundBrush() const { return m_backgroundBrush; }
    void setBackgroundBrush(const QBrush &brush) { m_backgroundBrush = brush; }
    // Font weight 75 (bold) or 50.
    void setBold(bool bold);
    bool alwaysRefit() const { return m_alwaysRefit; }
    void setAlwaysRefit(bool always) { m_alwaysRefit = always; }
    // The text drawn: the text of the last fitting.
    QString displayText() const { return m_displayText; }

    // Fits the font in the layout phase.
    void update(UpdatePhase phase) override;
    QSize minimumOuterSizeHint() const override;
    QSize maximumOuterSizeHint() const override;

    // Text measurements made by every element of this kind so far (for
    // tests and benchmarks).
    static quint64 measurementCount();

protected:
    void draw(QCPPainter *painter) override;

private:
    void fitFont();

    int m_maximumFontSize = 11;
    int m_minimumFontSize = 5;
    QBrush m_backgroundBrush;
    QString m_fittedText;
    QString m_displayText;
    double m_fittedWidth = -1.0;
    double m_fittedHeight = -1.0;
    bool m_alwaysRefit = false;
};
