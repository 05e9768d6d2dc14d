#include "timerviewtree.h"

#include "cues/cue.h"
#include "cues/timerengine.h"
#include "cues/ui/cueicons.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

// A row of the list: column 1 shows the countdown from the tree's show
// time to the cue time the row keeps (ms, in column 1's CueMsRole).
class TimerViewTree::Row final : public QTreeWidgetItem
{
public:
    static constexpr int CueMsRole = Qt::UserRole + 1;

    explicit Row(const TimerViewTree *tree) : m_tree(tree) {}

    QVariant data(int column, int role) const override
    {
        if (column == 1 && role == Qt::DisplayRole) {
            const qint64 cueMs = QTreeWidgetItem::data(1, CueMsRole).toLongLong();
            return TimerEngine::timeToText(int(m_tree->currentTime() - cueMs), true);
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    const TimerViewTree *m_tree;
};

TimerViewTree::TimerViewTree(QWidget *parent) : QTreeWidget(parent) {}

QTreeWidgetItem *TimerViewTree::rowOf(const QUuid &uuid) const
{
    return m_rows.value(uuid, nullptr);
}

TimerViewTree::~TimerViewTree()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
}

void TimerViewTree::setCueList(CueListSource cueList)
{
    header()->hide();
    // Rows have no children: no room for branch marks.
    setRootIsDecorated(false);
    setColumnCount(3);
    // What a time and a signed countdown need in the present font (with the
    // icon and the cell padding); the cue's name takes the rest of the
    // list's width, so a list half a timer window wide shows it whole.
    const QFontMetrics metrics(font());
    const int timeWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00.000"));
    const int countdownWidth = metrics.horizontalAdvance(QStringLiteral("+00:00:00.000"));
    const int icon =
        iconSize().isValid() ? iconSize().width() : style()->pixelMetric(QStyle::PM_SmallIconSize);
    const int padding = 4 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 8;
    setColumnWidth(0, icon + timeWidth + padding);
    setColumnWidth(1, countdownWidth + padding);
    header()->setStretchLastSection(true);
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
    auto *row = new Row(this);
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

void TimerViewTree::cueModified(Cue *cue)
{
    Row *row = cue ? m_rows.value(cue->uuid(), nullptr) : nullptr;
    if (!row)
        return;
    row->setText(0, cue->timeText());
    row->setData(1, Row::CueMsRole, cue->timeMs());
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
    row->setToolTip(0, CueIcons::toolTip(cue));
}

void TimerViewTree::timerChanged(int time)
{
    if (time == m_currentTime)
        return;
    m_currentTime = time;
    // Every countdown reads the new time; the rows in view are drawn again.
    viewport()->update();
}
