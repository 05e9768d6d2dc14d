#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

// A layout that places its items left to right in their size hints and
// starts a new row when the next item would cross the right edge of the
// layout's rectangle (less the margins). A row is as high as its highest
// item; hidden widgets take no place. The spacings are fixed pixel counts
// (negative values count as 0).
//
// The layout has a height for a given width, so a scroll area that resizes
// its widget with the view grows the widget downwards as rows wrap.
//
// Thread: GUI thread only.
class FlowLayout final : public QLayout
{
    Q_OBJECT
public:
    // margin: the contents margins on all four sides, in pixels.
    FlowLayout(QWidget *parent, int margin, int horizontalSpacing, int verticalSpacing);
    ~FlowLayout() override;

    // QLayout::addWidget and QLayout::removeWidget add a widget at the end
    // and take one out (the widget itself is not deleted).
    using QLayout::addWidget;
    using QLayout::removeWidget;

    int horizontalSpacing() const { return m_horizontalSpacing; }
    int verticalSpacing() const { return m_verticalSpacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in rect when apply is set; returns the height used,
    // margins included.
    int doLayout(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items; // owned
    int m_horizontalSpacing = 0;
    int m_verticalSpacing = 0;
};
