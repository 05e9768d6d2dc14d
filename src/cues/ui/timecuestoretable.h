#pragma once

#include "cuelisttable.h"

#include "cues/timecue.h"

class Items;

// The list of the time-cue stores of a TimeCue model, one row per store in
// the order the table first saw it (a store made later goes to the bottom).
// Add, delete, load, release and in-place rename send commands; rows follow
// the mirror's storeCreated, storeRemoved and storeModified. A removal emits
// closeStore also for a store without a row, so that any builder of it
// closes. Bound once. Thread: GUI thread.
class TimeCueStoreTable final : public CueListTable
{
    Q_OBJECT
public:
    explicit TimeCueStoreTable(QWidget *parent = nullptr);

    void setTimeCue(TimeCue *timeCue, Items *items);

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
    void setStoreInformation(TimeCue::TimeCueStore *store);
    void storeAdded(TimeCue::TimeCueStore *store);
    void storeRemoved(QUuid uuid);
    void storeChanged(QTableWidgetItem *item);
    void storeModified(TimeCue::TimeCueStore *store);

private:
    QList<TimeCue::TimeCueStore *> selectedStores() const;

    TimeCue *m_timeCue = nullptr; // not owned
    Items *m_items = nullptr;     // not owned, kept for the binding only
};
