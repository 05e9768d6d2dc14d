#pragma once

#include <qcustomplot.h>

#include <QBrush>
#include <QColor>

class DbvCanvas;

// The base of every dashboard element: the element background (on the
// board's layer "elements_background"), the hit test of its outer
// rectangle, and the span and life-cycle operations the layout calls.
//
// Thread: GUI thread only.
class DbvLayoutReactiveElement : public QCPLayoutElement
{
    Q_OBJECT
public:
    explicit DbvLayoutReactiveElement(DbvCanvas *board);

    bool transparentBackground() const { return m_transparentBackground; }
    // On a change, asks the board for a full replot.
    void setTransparentBackground(bool transparent);
    QBrush backgroundBrush() const { return m_backgroundBrush; }
    void setBackgroundBrush(const QBrush &brush) { m_backgroundBrush = brush; }
    QColor backgroundColor() const { return m_backgroundColor; }
    DbvCanvas *board() const { return m_board; }

    double selectTest(const QPointF &pos, bool onlySelectable, QVariant *details = nullptr) const override;
    void update(UpdatePhase phase) override;

    // Cells a newly placed element asks for.
    virtual int defaultColumnSpan() const { return 1; }
    virtual int defaultRowSpan() const { return 1; }
    // Binds the element to the board: parent plot (when it has none yet),
    // layer "elements_background", the board's element background.
    virtual void initializeElement(DbvCanvas *board);
    // Deletes the element's own plot sub-elements before it is destroyed.
    virtual void clearElement() {}

protected:
    void draw(QCPPainter *painter) override;

    DbvCanvas *m_board;

private:
    bool m_transparentBackground = false;
    QColor m_backgroundColor;
    QBrush m_backgroundBrush;
};
