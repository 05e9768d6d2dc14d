#pragma once

#include "core/ui/tablewidget.h"
#include "rowindex.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QUuid>

class Construct;
class Device;
class Items;
class Link;
class QLineEdit;
class WindowConfig;

// The links of every construct of a front-end mirror, one row per link,
// grouped by construct: the link's device against the link's required
// position, difference, speed and acceleration with warning colours, load,
// link and device status. A row header holds the construct's uuid and the
// link's. Rows of links without a device are hidden; rows cannot be moved.
//
// Every operation sends commands (remote true) and changes nothing here.
// Key events are left unaccepted for the window that holds the table.
//
// Thread: GUI thread only.
class LinkTable : public TableWidget
{
    Q_OBJECT
public:
    explicit LinkTable(QWidget *parent = nullptr);

    void setItems(Items *items, bool darkTheme, WindowConfig *windowConfig);

    Link *linkAtRow(int row) const;
    int rowOf(Link *link);
    int rowOf(Construct *construct, const QUuid &linkUuid);
    // The first row of a construct, or -1.
    int firstRowOf(const QUuid &constructUuid) const;
    void fillRows();

    // Manual-control operations.
    void manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                    QLineEdit *decelEdit, double value);
    void controlledStopAll(bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                           QLineEdit *decelEdit);
    void stopAllDevices();
    // Quick stop of the devices the last manualMove addressed that still
    // exist (a device removed since is skipped).
    void stopAligned();
    int selectedCellCount() const;
    bool readNumber(QLineEdit *edit, double &out, const QString &fieldName);
    bool manualValues(QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit, bool useTypedValues,
                      Device *device, double &speed, double &accel, double &decel);
    void referenceSelected(double position);
    void resetSelected();
    void receiveSettingsSelected();
    void sendSettingsSelected();
    void bypassSoftLimitsSelected();
    void enableSoftLimitsSelected();
    void enableSimulationSelected();
    void disableSimulationSelected();

    const RowIndex &rowIndex() const { return m_index; }

signals:
    void openUuid(QUuid uuid);

public slots:
    void horitzontalLinkHeaderClicked(int row);
    void verticalLinkHeaderDoubleClicked(int row);
    QColor scaleColour(double percent, double thresshold);
    void setStatusInformation(Link *link);
    void setLinkInformation(Link *link);
    void constructAdded(Construct *construct);
    void constructRemoved(QUuid uuid);
    void linkAdded(Construct *construct, Link *link);
    void linkRemoved(Construct *construct, QUuid uuid);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    QList<Link *> selectedLinks() const;

    Items *items = nullptr;
    bool darkTheme = false;
    QIcon rowIcon;
    // Guarded: a device removed before the align button is released is
    // skipped, never used.
    QList<QPointer<Device>> lastMovedDevices;
    RowIndex m_index;
};
