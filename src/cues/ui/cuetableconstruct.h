#pragma once

#include "cuemotiontable.h"

#include <QUuid>

class Axis;
class Construct;

// The cue target table of construct axes ("construct-cue-table"): seven
// rows per construct, one per axis type 0 to 6, each cell carrying the
// construct uuid (16 RFC 4122 bytes, Qt::UserRole) and the axis name
// (Qt::UserRole + 1); the Name cell also the axis' active flag
// (Qt::UserRole + 2). Rows of inactive axes are hidden. Columns: Name, Axis,
// then Target … ƒ(ms) and Cue information, which follows the axis' status.
//
// Thread: GUI thread.
class CueTableConstruct final : public CueMotionTable
{
    Q_OBJECT
public:
    explicit CueTableConstruct(QWidget *parent = nullptr);

    void setItems(Items *items, CueTreeView *cueTree, int darkTheme, WindowConfig *config);
    void reloadConstructs() { reloadRows(); }
    // "X" … "Circuit" for the types 0 to 6, "--" for any other.
    static QString axisName(int axisType);
    // The type of an axis name; -1 for none.
    static int axisTypeOfName(const QString &name);
    int rowOf(const QUuid &construct, const QString &axisName) const;

public slots:
    void setRow(int row, Construct *construct, int axisType);
    void constructAdded(Construct *construct);
    void constructRemoved(QUuid uuid);
    void updateName(Construct *construct);
    void updateProfile(Axis *axis);

protected:
    void reloadRows() override;
    Target *targetOfRow(int row) const override;
    int rowOfTarget(const Target *target) const override;
    bool boundsOfRow(int row, Bounds *bounds) const override;
    double positionOfRow(int row) const override;
    void sendValue(int row, int parameter, double value) override;
    void sendClear(int row) override;
    bool rowMayShow(int row) const override;

private:
    Construct *constructOfRow(int row) const;
    int axisTypeOfRow(int row) const;
    Axis *axisOfRow(int row) const;
};
