/*
 * Binds a tree view to one store of a model. setStore drops the old binding, lays out the columns,
 * fills the rows and connects last; later cues arrive through cueAddedinStore. Items are matched
 * to cues by uuid through the model at each lookup, and the overrides supply the base view with
 * cell texts, edits and drop rules.
 */
#include "timecuetree.h"

#include "core/utils.h"
#include "cues/cue.h"

#include <QHeaderView>

TimeCueTree::TimeCueTree(QWidget *parent) : CueTreeView(parent) {}

void TimeCueTree::setStore(TimeCue *model, TimeCue::TimeCueStore *store)
{
    // The old connections go before the rows do, so neither the previous model nor itemChanged
    // calls in through them during the rebuild. On the first call the handles are empty and
    // nothing happens.
    disconnect(m_created);
    disconnect(m_removed);
    disconnect(m_edited);
    removeAllRows();
    // The selection survives only if the new store holds the same cue; otherwise listeners are
    // told with a null cue.
    if (selectedCue() && (!store || !model || !model->findCueInStore(store, selectedCue()->uuid()))) {
        setSelectedCue(nullptr);
        emit cueSelected(nullptr);
    }
    m_model = model;
    m_store = store;

    header()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setColumnCount(3);
    setColumnWidth(TimeColumn, 200);
    setColumnWidth(NameColumn, 250);
    setColumnWidth(StatusColumn, 100);
    setAnimated(true);
    if (!model || !store)
        return;

    // The walk ends at the first null from cueAt. Cues with a parent are passed over, as only
    // roots start a tree here.
    for (int i = 0; Cue *cue = model->cueAt(store, i); ++i) {
        if (!cue->parentCue())
            addCueTree(cue, nullptr);
    }
    m_created = connect(model, &TimeCue::cueCreatedinStore, this, &TimeCueTree::cueAddedinStore);
    m_removed = connect(model, &TimeCue::cueRemoved, this, &TimeCueTree::cueDeleted);
    // Connected after the fill, so the first texts are not taken for edits.
    m_edited = connect(this, &QTreeWidget::itemChanged, this, &TimeCueTree::cueChanged);
}

Cue *TimeCueTree::cueOfItem(QTreeWidgetItem *item) const
{
    if (!item || !m_model || !m_store)
        return nullptr;
    return m_model->findCueInStore(m_store, uuidOfItem(item));
}

void TimeCueTree::cueAddedinStore(Cue *cue, TimeCue::TimeCueStore *store)
{
    // The itemOfCue check keeps a cue that already has a row from getting a second one.
    if (!cue || store != m_store || itemOfCue(cue->uuid()))
        return;
    QTreeWidgetItem *parentRow = nullptr;
    if (Cue *parentCue = cue->parentCue()) {
        parentRow = itemOfCue(parentCue->uuid());
        // A child whose parent has no row is left out rather than shown at the top level.
        if (!parentRow)
            return;
    }
    addCueTree(cue, parentRow);
}

void TimeCueTree::writeTexts(QTreeWidgetItem *row, Cue *cue)
{
    row->setText(TimeColumn, cue->timeText());
    row->setText(NameColumn, cue->name());
}

void TimeCueTree::writeStatus(QTreeWidgetItem *row, Cue *cue)
{
    CueTreeView::writeStatus(row, cue);
    row->setText(StatusColumn, Utils::capitalise(cue->statusText()));
}

void TimeCueTree::editCell(QTreeWidgetItem *row, int column, Cue *cue)
{
    if (column == TimeColumn) {
        const QString text = row->text(TimeColumn);
        if (Cue::isTimeText(text)) {
            cue->setTime(text, true);
        } else {
            // Writing the old time back raises itemChanged again; the flag marks this write as the
            // tree's own and not the user's.
            setUpdating(true);
            row->setText(TimeColumn, cue->timeText());
            setUpdating(false);
        }
    } else if (column == NameColumn) {
        cue->setName(row->text(NameColumn), true);
    }
}

bool TimeCueTree::showsTopLevel(const Cue *cue) const
{
    return m_model && m_store && m_model->findCueInStore(m_store, cue->uuid());
}

Qt::ItemFlags TimeCueTree::rowFlags() const
{
    // With the flag cleared on the rows, a dragged cue can land between rows but not on one, in
    // line with nestsOnDrop.
    return CueTreeView::rowFlags() & ~Qt::ItemIsDropEnabled;
}
