// test-labels: integration gui slow
// test-timeout: 300
// test-libs: tarvel_app
#include "statustableworld.h"

#include "framework/scriptedprompt.h"
#include "motion/ui/constructtable.h"
#include "motion/ui/devicetable.h"
#include "motion/ui/grouptable.h"
#include "motion/ui/linktable.h"
#include "motion/ui/manualmovemode.h"

#include <QLineEdit>

namespace {
// Scrolls first because visualRect gives viewport coordinates: for a cell scrolled out of view the
// centre would lie outside the viewport and the click would miss it. The click goes to the
// viewport, the child widget that receives a table's mouse events. Pass Qt::ControlModifier to add
// a cell to the selection instead of replacing it.
void clickCell(QTableWidget *table, int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    table->scrollToItem(table->item(row, column));
    const QPoint centre = table->visualRect(table->model()->index(row, column)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, centre);
}

// The three manual-value fields of a window.
struct ManualFields
{
    // The line edits have no parent and are not shown; they only carry text to the tables. A field
    // that a test does not set stays empty, which the tests expect to mean "use the object's own
    // setting".
    QLineEdit speed;
    QLineEdit accel;
    QLineEdit decel;
};
} // namespace

// The manual-control operations of the status tables against a real show
// server: each operation is asserted as the commands the back end logged,
// and on one drive as what reached the drive controller.
class StatusTableOperationsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<StatusTableWorld> m_world;

    template <typename Table> void showTable(Table &table)
    {
        table.resize(1400, 300);
        table.show();
        // A failing QVERIFY returns from this helper only. The test is marked as failed, but the
        // calling test function still runs on with a table that may not be on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&table));
    }
    // Waits until the back end logged at least n commands since mark, and
    // a little longer for any extra one.
    QStringList settledCommands(quint64 mark, int n)
    {
        // A timeout only warns. The commands logged so far are still returned, so the caller's
        // comparison shows what arrived instead of just that something was missing.
        if (!QTest::qWaitFor([&] { return m_world->commandsSince(mark).size() >= n; }, 30000))
            qWarning("fewer than %d commands logged", n);
        // The wait above ends as soon as n commands are there. Without this pause a duplicate sent
        // just after them would go unseen, and callers compare the exact list.
        QTest::qWait(300);
        return m_world->commandsSince(mark);
    }
    // A logged line starts with the command's name, followed by a space, so the first section is
    // the name. Order and duplicates are kept, which lets tests check both.
    QStringList commandNames(const QStringList &lines)
    {
        QStringList names;
        for (const QString &line : lines)
            names << line.section(QLatin1Char(' '), 0, 0);
        return names;
    }

private slots:
    void initTestCase()
    {
        // One world serves all tests of the class, so what a test changes in the show is seen by
        // the tests after it. Tests either undo their changes or depend on running late.
        m_world = std::make_unique<StatusTableWorld>("127.0.34.2", "127.0.34.1");
        m_world->start();
    }
    void cleanupTestCase() { m_world.reset(); }

    // The fields: typed values when asked for and present, else each
    // object's own manual settings; a field that is not a number refuses.
    void manualValues_data()
    {
        QTest::addColumn<bool>("useTyped");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QString>("message");
        // The typed values are not wanted here, yet the bad speed must still refuse the move: a
        // field's text is checked even when its value would not be used.
        QTest::newRow("not a number, typed values off")
            << false << "abc" << false << "Field manual speed is not a number";
        // An empty field is no error. It falls back to the hoist's own speed even though typed
        // values are asked for.
        QTest::newRow("empty typed fields") << true << "" << true << "";
        QTest::newRow("typed speed") << true << "250" << true << "";
        QTest::newRow("typed values off") << false << "250" << true << "";
    }
    void manualValues()
    {
        QFETCH(bool, useTyped);
        QFETCH(QString, speed);
        QFETCH(bool, moves);
        QFETCH(QString, message);
        // Has to exist before the move, as it collects the messages that the table shows. The list
        // is compared as a whole, so an unexpected message fails the rows that expect none.
        ScriptedPrompt prompt;
        DeviceTable table;
        table.setItems(m_world->items(), false, nullptr, false);
        showTable(table);
        Device *hoist = m_world->device("Hoist 3");
        clickCell(&table, table.rowOf(hoist), 0);
        QCOMPARE(table.selectedCellCount(), 1);
        ManualFields fields;
        fields.speed.setText(speed);
        // Taken directly before the operation, so that only commands logged from here on are
        // counted and not those of earlier tests.
        const quint64 mark = m_world->mark();
        // The accel and decel fields stay empty in each row. With a typed speed of 250, both must
        // therefore still come from the hoist's settings, which shows that each field falls back
        // on its own.
        table.manualMove(MoveTo, useTyped, &fields.speed, &fields.accel, &fields.decel, 700);
        QCOMPARE(prompt.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!moves) {
            // There is no event to wait for when nothing should be sent, so a fixed time is given
            // in which a wrong command could still turn up.
            QTest::qWait(500);
            QCOMPARE(m_world->commandsSince(mark), QStringList());
            return;
        }
        const QStringList commands = settledCommands(mark, 1);
        QCOMPARE(commandNames(commands), QStringList{"device-move"});
        const QJsonObject data = StatusTableWorld::dataOf(commands.first());
        QCOMPARE(data.value("uuid").toString(), Utils::uuidToText(hoist->uuid()));
        QCOMPARE(data.value("position").toDouble(), 700.0);
        // With typed values on, "250" gives 250 and an empty text gives setting 15. With typed
        // values off, "250" is ignored and setting 15 is expected again.
        const double expected =
            useTyped && !speed.isEmpty() ? speed.toDouble() : hoist->getSetting(15).toDouble();
        QCOMPARE(data.value("speed").toDouble(), expected);
        QCOMPARE(data.value("accel").toDouble(), hoist->getSetting(16).toDouble());
        QCOMPARE(data.value("decel").toDouble(), hoist->getSetting(17).toDouble());
    }

    // Steps: a negative step sends nothing, a step of 0 a move to the
    // current position.
    void steps_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("moves");
        // Taken literally, a step down by -5 would be a move up by 5. The row expects no command
        // at all rather than a move against the direction of the key.
        QTest::newRow("step down -5") << int(StepDown) << -5.0 << false;
        // Zero is the boundary that is still accepted: position + 0 is sent as an ordinary move.
        QTest::newRow("step up 0") << int(StepUp) << 0.0 << true;
    }
    void steps()
    {
        QFETCH(int, mode);
        QFETCH(double, value);
        QFETCH(bool, moves);
        DeviceTable table;
        table.setItems(m_world->items(), false, nullptr, false);
        showTable(table);
        // Hoist 3 may still be travelling to 700 after manualValues. Hoist 2 has had no move so
        // far in this run, so its position is steady enough to compare.
        Device *hoist = m_world->device("Hoist 2");
        clickCell(&table, table.rowOf(hoist), 0);
        const quint64 mark = m_world->mark();
        // Read directly before the call with no event processing in between, so the mirror cannot
        // take in a new position between this value and the one the table uses.
        const double position = hoist->position();
        // The field pointers may be null as long as typed values are not asked for.
        table.manualMove(mode, false, nullptr, nullptr, nullptr, value);
        if (!moves) {
            QTest::qWait(500);
            QCOMPARE(m_world->commandsSince(mark), QStringList());
            return;
        }
        const QStringList commands = settledCommands(mark, 1);
        QCOMPARE(commandNames(commands), QStringList{"device-move"});
        QCOMPARE(StatusTableWorld::dataOf(commands.first()).value("position").toDouble(), position);
    }

    // Construct axis cells move their own axis, in the axis's coordinates.
    void constructAxisCells()
    {
        ConstructTable table;
        table.setItems(m_world->items(), false, nullptr, false);
        showTable(table);
        Construct *truss = m_world->construct("Truss");
        const int row = table.rowOf(truss);
        clickCell(&table, row, 0);
        // Ctrl keeps the name cell selected and adds the one in column 1, the X axis. Two cells of
        // the same construct are needed for the reset and copy counts further down.
        clickCell(&table, row, 1, Qt::ControlModifier);
        QCOMPARE(table.selectedCellCount(), 2);
        const quint64 mark = m_world->mark();
        // The name cell is selected too but stands for no axis, so a single axis move is expected
        // from the two cells.
        table.manualMove(StepUp, false, nullptr, nullptr, nullptr, 100);
        const QStringList commands = settledCommands(mark, 1);
        QCOMPARE(commandNames(commands), QStringList{"construct-axis-move"});
        const QJsonObject data = StatusTableWorld::dataOf(commands.first());
        QCOMPARE(data.value("uuid").toString(), Utils::uuidToText(truss->uuid()));
        // The position sent has no offset in it: an axis at 2500 without its offset is to go to
        // 2600, whatever the offset is.
        QCOMPARE(data.value("position").toDouble(), truss->findAxis(Axis::X)->positionWithoutOffset() + 100);

        // Reset goes once per selected cell, copy once per construct.
        const quint64 second = m_world->mark();
        table.resetSelected();
        table.copySelected();
        // Both cells of Truss are still selected, so two resets and one copy make three commands,
        // logged in the order of the calls.
        QCOMPARE(commandNames(settledCommands(second, 3)),
                 (QStringList{"construct-reset", "construct-reset", "construct-copy"}));
        // The copy shows up as a fourth row only after the server's echo. Removing the last
        // construct before that would take one of the show's own three.
        QTRY_COMPARE_WITH_TIMEOUT(table.rowCount(), 4, 30000);
        // Puts the show back to three constructs. jogReleaseStop counts on Truss being the only
        // one with an active axis, and a copy of it would break that.
        m_world->items()->removeConstruct(m_world->items()->constructs()->last(), true);
        QTRY_COMPARE_WITH_TIMEOUT(table.rowCount(), 3, 30000);
    }

    // Groups move their members only when movement is allowed; a block
    // jog sends every member to the same block boundary; name and "Halt" of
    // one group give one activation.
    void groupOperations()
    {
        GroupTable table;
        table.setItems(m_world->items(), false, nullptr, false);
        showTable(table);
        Group *fixed = m_world->group("Fixed");
        Group *line = m_world->group("Line");
        clickCell(&table, table.rowOf(fixed), 0);
        quint64 mark = m_world->mark();
        table.manualMove(JogUp, false, nullptr, nullptr, nullptr, 0);
        QTest::qWait(500);
        QCOMPARE(m_world->commandsSince(mark), QStringList());

        line->setBlockValue(1000, true);
        line->setBlockOffset(250, true);
        line->setBlockActive(true, true);
        // The three settings travel through the server. The jog must find all of them in the
        // mirror, or it would compute another boundary or no block move at all.
        QTRY_VERIFY_WITH_TIMEOUT(
            line->isBlockActive() && line->blockValue() == 1000 && line->blockOffset() == 250, 30000);
        const int row = table.rowOf(line);
        clickCell(&table, row, 0);
        mark = m_world->mark();
        const double position = line->position();
        table.manualMove(JogUp, false, nullptr, nullptr, nullptr, 0);
        const QStringList moves = settledCommands(mark, 2);
        QCOMPARE(commandNames(moves), (QStringList{"device-move", "device-move"}));
        // The next boundary above the position, on a grid of 1000 shifted by 250. At 1300:
        // floor(1052 / 1000) = 1, so 1000 + 1000 + 250 = 2250. The added 2 makes a group at 1249
        // count as already on 1250 and go on to 2250. floor, unlike a cast, also rounds down below
        // the offset: at 0 it gives -1, hence 250.
        const int expected = int(int(std::floor((position + 2 - 250) / 1000)) * 1000 + 1000 + 250);
        for (const QString &move : moves)
            QCOMPARE(StatusTableWorld::dataOf(move).value("position").toDouble(), double(expected));
        // Line is shared with the other tests, so the block jog is switched off again. Waiting for
        // the echo also keeps this command ahead of the next mark.
        line->setBlockActive(false, true);
        QTRY_VERIFY_WITH_TIMEOUT(!line->isBlockActive(), 30000);

        clickCell(&table, row, 4, Qt::ControlModifier);
        QCOMPARE(table.selectedCellCount(), 2);
        mark = m_world->mark();
        table.activateSelected();
        QCOMPARE(commandNames(settledCommands(mark, 1)), QStringList{"group-set-active"});
        // The log shows the command, the mirror shows its effect. Deactivating before the group is
        // active here would not test a real change.
        QTRY_VERIFY_WITH_TIMEOUT(line->isActive(), 30000);
        mark = m_world->mark();
        table.deactivateSelected();
        QCOMPARE(commandNames(settledCommands(mark, 1)), QStringList{"group-set-active"});
        QTRY_VERIFY_WITH_TIMEOUT(!line->isActive(), 30000);
    }

    // The stop after a jog key's release covers the whole show, selected or
    // not; a field that is not a number turns it into the quick stop.
    void jogReleaseStop_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("decel");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("count");
        // An empty field keeps the controlled stop. The count is one command for each of the
        // show's four devices, so these rows must run before alignAndStopAligned removes one.
        QTest::newRow("devices") << "device"
                                 << ""
                                 << "device-controlledstop" << 4;
        // The show has only three links, one of them without a device, yet four stops are
        // expected: the number follows the show's devices and not the table's rows.
        QTest::newRow("links") << "link"
                               << ""
                               << "device-controlledstop" << 4;
        QTest::newRow("groups") << "group"
                                << ""
                                << "device-controlledstop" << 4;
        QTest::newRow("devices, decel not a number") << "device"
                                                     << "x"
                                                     << "device-stop" << 4;
        // A count of 0 means that the number of commands is not fixed. The test then checks only
        // their name and that they all concern one construct.
        QTest::newRow("constructs") << "construct"
                                    << ""
                                    << "construct-axis-controlledstop" << 0;
        QTest::newRow("constructs, decel not a number") << "construct"
                                                        << "x"
                                                        << "construct-axis-stop" << 0;
    }
    void jogReleaseStop()
    {
        QFETCH(QString, table);
        QFETCH(QString, decel);
        QFETCH(QString, command);
        QFETCH(int, count);
        ScriptedPrompt prompt;
        ManualFields fields;
        fields.decel.setText(decel);
        const quint64 mark = m_world->mark();
        Items *items = m_world->items();
        // None of the tables is shown or clicked, so nothing is selected and each stop must come
        // from walking the whole show.
        if (table == "device") {
            DeviceTable t;
            t.setItems(items, false, nullptr, false);
            t.controlledStopAll(false, &fields.speed, &fields.accel, &fields.decel);
        } else if (table == "link") {
            LinkTable t;
            t.setItems(items, false, nullptr);
            t.controlledStopAll(false, &fields.speed, &fields.accel, &fields.decel);
        } else if (table == "group") {
            GroupTable t;
            t.setItems(items, false, nullptr, false);
            t.controlledStopAll(false, &fields.speed, &fields.accel, &fields.decel);
        } else {
            ConstructTable t;
            t.setItems(items, false, nullptr, false);
            t.controlledStopAll(false, &fields.speed, &fields.accel, &fields.decel);
        }
        // A bad deceleration is reported exactly once, but unlike in manualMove it does not refuse
        // the operation: a stop must still go out.
        QCOMPARE(prompt.calls.size(), decel.isEmpty() ? 0 : 1);
        // For constructs at least one command is awaited. Waiting for 0 would succeed at once,
        // possibly before anything was logged.
        const QStringList commands = settledCommands(mark, count > 0 ? count : 1);
        const QStringList names = commandNames(commands);
        if (count > 0)
            QCOMPARE(names.size(), count);
        QCOMPARE(names.count(command), names.size());
        QSet<QString> uuids;
        for (const QString &line : commands)
            uuids << StatusTableWorld::dataOf(line).value("uuid").toString();
        // Together with the count of 4, four different uuids prove that each device was stopped
        // exactly once.
        QCOMPARE(uuids.size(), table == "construct" ? 1 : 4); // only Truss has an active axis
    }

    // A jog from the device table reaches the drive as a move to the upper
    // limit; past the limit nothing is sent; the controlled stop carries the
    // typed deceleration to the drive.
    void driveJogAndControlledStop()
    {
        FakeDrive &drive = m_world->drive();
        Device *device = m_world->device(StatusTableWorld::DriveName);
        DeviceTable table;
        table.setItems(m_world->items(), false, nullptr, false);
        showTable(table);
        clickCell(&table, table.rowOf(device), 0);
        // Setting 4 is the upper limit that the jog is expected to aim for.
        const double max = device->getSetting(4).toDouble();

        drive.setParameter(StatusTableWorld::DrivePosition, qint32(max) + 5000);
        // The jog decides by the mirror's position, so the drive's new value must have come
        // through the server before the key is tried.
        QTRY_VERIFY_WITH_TIMEOUT(device->position() > max, 30000);
        quint64 mark = m_world->mark();
        table.manualMove(JogUp, false, nullptr, nullptr, nullptr, 0);
        QTest::qWait(500);
        QCOMPARE(m_world->commandsSince(mark), QStringList());

        drive.setParameter(StatusTableWorld::DrivePosition, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(device->position() < max, 30000);
        // Drops the writes received so far, so that the last write found below belongs to this
        // jog.
        drive.clearReceived();
        mark = m_world->mark();
        table.manualMove(JogUp, false, nullptr, nullptr, nullptr, 0);
        QCOMPARE(commandNames(settledCommands(mark, 1)), QStringList{"device-move"});
        const quint16 block = FakeDrive::parameterRegister(StatusTableWorld::DriveCommandBlock);
        QTRY_VERIFY_WITH_TIMEOUT(!drive.writesAt(block).isEmpty(), 30000);
        // The fourth value of the block carries the target of the move. In the controlled stop
        // below the same place holds the deceleration.
        QCOMPARE(drive.writesAt(block).last().value(3), qint32(max));
        QCOMPARE(drive.writesAt(quint16(block + 4)).last().value(0), 10);

        ManualFields fields;
        fields.decel.setText("700");
        // Without this the writes of the jog would satisfy the next wait at once, and the check
        // would read its 10 instead of the stop's 11.
        drive.clearReceived();
        table.controlledStopAll(true, &fields.speed, &fields.accel, &fields.decel);
        QTRY_VERIFY_WITH_TIMEOUT(!drive.writesAt(quint16(block + 4)).isEmpty(), 30000);
        QCOMPARE(drive.writesAt(quint16(block + 4)).last().value(0), 11);
        // Only the deceleration was typed. The three values before it are expected to be 0.
        QCOMPARE(drive.writesAt(block).last(), (QVector<qint32>{0, 0, 0, 700}));
    }

    // Align moves the link's device to the link's required position; the
    // release quick-stops it, and skips a device removed in between.
    void alignAndStopAligned()
    {
        LinkTable table;
        table.setItems(m_world->items(), false, nullptr);
        showTable(table);
        Link *link = m_world->construct("Truss")->links().first();
        Device *device = link->motionDevice();
        QVERIFY(device);
        clickCell(&table, table.rowOf(link), 0);
        quint64 mark = m_world->mark();
        table.manualMove(Align, false, nullptr, nullptr, nullptr, 0);
        QStringList commands = settledCommands(mark, 1);
        QCOMPARE(commandNames(commands), QStringList{"device-move"});
        QCOMPARE(StatusTableWorld::dataOf(commands.first()).value("position").toDouble(), link->length());
        mark = m_world->mark();
        // The call names no device, so the table has to know which one the last Align moved.
        table.stopAligned();
        commands = settledCommands(mark, 1);
        QCOMPARE(commandNames(commands), QStringList{"device-stop"});
        QCOMPARE(StatusTableWorld::dataOf(commands.first()).value("uuid").toString(),
                 Utils::uuidToText(device->uuid()));

        table.manualMove(Align, false, nullptr, nullptr, nullptr, 0);
        // Copied now because the device object is gone by the time the lookup at the end needs its
        // uuid.
        const QUuid uuid = device->uuid();
        // QPointer turns null when the object is deleted, which the wait below uses as its sign.
        // The plain pointer would dangle from then on and must not be used again.
        QPointer<Device> watched(device);
        m_world->items()->removeDevice(device, true);
        QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 30000);
        // Taken after the removal, so that neither the second align nor the remove command counts
        // as something that stopAligned sent.
        mark = m_world->mark();
        table.stopAligned();
        QTest::qWait(500);
        QCOMPARE(m_world->commandsSince(mark), QStringList());
        QVERIFY(!m_world->items()->findDevice(uuid));
    }

    // The device operations of the device and link tables send one command
    // for the device of each selected cell. The state is kept: limits
    // enabled again, reference at the current position.
    void deviceOperationsOfTheSelection_data()
    {
        QTest::addColumn<bool>("linkTable");
        QTest::newRow("device table") << false;
        QTest::newRow("link table") << true;
    }
    void deviceOperationsOfTheSelection()
    {
        QFETCH(bool, linkTable);
        DeviceTable devices;
        LinkTable links;
        Device *device = nullptr;
        if (linkTable) {
            links.setItems(m_world->items(), false, nullptr);
            showTable(links);
            // The first link lost its device to alignAndStopAligned.
            Link *link = nullptr;
            for (Link *candidate : m_world->construct("Truss")->links()) {
                // Testing link first keeps the earliest match, although the loop runs on to the
                // end.
                if (!link && candidate->motionDevice())
                    link = candidate;
            }
            QVERIFY(link);
            device = link->motionDevice();
            clickCell(&links, links.rowOf(link), 0);
            QCOMPARE(links.selectedCellCount(), 1);
        } else {
            devices.setItems(m_world->items(), false, nullptr, false);
            showTable(devices);
            device = m_world->device("Hoist 3");
            QVERIFY(device);
            clickCell(&devices, devices.rowOf(device), 0);
            QCOMPARE(devices.selectedCellCount(), 1);
        }
        const quint64 mark = m_world->mark();
        // A generic lambda, so that the same five calls run on either table type. Bypass has to
        // come before enable, or the device would be left without its soft limits.
        const auto run = [&](auto &table) {
            table.referenceSelected(device->position());
            table.receiveSettingsSelected();
            table.sendSettingsSelected();
            table.bypassSoftLimitsSelected();
            table.enableSoftLimitsSelected();
        };
        if (linkTable)
            run(links);
        else
            run(devices);
        const QStringList commands = settledCommands(mark, 5);
        // The exact list proves one command per call, in call order, for one selected cell.
        QCOMPARE(commandNames(commands),
                 (QStringList{"device-reference", "device-receive-settings-command",
                              "device-send-settings-command", "device-bypass-soft-limits-command",
                              "device-enable-soft-limits-command"}));
        for (const QString &line : commands)
            QCOMPARE(StatusTableWorld::dataOf(line).value("uuid").toString(),
                     Utils::uuidToText(device->uuid()));
    }

    // Three selected devices removed: three commands; last, as it empties
    // the show of hoists.
    void removeSelectedDevices()
    {
        DeviceTable table;
        table.setItems(m_world->items(), false, nullptr, false);
        showTable(table);
        const int rows = table.rowCount();
        // Rows 0 to 2 are clicked below. alignAndStopAligned has already removed one of the four
        // devices, so there is none to spare.
        QVERIFY(rows >= 3);
        clickCell(&table, 0, 0);
        clickCell(&table, 1, 0, Qt::ControlModifier);
        clickCell(&table, 2, 0, Qt::ControlModifier);
        // A Ctrl click on a cell that cannot be selected must neither add a fourth cell nor switch
        // off the name already selected in that row.
        clickCell(&table, 2, 3, Qt::ControlModifier); // not selectable
        QCOMPARE(table.selectedCellCount(), 3);
        const quint64 mark = m_world->mark();
        table.removeSelected();
        QCOMPARE(commandNames(settledCommands(mark, 3)),
                 (QStringList{"device-remove", "device-remove", "device-remove"}));
        // The rows go with the server's echo and not with the call, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(table.rowCount(), rows - 3, 30000);
    }
};

// Qt Test runs the private slots in the order of their declaration, and the tests above depend on
// it.
QTEST_MAIN(StatusTableOperationsTest)
#include "tst_statustableoperations.moc"
