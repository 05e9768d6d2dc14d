/*
 * Keeps a table of top cues in step with the model and turns edits in it into commands. Created
 * and modified cues both end in setTopCueInformation(), which compares the cue's parent with its
 * row and adds, renames or drops the row. Uuids tie rows to cues, so a cue is looked up in the
 * model again before it is used.
 */
#include "simplecuetopcuetable.h"

#include "cues/cue.h"
#include "cues/simplecue.h"
#include "platform/logcategories.h"

#include <QDebug>

SimpleCueTopCueTable::SimpleCueTopCueTable(QWidget *parent) : CueListTable(parent) {}

void SimpleCueTopCueTable::setSimpleCue(SimpleCue *simpleCue, Items *items)
{
    if (m_simpleCue || !simpleCue)
        return;
    m_simpleCue = simpleCue;
    m_items = items;
    const QList<Cue *> cues = simpleCue->cues();
    for (Cue *cue : cues)
        topCueAdded(cue);
    connect(simpleCue, &SimpleCue::cueCreated, this, &SimpleCueTopCueTable::topCueAdded);
    connect(simpleCue, &SimpleCue::cueRemoved, this, &SimpleCueTopCueTable::topCueRemoved);
    // Connected after the first fill, so that writing the initial names does not reach
    // topCueChanged().
    connect(this, &QTableWidget::itemChanged, this, &SimpleCueTopCueTable::topCueChanged);
}

void SimpleCueTopCueTable::verticalDeviceHeaderDoubleClicked(int row)
{
    qCDebug(lcCues, "header row %d", row);
    if (row < 0 || !m_simpleCue)
        return;
    const QUuid uuid = uuidOfRow(row);
    if (m_simpleCue->findCue(uuid))
        emit openTopCue(uuid);
}

void SimpleCueTopCueTable::cellClicked(int, int) {}

void SimpleCueTopCueTable::setTopCueInformation(Cue *cue)
{
    if (!cue)
        return;
    Writing writing(this);
    const int row = rowOfUuid(cue->uuid());
    // A cue with both a row and a parent has moved under another cue, so it leaves the list as if
    // removed. A cue with a parent and no row matches no branch and is left alone.
    if (row >= 0 && cue->parentCue()) {
        topCueRemoved(cue->uuid());
    } else if (row >= 0) {
        writeName(row, cue->name());
    } else if (!cue->parentCue()) {
        writeName(appendUuidRow(cue->uuid()), cue->name());
    }
}

void SimpleCueTopCueTable::topCueAdded(Cue *cue)
{
    if (!cue)
        return;
    // Children are followed too, since they may become top cues later. The unique connection keeps
    // a cue that is added twice from being handled twice.
    connect(cue, &Cue::cueModified, this, &SimpleCueTopCueTable::setTopCueInformation, Qt::UniqueConnection);
    setTopCueInformation(cue);
}

void SimpleCueTopCueTable::topCueRemoved(QUuid uuid)
{
    removeUuidRow(uuid);
    emit closeTopCue(uuid);
}

void SimpleCueTopCueTable::topCueChanged(QTableWidgetItem *item)
{
    // itemChanged also fires for names the table writes itself; the updating() test keeps those
    // from going back out as renames.
    if (updating() || !item || !m_simpleCue || item->column() != 0)
        return;
    if (Cue *cue = m_simpleCue->findCue(uuidOfRow(item->row())))
        cue->setName(item->text(), true);
}

void SimpleCueTopCueTable::topCueModified(Cue *cue)
{
    setTopCueInformation(cue);
}

void SimpleCueTopCueTable::addNew()
{
    if (m_simpleCue)
        m_simpleCue->addCue(true, nullptr);
}

void SimpleCueTopCueTable::deleteSelected()
{
    if (!m_simpleCue)
        return;
    QList<Cue *> cues;
    const QList<QUuid> uuids = selectedUuids();
    for (const QUuid &uuid : uuids) {
        if (Cue *cue = m_simpleCue->findCue(uuid))
            cues << cue;
    }
    for (Cue *cue : cues)
        m_simpleCue->removeCue(cue, true);
}
