#pragma once

#include "cuelisttable.h"

#include "cues/timeline.h"

class Items;

// The list of the timeline stores of a TimeLine model, one row per store in
// the order the table first saw it (a store made later goes to the bottom).
// Add, delete, load, release and in-place rename send commands; rows follow
// the mirror's storeCreated, storeRemoved and storeModified. A removal emits
// closeStore also for a store without a row, so that any builder of it
// closes. Bound once. Thread: GUI thread.
class TimeLineStoreTable final : public CueListTable
{
    Q_OBJECT
public:
    explicit TimeLineStoreTable(QWidget *parent = nullptr);

    void setTimeLine(TimeLine *timeLine, Items *items);

    // Over the selection: each store once, in the order first met.
    void addNew();
    void deleteSelected();
    void loadSelected();
    void releaseSelected();

signals:
    void openStore(QUuid uuid);
    void closeStore(QUuid uuid);

public slots:
    void verticalDeviceHeaderDoubleClicked(int row);
    void cellClicked(int row, int column);
    void setStoreInformation(TimeLine::TimeLineStore *store);
    void storeAdded(TimeLine::TimeLineStore *store);
    void storeRemoved(QUuid uuid);
    void storeChanged(QTableWidgetItem *item);
    void storeModified(TimeLine::TimeLineStore *store);

private:
    QList<TimeLine::TimeLineStore *> selectedStores() const;

    TimeLine *m_timeLine = nullptr; // not owned
    Items *m_items = nullptr;       // not owned, kept for the binding only
};
