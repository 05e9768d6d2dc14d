#pragma once

#include "devicestatustable.h"

class Device;
class Group;

// The groups of a front-end mirror, one row each in the order they were
// added: name, mean position, spread and load ('g', 6 digits), supervision
// ("Halt": double-click toggles it on the server), member status and names.
// Name and "Halt" are the selectable cells. Compact binding hides "Devices
// in Group".
//
// Every operation sends commands (remote true) and changes nothing here.
// Key events are left unaccepted for the window that holds the table.
//
// Thread: GUI thread only.
class GroupTable : public DeviceStatusTable
{
    Q_OBJECT
public:
    explicit GroupTable(QWidget *parent = nullptr);

    void setItems(Items *items, bool darkTheme, WindowConfig *windowConfig, bool compact);

    Group *groupAtRow(int row) const;
    int rowOf(Group *group);
    int rowOf(const QUuid &uuid);
    void fillRows() override;

    // Manual-control operations.
    void manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                    QLineEdit *decelEdit, double value);
    void activateSelected();
    void deactivateSelected();
    void removeSelected();
    void addGroup();

public slots:
    void groupReordered(Group *device, int from, int to);
    void verticalGroupHeaderDoubleClicked(int row);
    void horitzontalGroupHeaderClicked(int row);
    void oneCellDoubleClicked(int row, int column);
    void setStatusInformation(Group *group);
    void setSettingsInformation(Group *group);
    void groupAdded(Group *group);
    void groupRemoved(QUuid uuid);

protected:
    void requestReorder(int row, int from, int to) override;
    void openRow(int row) override;

private:
    QList<Group *> selectedGroups(bool distinct) const;
};
