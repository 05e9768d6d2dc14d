#pragma once

#include <qcustomplot.h>

class DbvCanvas;

// The corner mark of an element in edit mode: an "L" mirrored into the
// bottom-right corner of its outer rectangle (size x size pixels). Lies on
// the board's current layer at creation.
//
// Thread: GUI thread only.
class DbvElementResizeHandle : public QCPLayoutElement
{
    Q_OBJECT
public:
    explicit DbvElementResizeHandle(DbvCanvas *board);

    int size() const { return m_size; }
    void setSize(int size) { m_size = size; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }

protected:
    void draw(QCPPainter *painter) override;

private:
    int m_size = 4;
    QColor m_color = QColor(Qt::darkGray);
};
