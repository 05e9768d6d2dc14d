/*
 * Shows the note list and turns model changes into delegate animations. Handlers for single-row
 * insertions, removals and moves set the delegate's animation state and, where the list view has a
 * handler of its own, pass the change on. Signal connections wait for init(), which runs from the
 * event loop once the constructor has returned. Painting hands the delegate the current index
 * first, then draws a leaving row whose gap lies below the remaining rows.
 */
#include "desktop/notes/noteview.h"

#include "desktop/notes/notewidgetdelegate.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace {
const char *const kNoteViewStyle =
    "QListView {background-color: rgb(255, 255, 255);} QScrollBar {margin-right: 2px; background: "
    "transparent;} QScrollBar:hover { background-color: rgb(217, 217, 217);}QScrollBar:handle:vertical:hover "
    "{ "
    "background: rgb(170, 170, 171); } QScrollBar:handle:vertical:pressed { background: rgb(149, 149, "
    "149);}QScrollBar:vertical { border: none; width: 10px; border-radius: 4px;} QScrollBar::handle:vertical "
    "{ "
    "border-radius: 4px; background: rgb(188, 188, 188); min-height: 20px; }  QScrollBar::add-line:vertical "
    "{ "
    "height: 0px; subcontrol-position: bottom; subcontrol-origin: margin; }  QScrollBar::sub-line:vertical { "
    "height: 0px; subcontrol-position: top; subcontrol-origin: margin; }";
} // namespace

NoteView::NoteView(QWidget *parent) : QListView(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Deferred to the event loop, so a delegate and model set right after construction are in
    // place when init() connects to them.
    QTimer::singleShot(0, this, &NoteView::init);
}

void NoteView::init()
{
    // Without mouse tracking the entered and viewportEntered signals connected below would come
    // only while a button is held.
    setMouseTracking(true);
    setUpdatesEnabled(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setStyleSheet(QString::fromLatin1(kNoteViewStyle));
    m_initialised = true;
    connectCurrentRow();
    connectDelegate();

    connect(this, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
        const int row = index.row();
        // Repaints up to two rows above the hovered one: entering row 5 updates rows 3 and 4,
        // entering row 1 updates row 0.
        if (row > 1) {
            updateRow(row - 2);
            updateRow(row - 1);
        } else if (row == 1) {
            updateRow(0);
        }
        if (NoteWidgetDelegate *delegate = noteDelegate())
            delegate->setHoveredIndex(index);
    });
    connect(this, &QAbstractItemView::viewportEntered, this, [this] {
        if (!model() || model()->rowCount() < 2)
            return;
        if (NoteWidgetDelegate *delegate = noteDelegate())
            delegate->setHoveredIndex(QModelIndex());
        updateRow(model()->rowCount() - 2);
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        // A range maximum above 0 means the list is taller than the viewport and can scroll; only
        // then are rows given the offset of 2.
        if (NoteWidgetDelegate *delegate = noteDelegate())
            delegate->setRowRightOffset(max > 0 ? 2 : 0);
        viewport()->update();
    });
}

void NoteView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    // The base call installs a new selection model, so the current-row connection has to be made
    // again. Before init() has run it is left to init().
    if (m_initialised)
        connectCurrentRow();
}

void NoteView::reset()
{
    // Ended before the base reset, so the delegate no longer holds an index into rows that are
    // gone.
    if (NoteWidgetDelegate *delegate = noteDelegate())
        delegate->setAnimationState(NoteWidgetDelegate::None, QModelIndex());
    QListView::reset();
}

void NoteView::connectCurrentRow()
{
    if (!selectionModel())
        return;
    // Restores the separators of the rows above the old and new current row.
    connect(
        selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current, const QModelIndex &previous) {
            // Going from row 5 up to row 3 repaints rows 2 and 1; going from row 3 down to row 5
            // repaints row 3 only. With no previous row q is -1 and the first test fails.
            const int c = current.row();
            const int q = previous.row();
            if (c < q && c > 0)
                updateRow(c - 1);
            if (c > 1)
                updateRow(c - 2);
        },
        Qt::UniqueConnection);
}

void NoteView::connectDelegate()
{
    // The unique connection lets this be called again before an animation, which also picks up a
    // delegate set after init().
    if (NoteWidgetDelegate *delegate = noteDelegate())
        connect(delegate, &NoteWidgetDelegate::leavingRowChanged, viewport(),
                QOverload<>::of(&QWidget::update), Qt::UniqueConnection);
}

NoteWidgetDelegate *NoteView::noteDelegate() const
{
    return qobject_cast<NoteWidgetDelegate *>(itemDelegate());
}

void NoteView::updateRow(int row)
{
    // Rows out of range are ignored, so callers may pass a neighbour's number without checking it.
    if (model() && row >= 0 && row < model()->rowCount())
        update(model()->index(row, 0));
}

int NoteView::rowAtY(int y) const
{
    // Probes at a fixed x of 10, so only the height matters; the result is -1 where no row lies.
    return indexAt(QPoint(10, y)).row();
}

void NoteView::animateAddedRow(const QModelIndex &parent, int row)
{
    if (!model() || !selectionModel())
        return;
    const QModelIndex index = model()->index(row, 0, parent);
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    if (NoteWidgetDelegate *delegate = noteDelegate())
        delegate->setAnimationState(NoteWidgetDelegate::Insert, index);
}

void NoteView::setSearching(bool searching)
{
    m_isSearching = searching;
}

bool NoteView::isSearching() const
{
    return m_isSearching;
}

void NoteView::setCurrentRowActive(bool isActive)
{
    if (NoteWidgetDelegate *delegate = noteDelegate()) {
        delegate->setActive(isActive);
        update(currentIndex());
    }
}

void NoteView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // Only a single row is animated; a batch of several rows, such as a bulk load, appears at
    // once.
    if (start == end && !m_isSearching && noteDelegate())
        animateAddedRow(parent, start);
    QListView::rowsInserted(parent, start, end);
}

void NoteView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    NoteWidgetDelegate *delegate = noteDelegate();
    if (start == end && delegate && model()) {
        // The leaving row is drawn as it showed, selected or not.
        if (m_isSearching) {
            delegate->setAnimationState(NoteWidgetDelegate::None, QModelIndex());
        } else {
            connectDelegate();
            // The index is taken while the row is still in the model; after the removal it could
            // not be made.
            delegate->setAnimationState(NoteWidgetDelegate::Remove, model()->index(start, 0, parent));
        }
        delegate->setCurrentSelectedIndex(QModelIndex());
    }
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void NoteView::rowsAboutToBeMoved(const QModelIndex &sourceParent, int sourceStart, int, const QModelIndex &,
                                  int)
{
    NoteWidgetDelegate *delegate = noteDelegate();
    if (!delegate || !model())
        return;
    connectDelegate();
    // Start of a two-part move: the row leaves its old place here, and rowsMoved() starts the
    // second part at the new one.
    delegate->setAnimationState(NoteWidgetDelegate::MoveOut, model()->index(sourceStart, 0, sourceParent));
}

void NoteView::rowsMoved(const QModelIndex &, int, int, const QModelIndex &destination, int row)
{
    NoteWidgetDelegate *delegate = noteDelegate();
    if (!delegate || !model())
        return;
    const QModelIndex index = model()->index(row, 0, destination);
    // The current index is set before MoveIn starts, so the selection is already on the row when
    // it animates in.
    setCurrentIndex(index);
    delegate->setAnimationState(NoteWidgetDelegate::MoveIn, index);
}

void NoteView::paintEvent(QPaintEvent *event)
{
    NoteWidgetDelegate *delegate = noteDelegate();
    if (delegate)
        delegate->setCurrentSelectedIndex(currentIndex());
    QListView::paintEvent(event);
    if (!delegate || !delegate->leavingRowAtEnd() || !model())
        return;
    // The leaving row was the last one: its gap lies below the rows left.
    const int rows = model()->rowCount(rootIndex());
    // QRect::bottom() is the last pixel row inside the rectangle, so one more is the first free
    // line: a last row at top 70 with height 70 ends at 139 and the gap starts at 140. With no
    // rows left it starts at 0.
    const int top = rows > 0 ? visualRect(model()->index(rows - 1, 0, rootIndex())).bottom() + 1 : 0;
    QStyleOptionViewItem option = viewOptions();
    option.rect = QRect(0, top, viewport()->width(), NoteWidgetDelegate::kRowHeight);
    QPainter painter(viewport());
    delegate->paintLeavingRow(&painter, option);
}

void NoteView::mousePressEvent(QMouseEvent *event)
{
    m_isMousePressed = true;
    QListView::mousePressEvent(event);
}

void NoteView::mouseReleaseEvent(QMouseEvent *event)
{
    m_isMousePressed = false;
    QListView::mouseReleaseEvent(event);
}

void NoteView::mouseMoveEvent(QMouseEvent *event)
{
    // No selection by dragging.
    if (!m_isMousePressed)
        QListView::mouseMoveEvent(event);
}

bool NoteView::viewportEvent(QEvent *event)
{
    if (model()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The cast relies on the event type tested just above. The press still goes on to the
            // base class after the signal.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (rowAtY(mouse->pos().y()) < 0)
                emit viewportPressed();
        } else if (event->type() == QEvent::Leave) {
            // The cursor may already be outside the viewport when Leave arrives, so its global
            // position is mapped back and only its height is used to find the row.
            const int row = rowAtY(viewport()->mapFromGlobal(QCursor::pos()).y());
            if (row > 0) {
                if (NoteWidgetDelegate *delegate = noteDelegate())
                    delegate->setHoveredIndex(QModelIndex());
                updateRow(row - 1);
            }
        }
    }
    return QListView::viewportEvent(event);
}
