// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_motion_ui
#include <QtTest>

#include "core/utils.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/ui/groupsettings.h"
#include "show/showdata.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <memory>

// The group editor on the mirror of a back-end show: the commands each
// field sends (the group setters only ask; the fields and lists change with
// the back end's echo), Previous/Next and the group's lifetime.
namespace {

// A back-end show with three devices and two groups, the first holding
// the first device; the editor shows the mirror's first group.
struct Rig
{
    // Declared first and so destroyed last: the editor goes before the mirror whose group it
    // shows.
    std::unique_ptr<MirrorPair> pair{new MirrorPair};
    Items *back = nullptr;
    Items *mirror = nullptr;
    std::unique_ptr<GroupSettings> editor;

    // Sets up the back end only. The mirror catches up while ready() runs the event loop.
    Rig()
    {
        pair->connectMirror();
        back = pair->backEnd()->items();
        mirror = pair->mirror()->items();
        for (int i = 0; i < 3; ++i)
            back->addDevice(false)->setSetting(0, QStringLiteral("Hoist %1").arg(i + 1), false);
        back->addGroup(false);
        back->addGroup(false);
        back->groups()->at(0)->setName("Truss", false);
        back->groups()->at(1)->setName("Border", false);
        back->groups()->at(0)->addDevice(back->devices()->first(), false);
    }
    // Must be called before anything uses the editor, which is null until then. Waits up to 10 s
    // for the mirror to catch up and returns false on a timeout; a QVERIFY in here would leave
    // only the helper, not the test.
    bool ready()
    {
        if (!QTest::qWaitFor(
                [this] {
                    return mirror->groups()->size() == 2 && mirror->devices()->size() == 3 &&
                           mirror->devices()->at(2)->getSetting(0) == "Hoist 3" &&
                           mirror->groups()->first()->devices().size() == 1 &&
                           mirror->groups()->at(1)->name() == "Border";
                },
                10000))
            return false;
        editor.reset(new GroupSettings);
        // The editor does not pick its neighbour itself: it emits a group's uuid and an offset,
        // and its owner answers with setGroup(). The choice wraps around: with two groups, index 1
        // and offset 1 give 2, past the end, so the first group; index 0 and offset -1 give the
        // last.
        QObject::connect(editor.get(), &GroupSettings::openSibling, editor.get(),
                         [this](QUuid uuid, int offset) {
                             const QList<Group *> list = *mirror->groups();
                             int index = 0;
                             // For an unknown uuid the index ends at the list's size: offset 1
                             // then leads to the first group, -1 to the last.
                             while (index < list.size() && list.at(index)->uuid() != uuid)
                                 ++index;
                             const int next = index + offset;
                             editor->setGroup(next >= list.size() ? list.first()
                                              : next < 0          ? list.last()
                                                                  : list.at(next),
                                              mirror);
                         });
        editor->setGroup(mirror->groups()->first(), mirror);
        return true;
    }
    Group *shown() const { return editor->group(); }
    // Back end and mirror hold separate objects with the same uuid. The tests change or read the
    // back end's object through this and wait for the mirror's to follow. The group must not be
    // null, so this cannot be used once the shown group is gone.
    Group *backOf(Group *group) const { return back->findGroup(group->uuid()); }
    // Finds a widget by its object name; null when no child of type T has that name, which
    // checks() relies on.
    template <typename T> T *child(const char *name) const
    {
        return editor->findChild<T *>(QLatin1String(name));
    }
    QLineEdit *field(const char *name) const { return child<QLineEdit>(name); }
    QStringList listed(const char *name) const
    {
        QStringList texts;
        auto *list = child<QListWidget>(name);
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    // Key events mark the field as modified, which setText() would not. Backspace clears the
    // selected text first, because an empty text presses no key and would leave the old value:
    // "100" must become "" before Return.
    void type(const char *name, const QString &text) const
    {
        QLineEdit *edit = field(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Emits the signal directly, so the item need not be laid out or visible. The row must exist,
    // since item() returns null otherwise.
    void doubleClick(const char *list, int row) const
    {
        auto *widget = child<QListWidget>(list);
        emit widget->itemDoubleClicked(widget->item(row));
    }
};

} // namespace

// Each test function builds its own Rig, once per data row, so only the settings of initTestCase()
// are shared.
class GroupSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // Set before the first Rig creates devices: the factory hands out an empty set of drivers, so
    // the back end works without drives.
    void initTestCase()
    {
        Engine::setStartDelayForTests(Engine::StepByHand);
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    }
    void cleanupTestCase() { Device::setDriverFactory(nullptr); }

    // Defaults in 'g' format, the title, both lists (items carry the
    // device uuid's RFC 4122 bytes); saved with a member.
    void shown()
    {
        Rig rig;
        QVERIFY(rig.ready());
        QCOMPARE(rig.editor->windowTitle(), QStringLiteral("Modify Group Truss"));
        QCOMPARE(rig.field("windowEdit")->text(), QStringLiteral("100"));
        QCOMPARE(rig.field("overloadEdit")->text(), QStringLiteral("9999"));
        QCOMPARE(rig.field("underloadEdit")->text(), QStringLiteral("0"));
        QCOMPARE(rig.field("nameEdit")->text(), QStringLiteral("Truss"));
        QCOMPARE(rig.listed("groupDeviceList"), QStringList{"Hoist 1"});
        QCOMPARE(rig.listed("allDevicesList"), (QStringList{"Hoist 1", "Hoist 2", "Hoist 3"}));
        QListWidgetItem *item = rig.child<QListWidget>("allDevicesList")->item(2);
        QCOMPARE(item->data(Qt::UserRole).toByteArray(), rig.mirror->devices()->at(2)->uuid().toRfc4122());
        QCOMPARE(rig.editor->deviceOfItem(item), rig.mirror->devices()->at(2));
        // An item without data and one with the uuid of no device must both give null.
        QListWidgetItem stray("Gone");
        QCOMPARE(rig.editor->deviceOfItem(&stray), nullptr);
        stray.setData(Qt::UserRole, QUuid::createUuid().toRfc4122());
        QCOMPARE(rig.editor->deviceOfItem(&stray), nullptr);
        QVERIFY(saveScreenshot(rig.editor.get(), "groupsettings"));
    }

    // An empty command marks a text that must send nothing; key and sent are then unused. "12,5"
    // is such a text because the decimal sign of the C locale is the point.
    void numberEntry_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("sent");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("tolerance") << "windowEdit"
                                   << "12.5"
                                   << "group-set-tolerance"
                                   << "tolerance" << 12.5 << "12.5";
        QTest::newRow("tolerance comma") << "windowEdit"
                                         << "12,5"
                                         << ""
                                         << "" << 0.0 << "100";
        QTest::newRow("tolerance empty") << "windowEdit"
                                         << ""
                                         << ""
                                         << "" << 0.0 << "100";
        QTest::newRow("overload") << "overloadEdit"
                                  << "800"
                                  << "group-set-overload"
                                  << "overload" << 800.0 << "800";
        QTest::newRow("underload letters") << "underloadEdit"
                                           << "low"
                                           << ""
                                           << "" << 0.0 << "0";
        QTest::newRow("block value") << "restrictModeToBlocksLineEdit"
                                     << "250"
                                     << "group-set-block-value"
                                     << "block-value" << 250.0 << "250";
        // Sign and exponent are accepted: -1e3 is sent as -1000, and the 'g' format writes that
        // out as "-1000".
        QTest::newRow("block offset") << "restrictModeToBlocksOffsetLineEdit"
                                      << "-1e3"
                                      << "group-set-block-offset"
                                      << "block-offset" << -1000.0 << "-1000";
    }
    // A number (C locale) sends its command with the group's uuid; the
    // field shows the new value with the echo. A text that is no number
    // sends nothing and the field shows the group's value again.
    void numberEntry()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, command);
        QFETCH(QString, key);
        QFETCH(double, sent);
        QFETCH(QString, shownAfter);
        Rig rig;
        QVERIFY(rig.ready());
        // The block fields are enabled only while the block box is ticked.
        rig.backOf(rig.shown())->setBlockActive(true, false);
        QTRY_VERIFY_WITH_TIMEOUT(rig.field("restrictModeToBlocksLineEdit")->isEnabled(), 5000);
        rig.pair->clearRecord();
        rig.type(field.toLatin1().constData(), typed);
        if (command.isEmpty()) {
            // The field falls back without the back end's help, so its text is compared at once.
            // That nothing is sent can only be shown by waiting a while.
            QCOMPARE(rig.field(field.toLatin1().constData())->text(), shownAfter);
            QTest::qWait(200);
            QVERIFY(rig.pair->commandsToBackEnd().isEmpty());
            return;
        }
        // The whole list is compared, so one entry must send exactly one command. This also makes
        // sure that first() below has a message to return.
        QTRY_COMPARE_WITH_TIMEOUT(rig.pair->commandsToBackEnd(), QStringList{command}, 5000);
        const QJsonObject data = rig.pair->toBackEnd().first().data;
        QCOMPARE(data.value("uuid").toString(), Utils::uuidToText(rig.shown()->uuid()));
        QCOMPARE(data.value(key).toDouble(), sent);
        QTRY_COMPARE_WITH_TIMEOUT(rig.field(field.toLatin1().constData())->text(), shownAfter, 5000);
    }

    // The sent value is the opposite of the state a new group starts with: block mode off, active
    // and movement allowed.
    void checks_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("sent");
        QTest::newRow("block box") << "restrictModeToBlocksGroupBox"
                                   << "group-set-block-mode-active"
                                   << "block-active" << true;
        QTest::newRow("active") << "groupActiveCheckbox"
                                << "group-set-active"
                                << "active" << false;
        QTest::newRow("allow movement") << "groupAllowMovementCheckbox"
                                        << "group-set-allow-movement"
                                        << "allow-movement" << false;
    }
    // A click sends the new state; the back end applies it.
    void checks()
    {
        QFETCH(QString, widget);
        QFETCH(QString, command);
        QFETCH(QString, key);
        QFETCH(bool, sent);
        Rig rig;
        QVERIFY(rig.ready());
        rig.pair->clearRecord();
        // The block box is a QGroupBox, the others are QCheckBoxes; the lookup by type gives null
        // for the latter.
        if (auto *box = rig.child<QGroupBox>(widget.toLatin1().constData())) {
            // QGroupBox::setChecked() emits toggled() but not clicked(), so the click is completed
            // by hand with the new state.
            box->setChecked(!box->isChecked());
            emit box->clicked(box->isChecked());
        } else {
            rig.child<QCheckBox>(widget.toLatin1().constData())->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.pair->commandsToBackEnd(), QStringList{command}, 5000);
        QCOMPARE(rig.pair->toBackEnd().first().data.value(key).toBool(), sent);
        QTRY_COMPARE_WITH_TIMEOUT(rig.backOf(rig.shown())->toJson().value(key).toBool(), sent, 5000);
    }

    // Members by double-click: a member leaves, a non-member joins, a
    // member in the list of all devices sends nothing; the lists change
    // only with the back end's echo.
    void members()
    {
        Rig rig;
        QVERIFY(rig.ready());
        rig.pair->clearRecord();
        // The command is still recorded but not applied by the back end, so no echo comes: a list
        // that changed on the double-click itself would show up here.
        rig.pair->setDroppedCommands({"group-remove-device"});
        rig.doubleClick("groupDeviceList", 0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.pair->commandsToBackEnd(), QStringList{"group-remove-device"}, 5000);
        const QJsonObject data = rig.pair->toBackEnd().first().data;
        QCOMPARE(data.value("uuid").toString(), Utils::uuidToText(rig.shown()->uuid()));
        QCOMPARE(data.value("device-uuid").toString(),
                 Utils::uuidToText(rig.mirror->devices()->first()->uuid()));
        QTest::qWait(300);
        QCOMPARE(rig.listed("groupDeviceList"), QStringList{"Hoist 1"}); // no echo: unchanged

        rig.pair->setDroppedCommands({});
        rig.pair->clearRecord();
        rig.doubleClick("allDevicesList", 0); // already a member
        QTest::qWait(200);
        QVERIFY(rig.pair->commandsToBackEnd().isEmpty());
        rig.doubleClick("groupDeviceList", 0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.listed("groupDeviceList"), QStringList(), 5000);
        // Row 2 is Hoist 3 whatever the group holds, since this list shows all devices.
        rig.doubleClick("allDevicesList", 2);
        QTRY_COMPARE_WITH_TIMEOUT(rig.listed("groupDeviceList"), QStringList{"Hoist 3"}, 5000);
        QCOMPARE(rig.backOf(rig.shown())->devices(), QList<Device *>{rig.back->devices()->at(2)});
    }

    // Next sends only the edited field, then shows the next group (the
    // last one's next is the first); a change of the group shown before
    // no longer redraws the editor.
    void nextCommitsEditedFields()
    {
        Rig rig;
        QVERIFY(rig.ready());
        Group *first = rig.shown();
        rig.backOf(first)->setBlockActive(true, false);
        // More digits than the field shows: 'g' with six digits turns 1234.5678 into 1234.57. If
        // Next sent every field, the back end would be left with the rounded value, which the
        // blockOffset() check below would reveal.
        rig.backOf(first)->setBlockOffset(1234.5678, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.field("restrictModeToBlocksOffsetLineEdit")->text(),
                                  QStringLiteral("1234.57"), 5000);
        QLineEdit *overload = rig.field("overloadEdit");
        // No Return here: the 500 stays a pending edit until Next commits it.
        overload->selectAll();
        QTest::keyClicks(overload, "500");
        rig.pair->clearRecord();
        QTest::mouseClick(rig.child<QPushButton>("pushButtonNext"), Qt::LeftButton);
        // The switch happens within the click, while the effect of the command is awaited
        // afterwards. The command must still go to the first group, not to the one now shown.
        QCOMPARE(rig.shown(), rig.mirror->groups()->at(1));
        QCOMPARE(rig.editor->windowTitle(), QStringLiteral("Modify Group Border"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.backOf(first)->overload(), 500.0, 5000);
        QCOMPARE(rig.pair->commandsToBackEnd(), QStringList{"group-set-overload"});
        QCOMPARE(rig.backOf(first)->blockOffset(), 1234.5678);

        QLineEdit *name = rig.field("nameEdit");
        // Appends to "Border". A redraw caused by renaming the first group would wipe out this
        // text, so it is compared only after the new name has reached the mirror.
        QTest::keyClicks(name, " typing");
        rig.backOf(first)->setName("Renamed", false);
        QTRY_COMPARE_WITH_TIMEOUT(first->name(), QStringLiteral("Renamed"), 5000);
        QCOMPARE(name->text(), QStringLiteral("Border typing"));

        rig.pair->clearRecord();
        // setText() clears the field's modified flag, so Next has nothing to send.
        name->setText("Border"); // not modified by the user
        QTest::mouseClick(rig.child<QPushButton>("pushButtonNext"), Qt::LeftButton);
        QCOMPARE(rig.shown(), first);
        QCOMPARE(name->text(), QStringLiteral("Renamed"));
        QTest::qWait(200);
        QVERIFY(rig.pair->commandsToBackEnd().isEmpty());
        QTest::mouseClick(rig.child<QPushButton>("pushButtonPrevious"), Qt::LeftButton);
        QCOMPARE(rig.shown(), rig.mirror->groups()->at(1));
    }

    // Removing the shown group closes the editor, which no longer uses it.
    void groupRemovedClosesEditor()
    {
        Rig rig;
        QVERIFY(rig.ready());
        QSignalSpy gone(rig.editor.get(), &GroupSettings::groupDestroyed);
        // Removed on the back end; once the removal has reached the mirror, the editor must report
        // the loss of its group exactly once.
        rig.back->removeGroup(rig.backOf(rig.shown()), false);
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 5000);
        QVERIFY(!rig.editor->isVisible());
        QVERIFY(!rig.editor->group());
        // Three ways to send are tried with no group: Return in a field, commitEdits() and a check
        // box. shown() is null from here on.
        rig.pair->clearRecord();
        rig.type("windowEdit", "5");
        rig.editor->commitEdits();
        rig.child<QCheckBox>("groupActiveCheckbox")->click();
        QTest::qWait(200);
        QVERIFY(rig.pair->commandsToBackEnd().isEmpty());
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(GroupSettingsTest)
#include "tst_groupsettings.moc"
