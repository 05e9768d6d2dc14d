#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>
#include <QStyle>

class QWidget;

// A layout that places its items left to right in their size hints and
// starts a new row when the next item would cross the right edge of the
// layout's rectangle (less the margins). A row is as high as its highest
// item; hidden widgets take no place. An item moves to a new row when it
// would end beyond the last pixel column less one (x + width > right edge),
// so two 50-pixel items share a row from a width of 101 on.
//
// A spacing of 0 or more is a pixel count. A negative spacing is taken from
// the surroundings (smartSpacing): the parent widget's style, or the parent
// layout's spacing; -1 there means the style's spacing between two push
// buttons for an item with a widget, and 0 for an item without one (a
// spacer, a nested layout).
//
// The layout has a height for a given width, so a scroll area that resizes
// its widget with the view grows the widget downwards as rows wrap.
//
// Thread: GUI thread only.
class FlowLayout final : public QLayout
{
    Q_OBJECT
public:
    // margin: the contents margins on all four sides, in pixels. With a
    // parent the layout becomes the parent's layout.
    FlowLayout(QWidget *parent, int margin, int horizontalSpacing, int verticalSpacing);
    FlowLayout(int margin, int horizontalSpacing, int verticalSpacing);
    ~FlowLayout() override;

    // QLayout::addWidget and QLayout::removeWidget add a widget at the end
    // and take one out (the widget itself is not deleted).
    using QLayout::addWidget;
    using QLayout::removeWidget;

    // The stored spacing when it is 0 or more, else smartSpacing of the
    // style's layout spacing metric.
    int horizontalSpacing() const;
    int verticalSpacing() const;
    // -1 without a parent; the parent widget's style metric; the parent
    // layout's spacing.
    int smartSpacing(QStyle::PixelMetric metric) const;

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
    // margins included. Measuring (apply false) moves nothing.
    int doLayout(const QRect &rect, bool apply) const;
    // The gap after an item in one direction.
    int gapAfter(QLayoutItem *item, int spacing, Qt::Orientation orientation) const;

    QList<QLayoutItem *> m_items; // owned
    int m_horizontalSpacing = 0;  // as given; negative: from the surroundings
    int m_verticalSpacing = 0;
};
