#include "timerviewtree.h"

#include "cues/cue.h"
#include "cues/timerengine.h"
#include "cues/ui/cueicons.h"

#include <QHeaderView>

TimerViewTree::TimerViewTree(QWidget *parent) : QTreeWidget(parent) {}

TimerViewTree::~TimerViewTree()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
}

void TimerViewTree::setCueList(CueListSource cueList)
{
    header()->hide();
    setColumnCount(3);
    setColumnWidth(0, 130);
    setColumnWidth(1, 130);
    setColumnWidth(2, 200);
    m_cueList = std::move(cueList);
    reDoCueList();
}

void TimerViewTree::reDoCueList()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_rows.clear();
    clear();
    if (!m_cueList)
        return;
    const QList<Cue *> cues = m_cueList();
    for (Cue *cue : cues)
        cueAdded(cue);
}

void TimerViewTree::cueAdded(Cue *cue)
{
    if (!cue)
        return;
    auto *row = new QTreeWidgetItem;
    row->setData(0, Qt::UserRole, cue->uuid().toRfc4122());
    // The first row of a uuid is the one found, as a depth-first search
    // would find it.
    if (!m_rows.contains(cue->uuid()))
        m_rows.insert(cue->uuid(), row);
    m_connections << connect(cue, &Cue::cueModified, this, &TimerViewTree::cueModified);
    m_connections << connect(cue, &Cue::cueStatusChanged, this, &TimerViewTree::cueStatusChanged);
    addTopLevelItem(row);
    cueModified(cue);
    cueStatusChanged(cue);
}

QString TimerViewTree::countdown(const Cue *cue) const
{
    return TimerEngine::timeToText(int(m_currentTime - cue->timeMs()), true);
}

void TimerViewTree::cueModified(Cue *cue)
{
    QTreeWidgetItem *row = cue ? rowOf(cue->uuid()) : nullptr;
    if (!row)
        return;
    row->setText(0, cue->timeText());
    row->setText(1, countdown(cue));
    row->setText(2, cue->name());
}

void TimerViewTree::cueStatusChanged(Cue *cue)
{
    QTreeWidgetItem *row = cue ? rowOf(cue->uuid()) : nullptr;
    if (!row)
        return;
    if (!cue->isCheckpoint() && (cue->status() < Cue::Released || cue->status() > Cue::Completed))
        return;
    row->setIcon(0, CueIcons::icon(cue));
}

void TimerViewTree::timerChanged(int time)
{
    m_currentTime = time;
    if (!m_cueList)
        return;
    const QList<Cue *> cues = m_cueList();
    for (const Cue *cue : cues) {
        if (QTreeWidgetItem *row = rowOf(cue->uuid()))
            row->setText(1, countdown(cue));
    }
}
