/*
 * Arranges items in rows that wrap at the right edge, and reports how high the result is for a
 * given width. One routine, doLayout(), serves both purposes: heightForWidth() runs it to measure
 * and setGeometry() runs it to place, so the two cannot disagree about where a row breaks.
 * Spacings are resolved anew on each run, first from the stored value, then from the parent, then
 * per item from the widget's style. Changes to the item list call invalidate() so that cached
 * sizes are dropped.
 */
#include "core/ui/flowlayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget *parent, int margin, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int horizontalSpacing, int verticalSpacing)
    : FlowLayout(nullptr, margin, horizontalSpacing, verticalSpacing)
{
}

FlowLayout::~FlowLayout()
{
    // The items go, the widgets behind them stay with their parent.
    qDeleteAll(m_items);
}

int FlowLayout::horizontalSpacing() const
{
    return m_horizontalSpacing >= 0 ? m_horizontalSpacing : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return m_verticalSpacing >= 0 ? m_verticalSpacing : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::smartSpacing(QStyle::PixelMetric metric) const
{
    QObject *owner = parent();
    if (!owner)
        return -1;
    // The parent of a layout is either the widget it is installed on or the layout it is nested
    // in, and each has its own source of spacing.
    if (owner->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(owner);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    if (auto *layout = qobject_cast<QLayout *>(owner))
        return layout->spacing();
    return -1;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return m_items.size();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // value() gives null for an index out of range, which is how Qt's loops over a layout's items
    // find the end.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // From here the item belongs to the caller; the destructor no longer deletes it.
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // Only the width matters for the row breaks, so the height of the rectangle can be 0.
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The largest single item in each direction, not the sum, because rows can wrap down to one
    // item each. Minimum sizes of 50x20 and 30x40 with margins of 5 give 50x40, then 60x50.
    QSize size;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect &rect)
{
    // The base class records the rectangle, which geometry() returns afterwards.
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::gapAfter(QLayoutItem *item, int spacing, Qt::Orientation orientation) const
{
    if (spacing >= 0)
        return spacing;
    QWidget *widget = item->widget();
    if (!widget)
        return 0;
    // Here -1 means that no pixel count was found, and the item's own style decides, asked as if
    // for two push buttons.
    if (spacing == -1)
        return widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation);
    return spacing;
}

// Walks the items with a cursor (x, y) at the next free place. With width 120, no margins, spacing
// 10 and three 50x20 items, the second starts at 60 and ends at 110, within the right edge of 119.
// The third would end at 170, so it goes to (0, 30), and the height returned is 50.
int FlowLayout::doLayout(const QRect &rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const int hSpacing = horizontalSpacing();
    const int vSpacing = verticalSpacing();
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int gapX = gapAfter(item, hSpacing, Qt::Horizontal);
        const int gapY = gapAfter(item, vSpacing, Qt::Vertical);
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + gapX;
        // A row always takes its first item, however wide; the gap after the
        // last item of a row does not count against the width.
        if (x + hint.width() > area.right() && rowHeight > 0) {
            // nextX was worked out for the old row and must be computed again. The vertical gap is
            // that of the item opening the new row.
            x = area.x();
            y += rowHeight + gapY;
            nextX = x + hint.width() + gapX;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        rowHeight = std::max(rowHeight, hint.height());
    }
    // y already contains the top margin, so only the bottom one is added; without visible items
    // the result is the two margins alone.
    return y + rowHeight - rect.y() + margins.bottom();
}
