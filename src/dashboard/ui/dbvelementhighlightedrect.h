#pragma once

#include <qcustomplot.h>

class DbvCanvas;

// The translucent rectangle that shows where an element is being moved,
// resized or dropped; on the board's layer "overlay", in the board's axis
// colour at alpha 100.
//
// Thread: GUI thread only.
class DbvElementHighlightedRect : public QCPLayoutElement
{
    Q_OBJECT
public:
    explicit DbvElementHighlightedRect(DbvCanvas *board);
    QColor color() const { return m_color; }

protected:
    void draw(QCPPainter *painter) override;

private:
    QColor m_color;
};
