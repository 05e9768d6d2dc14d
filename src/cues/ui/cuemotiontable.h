#pragma once

#include "core/ui/tablewidget.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>

class Cue;
class CueTreeView;
class Items;
class Target;

// The common part of the device and construct cue target tables: per row
// a name (and an axis), eight target values from Target to ƒ(ms) in the
// columns from firstValueColumn() on, and the Cue information column
// after them.
//
// The table changes nothing locally: a typed value goes out as a set-target
// command of the current cue (limited first), an emptied cell as a
// clear-target command, one command per selected cell; the cells follow the
// cue's targetModified and targetCleared. Every cell write of the table's
// own happens under the updating guard, so only the user's edits become
// commands; rows are found by their stored identity, never by position,
// and sorting is switched off only around the table's bulk writes.
//
// The current cue is held guarded and dropped when the tree reports a null
// cue (the tree does so when its selected cue goes): the table then acts as
// with no cue. A checkpoint cue shows only the name columns and Target.
//
// Thread: GUI thread, like the mirror whose signals it follows.
class CueMotionTable : public TableWidget
{
    Q_OBJECT
public:
    // Offsets of the value columns after firstValueColumn().
    enum ValueColumn {
        TargetCol = 0,
        AccelCol,
        SpeedCol,
        DecelCol,
        DelayCol,
        PhaseCol,
        AmplitudeCol,
        PeriodCol,
        InfoCol
    };
    static constexpr int ValueColumnCount = 8;
    // Delays are sent within [0, MaxDelaySeconds].
    static constexpr double MaxDelaySeconds = 86400;
    static constexpr int NormalDark = 1;

    CueMotionTable(const QString &tableName, int firstValueColumn, QWidget *parent);
    ~CueMotionTable() override;

    Cue *cue() const;
    Items *items() const { return m_items; }
    int darkTheme() const { return m_darkTheme; }
    int firstValueColumn() const { return m_first; }
    int infoColumn() const { return m_first + InfoCol; }
    bool effectsVisible() const { return m_effectsVisible; }
    void setEffectsVisible(bool on);
    void filterRows(const QString &text);

    // The Target parameter of a value column; -1 for any other column.
    int parameterOfColumn(int column) const;
    // The text colour of a value: #ff4136 at or beyond a bound, otherwise
    // white for the dark theme (flag 1) and black for any other flag.
    static QColor valueColour(double value, double upper, double lower, int darkTheme);

public slots:
    void currentCue(Cue *cue);
    void clearedTarget();
    void refreshTarget(Target *target);
    void itemTargetChanged(QTableWidgetItem *item);
    void addValueToItem(QTableWidgetItem *item, double value);

protected:
    // Limits of a row's device or axis (unit, unit/s, unit/s²).
    struct Bounds
    {
        double maxPosition = 0, minPosition = 0;
        double maxSpeed = 0, minSpeed = 0;
        double maxAccel = 0, minAccel = 0;
    };

    // Scope of the table's own writes: edits are ignored while one is open;
    // bulk ones also switch sorting off, so rows stay where the loop is.
    class Writing
    {
    public:
        explicit Writing(CueMotionTable *table, bool bulk = false);
        ~Writing();
        Writing(const Writing &) = delete;
        Writing &operator=(const Writing &) = delete;

    private:
        CueMotionTable *m_table;
        bool m_sorting = false;
    };

    // Binds (again): window configuration, items, theme and cue tree; then
    // the rows are rebuilt by reloadRows().
    void bind(Items *items, CueTreeView *cueTree, int darkTheme, WindowConfig *config);
    void setItemConnections(const QMetaObject::Connection &added, const QMetaObject::Connection &removed);
    void setUpColumns(const QStringList &headers, const QList<int> &widths);
    // Appends a row of fresh items, each carrying the row's identity
    // (uuid bytes, and the axis name where rows are per axis).
    int appendRow(const QByteArray &uuid, const QString &axisName);
    // The row of an identity, through an index of the rows' Name items
    // (their row follows sorting); -1 for none.
    int rowOfKey(const QByteArray &uuid, const QString &axisName) const;
    // Removes a row and its index entry; clearRows() every row.
    void removeRowAt(int row);
    void clearRows();
    bool updatingNow() const { return m_updating > 0; }

    // --- What the two tables do differently --------------------------------
    virtual void reloadRows() = 0;
    // The cue's target of the row, or null.
    virtual Target *targetOfRow(int row) const = 0;
    // The row a target of the current cue belongs to, or -1.
    virtual int rowOfTarget(const Target *target) const = 0;
    // False when the row's object is gone.
    virtual bool boundsOfRow(int row, Bounds *bounds) const = 0;
    // Where the row's device or axis stands (unit).
    virtual double positionOfRow(int row) const = 0;
    virtual void sendValue(int row, int parameter, double value) = 0;
    virtual void sendClear(int row) = 0;
    virtual bool rowMayShow(int row) const
    {
        Q_UNUSED(row)
        return true;
    }

    // Writes the row's value cells and Cue information (empty without a
    // target).
    void refreshRow(int row);
    void blankRow(int row);
    void writeInfo(int row);
    // The Cue information of a row whose target and position are known.
    void writeInfo(int row, const Target *target, double position);
    void refreshAllRows();
    void applyColumnVisibility();

private:
    static QString rowKey(const QByteArray &uuid, const QString &axisName);

    QHash<QString, QTableWidgetItem *> m_rows; // Name items, owned by the table
    int m_first;
    int m_darkTheme = 0;
    Items *m_items = nullptr; // not owned
    QPointer<Cue> m_cue;
    bool m_effectsVisible = false;
    int m_updating = 0;
    QMetaObject::Connection m_addedConnection;
    QMetaObject::Connection m_removedConnection;
    QMetaObject::Connection m_editConnection;
    QMetaObject::Connection m_cueConnection;
};
