#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QTreeWidget>
#include <QUuid>

#include <functional>

class Cue;

// One list of the timer view: a row per cue of the bound list of the show
// timer, in the list's order (never sorted). Column 0 the status icon and
// the cue's time, column 1 the countdown to it (show time minus cue time,
// signed), column 2 the name. A row keeps its cue's time and writes the
// countdown when it is read, so a new show time costs one repaint of the
// rows in view, not one change per row. Rows keep their cue's uuid (16 RFC 4122
// bytes, user role of column 0) and are found through it; a cue that is
// no longer in the list after a rebuild updates no row.
//
// Thread: GUI thread (the mirror's timer lives there).
class TimerViewTree final : public QTreeWidget
{
    Q_OBJECT
public:
    using CueListSource = std::function<QList<Cue *>()>;

    explicit TimerViewTree(QWidget *parent = nullptr);
    ~TimerViewTree() override;

    // Binds the list (read afresh at each rebuild and show-time change),
    // sets the columns and rebuilds.
    void setCueList(CueListSource cueList);
    int currentTime() const { return m_currentTime; }
    // The row of a cue, or null.
    QTreeWidgetItem *rowOf(const QUuid &uuid) const;

public slots:
    void reDoCueList();
    // Show time in ms: rewrites every countdown.
    void timerChanged(int time);

private slots:
    void cueAdded(Cue *cue);
    void cueModified(Cue *cue);
    void cueStatusChanged(Cue *cue);

private:
    class Row;

    CueListSource m_cueList;
    QList<QMetaObject::Connection> m_connections;
    QHash<QUuid, Row *> m_rows;
    int m_currentTime = 0;
};
