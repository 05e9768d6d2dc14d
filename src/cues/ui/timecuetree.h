#pragma once

#include "cuetreeview.h"

#include "cues/timecue.h"

#include <QMetaObject>

// The tree of one time-cue store: per cue its time (hh:mm:ss.zzz, with the
// status icon), its name and its status text. Rows are re-ordered only at
// the top level: a drop never nests a time cue. An edited time is sent only
// when the time grammar reads all of it; otherwise the cue's time shows
// again and nothing is sent.
//
// Thread: GUI thread.
class TimeCueTree final : public CueTreeView
{
    Q_OBJECT
public:
    enum Column { TimeColumn = 0, NameColumn = 1, StatusColumn = 2 };

    explicit TimeCueTree(QWidget *parent = nullptr);

    // Binds (again): drops the previous binding's connections and rows.
    void setStore(TimeCue *model, TimeCue::TimeCueStore *store);
    TimeCue *timeCue() const { return m_model; }
    TimeCue::TimeCueStore *store() const { return m_store; }

    Cue *cueOfItem(QTreeWidgetItem *item) const override;

public slots:
    void cueAddedinStore(Cue *cue, TimeCue::TimeCueStore *store);

protected:
    void writeTexts(QTreeWidgetItem *row, Cue *cue) override;
    void writeStatus(QTreeWidgetItem *row, Cue *cue) override;
    void editCell(QTreeWidgetItem *row, int column, Cue *cue) override;
    bool showsTopLevel(const Cue *cue) const override;
    Cue *topLevelDropParent() const override { return nullptr; }
    bool nestsOnDrop() const override { return false; }
    Qt::ItemFlags rowFlags() const override;
    bool selectsBeforeClick() const override { return true; }
    bool expandsOnModified() const override { return false; }

private:
    TimeCue *m_model = nullptr;               // not owned
    TimeCue::TimeCueStore *m_store = nullptr; // not owned
    QMetaObject::Connection m_created;
    QMetaObject::Connection m_removed;
    QMetaObject::Connection m_edited;
};
