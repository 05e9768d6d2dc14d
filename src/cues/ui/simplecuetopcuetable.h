#pragma once

#include "cuelisttable.h"

class Cue;
class Items;
class SimpleCue;

// The list of the top cues (tree cues without a parent) of a SimpleCue
// model, in the order in which the table first saw each without a parent.
// It follows every cue's cueModified, so a top cue moved under another
// loses its row (with closeTopCue) and a child moved to the top level gains
// one at the bottom. Add, delete and in-place rename send commands; the
// back end removes a deleted cue with its children, and every cue the
// mirror reports removed emits closeTopCue, with or without a row.
// Bound once. Thread: GUI thread.
class SimpleCueTopCueTable final : public CueListTable
{
    Q_OBJECT
public:
    explicit SimpleCueTopCueTable(QWidget *parent = nullptr);

    void setSimpleCue(SimpleCue *simpleCue, Items *items);

    void addNew();
    // Each selected cue once, in the order first met.
    void deleteSelected();

signals:
    void openTopCue(QUuid uuid);
    void closeTopCue(QUuid uuid);

public slots:
    void verticalDeviceHeaderDoubleClicked(int row);
    void cellClicked(int row, int column);
    void setTopCueInformation(Cue *cue);
    void topCueAdded(Cue *cue);
    void topCueRemoved(QUuid uuid);
    void topCueChanged(QTableWidgetItem *item);
    void topCueModified(Cue *cue);

private:
    SimpleCue *m_simpleCue = nullptr; // not owned
    Items *m_items = nullptr;         // not owned, kept for the binding only
};
