/*
 * Keeps one tree row per cue and turns clicks, edits and drops into signals and model commands.
 * Model signals enter through cueModified, cueStatusChanged and cueDeleted, which find the row by
 * uuid and rewrite, re-place or delete it. User input enters through the mouse, drag and
 * itemChanged handlers, and subclasses supply the texts, the edit command and the top-level rules.
 * Both directions share m_updating: while it is set, the view's own changes to rows and selection
 * are not taken for user input.
 */
#include "cuetreeview.h"

#include "cueicons.h"
#include "cues/cue.h"
#include "platform/logcategories.h"

#include <QDataStream>
#include <QDebug>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>

CueTreeView::CueTreeView(QWidget *parent) : QTreeWidget(parent)
{
    m_dropTimer.setSingleShot(true);
    // Each drop restarts this one timer, so the wait is counted from the latest drop.
    m_dropTimer.setInterval(DropEchoTimeoutMs);
    connect(&m_dropTimer, &QTimer::timeout, this, &CueTreeView::dropEchoMissing);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CueTreeView::cueTreeSelectionChanged);
}

CueTreeView::~CueTreeView() = default;

Cue *CueTreeView::selectedCue() const
{
    return m_selectedCue.data();
}

QUuid CueTreeView::uuidOfItem(const QTreeWidgetItem *item)
{
    if (!item)
        return QUuid();
    // A row without 16 bytes of uuid data yields a null uuid, which itemOfCue never matches.
    return QUuid::fromRfc4122(item->data(0, Qt::UserRole).toByteArray());
}

QTreeWidgetItem *CueTreeView::itemOfCue(const QUuid &uuid) const
{
    if (uuid.isNull())
        return nullptr;
    // A persistent index turns invalid when its row is taken out, even if the same item is
    // inserted again, so a moved row is looked up by the walk below once and then indexed anew.
    const QPersistentModelIndex known = m_rowIndex.value(uuid);
    if (known.isValid()) {
        QTreeWidgetItem *item = itemFromIndex(known);
        if (item && uuidOfItem(item) == uuid)
            return item;
    }
    // Unknown or stale: walk every row (depth first, the first row of a
    // uuid wins) and renew the entries of rows the index does not know.
    QTreeWidgetItem *found = nullptr;
    QSet<QUuid> seen;
    QList<QTreeWidgetItem *> stack;
    // Pushed last to first because takeLast pops from the end: rows A, B, C go in as C, B, A and
    // come out as A, B, C.
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack << topLevelItem(i);
    while (!stack.isEmpty()) {
        QTreeWidgetItem *item = stack.takeLast();
        const QUuid rowUuid = uuidOfItem(item);
        if (!rowUuid.isNull() && !seen.contains(rowUuid)) {
            seen.insert(rowUuid);
            const auto entry = m_rowIndex.constFind(rowUuid);
            if (entry == m_rowIndex.constEnd() || !entry->isValid() || itemFromIndex(*entry) != item)
                m_rowIndex.insert(rowUuid, QPersistentModelIndex(indexFromItem(item)));
            if (rowUuid == uuid)
                found = item;
        }
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack << item->child(i);
    }
    // Forget the rows that left.
    if (m_rowIndex.size() > seen.size()) {
        for (auto it = m_rowIndex.begin(); it != m_rowIndex.end();) {
            if (seen.contains(it.key()))
                ++it;
            else
                it = m_rowIndex.erase(it);
        }
    }
    return found;
}

Qt::ItemFlags CueTreeView::rowFlags() const
{
    return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled | Qt::ItemIsEditable;
}

void CueTreeView::writeStatus(QTreeWidgetItem *row, Cue *cue)
{
    row->setIcon(0, CueIcons::icon(cue));
    row->setToolTip(0, CueIcons::toolTip(cue));
}

QTreeWidgetItem *CueTreeView::addCueItem(Cue *cue, QTreeWidgetItem *parentRow)
{
    // The old value is saved and put back rather than cleared, since this also runs inside
    // cueModified, which must stay guarded until its own end.
    const bool wasUpdating = m_updating;
    m_updating = true;
    auto *row = new QTreeWidgetItem;
    row->setData(0, Qt::UserRole, cue->uuid().toRfc4122());
    writeTexts(row, cue);
    // A cue whose row left and came back is connected again here; the unique connection keeps the
    // slots from running twice for one signal.
    connect(cue, &Cue::cueStatusChanged, this, &CueTreeView::cueStatusChanged, Qt::UniqueConnection);
    connect(cue, &Cue::cueModified, this, &CueTreeView::cueModified, Qt::UniqueConnection);
    row->setFlags(rowFlags());
    if (parentRow)
        parentRow->addChild(row);
    else
        addTopLevelItem(row);
    // Writing the icon of a row already in the tree raises itemChanged, which is why m_updating is
    // still set here.
    writeStatus(row, cue);
    m_updating = wasUpdating;
    return row;
}

QTreeWidgetItem *CueTreeView::addCueTree(Cue *cue, QTreeWidgetItem *parentRow)
{
    QTreeWidgetItem *row = addCueItem(cue, parentRow);
    // Relies on childAt giving null past the last child; each child appends its own subtree in
    // model order.
    for (int i = 0; Cue *child = cue->childAt(i); ++i)
        addCueTree(child, row);
    row->setExpanded(true);
    return row;
}

void CueTreeView::removeAllRows()
{
    const bool wasUpdating = m_updating;
    m_updating = true;
    clear();
    m_pressedUuid = QUuid();
    m_dropPending = QUuid();
    m_dropTimer.stop();
    m_updating = wasUpdating;
}

void CueTreeView::setSelectedCue(Cue *cue)
{
    // The uuid is kept beside the guarded pointer because the pointer clears itself when the cue
    // is destroyed, while cueDeleted and cueModified still have to recognise the selected cue.
    m_selectedCue = cue;
    m_selectedUuid = cue ? cue->uuid() : QUuid();
}

void CueTreeView::cueDeleted(QUuid uuid)
{
    if (QTreeWidgetItem *row = itemOfCue(uuid)) {
        const bool wasUpdating = m_updating;
        m_updating = true;
        delete row; // takes its sub-rows with it
        m_updating = wasUpdating;
    }
    if (uuid == m_pressedUuid)
        m_pressedUuid = QUuid();
    if (uuid == m_dropPending) {
        m_dropPending = QUuid();
        m_dropTimer.stop();
    }
    // The second test catches a selected cue that was a descendant of the removed one: its row
    // went with the parent's, though its own uuid was not reported.
    if (!m_selectedUuid.isNull() && (uuid == m_selectedUuid || !itemOfCue(m_selectedUuid))) {
        setSelectedCue(nullptr);
        emit cueSelected(nullptr);
    }
}

void CueTreeView::cueStatusChanged(Cue *cue)
{
    QTreeWidgetItem *row = cue ? itemOfCue(cue->uuid()) : nullptr;
    if (!row)
        return;
    const bool wasUpdating = m_updating;
    m_updating = true;
    writeStatus(row, cue);
    row->setExpanded(true);
    m_updating = wasUpdating;
}

// Takes the row out first, so the model's index is applied to the remaining siblings. A null
// result means the row and its sub-rows were deleted, and the caller's old pointer must not be
// used.
QTreeWidgetItem *CueTreeView::placeRow(QTreeWidgetItem *row, Cue *cue)
{
    if (QTreeWidgetItem *parent = row->parent())
        parent->removeChild(row);
    else
        takeTopLevelItem(indexOfTopLevelItem(row));
    const int index = cue->index();
    if (Cue *parentCue = cue->parentCue()) {
        QTreeWidgetItem *parentRow = itemOfCue(parentCue->uuid());
        if (!parentRow) {
            delete row;
            return nullptr;
        }
        // A negative index means last, and one past the end is cut: index 5 among 3 siblings
        // inserts at 3.
        parentRow->insertChild(index < 0 ? parentRow->childCount() : qMin(index, parentRow->childCount()),
                               row);
    } else {
        if (!showsTopLevel(cue)) {
            delete row;
            return nullptr;
        }
        insertTopLevelItem(index < 0 ? topLevelItemCount() : qMin(index, topLevelItemCount()), row);
    }
    return row;
}

void CueTreeView::cueModified(Cue *cue)
{
    if (!cue)
        return;
    // Whatever change is reported for the waiting cue counts as the answer, since the row is
    // placed from the model below in either case.
    if (cue->uuid() == m_dropPending) {
        m_dropPending = QUuid();
        m_dropTimer.stop();
    }
    const bool wasUpdating = m_updating;
    m_updating = true;
    QTreeWidgetItem *row = itemOfCue(cue->uuid());
    if (row) {
        writeTexts(row, cue);
        row = placeRow(row, cue);
        if (row && expandsOnModified())
            row->setExpanded(true);
        // A child just placed under this cue from a part of the model this
        // view does not show gets its row here.
        for (int i = 0; row && i < cue->childCount(); ++i) {
            Cue *child = cue->childAt(i);
            // addCueTree appends the child's row at the end; placeRow then shifts it to the
            // child's index in the model.
            if (!itemOfCue(child->uuid()))
                placeRow(addCueTree(child, row), child);
        }
    } else {
        // A cue placed under one of this view's rows, or a top cue this
        // view shows, that has no row yet.
        Cue *parentCue = cue->parentCue();
        QTreeWidgetItem *parentRow = parentCue ? itemOfCue(parentCue->uuid()) : nullptr;
        if (parentRow || (!parentCue && showsTopLevel(cue))) {
            // The subtree is built first and then placed, so a new cue with index 0 ends up first
            // although it was appended.
            row = placeRow(addCueTree(cue, parentRow), cue);
        }
    }
    m_updating = wasUpdating;

    if (!m_selectedUuid.isNull() && cue->uuid() == m_selectedUuid) {
        if (row) {
            const bool was = m_updating;
            m_updating = true;
            // Taking the row out in placeRow drops its selection, so it is selected again, guarded
            // to keep cueTreeSelectionChanged quiet.
            clearSelection();
            row->setSelected(true);
            if (row->parent())
                row->parent()->setExpanded(true);
            m_updating = was;
            setSelectedCue(cue);
            // Emitted even though the cue is the same one, so followers hear that the selected cue
            // was modified.
            emit cueSelected(cue);
        } else {
            setSelectedCue(nullptr);
            emit cueSelected(nullptr);
        }
    }
}

void CueTreeView::cueChanged(QTreeWidgetItem *item, int column)
{
    // itemChanged also fires for texts and icons the view writes itself; without this test a name
    // coming from the model would be handled as a user's edit.
    if (m_updating || !item)
        return;
    Cue *cue = cueOfItem(item);
    if (!cue)
        return;
    editCell(item, column, cue);
}

void CueTreeView::cueTreeSelectionChanged()
{
    if (m_updating)
        return;
    const QList<QTreeWidgetItem *> selected = selectedItems();
    // An empty selection leaves the selected cue as it is; it is dropped only when its row leaves
    // the view.
    if (selected.size() != 1)
        return;
    Cue *cue = cueOfItem(selected.first());
    // Mostly serves selection by keyboard: a left press has already stored its cue before the base
    // class changes the selection, so it stops here and cueSelected is not sent twice.
    if (!cue || cue == m_selectedCue.data())
        return;
    setSelectedCue(cue);
    emit cueSelected(cue);
}

void CueTreeView::mousePressEvent(QMouseEvent *event)
{
    QTreeWidgetItem *row = itemAt(event->pos());
    if (event->button() == Qt::LeftButton) {
        // Remembered for a drag that may follow. A press on empty space stores a null uuid, for
        // which takesDrag refuses.
        m_pressedUuid = uuidOfItem(row);
        Cue *cue = row ? cueOfItem(row) : nullptr;
        if (cue && cue != m_selectedCue.data()) {
            setSelectedCue(cue);
            if (selectsBeforeClick()) {
                emit cueSelected(cue);
                emit cueClickedLeft(cue);
            } else {
                emit cueClickedLeft(cue);
                emit cueSelected(cue);
            }
        }
    } else if (event->button() == Qt::RightButton) {
        m_pressedUuid = uuidOfItem(row);
        if (row)
            emit cueClickedRight(cueOfItem(row));
    }
    // Comes last so that the selected cue is already stored when the base class changes the
    // selection.
    QTreeWidget::mousePressEvent(event);
}

bool CueTreeView::carriesRow(const QMimeData *mime, const QUuid &uuid) const
{
    const QStringList formats = model()->mimeTypes();
    if (!mime || formats.isEmpty() || !mime->hasFormat(formats.first()))
        return false;
    QByteArray encoded = mime->data(formats.first());
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    // Item data is a run of records, each a row, a column and a role map. All three must be read
    // to reach the next record, and a broken stream ends the search.
    while (!stream.atEnd()) {
        int row = 0, column = 0;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        if (stream.status() != QDataStream::Ok)
            return false;
        if (column == 0 && QUuid::fromRfc4122(roles.value(Qt::UserRole).toByteArray()) == uuid)
            return true;
    }
    return false;
}

bool CueTreeView::dropPlace(const QPoint &pos, QTreeWidgetItem **parentRow, int *row) const
{
    *parentRow = nullptr;
    *row = -1;
    QTreeWidgetItem *target = itemAt(pos);
    if (!target)
        return true; // empty space: last at the top level
    const QRect rect = visualItemRect(target);
    // The edge zone is about a fifth of the row height, held within 2 to 12 pixels: a 22 pixel row
    // gives 4, so its top 4 and bottom 4 pixels mean above and below and the middle means onto; a
    // 100 pixel row gives 18, cut to 12.
    const int margin = qBound(2, qRound(qreal(rect.height()) / 5.5), 12);
    enum { Above, Below, On } place = On;
    if (pos.y() - rect.top() < margin)
        place = Above;
    else if (rect.bottom() - pos.y() < margin)
        place = Below;
    else if (!(target->flags() & Qt::ItemIsDropEnabled))
        place = pos.y() < rect.center().y() ? Above : Below;
    if (place == On) {
        *parentRow = target;
    } else {
        *parentRow = target->parent();
        // The position still counts the dragged row itself; dropEvent corrects for that after
        // taking it out.
        const int at = *parentRow ? (*parentRow)->indexOfChild(target) : indexOfTopLevelItem(target);
        *row = place == Above ? at : at + 1;
    }
    return true;
}

bool CueTreeView::takesDrag(const QDropEvent *event) const
{
    // A missing source is accepted, so the carried uuid then decides whether the drag is this
    // view's.
    return itemOfCue(m_pressedUuid) && (!event->source() || event->source() == this) &&
           carriesRow(event->mimeData(), m_pressedUuid);
}

void CueTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->source() == this) {
        QTreeWidget::dragEnterEvent(event);
        return;
    }
    // A drag whose source the platform does not report (as a test sends
    // it): taken when it carries this view's pressed row.
    if (takesDrag(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        setState(DraggingState);
    } else {
        event->ignore();
    }
}

void CueTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == this) {
        QTreeWidget::dragMoveEvent(event);
        return;
    }
    if (takesDrag(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CueTreeView::dropEvent(QDropEvent *event)
{
    stopAutoScroll();
    // The base class's dropEvent is not called, so the scrolling and the dragging state are ended
    // here.
    setState(NoState);
    viewport()->update();
    // The dragged row may have gone (removed by the model) since the press;
    // and only this view's own rows are moved.
    QTreeWidgetItem *pressed = itemOfCue(m_pressedUuid);
    if (!takesDrag(event)) {
        event->ignore();
        return;
    }
    QTreeWidgetItem *parentRow = nullptr;
    int row = -1;
    dropPlace(event->pos(), &parentRow, &row);
    if (Cue *on = cueOfItem(itemAt(event->pos())))
        qCDebug(lcCues).noquote() << "CueTreeView: dropping on:" << on->name();
    else
        qCDebug(lcCues).noquote() << "CueTreeView: dropping on root";
    // Onto the row itself or into its own sub-rows, or (for a view whose
    // cues never nest) under any row: no drop, nothing moved or sent.
    for (QTreeWidgetItem *up = parentRow; up; up = up->parent()) {
        // Walking up from the new parent finds the dragged row if the target lies inside it;
        // moving it there would cut the subtree off from the tree.
        if (up == pressed) {
            event->ignore();
            return;
        }
    }
    if (parentRow && !nestsOnDrop()) {
        event->ignore();
        return;
    }
    Cue *cue = cueOfItem(pressed);
    if (!cue) {
        event->ignore();
        return;
    }

    const bool wasUpdating = m_updating;
    m_updating = true;
    QTreeWidgetItem *oldParent = pressed->parent();
    const int oldRow = oldParent ? oldParent->indexOfChild(pressed) : indexOfTopLevelItem(pressed);
    if (oldParent)
        oldParent->removeChild(pressed);
    else
        takeTopLevelItem(oldRow);
    // Taking the row out shifts later siblings up by one. With A, B, C and A dropped below B, row
    // is 2; once A is out it becomes 1, giving B, A, C.
    if (row >= 0 && oldParent == parentRow && oldRow < row)
        --row;
    if (parentRow) {
        parentRow->insertChild(row < 0 ? parentRow->childCount() : qMin(row, parentRow->childCount()),
                               pressed);
        parentRow->setExpanded(true);
    } else {
        insertTopLevelItem(row < 0 ? topLevelItemCount() : qMin(row, topLevelItemCount()), pressed);
    }
    pressed->setExpanded(true);
    clearSelection();
    pressed->setSelected(true);
    m_updating = wasUpdating;
    // Copy: the drag's source must not remove the row that was just moved.
    event->setDropAction(Qt::CopyAction);
    event->accept();

    Cue *newParent = parentRow ? cueOfItem(parentRow) : topLevelDropParent();
    // Read back from the tree, so the model is sent the position the row really got after the
    // clamping.
    const int index = parentRow ? parentRow->indexOfChild(pressed) : indexOfTopLevelItem(pressed);
    // Set before the move is sent, so that an answer arriving during the call already finds the
    // cue waiting and stops the timer.
    m_dropPending = cue->uuid();
    m_dropTimer.start();
    cue->move(newParent, index, true);
}

void CueTreeView::dropEchoMissing()
{
    const QUuid uuid = m_dropPending;
    // Cleared first, so the wait is over whichever way the row goes.
    m_dropPending = QUuid();
    QTreeWidgetItem *row = itemOfCue(uuid);
    if (!row)
        return;
    const bool wasUpdating = m_updating;
    m_updating = true;
    if (Cue *cue = cueOfItem(row)) {
        qCDebug(lcCues).noquote() << "CueTreeView: no answer to the move of" << cue->name()
                                  << "; the row returns";
        // The model still has the old place, so placing the row from it undoes the drop.
        placeRow(row, cue);
    } else {
        // The model no longer knows the cue, so there is no place to return the row to.
        delete row;
    }
    m_updating = wasUpdating;
}
