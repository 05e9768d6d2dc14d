/*
 * Places elements on a grid in which each covers a rectangle of cells and carries a resize handle.
 * What is known of an element is spread over parallel lists sharing one index, so addElement() and
 * takeAt() must change all of them together. m_cells is a lookup table derived from those lists;
 * rebuildCells() renews it after every change, and the position tests read it. updateLayout()
 * turns cells into pixels and stores the cell size that cellRect() and cellAt() work with, so
 * their results belong to the last layout pass.
 */
#include "dashboard/ui/dbvlayoutreactive.h"

#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvelementhighlightedrect.h"
#include "dashboard/ui/dbvelementresizehandle.h"
#include "dashboard/ui/dbvlayoutreactiveelement.h"
#include "platform/logcategories.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

#include <cmath>

namespace {

// Rounds a rectangle's edges once to whole pixels.
QRect dbvLayoutRoundRect(double x, double y, double width, double height)
{
    // Edges are rounded rather than sizes, so rectangles sharing an edge stay flush: two cells
    // 10.5 wide from 0 become 0 to 11 and 11 to 21, that is 11 and 10 pixels. A negative size, as
    // when the spacing exceeds the cell, becomes 0.
    const int left = int(std::lround(x));
    const int top = int(std::lround(y));
    const int right = int(std::lround(x + width));
    const int bottom = int(std::lround(y + height));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

const char *const dbvLayoutAddSignature =
    "void DbvLayoutReactive::addElement(QCPLayoutElement*, int, int, int, int)";

} // namespace

DbvLayoutReactive::DbvLayoutReactive(DbvCanvas *board, int rowCount, int columnCount)
    : m_rowCount(qBound(1, rowCount, MaxCount)), m_columnCount(qBound(1, columnCount, MaxCount)),
      m_board(board)
{
    if (board)
        initializeParentPlot(board);
    setAutoMargins(QCP::msNone);
    setMargins(QMargins(2, 2, 2, 2));
    setMinimumMargins(QMargins(2, 2, 2, 2));
    // The menu has no parent, so the destructor deletes it, and its two actions go with it.
    m_menu = new QMenu;
    m_editAction = m_menu->addAction(tr("Edit"));
    m_closeAction = m_menu->addAction(tr("Close"));
    m_highlight = new DbvElementHighlightedRect(board);
    m_highlight->setVisible(false);
    // Gives m_cells its dimensions, which isCellFree() relies on when it indexes the table.
    rebuildCells();
    if (board) {
        connect(board, &QCustomPlot::mousePress, this, &DbvLayoutReactive::mousePress);
        connect(board, &QCustomPlot::mouseMove, this, &DbvLayoutReactive::mouseMove);
        connect(board, &QCustomPlot::mouseRelease, this, &DbvLayoutReactive::mouseRelease);
        connect(board, &QCustomPlot::mouseDoubleClick, this, &DbvLayoutReactive::mouseDoubleClick);
    }
}

DbvLayoutReactive::~DbvLayoutReactive()
{
    delete m_menu;
    m_menu = nullptr;
    // Stopped before the elements are deleted, so that it does not run on while they go.
    if (m_releaseAnimation)
        m_releaseAnimation->stop();
    // Elements must go while the lists and this class's takeAt() still exist, which is no longer
    // so in the base destructor.
    clearElements();
}

void DbvLayoutReactive::setRowCount(int n)
{
    if (n <= 0 || n == m_rowCount)
        return;
    if (n > MaxCount) {
        qCDebug(lcDashboard).noquote() << "void DbvLayoutReactive::setRowCount(int)"
                                       << "Row count" << n << "refused: above" << MaxCount;
        return;
    }
    m_rowCount = n;
    // An element that no longer fits whole is deleted, not cut: going from 4 rows to 3 removes one
    // at row 2 with height 2, since 2 + 2 > 3. The call also gives m_cells its new size, so it is
    // needed when the grid grows too.
    simplify();
}

void DbvLayoutReactive::setColumnCount(int n)
{
    if (n <= 0 || n == m_columnCount)
        return;
    if (n > MaxCount) {
        qCDebug(lcDashboard).noquote() << "void DbvLayoutReactive::setColumnCount(int)"
                                       << "Column count" << n << "refused: above" << MaxCount;
        return;
    }
    m_columnCount = n;
    // As with rows, elements reaching past the last column are deleted and the table is resized.
    simplify();
}

void DbvLayoutReactive::setRowSpacing(int spacing)
{
    if (spacing >= 0)
        m_rowSpacing = spacing;
}

void DbvLayoutReactive::setColumnSpacing(int spacing)
{
    if (spacing >= 0)
        m_columnSpacing = spacing;
}

void DbvLayoutReactive::setLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    // m_handleShown keeps the choice for each element, so unlocking brings back only the handles
    // that are wanted.
    for (int i = 0; i < m_handles.size(); ++i)
        m_handles.at(i)->setVisible(!locked && m_handleShown.at(i));
    if (m_board)
        m_board->replot(QCustomPlot::rpRefreshHint);
}

bool DbvLayoutReactive::isCellFree(int column, int row) const
{
    if (column < 0 || column >= m_columnCount || row < 0 || row >= m_rowCount)
        return false;
    const QCPLayoutElement *element = m_cells.at(column).at(row);
    // A hidden element does not block its cells, so another may be placed over it.
    return !element || !element->realVisibility();
}

bool DbvLayoutReactive::addElement(QCPLayoutElement *element, int column, int row, int width, int height)
{
    if (!element) {
        qCDebug(lcDashboard).noquote() << dbvLayoutAddSignature << "Can't add null element";
        return false;
    }
    auto *reactive = qobject_cast<DbvLayoutReactiveElement *>(element);
    // A negative span asks for the element's default, or a single cell if it is not a reactive
    // element.
    if (width < 0)
        width = reactive ? reactive->defaultColumnSpan() : 1;
    if (height < 0)
        height = reactive ? reactive->defaultRowSpan() : 1;

    // The start cell itself is not tested.
    if (width <= 1) {
        width = 1;
    } else {
        // The width shrinks to the free cells in the start row: 3 wanted from column 1 with column
        // 3 taken gives 2.
        int fitted = 1;
        while (column + fitted < m_columnCount && fitted < width && isCellFree(column + fitted, row))
            ++fitted;
        width = fitted;
    }
    if (height <= 1) {
        height = 1;
    } else {
        int fitted = 1;
        // Height is fitted after width and tested across the whole fitted width, so a blocked cell
        // further down costs rows, not columns.
        auto rowFree = [&](int r) {
            for (int c = column; c < column + width; ++c)
                if (!isCellFree(c, r))
                    return false;
            return true;
        };
        while (row + fitted < m_rowCount && fitted < height && rowFree(row + fitted))
            ++fitted;
        height = fitted;
    }

    // The span is already cut to the grid, so this catches a start column outside it. The element
    // is deleted on refusal, and the caller must not use its pointer after that.
    if (column < 0 || column + width > m_columnCount) {
        qCDebug(lcDashboard).noquote()
            << dbvLayoutAddSignature
            << QStringLiteral("Requested column/width (%1/%2) exceeds layout dimension (%3/%4)")
                   .arg(column)
                   .arg(width)
                   .arg(m_columnCount)
                   .arg(m_rowCount);
        delete element;
        return false;
    }
    if (row < 0 || row + height > m_rowCount) {
        qCDebug(lcDashboard).noquote()
            << dbvLayoutAddSignature
            << QStringLiteral("Requested row/height (%1/%2) exceeds layout dimension (%3/%4)")
                   .arg(row)
                   .arg(height)
                   .arg(m_columnCount)
                   .arg(m_rowCount);
        delete element;
        return false;
    }

    // If the element already lies in this layout, take() drops its old entry first, so it never
    // appears twice in the lists. The lists are therefore appended to only after this.
    if (element->layout())
        element->layout()->take(element);
    m_elements.append(element);
    m_columns.append(column);
    m_rows.append(row);
    m_widths.append(width);
    m_heights.append(height);
    adoptElement(element);
    rebuildCells();
    const bool reactiveElement = reactive != nullptr;
    m_handleShown.append(true);
    m_movable.append(true);
    // Only reactive elements start out editable and closable; every element starts out movable.
    m_editable.append(reactiveElement);
    m_closable.append(reactiveElement);
    // The handle gets its place at the next layout pass, in updateLayout().
    auto *handle = new DbvElementResizeHandle(m_board);
    handle->setVisible(!m_locked);
    m_handles.append(handle);
    return true;
}

bool DbvLayoutReactive::addElementAt(QCPLayoutElement *element, const QPoint &position)
{
    const QRect outer = outerRect();
    // The position is taken as relative to the outer rectangle's corner: x = 250 of 400 pixels
    // with 4 columns gives 2.5, hence column 2. An empty rectangle leads to cell 0. A cell outside
    // the grid makes addElement() delete the element.
    const int column = outer.width() > 0 ? int(double(position.x()) * m_columnCount / outer.width()) : 0;
    const int row = outer.height() > 0 ? int(double(position.y()) * m_rowCount / outer.height()) : 0;
    return addElement(element, column, row, -1, -1);
}

bool DbvLayoutReactive::addElementInCells(QCPLayoutElement *element, const QRect &cells)
{
    // QRect's right and bottom are inclusive, so columns 2 to 4 make a width of 3. A default QRect
    // gives span 0, which addElement() raises to 1.
    return addElement(element, cells.left(), cells.top(), cells.right() - cells.left() + 1,
                      cells.bottom() - cells.top() + 1);
}

void DbvLayoutReactive::deleteTaken(QCPLayoutElement *element)
{
    // The element must already be out of the lists, since m_cells and m_elements would otherwise
    // keep a dangling pointer. Null is harmless: the cast yields null and delete ignores it.
    if (auto *reactive = qobject_cast<DbvLayoutReactiveElement *>(element))
        reactive->clearElement();
    delete element;
}

void DbvLayoutReactive::clearElements()
{
    // The count is read beforehand because each takeAt(0) shortens the list.
    const int count = m_elements.size();
    for (int i = 0; i < count; ++i)
        deleteTaken(takeAt(0));
    simplify();
}

QCPLayoutElement *DbvLayoutReactive::elementAt(int index) const
{
    return m_elements.value(index, nullptr);
}

QCPLayoutElement *DbvLayoutReactive::takeAt(int index)
{
    QCPLayoutElement *element = elementAt(index);
    if (!element) {
        qCDebug(lcDashboard) << "virtual QCPLayoutElement* DbvLayoutReactive::takeAt(int)"
                             << "Attempt to take invalid index:" << index;
        return nullptr;
    }
    // Taking the dragged element ends the drag; taking one before it moves its index down, so
    // dragging 3 while 1 is taken continues as 2.
    if (m_dragIndex == index) {
        m_dragging = false;
        m_dragIndex = -1;
        if (m_highlight)
            m_highlight->setVisible(false);
    } else if (m_dragIndex > index) {
        --m_dragIndex;
    }
    // Every parallel list loses the same index; skipping one would pair later elements with the
    // wrong data.
    m_elements.removeAt(index);
    m_columns.removeAt(index);
    m_rows.removeAt(index);
    m_widths.removeAt(index);
    m_heights.removeAt(index);
    m_handleShown.removeAt(index);
    m_movable.removeAt(index);
    m_editable.removeAt(index);
    m_closable.removeAt(index);
    delete m_handles.takeAt(index);
    releaseElement(element);
    // m_cells still points to the element, and the caller may delete it as soon as it is returned.
    rebuildCells();
    return element;
}

bool DbvLayoutReactive::take(QCPLayoutElement *element)
{
    if (!element) {
        qCDebug(lcDashboard) << "virtual bool DbvLayoutReactive::take(QCPLayoutElement*)"
                             << "Can't take null element";
        return false;
    }
    const int index = m_elements.indexOf(element);
    if (index < 0) {
        qCDebug(lcDashboard) << "virtual bool DbvLayoutReactive::take(QCPLayoutElement*)"
                             << "Element not in this layout, couldn't take";
        return false;
    }
    takeAt(index);
    return true;
}

QList<QCPLayoutElement *> DbvLayoutReactive::elements(bool recursive) const
{
    QList<QCPLayoutElement *> result = m_elements;
    if (recursive) {
        // The layout's own elements come first, followed by the nested ones of each. Entries are
        // not null because addElement() refuses null.
        for (QCPLayoutElement *element : m_elements)
            result << element->elements(true);
    }
    return result;
}

void DbvLayoutReactive::simplify()
{
    // Walking backwards keeps the indices still to be visited valid after takeAt() removes one.
    for (int i = m_elements.size() - 1; i >= 0; --i) {
        const int c = m_columns.at(i), r = m_rows.at(i), w = m_widths.at(i), h = m_heights.at(i);
        if (r >= m_rowCount || r + h > m_rowCount || c >= m_columnCount || c + w > m_columnCount)
            deleteTaken(takeAt(i));
    }
    // Needed even when nothing was removed, because the row or column count may have changed.
    rebuildCells();
}

void DbvLayoutReactive::rebuildCells()
{
    m_cells =
        QVector<QVector<QCPLayoutElement *>>(m_columnCount, QVector<QCPLayoutElement *>(m_rowCount, nullptr));
    for (int i = 0; i < m_elements.size(); ++i) {
        // Clipped to the grid, since after a count shrinks this also runs from takeAt() while
        // simplify() has yet to remove other elements that stick out.
        const int c0 = std::max(0, m_columns.at(i)), r0 = std::max(0, m_rows.at(i));
        const int c1 = std::min(m_columnCount, m_columns.at(i) + m_widths.at(i));
        const int r1 = std::min(m_rowCount, m_rows.at(i) + m_heights.at(i));
        // Where elements overlap, the later one in the list gets the cell.
        for (int c = c0; c < c1; ++c)
            for (int r = r0; r < r1; ++r)
                m_cells[c][r] = m_elements.at(i);
    }
}

QRect DbvLayoutReactive::cellRect(int column, int row, int width, int height) const
{
    // Half the spacing is left on each side. With cells 100 wide and spacing 4, column 1 with
    // width 2 runs from 102 to 298 and column 3 starts at 302, a gap of 4.
    return dbvLayoutRoundRect(mRect.left() + column * m_columnWidth + m_columnSpacing / 2.0,
                              mRect.top() + row * m_rowHeight + m_rowSpacing / 2.0,
                              width * m_columnWidth - m_columnSpacing, height * m_rowHeight - m_rowSpacing);
}

void DbvLayoutReactive::updateLayout()
{
    // Both counts are at least 1, kept so by the constructor and the setters, so the division is
    // defined.
    m_rowHeight = double(mRect.height()) / m_rowCount;
    m_columnWidth = double(mRect.width()) / m_columnCount;
    m_singleElementWidth = m_singleElementColumns * m_columnWidth - m_columnSpacing;
    m_singleElementHeight = m_singleElementRows * m_rowHeight - m_rowSpacing;
    for (int i = 0; i < m_elements.size(); ++i) {
        const QRect outer = cellRect(m_columns.at(i), m_rows.at(i), m_widths.at(i), m_heights.at(i));
        m_elements.at(i)->setOuterRect(outer);
        DbvElementResizeHandle *handle = m_handles.at(i);
        const int s = handle->size();
        // The handle sits inside the element's bottom-right corner: for an element at (10, 10) of
        // 100 x 50 and size 4 it starts at (106, 56).
        handle->setOuterRect(QRect(outer.x() + outer.width() - s, outer.y() + outer.height() - s, s, s));
    }
}

bool DbvLayoutReactive::cellAt(const QPointF &position, int *column, int *row) const
{
    // Without a cell size there is nothing to divide by. On every false return the output
    // arguments stay untouched.
    if (m_columnWidth <= 0 || m_rowHeight <= 0)
        return false;
    const double fc = (position.x() - mRect.left()) / m_columnWidth;
    const double fr = (position.y() - mRect.top()) / m_rowHeight;
    // Converting NaN or infinity to int is undefined, so both are turned away first.
    if (!std::isfinite(fc) || !std::isfinite(fr))
        return false;
    const int c = int(std::trunc(fc));
    const int r = int(std::trunc(fr));
    if (c < 0 || c >= m_columnCount || r < 0 || r >= m_rowCount)
        return false;
    *column = c;
    *row = r;
    return true;
}

double DbvLayoutReactive::selectTest(const QPointF &pos, bool onlySelectable, QVariant *details) const
{
    Q_UNUSED(details)
    if (onlySelectable)
        return -1;
    // A negative result means no hit. Just under the tolerance counts as a hit, yet lets a closer
    // object win; empty cells report none.
    return elementAtPosition(pos) && mParentPlot ? mParentPlot->selectionTolerance() * 0.99 : -1;
}

QCPLayoutElement *DbvLayoutReactive::elementAtPosition(const QPointF &position) const
{
    int c = 0, r = 0;
    if (!cellAt(position, &c, &r))
        return nullptr;
    QCPLayoutElement *element = m_cells.at(c).at(r);
    // The table only narrows the search: a cell includes the spacing around its element, so the
    // element's own test decides, and hidden elements are passed over.
    if (element && element->realVisibility() && element->selectTest(position, false) >= 0)
        return element;
    return nullptr;
}

QCPLayoutElement *DbvLayoutReactive::elementAtCell(int column, int row) const
{
    // Searches the lists instead of m_cells, so with overlapping elements the earliest is found,
    // not the latest. Hidden elements are found as well.
    for (int i = 0; i < m_elements.size(); ++i) {
        if (column >= m_columns.at(i) && column < m_columns.at(i) + m_widths.at(i) && row >= m_rows.at(i) &&
            row < m_rows.at(i) + m_heights.at(i))
            return m_elements.at(i);
    }
    return nullptr;
}

QCPLayoutElement *DbvLayoutReactive::elementWithGeometry(int column, int row, int width, int height) const
{
    for (int i = 0; i < m_elements.size(); ++i) {
        // All four numbers must match; mere overlap is not enough.
        if (m_columns.at(i) == column && m_rows.at(i) == row && m_widths.at(i) == width &&
            m_heights.at(i) == height)
            return m_elements.at(i);
    }
    return nullptr;
}

void DbvLayoutReactive::setResizeHandleShown(int index, bool shown)
{
    // Records the choice, which setLocked() combines with the lock state. An index out of range is
    // ignored, as in the three setters below.
    if (index >= 0 && index < m_handleShown.size())
        m_handleShown[index] = shown;
}

void DbvLayoutReactive::setElementMovable(int index, bool movable)
{
    if (index >= 0 && index < m_movable.size())
        m_movable[index] = movable;
}

void DbvLayoutReactive::setElementEditable(int index, bool editable)
{
    if (index >= 0 && index < m_editable.size())
        m_editable[index] = editable;
}

void DbvLayoutReactive::setElementClosable(int index, bool closable)
{
    if (index >= 0 && index < m_closable.size())
        m_closable[index] = closable;
}

QJsonObject DbvLayoutReactive::geometryToJson(int index) const
{
    // geometryFromJson() reads the same four keys, so they have to change together.
    return QJsonObject{{QStringLiteral("column"), elementColumn(index)},
                       {QStringLiteral("row"), elementRow(index)},
                       {QStringLiteral("width"), elementWidth(index)},
                       {QStringLiteral("height"), elementHeight(index)}};
}

QRect DbvLayoutReactive::geometryFromJson(const QJsonObject &json)
{
    // Starts as an empty rectangle; a key that is missing or not a number leaves its edge as it
    // is.
    QRect cells(QPoint(0, 0), QPoint(-1, -1));
    const QJsonValue column = json.value(QStringLiteral("column"));
    const QJsonValue row = json.value(QStringLiteral("row"));
    const QJsonValue width = json.value(QStringLiteral("width"));
    const QJsonValue height = json.value(QStringLiteral("height"));
    if (column.isDouble())
        cells.setLeft(column.toInt());
    if (row.isDouble())
        cells.setTop(row.toInt());
    if (width.isDouble())
        cells.setRight(cells.left() + width.toInt() - 1);
    if (height.isDouble())
        cells.setBottom(cells.top() + height.toInt() - 1);
    return cells;
}

void DbvLayoutReactive::saveGeometry(int index, QSettings *settings) const
{
    if (!settings)
        return;
    // The keys carry no index and go into the current group of the settings, so the caller has to
    // open a separate group for each element.
    settings->setValue(QStringLiteral("column"), elementColumn(index));
    settings->setValue(QStringLiteral("row"), elementRow(index));
    settings->setValue(QStringLiteral("width"), elementWidth(index));
    settings->setValue(QStringLiteral("height"), elementHeight(index));
}

QRect DbvLayoutReactive::loadGeometry(QSettings *settings)
{
    if (!settings)
        return QRect();
    // Missing keys read as 0; if all four are missing, the result equals the empty QRect()
    // returned for null settings.
    const int column = settings->value(QStringLiteral("column")).toInt();
    const int row = settings->value(QStringLiteral("row")).toInt();
    const int width = settings->value(QStringLiteral("width")).toInt();
    const int height = settings->value(QStringLiteral("height")).toInt();
    return QRect(QPoint(column, row), QPoint(column + width - 1, row + height - 1));
}
