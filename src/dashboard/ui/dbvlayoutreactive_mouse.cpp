// The layout's edit-mode interactions: press, move, release, double-click,
// the context menu, and dragging and dropping a new element type.
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvdashboardelement.h"
#include "dashboard/ui/dbvelementhighlightedrect.h"
#include "dashboard/ui/dbvelementresizehandle.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/elementregistry.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPropertyAnimation>

#include <cmath>

namespace {

// Rounded half away from zero.
QPoint dbvLayoutRounded(const QPointF &position)
{
    // Halves move outwards on both sides of zero: 10.5 becomes 11 and -10.5 becomes -11.
    return QPoint(int(std::lround(position.x())), int(std::lround(position.y())));
}

} // namespace

// False when the index has no handle or the handle is hidden. The qualified call runs the base
// class's test of the outer rectangle, whatever override the handle's own class may have.
bool DbvLayoutReactive::handleHit(int index, const QPointF &position) const
{
    DbvElementResizeHandle *handle = m_handles.value(index);
    return handle && handle->realVisibility() && handle->QCPLayoutElement::selectTest(position, false) >= 0;
}

// Shared by the drag, the drop and each step of the release animation, so the highlight is redrawn
// at every change of its rectangle or visibility.
void DbvLayoutReactive::replotOverlay()
{
    if (!m_board)
        return;
    m_board->requestFullReplot();
    if (QCPLayer *overlay = m_board->layer(QStringLiteral("overlay")))
        overlay->replot();
}

QCPLayoutElement *DbvLayoutReactive::elementUnder(const QPoint &position) const
{
    int column = 0, row = 0;
    if (!cellAt(position, &column, &row))
        return nullptr;
    // Cells are indexed by column first, then row. A free cell holds null, so callers must check
    // the result.
    return m_cells.at(column).at(row);
}

// Starts a drag with the left button or opens the context menu with the right. The left button is
// tested first, so it wins when both are down. An empty cell does nothing.
void DbvLayoutReactive::mousePress(QMouseEvent *event)
{
    if (m_locked || !event)
        return;
    const QPoint position = dbvLayoutRounded(event->localPos());
    QCPLayoutElement *element = elementUnder(position);
    if (!element)
        return;
    const int index = m_elements.indexOf(element);
    if (event->buttons() & Qt::LeftButton) {
        const bool handleHitHere = handleHit(index, position);
        // A hit on the handle counts even where the element's own test fails, and it also decides
        // between resizing and moving below.
        const bool hit =
            (element->realVisibility() && element->selectTest(position, false) >= 0) || handleHitHere;
        if (!hit || !m_movable.at(index))
            return;
        // A press during the release animation starts a new drag.
        if (m_releaseAnimation)
            m_releaseAnimation->stop();
        // The index, press position and start rectangle stay fixed for the whole drag; mouseMove
        // works out every step from them.
        m_dragIndex = index;
        m_dragAction = handleHitHere ? daResizeElement : daMoveElement;
        m_pressPosition = position;
        m_highlight->setVisible(true);
        m_dragStartRect = element->outerRect();
        m_highlight->setOuterRect(m_dragStartRect);
        m_dragging = true;
        if (m_board)
            m_board->replot(QCustomPlot::rpQueuedReplot);
    } else if (event->buttons() & Qt::RightButton) {
        runContextMenu(index, event->globalPos());
    }
}

// Shows the menu for one element and carries out the choice. With neither permission granted, no
// menu opens. The index is valid only until exec() runs, since the lists may change while the menu
// is open.
void DbvLayoutReactive::runContextMenu(int index, const QPoint &globalPosition)
{
    const bool editable = m_editable.at(index);
    const bool closable = m_closable.at(index);
    if (!editable && !closable)
        return;
    m_editAction->setEnabled(editable);
    m_closeAction->setEnabled(closable);
    // The menu runs its own event loop: the element may be closed or the
    // board replaced meanwhile. The action applies to the element the menu
    // was opened on, found again afterwards.
    QPointer<QCPLayoutElement> target = m_elements.at(index);
    QPointer<DbvLayoutReactive> self(this);
    QPointer<QMenu> menu(m_menu);
    QAction *chosen = nullptr;
    // Records the triggered action alongside exec()'s return value. The lambda writes to a local
    // variable by reference, so the connection must be cut before this function returns; if the
    // menu or the layout dies first, the connection goes with it.
    const QMetaObject::Connection seen =
        connect(m_menu, &QMenu::triggered, this, [&chosen](QAction *action) { chosen = action; });
    bool replaced = false;
    {
        DbvCanvas::ModalGuard guard(m_board);
        QAction *returned = m_menu->exec(globalPosition);
        if (!self || !menu)
            return; // the layout went away with the board; the guard's board pointer is guarded
        if (returned)
            chosen = returned;
        disconnect(seen);
        // Work that replaces the board waits for the guard: the element
        // belongs to a page that is about to go.
        replaced = m_board && m_board->hasDeferredWork();
        if (!replaced && target && chosen) {
            // Removing another element shifts the lists, so the index is looked up again, -1
            // meaning the element has left the layout. The permission is read again at the new
            // index for the same reason.
            const int now = m_elements.indexOf(target.data());
            if (now >= 0 && chosen == m_editAction && m_editable.at(now)) {
                openEditorOf(target.data());
            } else if (now >= 0 && chosen == m_closeAction && m_closable.at(now)) {
                // Once taken, the element no longer belongs to the layout, so it has to be deleted
                // here.
                QCPLayoutElement *taken = takeAt(now);
                if (auto *dashboard = qobject_cast<DbvLayoutReactiveElement *>(taken))
                    dashboard->clearElement();
                if (taken)
                    taken->deleteLater();
                if (m_board)
                    m_board->replot(QCustomPlot::rpQueuedReplot);
            }
        }
    }
}

void DbvLayoutReactive::openEditorOf(QCPLayoutElement *element)
{
    // Elements of other types have no editor and are passed over. When called from the context
    // menu, this guard nests inside the one held there.
    auto *dashboard = qobject_cast<DbvDashboardElement *>(element);
    if (!dashboard)
        return;
    DbvCanvas::ModalGuard guard(m_board);
    dashboard->openEditor();
}

// During a drag, moves the highlight with the mouse and snaps the element's cells to it; otherwise
// only picks the cursor shape.
void DbvLayoutReactive::mouseMove(QMouseEvent *event)
{
    if (m_locked || !event)
        return;
    const QPoint position = dbvLayoutRounded(event->localPos());
    if (m_dragging && m_dragIndex >= 0 && m_dragIndex < m_elements.size()) {
        // Offsets are taken from the press, not from the previous move, so rounding errors do not
        // add up.
        const int dx = position.x() - m_pressPosition.x();
        const int dy = position.y() - m_pressPosition.y();
        const QRect start = m_dragStartRect;
        const int i = m_dragIndex;
        // Starts from the element's current cells; a resize then changes only the width and
        // height, a move only the column and row.
        int c = m_columns.at(i), r = m_rows.at(i), w = m_widths.at(i), h = m_heights.at(i);
        if (m_dragAction == daResizeElement) {
            const double hw = std::max(m_columnWidth, double(start.width() + dx));
            const double hh = std::max(m_rowHeight, double(start.height() + dy));
            m_highlight->setOuterRect(
                QRect(start.x(), start.y(), int(std::lround(hw)), int(std::lround(hh))));
            // With 50-pixel columns and a 192-pixel start width, dragging 30 pixels gives 222 / 50
            // = 4.44, so 4 columns; dragging 40 gives 4.64, so 5. The result is at least 1 and is
            // cut at the grid's edge: from column 20 of 24, at most 4.
            w = std::max(1, int(std::lround(hw / m_columnWidth)));
            if (c + w > m_columnCount)
                w = m_columnCount - c;
            h = std::max(1, int(std::lround(hh / m_rowHeight)));
            if (r + h > m_rowCount)
                h = m_rowCount - r;
        } else {
            const QRect moved(start.x() + dx, start.y() + dy, start.width(), start.height());
            m_highlight->setOuterRect(moved);
            // With 50-pixel columns and a left edge 104 pixels into the layout, moving 20 pixels
            // gives 124 / 50 = 2.48, so column 2; moving 30 gives 2.68, so column 3. The column is
            // then held back so that the full width still fits.
            c = std::max(0, int(std::lround((moved.x() - mRect.left()) / m_columnWidth)));
            if (c + w >= m_columnCount)
                c = m_columnCount - w;
            r = std::max(0, int(std::lround((moved.y() - mRect.top()) / m_rowHeight)));
            if (r + h >= m_rowCount)
                r = m_rowCount - h;
        }
        // The spacing is taken off each side, so neighbours do not count as overlapping. With
        // 50-pixel columns and spacing 4, an element in columns 0 and 1 ends at 96 and one in
        // column 2 starts at 104.
        const QRectF candidate(mRect.left() + c * m_columnWidth + m_columnSpacing,
                               mRect.top() + r * m_rowHeight + m_rowSpacing,
                               w * m_columnWidth - 2 * m_columnSpacing, h * m_rowHeight - 2 * m_rowSpacing);
        bool overlaps = false;
        for (int k = 0; k < m_elements.size() && !overlaps; ++k)
            overlaps = k != i && candidate.intersects(QRectF(m_elements.at(k)->outerRect()));
        // On an overlap the element keeps its last free cells while the highlight goes on
        // following the mouse. The four lists must change together, and the cell grid is rebuilt
        // from them at once so that lookups by cell stay correct.
        if (!overlaps) {
            m_columns[i] = c;
            m_rows[i] = r;
            m_widths[i] = w;
            m_heights[i] = h;
            rebuildCells();
        }
        replotOverlay();
        return;
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    int column = 0, row = 0;
    if (cellAt(position, &column, &row)) {
        // A free cell yields null, which is not in the list, so the index is -1 and the arrow
        // stays.
        const int index = m_elements.indexOf(m_cells.at(column).at(row));
        if (index >= 0 && handleHit(index, position))
            shape = Qt::SizeFDiagCursor;
    }
    if (m_board)
        m_board->setCursor(shape);
}

// Ends a drag by sliding the highlight from where the mouse left it to the cells the element
// really got. The cells were already stored by mouseMove, so pageModified is emitted without
// waiting for the animation.
void DbvLayoutReactive::mouseRelease(QMouseEvent *event)
{
    Q_UNUSED(event)
    if (m_locked || !m_dragging || m_dragIndex < 0 || m_dragIndex >= m_elements.size())
        return;
    if (m_releaseAnimation)
        m_releaseAnimation->stop();
    // The element's rectangle of its new cells (the layout pass gives it
    // the same one).
    const int i = m_dragIndex;
    const QRect target = cellRect(m_columns.at(i), m_rows.at(i), m_widths.at(i), m_heights.at(i));
    auto *animation = new QPropertyAnimation(m_highlight, "outerRect", this);
    animation->setDuration(ReleaseAnimationMs);
    animation->setStartValue(m_highlight->outerRect());
    animation->setEndValue(target);
    connect(animation, &QVariantAnimation::valueChanged, this, [this] { replotOverlay(); });
    // Runs only when the animation reaches its end. A press that stops it early skips this, so the
    // new drag keeps its index and its visible highlight.
    connect(animation, &QAbstractAnimation::finished, this, [this] {
        m_highlight->setVisible(false);
        m_dragging = false;
        m_dragIndex = -1;
        replotOverlay();
    });
    m_releaseAnimation = animation;
    // The animation deletes itself once stopped. The QPointer then becomes null, so later checks
    // do not reach a deleted object.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    emit pageModified();
}

void DbvLayoutReactive::mouseDoubleClick(QMouseEvent *event)
{
    if (m_locked || !event)
        return;
    const QPoint position = dbvLayoutRounded(event->localPos());
    QCPLayoutElement *element = elementUnder(position);
    if (element && element->realVisibility() && element->selectTest(position, false) >= 0)
        openEditorOf(element);
}

void DbvLayoutReactive::dragMoveElement(QDragMoveEvent *event)
{
    if (!event)
        return;
    const QPoint position = dbvLayoutRounded(event->posF());
    int column = 0, row = 0;
    // The order matters: cellAt fills in the column and row that isCellFree reads.
    if (mRect.contains(position) && cellAt(position, &column, &row) && isCellFree(column, row)) {
        event->accept();
        m_highlight->setVisible(true);
        m_highlight->setOuterRect(cellRect(column, row, 1, 1));
    } else {
        event->ignore();
        m_highlight->setVisible(false);
    }
    replotOverlay();
}

void DbvLayoutReactive::dropElement(QDropEvent *event)
{
    if (!event)
        return;
    const QPoint position = dbvLayoutRounded(event->posF());
    int column = 0, row = 0;
    if (mRect.contains(position) && cellAt(position, &column, &row) && isCellFree(column, row) &&
        event->mimeData()) {
        const QString name = QString::fromUtf8(event->mimeData()->data(QStringLiteral("dbv/element")));
        if (DbvLayoutReactiveElement *element = ElementRegistry::create(name)) {
            // The element gets its board and layer before it is placed. If addElementAt returns
            // false the element is already deleted, so nothing may use it after that call.
            element->initializeElement(m_board);
            if (addElementAt(element, position))
                emit pageModified();
        }
    }
    event->accept();
    m_highlight->setVisible(false);
    replotOverlay();
}
