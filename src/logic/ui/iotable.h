#pragma once

#include "logic/ui/setuptable.h"

#include <QTimer>
#include <QUuid>

class IO;
class Items;

// The IO device list of the IO setup window: Name, Status (the device's
// status text, coloured by its status level in the palette chosen at
// binding) and IP. Changes only ask the items container (remote); rows
// follow the mirror's signals. Rows are reordered by dragging row heads.
//
// A drag asks for the reorder and keeps the rows as dropped while the echo
// of exactly that move (same device, from, to) is awaited; any other
// reorder, and a missing echo after EchoWait, rebuilds the rows in the
// container's order.
//
// Thread: the GUI thread.
class IOTable final : public SetupTable
{
    Q_OBJECT
public:
    static constexpr int EchoWait = 2000; // ms

    explicit IOTable(QWidget *parent = nullptr);
    ~IOTable() override;

    // dark: 1 selects the dark status palette; fixed until the next binding.
    void setItems(Items *items, int dark);
    Items *items() const { return m_items; }

    void openIo(IO *io);
    void addIo();
    void copySelected();
    void removeSelected();
    // Whether a drag still waits for its echo.
    bool awaitsReorderEcho() const { return m_movedHere; }

signals:
    void openUuid(QUuid uuid);

public slots:
    void ioAdded(IO *io);
    void ioRemoved(QUuid uuid);
    void ioReordered(IO *io, int from, int to);
    void setIOInformation(IO *io);
    void setStatusInformation(IO *io);
    void verticalIOHeaderDoubleClicked(int row);
    void nextIO();
    void previousIO();
    void sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);

private:
    void step(int offset);
    void rebuild();
    QList<QUuid> ioOrder() const;

    Items *m_items = nullptr;
    int m_dark = 0;
    QUuid m_remembered;
    bool m_rebuilding = false;
    bool m_movedHere = false;
    QUuid m_movedIo;
    int m_movedFrom = -1;
    int m_movedTo = -1;
    QTimer m_echoTimer;
};
