/*
 * Fills the tree with rows for the cues of a SimpleCue model, then keeps them in step through
 * signals. setSimpleCue builds the existing rows before it connects, cueAdded takes later cues,
 * and the base class handles status, moves and removals. The bound uuid decides what may stand at
 * the top level and which parent a drop there is given.
 */
#include "cuetree.h"

#include "cues/cue.h"
#include "cues/simplecue.h"

#include <QHeaderView>

CueTree::CueTree(QWidget *parent) : CueTreeView(parent)
{
    setColumnCount(1);
    header()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setAnimated(true);
}

void CueTree::setSimpleCue(SimpleCue *model, const QUuid &topCue)
{
    m_model = model;
    m_topCue = topCue;
    if (!model)
        return;
    for (int i = 0; Cue *cue = model->topCueAt(i); ++i) {
        // A cue with a parent gets its row from addCueTree's descent through that parent; adding
        // it here would show it twice.
        if (cue->parentCue())
            continue;
        if (m_topCue.isNull() || cue->uuid() == m_topCue)
            addCueTree(cue, nullptr);
    }
    connect(model, &SimpleCue::cueCreated, this, &CueTree::cueAdded);
    connect(model, &SimpleCue::cueRemoved, this, &CueTree::cueDeleted);
    connect(this, &QTreeWidget::itemChanged, this, &CueTree::cueChanged);
}

Cue *CueTree::cueOfItem(QTreeWidgetItem *item) const
{
    if (!item || !m_model)
        return nullptr;
    return m_model->findCue(uuidOfItem(item));
}

void CueTree::cueAdded(Cue *cue)
{
    if (!cue || itemOfCue(cue->uuid()))
        return;
    QTreeWidgetItem *parentRow = nullptr;
    if (Cue *parentCue = cue->parentCue()) {
        parentRow = itemOfCue(parentCue->uuid());
        // Without a row for the parent there is no place for the cue here; if the parent is added
        // later, addCueTree brings its children along.
        if (!parentRow)
            return;
    } else if (!showsTopLevel(cue)) {
        // A bound tree takes a new cue when its place under one of its rows
        // is reported (cueModified).
        connect(cue, &Cue::cueModified, this, &CueTree::cueModified, Qt::UniqueConnection);
        return;
    }
    addCueTree(cue, parentRow);
}

void CueTree::writeTexts(QTreeWidgetItem *row, Cue *cue)
{
    row->setText(0, cue->name());
}

void CueTree::editCell(QTreeWidgetItem *row, int column, Cue *cue)
{
    if (column != 0)
        return;
    const QString text = row->text(0);
    if (text != cue->name())
        cue->setName(text, true);
}

bool CueTree::showsTopLevel(const Cue *cue) const
{
    return m_topCue.isNull() || cue->uuid() == m_topCue;
}

Cue *CueTree::topLevelDropParent() const
{
    if (m_topCue.isNull() || !m_model)
        return nullptr;
    // Null when unbound, so the move then asks for a place among the real top cues.
    return m_model->findCue(m_topCue);
}
