#pragma once

#include "statustable.h"

class ScenicObject;

// The scenic objects of a front-end mirror by name, one row each in the
// order they were added. No saved widths, no status, the view's own key
// handling. Operations send commands (remote true) and change nothing here.
//
// Thread: GUI thread only.
class ScenicObjectTable : public StatusTable
{
    Q_OBJECT
public:
    explicit ScenicObjectTable(QWidget *parent = nullptr);

    // Binds once; compact has no effect on this one-column table.
    void setItems(Items *items, bool compact);

    ScenicObject *scenicObjectAtRow(int row) const;
    int rowOf(ScenicObject *scenicObject);
    int rowOf(const QUuid &uuid);
    void fillRows() override;

    void addScenicObject();
    void copySelected();
    void removeSelected();

public slots:
    void scenicObjectReordered(ScenicObject *scenicObject, int from, int to);
    void horitzontalScenicObjectHeaderClicked(int row);
    void verticalScenicObjectHeaderDoubleClicked(int row);
    void setScenicObjectInformation(ScenicObject *scenicObject);
    void scenicObjectAdded(ScenicObject *scenicObject);
    void scenicObjectRemoved(QUuid uuid);

protected:
    void requestReorder(int row, int from, int to) override;
    void openRow(int row) override;

private:
    QList<ScenicObject *> selectedScenicObjects() const;
};
