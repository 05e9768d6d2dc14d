/*
 * Feeds a dashboard board with live values for tests. Two registers of a fake device reach the
 * board through the back end and its mirror, and start() builds that chain in order. A test calls
 * start(), then waits for parametersKnown(), since parameters reach the mirror on their own time.
 * It then shows a page and drops displays on it. The uuids list ties the steps together: start()
 * fills it, and tests pick a register's indicator from it by index.
 */
#pragma once

// A dashboard board on a front-end mirror whose indicators are fed by a
// libmodbus IO unit (127.0.70.3) through the back end: two int16 input
// registers, one indicator per cell (active above 10), and the mirror's
// data manager and project on the board.

#include "dbvdropworld.h"

#include "core/showsettings.h"
#include "core/utils.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "framework/fakeiodevice.h"
#include "framework/iotestdevice.h"
#include "framework/mirrorpair.h"
#include "io/io.h"
#include "logic/indicator.h"
#include "logic/input.h"
#include "logic/paneldisplay.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QJsonArray>

#include <algorithm>

struct MirrorBoardWorld
{
    MirrorBoardWorld() : fake(QStringLiteral("127.0.70.3")) { fake.setInput(1, 1, {50, 1}); }
    bool start()
    {
        // The device starts first because its port goes into the unit's description below.
        if (!fake.start())
            return false;
        pair.backEnd()->showSettings()->setLogicModule(true, false);
        pair.connectMirror();
        const QJsonArray blocks{IoTestDevice::datablock(
            {"int16", "int16"}, {{"modbus-register", 1}, {"type", "input-register"}})};
        const QJsonObject json{{"name", "Rack"},       {"uuid", Utils::uuidToText(QUuid::createUuid())},
                               {"ip", "127.0.70.3"},   {"port", fake.port()},
                               {"protocol", "modbus"}, {"datablocks", blocks}};
        IO *io = pair.backEnd()->items()->appendIo(IO::fromJson(json, false, pair.backEnd()->items()));
        if (!io)
            return false;
        for (const QUuid &cell : IoTestDevice::cells(*io)) {
            Indicator *indicator = pair.backEnd()->panelDisplay()->newIndicator(false);
            Input *input = indicator->getInput();
            input->setType(Input::TypeDigitalInput, false);
            input->setId(Logic::TargetId{io->getUuid(), -1, cell, 0}, false);
            input->setVariable(Input::State, false);
            input->setActiveWhen(Input::Greater, false);
            input->setValue(10, false);
            // Kept in cell order, so index 0 is the register that starts at 50 and index 1 the one
            // that starts at 1.
            uuids << indicator->getUuid();
        }
        board.initialize(pair.mirror()->dataManager(), pair.mirror()->dashboardProject());
        // cellCentre() counts on this size: cell (6, 0) is at x = 2 + 240 + 20 = 262, y = 12. With
        // another size, drops would land in other cells.
        board.resize(964, 484);
        board.show();
        return true;
    }
    bool parametersKnown() const
    {
        const QSharedPointer<DbvDataManager> manager = pair.mirror()->dataManager();
        // An empty list also gives true, so the answer means something only after start().
        return std::all_of(uuids.cbegin(), uuids.cend(),
                           [&](const QUuid &uuid) { return !manager->parameter(uuid).isNull(); });
    }
    QSharedPointer<DbvProject> project() const { return pair.mirror()->dashboardProject(); }
    QSharedPointer<DbvProject> backProject() const { return pair.backEnd()->dashboardProject(); }
    // A page of the mirror's project, shown.
    void showNewPage(const QString &name)
    {
        project()->addPage(new DbvPage(name, QString()));
        project()->requestPage(name);
        // Runs a layout pass at once instead of waiting for a paint event.
        board.replot(QCustomPlot::rpImmediateRefresh);
    }
    // A data-parameter drop answered with an element kind.
    template <typename Display>
    Display *dropDisplay(const QString &kind, const QUuid &uuid, int column, int row)
    {
        // Must exist before the drop: the modal dialog opens while the drop is being handled, and
        // this object's timer answers it from there.
        DropWorld::DialogAnswer answer(kind);
        if (!DropWorld::drop(&board, "dbv/dataparam", DropWorld::uuidList({uuid}),
                             DropWorld::cellCentre(column, row)))
            return nullptr;
        board.replot(QCustomPlot::rpImmediateRefresh);
        // Null when the cell holds an element of another kind than Display.
        return qobject_cast<Display *>(board.layout()->elementAtCell(column, row));
    }

    // Members are destroyed in reverse order: the board goes before the pair whose data manager
    // and project it shows, and the device goes last.
    FakeIoDevice fake;
    MirrorPair pair;
    QList<QUuid> uuids;
    DbvCanvas board;
};
