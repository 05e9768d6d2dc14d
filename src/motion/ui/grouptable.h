#pragma once

#include "core/ui/tablewidget.h"
#include "rowindex.h"

#include <QIcon>
#include <QUuid>

class Device;
class Group;
class Items;
class QLineEdit;
class WindowConfig;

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
class GroupTable : public TableWidget
{
    Q_OBJECT
public:
    explicit GroupTable(QWidget *parent = nullptr);

    void setItems(Items *items, bool darkTheme, WindowConfig *windowConfig, bool compact);

    Group *groupAtRow(int row) const;
    int rowOf(Group *group);
    int rowOf(const QUuid &uuid);
    void fillRows();

    // Manual-control operations.
    void manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                    QLineEdit *decelEdit, double value);
    void controlledStopAll(bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                           QLineEdit *decelEdit);
    void stopAllDevices();
    int selectedCellCount() const;
    bool readNumber(QLineEdit *edit, double &out, const QString &fieldName);
    bool manualValues(QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit, bool useTypedValues,
                      Device *device, double &speed, double &accel, double &decel);
    void activateSelected();
    void deactivateSelected();
    void removeSelected();
    void addGroup();

    int rebuildCount() const { return m_rebuilds; }
    const RowIndex &rowIndex() const { return m_index; }

signals:
    void openUuid(QUuid uuid);

public slots:
    void groupReordered(Group *device, int from, int to);
    void sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void verticalGroupHeaderDoubleClicked(int row);
    void horitzontalGroupHeaderClicked(int row);
    void oneCellDoubleClicked(int row, int column);
    void setStatusInformation(Group *group);
    void setSettingsInformation(Group *group);
    void groupAdded(Group *group);
    void groupRemoved(QUuid uuid);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    QList<Group *> selectedGroups(bool distinct) const;

    Items *items = nullptr;
    bool darkTheme = false;
    QIcon rowIcon;
    bool rebuilding = false;
    bool reorderedHere = false;
    RowIndex m_index;
    int m_rebuilds = 0;
};
