#pragma once

#include "cuemotiontable.h"

#include <QUuid>

class Device;

// The cue target table of devices ("device-cue-table"): one row per device
// of the show, in list order, carrying the device uuid (16 RFC 4122 bytes)
// in Qt::UserRole of every cell. Columns: Name, then Target … ƒ(ms) and
// Cue information, which follows the device's status.
//
// Thread: GUI thread.
class CueTableDevice final : public CueMotionTable
{
    Q_OBJECT
public:
    explicit CueTableDevice(QWidget *parent = nullptr);

    void setItems(Items *items, CueTreeView *cueTree, int darkTheme, WindowConfig *config);
    void reloadDevices() { reloadRows(); }
    // -1 when no row carries that uuid.
    int rowOfDevice(const QUuid &uuid) const;

public slots:
    void deviceAdded(Device *device);
    void deviceRemoved(QUuid uuid);
    void updateName(Device *device);
    void updateProfile(Device *device);

protected:
    void reloadRows() override;
    Target *targetOfRow(int row) const override;
    int rowOfTarget(const Target *target) const override;
    bool boundsOfRow(int row, Bounds *bounds) const override;
    double positionOfRow(int row) const override;
    void sendValue(int row, int parameter, double value) override;
    void sendClear(int row) override;

private:
    Device *deviceOfRow(int row) const;
};
