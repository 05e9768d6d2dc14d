#pragma once

#include "core/ui/tablewidget.h"
#include "rowindex.h"

#include <QIcon>
#include <QUuid>

class Axis;
class Construct;
class Items;
class QLineEdit;
class WindowConfig;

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
class ConstructTable : public TableWidget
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
    void fillRows();
    void updateAxisColumns();
    void setAxisColumnVisible(int column, bool visible);

    // Manual-control operations.
    void manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                    QLineEdit *decelEdit, double value);
    void controlledStopAll(bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                           QLineEdit *decelEdit);
    void stopAllAxes();
    int selectedCellCount() const;
    bool readNumber(QLineEdit *edit, double &out, const QString &fieldName);
    bool manualValues(QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit, bool useTypedValues,
                      Axis *axis, double &speed, double &accel, double &decel);
    void referenceSelected(double position);
    void resetSelected();
    void bypassCollisionSelected();
    void copySelected();
    void removeSelected();
    void addConstruct();

    bool isRebuilding() const { return rebuilding; }
    // Full rebuilds of the rows since construction (benchmarks).
    int rebuildCount() const { return m_rebuilds; }
    const RowIndex &rowIndex() const { return m_index; }

signals:
    void openUuid(QUuid uuid);

public slots:
    void constructReordered(Construct *construct, int from, int to);
    void sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void horitzontalConstructHeaderClicked(int row);
    void verticalConstructHeaderDoubleClicked(int row);
    void setStatusInformation(Construct *construct);
    void setConstructInformation(Construct *construct);
    void constructAdded(Construct *construct);
    void constructRemoved(QUuid uuid);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    QList<Construct *> selectedConstructs() const;

    Items *items = nullptr;
    bool darkTheme = false;
    QIcon rowIcon;
    bool rebuilding = false;
    bool reorderedHere = false;
    RowIndex m_index;
    int m_rebuilds = 0;
};
