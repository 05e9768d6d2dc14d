#pragma once

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QUuid>

class Cue;
class QMimeData;

// The common part of the two cue tree views: one row per cue, the row
// hierarchy mirroring the cue hierarchy, the cue's uuid (16 RFC 4122
// bytes) in column 0's Qt::UserRole. Rows are found only by that uuid.
//
// The view changes nothing locally: edits and drops go to the model with
// remote = true, and rows follow the model's signals. A drop moves its row
// at once; when the model's cueModified for that cue has not come within
// DropEchoTimeoutMs (the back end refused the move, or the command was
// lost), the row goes back where the model has it.
//
// The selected cue is held guarded: when it is removed, or its row leaves
// the view, it becomes null and cueSelected(nullptr) is emitted, so that
// the cue target tables following it drop it as well.
//
// Thread: GUI thread, like the front-end mirror whose signals it follows.
class CueTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr int DropEchoTimeoutMs = 2000;

    explicit CueTreeView(QWidget *parent = nullptr);
    ~CueTreeView() override;

    // The row of that uuid, or null. Found through an index of the rows that
    // follows their moves and removals (persistent model indexes); a uuid
    // the index does not know, or whose indexed row no longer carries it,
    // costs one walk over all rows, which renews the index.
    QTreeWidgetItem *itemOfCue(const QUuid &uuid) const;
    // The model's cue of the row, or null.
    virtual Cue *cueOfItem(QTreeWidgetItem *item) const = 0;
    Cue *selectedCue() const;
    // The cue a drop is waiting the model's answer for (null uuid for none).
    QUuid pendingDrop() const { return m_dropPending; }

    static QUuid uuidOfItem(const QTreeWidgetItem *item);

signals:
    void cueClickedLeft(Cue *cue);
    void cueClickedRight(Cue *cue);
    void cueSelected(Cue *cue);

public slots:
    void cueDeleted(QUuid uuid);
    void cueStatusChanged(Cue *cue);
    void cueModified(Cue *cue);
    void cueChanged(QTreeWidgetItem *item, int column);
    void cueTreeSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // Creates the row of cue under parentRow (top level for null), with
    // its connections, texts and icon, and then the rows of its children.
    QTreeWidgetItem *addCueTree(Cue *cue, QTreeWidgetItem *parentRow);
    QTreeWidgetItem *addCueItem(Cue *cue, QTreeWidgetItem *parentRow);
    void removeAllRows();
    void setSelectedCue(Cue *cue);
    void setUpdating(bool on) { m_updating = on; }
    bool updating() const { return m_updating; }

    // --- What the two views do differently ---------------------------------
    // Texts of a re-placed or new row (not the icon).
    virtual void writeTexts(QTreeWidgetItem *row, Cue *cue) = 0;
    // Icon, and a status text where the view has one.
    virtual void writeStatus(QTreeWidgetItem *row, Cue *cue);
    // An in-place edit of the row's cell.
    virtual void editCell(QTreeWidgetItem *row, int column, Cue *cue) = 0;
    // Whether a cue without parent cue has a top-level row here.
    virtual bool showsTopLevel(const Cue *cue) const = 0;
    // The parent sent for a drop at the top level.
    virtual Cue *topLevelDropParent() const = 0;
    // Whether a drop may make a row a child of another.
    virtual bool nestsOnDrop() const = 0;
    virtual Qt::ItemFlags rowFlags() const;
    // TimeCueTree: cueSelected before cueClickedLeft.
    virtual bool selectsBeforeClick() const { return false; }
    virtual bool expandsOnModified() const { return true; }

private:
    // Whether a drag carries this view's pressed row, from this view.
    bool takesDrag(const QDropEvent *event) const;
    // Whether mime (the view's own item data) carries the row of uuid.
    bool carriesRow(const QMimeData *mime, const QUuid &uuid) const;
    // Where a drop at pos puts a row: under parentRow (null: top level) at
    // row (-1: last), as the item views place an internal move.
    bool dropPlace(const QPoint &pos, QTreeWidgetItem **parentRow, int *row) const;
    // Puts the row where the model has its cue; deletes it when the cue's
    // place is not shown here. Returns the row, or null when it left.
    QTreeWidgetItem *placeRow(QTreeWidgetItem *row, Cue *cue);
    void dropEchoMissing();

    bool m_updating = false;
    QPointer<Cue> m_selectedCue;
    QUuid m_selectedUuid;
    QUuid m_pressedUuid;
    QUuid m_dropPending;
    QTimer m_dropTimer;
    mutable QHash<QUuid, QPersistentModelIndex> m_rowIndex; // cue uuid -> its row, renewed on a miss
};
