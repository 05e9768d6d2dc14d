#pragma once

#include "statustable.h"

class Axis;
class Construct;

// The constructs of a front-end mirror, one row each in the order they were
// added: name, the seven axes (columns 1-7, axis type + 1; an axis column
// is shown only while some construct has that axis active), status and the
// devices of the construct's links. Axis cells are the selectable ones the
// manual operations act on.
//
// Every operation sends commands (remote true) and changes nothing here;
// the rows follow the mirror's signals. Key events are left unaccepted for
// the window that holds the table.
//
// Thread: GUI thread only.
class ConstructTable : public StatusTable
{
    Q_OBJECT
public:
    explicit ConstructTable(QWidget *parent = nullptr);

    // Binds once: window configuration (saved widths), container, rows,
    // the container's signals; compact hides "Status".
    void setItems(Items *items, bool darkTheme, WindowConfig *windowConfig, bool compact);

    Construct *constructAtRow(int row) const;
    int rowOf(Construct *construct);
    int rowOf(const QUuid &uuid);
    void fillRows() override;
    void updateAxisColumns();
    void setAxisColumnVisible(int column, bool visible);

    // Manual-control operations. A selected cell whose move would not go
    // out (not an axis cell, an inactive axis, the construct in Error,
    // Warning or Offline, its direct drive controlled by another driver, no
    // room within the limits) sends nothing and says why (notice).
    void manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                    QLineEdit *decelEdit, double value);
    void controlledStopAll(bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                           QLineEdit *decelEdit);
    void stopAllAxes();
    bool manualValues(QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit, bool useTypedValues,
                      Axis *axis, double &speed, double &accel, double &decel);
    void referenceSelected(double position);
    void resetSelected();
    void bypassCollisionSelected();
    void copySelected();
    void removeSelected();
    void addConstruct();

public slots:
    void constructReordered(Construct *construct, int from, int to);
    void horitzontalConstructHeaderClicked(int row);
    void verticalConstructHeaderDoubleClicked(int row);
    void setStatusInformation(Construct *construct);
    void setConstructInformation(Construct *construct);
    void constructAdded(Construct *construct);
    void constructRemoved(QUuid uuid);

protected:
    void requestReorder(int row, int from, int to) override;
    void openRow(int row) override;

private:
    // "<construct> <AXIS>", e.g. "Box Load Z".
    static QString axisName(const Construct *construct, const Axis *axis);
    // What to select to move a construct whose non-axis cell is selected.
    static QString axisCellHint(const Construct *construct);
    // Why a move of the axis would not go out; empty when it would.
    QString moveRefusal(const Construct *construct, const Axis *axis) const;
    QList<Construct *> selectedConstructs() const;
};
