#pragma once

#include "cuetreeview.h"

#include <QUuid>

class SimpleCue;

// The tree of tree cues: every top cue with its descendants, or (bound to
// one top cue's uuid) only that top cue's tree. A bound tree shows a cue
// only when it is the bound cue or its parent has a row here; a row
// dropped at its top level becomes a child of the bound cue. One column:
// the name with the status icon; renaming in place sends "simplecue-set-name"
// only for a new name.
//
// Thread: GUI thread.
class CueTree final : public CueTreeView
{
    Q_OBJECT
public:
    explicit CueTree(QWidget *parent = nullptr);

    // Binds the model once; a null topCue shows every top cue.
    void setSimpleCue(SimpleCue *model, const QUuid &topCue);
    SimpleCue *simpleCue() const { return m_model; }
    QUuid boundTopCue() const { return m_topCue; }

    Cue *cueOfItem(QTreeWidgetItem *item) const override;

public slots:
    void cueAdded(Cue *cue);

protected:
    void writeTexts(QTreeWidgetItem *row, Cue *cue) override;
    void editCell(QTreeWidgetItem *row, int column, Cue *cue) override;
    bool showsTopLevel(const Cue *cue) const override;
    Cue *topLevelDropParent() const override;
    bool nestsOnDrop() const override { return true; }

private:
    SimpleCue *m_model = nullptr; // not owned
    QUuid m_topCue;
};
