#pragma once

#include "core/ui/tablewidget.h"

#include <QMetaObject>
#include <QPointer>
#include <QUuid>

class Cue;
class CueTreeView;
class IO;
class Items;
class Target;

// The cue target table of IO outputs ("io-cue-table"): one row per Boolean
// cell of every do-write datablock of every IO device, in list order. Each
// item carries the IO uuid and the output cell uuid as Base64 texts
// (Qt::UserRole, Qt::UserRole + 1); the Mode combo box carries them as its
// properties "uuid" and "cell-uuid". Columns: Name, Mode, Pulse Time, Delay.
//
// Like the motion tables it changes nothing locally: a chosen mode goes out
// as a set-target ("trigger-mode") or, for "Not Used", a clear-target
// command; a typed pulse time or delay, limited to [0, MaxValue], as a
// set-target; an emptied cell as a clear-target. Rows follow the cue's
// targetModified and targetCleared; rows built while a cue is current are
// filled from it at once. The current cue is held guarded.
//
// Thread: GUI thread.
class CueTableIO final : public TableWidget
{
    Q_OBJECT
public:
    enum Column { NameColumn = 0, ModeColumn, PulseColumn, DelayColumn, ColumnCount };
    // Pulse times and delays are sent within [0, MaxValue] (24 h in s).
    static constexpr double MaxValue = 86400;

    explicit CueTableIO(QWidget *parent = nullptr);
    ~CueTableIO() override;

    void setItems(Items *items, CueTreeView *cueTree, WindowConfig *config);
    void reloadIO();
    void filterRows(const QString &text);
    Cue *cue() const;
    // -1 when no row carries that pair.
    int rowOf(const QUuid &io, const QUuid &output) const;

public slots:
    void ioAdded(IO *io);
    void ioRemoved(QUuid uuid);
    void updateIO(IO *io);
    void addValueToItem(QTableWidgetItem *item, double value);
    void itemTargetChanged(QTableWidgetItem *item);
    void currentCue(Cue *cue);
    void refreshTarget(Target *target);
    void clearedTarget();
    void itemComboBoxChanged(int index);

private:
    class Writing;
    IO *ioOfRow(int row) const;
    QUuid outputOfRow(int row) const;
    void refreshRow(int row);
    void resetRow(int row);
    void refreshAllRows();

    Items *m_items = nullptr; // not owned
    QPointer<Cue> m_cue;
    int m_updating = 0;
    QMetaObject::Connection m_addedConnection;
    QMetaObject::Connection m_removedConnection;
    QMetaObject::Connection m_editConnection;
    QMetaObject::Connection m_cueConnection;
};
