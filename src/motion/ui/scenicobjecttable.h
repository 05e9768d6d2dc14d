#pragma once

#include "rowindex.h"

#include <QIcon>
#include <QTableWidget>
#include <QUuid>

class Items;
class ScenicObject;

// The scenic objects of a front-end mirror by name, one row each in the
// order they were added. No saved widths, no status, the view's own key
// handling. Operations send commands (remote true) and change nothing here.
//
// Thread: GUI thread only.
class ScenicObjectTable : public QTableWidget
{
    Q_OBJECT
public:
    explicit ScenicObjectTable(QWidget *parent = nullptr);

    // Binds once; compact has no effect on this one-column table.
    void setItems(Items *items, bool compact);

    ScenicObject *scenicObjectAtRow(int row) const;
    int rowOf(ScenicObject *scenicObject);
    int rowOf(const QUuid &uuid);
    void fillRows();

    void addScenicObject();
    void copySelected();
    void removeSelected();

    int rebuildCount() const { return m_rebuilds; }

signals:
    void openUuid(QUuid uuid);

public slots:
    void scenicObjectReordered(ScenicObject *scenicObject, int from, int to);
    void sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void horitzontalScenicObjectHeaderClicked(int row);
    void verticalScenicObjectHeaderDoubleClicked(int row);
    void setScenicObjectInformation(ScenicObject *scenicObject);
    void scenicObjectAdded(ScenicObject *scenicObject);
    void scenicObjectRemoved(QUuid uuid);

private:
    QList<ScenicObject *> selectedObjects() const;

    Items *items = nullptr;
    QIcon rowIcon;
    bool rebuilding = false;
    bool reorderedHere = false;
    RowIndex m_index;
    int m_rebuilds = 0;
};
