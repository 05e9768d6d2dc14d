// test-labels: integration gui
// test-timeout: 300
#include <QtTest>

#include "core/utils.h"
#include "framework/mirrorpair.h"
#include "framework/scriptedprompt.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/library/configlib.h"
#include "motion/library/library.h"
#include "motion/ui/devicesettings.h"
#include "show/showdata.h"
#include "ui_devicesettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <memory>

// The device editor's library side and drive parameter page on a front-end
// mirror of a back-end show (MirrorPair, devices without drivers): the
// configuration copy, the APC names looked up by kind, and the parameter
// commands the page sends or refuses.
class DeviceSettingsLibraryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> m_pair;
    // The two ends of one device, matched by uuid in init(). Tests change settings on m_back and
    // bind the editor to m_mirror, so what the editor writes has to travel as a command that
    // sent() can find.
    Device *m_back = nullptr;
    Device *m_mirror = nullptr;
    std::unique_ptr<Library> m_library;
    // The two entries init() adds, in this order: m_heavy with id 7 in mm, m_rotary with id 9 in
    // cdeg. In the editor's combo they are items 1 and 2, behind "Not Set - No match" at 0.
    ConfigLib *m_heavy = nullptr;
    ConfigLib *m_rotary = nullptr;

    // Picks the recorded messages with this command, in the order they were recorded, and returns
    // their data. The record runs since the last clearRecord(), so a count taken here covers
    // everything after that call. The list is built anew on each call, which lets the polling
    // macros ask repeatedly.
    QList<QJsonObject> sent(const QString &command) const
    {
        QList<QJsonObject> found;
        for (const MirrorPair::Message &message : m_pair->toBackEnd()) {
            if (message.command == command)
                found << message.data;
        }
        return found;
    }
    // Waits with the event loop running, and longer than the 500 ms the library takes to tell of a
    // burst of changes. Tests call it before they state that nothing more was sent, as an
    // immediate check would pass too early.
    static void settle() { QTest::qWait(800); }

    // Creates a configuration entry inside m_library and fills it completely. The order of the
    // calls decides the entry's place in the combo; the id is what the APC rows look up, while a
    // device refers to the entry by its uuid.
    ConfigLib *addConfig(const QString &name, int id, double base, const QString &unit)
    {
        auto *entry = qobject_cast<ConfigLib *>(m_library->createOneLib(OneLib::ConfigLib));
        entry->setName(name);
        entry->setId(id);
        for (int i = 0; i < ConfigLib::NumberCount; ++i)
            entry->setSetting(i, configValue(base, i));
        // The unit is text and sits outside the numeric range of the loop, so it is set on its
        // own.
        entry->setSetting(ConfigLib::UnitsIndex, unit);
        return entry;
    }
    // A consistent set of limits (the device would repair any other), told
    // apart per entry by base.
    static double configValue(double base, int index)
    {
        // One number per numeric setting, in index order. The array has the length NumberCount, so
        // a setting added at the end without a value here would silently start from 0.
        static const double values[ConfigLib::NumberCount] = {900, 300, 500, 2,  1, 10, 450,  600, 400, 100,
                                                              150, 200, 40,  60, 2, 5,  1024, 3,   8};
        // The same amount is added at every index, so the distances between the limits stay as
        // they are and the set remains consistent. Index 0 gives 901 for base 100 and 902 for base
        // 200.
        return values[index] + base / 100;
    }
    // The device settings a configuration copy never touches.
    static QJsonObject untouched(const QJsonObject &settings)
    {
        // Inserting an undefined value into a QJsonObject leaves the key out, so a key missing
        // from settings is missing from the result too. chooseConfiguration() relies on this when
        // it applies the function to a message that holds changed settings only.
        QJsonObject kept;
        for (const char *key : {"name", "ip", "port", "maxposition", "minposition", "simulation",
                                "mediaoutput", "kp", "ki", "kd", "clamp-pi", "artdmxslot", "uuid"})
            kept.insert(QLatin1String(key), settings.value(QLatin1String(key)));
        return kept;
    }

private slots:
    // Runs once, before the first init() creates a device; cleanupTestCase() is its counterpart
    // after the last test.
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    // Gives every test a new pair, device and library, so that edits, removals and recorded
    // messages do not carry over from one test to the next.
    void init()
    {
        m_pair = std::make_unique<MirrorPair>();
        m_pair->connectMirror();
        m_back = m_pair->backEnd()->items()->addDevice(false);
        // The values serve as marks. Kp is awaited on the mirror below, and both are among the
        // settings that a configuration copy has to leave alone.
        m_back->setSetting(Device::Kp, 3.5, false);
        m_back->setSetting(Device::MaxPosition, 4000, false);
        // The device reaches the mirror through messages, so it is polled for before the pointer
        // is fetched.
        QTRY_VERIFY_WITH_TIMEOUT(m_pair->mirror()->items()->findDevice(m_back->uuid()), 10000);
        m_mirror = m_pair->mirror()->items()->findDevice(m_back->uuid());
        // Finding the device does not yet mean that its settings have arrived. Waiting for Kp as
        // well keeps late setup traffic out of the tests.
        QTRY_COMPARE_WITH_TIMEOUT(m_mirror->getSetting(Device::Kp).toDouble(), 3.5, 10000);
        m_library = std::make_unique<Library>();
        m_heavy = addConfig("Heavy hoist", 7, 100, "mm");
        m_rotary = addConfig("Revolve", 9, 200, "cdeg");
        // Entries of other kinds carrying ids a configuration may report.
        m_library->createOneLib(OneLib::MachineLib)->setId(7);
        // The ids 11 and 12 belong to no configuration or machine entry. Together with the machine
        // entry's 7, which m_heavy carries too, they show in apcNames() whether a lookup keeps to
        // its own kind.
        m_library->createOneLib(OneLib::ControllerLib)->setId(11);
        m_library->createOneLib(OneLib::SafetyLib)->setId(12);
        // Drops what the setup itself sent, so that the counts in the tests start from zero.
        m_pair->clearRecord();
    }
    // The editors are local to the test functions and already destroyed at this point, so none of
    // them is still using the pair or the library.
    void cleanup()
    {
        m_pair.reset();
        m_library.reset();
    }

    // Choosing an entry writes its 22 values in one settings command and
    // leaves name, address, positions, gains and flags as they were.
    void chooseConfiguration()
    {
        DeviceSettings editor(m_library.get());
        editor.setDevice(m_mirror);
        QComboBox *combo = editor.form()->librarySelect;
        // Three items: the "Not Set - No match" line and the two entries from init().
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(2), QStringLiteral("Revolve"));
        // Taken from the back end before the choice, to be compared at the end with what the
        // device holds after the copy.
        const QJsonObject before = m_back->toJson();
        combo->setCurrentIndex(2);
        QTRY_COMPARE_WITH_TIMEOUT(sent("device-set-settings").size(), 1, 10000);
        const QJsonObject settings = sent("device-set-settings").first();
        // The device remembers its entry twice, by uuid text under "type" and by number under
        // "library-id". With the unit and the numeric settings these make up the copied values.
        QCOMPARE(settings.value("type").toString(), Utils::uuidToText(m_rotary->uuid()));
        QCOMPARE(settings.value("library-id").toInt(), 9);
        QCOMPARE(settings.value("units").toString(), QStringLiteral("cdeg"));
        // Only what the copy changed goes out (a value the device already
        // holds is no change); the settings a copy never touches stay out.
        for (int i = 0; i < ConfigLib::NumberCount; ++i) {
            if (settings.contains(ConfigLib::settingKey(i)))
                QCOMPARE(settings.value(ConfigLib::settingKey(i)).toDouble(), configValue(200, i));
        }
        // This holds just those of the protected keys that are present in the message, so the loop
        // fails on any of them except "uuid".
        const QJsonObject never = untouched(settings);
        for (auto it = never.constBegin(); it != never.constEnd(); ++it) {
            if (it.key() != QLatin1String("uuid"))
                QVERIFY2(!settings.contains(it.key()), qPrintable(it.key()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_back->getSetting(Device::Type).toString(),
                                  Utils::uuidToText(m_rotary->uuid()), 10000);
        // The message may leave out values the device already had, but the device itself must now
        // hold the entry's number at every index, 902 at index 0 for example.
        for (int i = 0; i < ConfigLib::NumberCount; ++i)
            QCOMPARE(m_back->toJson().value(ConfigLib::settingKey(i)).toDouble(), configValue(200, i));
        QCOMPARE(untouched(m_back->toJson()), untouched(before));
        // The label follows the unit once the change has come back to the mirror, so it is polled
        // and not read at once.
        QTRY_COMPARE_WITH_TIMEOUT(editor.form()->unitsMaxSpeedLabel->text(), QStringLiteral("cdeg/s"), 10000);
        QCOMPARE(combo->currentIndex(), 2);
        // The change returning to the editor refreshes its fields and its combo. The count must
        // still be 1 after the wait, or that refresh would have been taken for another choice.
        settle();
        QCOMPARE(sent("device-set-settings").size(), 1);
    }

    // "Not Set - No match" writes nothing and the next refresh shows the
    // device's entry again; a refresh, a library change and a removed entry
    // apply nothing, and a removed entry leaves "Not Set - No match".
    void configurationNeverAppliedByRefresh()
    {
        // The device names m_heavy as its entry before the editor opens, so the combo starts on
        // item 1 without anybody choosing it.
        m_back->setSetting(Device::Type, Utils::uuidToText(m_heavy->uuid()), false);
        QTRY_COMPARE_WITH_TIMEOUT(m_mirror->getSetting(Device::Type), m_back->getSetting(Device::Type),
                                  10000);
        m_pair->clearRecord();
        DeviceSettings editor(m_library.get());
        editor.setDevice(m_mirror);
        QComboBox *combo = editor.form()->librarySelect;
        QCOMPARE(combo->currentIndex(), 1);

        combo->setCurrentIndex(0);
        // Kd has nothing to do with the library; it is changed just to cause a refresh. Once the
        // field shows "0.50" the refresh has taken place, and the combo must be back on item 1.
        m_back->setSetting(Device::Kd, 0.5, false);
        QTRY_COMPARE_WITH_TIMEOUT(editor.form()->deviceKd->text(), QStringLiteral("0.50"), 10000);
        QCOMPARE(combo->currentIndex(), 1);

        m_heavy->setSetting(0, 5555.0); // a library change
        addConfig("Third", 3, 300, "mm");
        // The library tells its users 500 ms after a burst of changes.
        QTRY_COMPARE_WITH_TIMEOUT(combo->count(), 4, 5000);
        QCOMPARE(combo->currentIndex(), 1);
        // The device still refers to the removed uuid, which no entry carries any longer, so the
        // combo has to fall back to item 0.
        QVERIFY(m_library->removeOneLib(m_heavy));
        QTRY_COMPARE_WITH_TIMEOUT(combo->count(), 3, 5000);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->currentText(), QStringLiteral("Not Set - No match"));
        // "Reload" with no entry chosen applies nothing either.
        QTest::mouseClick(editor.form()->libraryReload, Qt::LeftButton);
        settle();
        QCOMPARE(sent("device-set-settings").size(), 0);
        // Each library change asked for fresh APC values.
        QVERIFY(sent("device-receive-apc-command").size() >= 4);
    }

    // After any library change the combo holds what a new editor's combo
    // holds (texts, uuid texts, no icons) and shows the same item.
    void comboFollowsLibraryEdits_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("withDevice");
        // Seven edits, each with and without a device, make 14 rows. comboFollowsLibraryEdits()
        // compares these texts literally and treats anything it does not know as "clear", so a new
        // edit needs its own branch there.
        for (const char *edit :
             {"append", "append two", "remove the device's", "remove first", "move", "rename", "clear"}) {
            QTest::newRow(edit) << QString(edit) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, no device").arg(edit))) << QString(edit) << false;
        }
    }
    void comboFollowsLibraryEdits()
    {
        QFETCH(QString, edit);
        QFETCH(bool, withDevice);
        // A third entry gives "move" a place to move from and leaves other entries behind after a
        // removal.
        ConfigLib *third = addConfig("Third", 3, 300, "mm");
        m_back->setSetting(Device::Type, Utils::uuidToText(m_rotary->uuid()), false);
        QTRY_COMPARE_WITH_TIMEOUT(m_mirror->getSetting(Device::Type), m_back->getSetting(Device::Type),
                                  10000);
        settle(); // the additions have been told
        DeviceSettings editor(m_library.get());
        if (withDevice)
            editor.setDevice(m_mirror);
        QCOMPARE(editor.form()->librarySelect->count(), 4);

        // Created after the wait above, so the notice about the earlier additions is not counted
        // as the answer to the edit.
        QSignalSpy changed(m_library.get(), &Library::libChanged);
        if (edit == "append") {
            addConfig("Fourth", 4, 400, "mm");
        } else if (edit == "append two") {
            // Two additions in one go may be told in a single notice, which is why the wait below
            // asks for at least one signal and not for an exact number.
            addConfig("Fourth", 4, 400, "mm");
            addConfig("Fifth", 5, 500, "mm");
        } else if (edit == "remove the device's") {
            QVERIFY(m_library->removeOneLib(m_rotary));
        } else if (edit == "remove first") {
            QVERIFY(m_library->removeOneLib(m_heavy));
        } else if (edit == "move") {
            // Positions count the entries alone, without the combo's first line: the third entry
            // is at 2 here, though it is item 3 in the combo.
            m_library->moveOneLib(OneLib::ConfigLib, third, 2, 0);
        } else if (edit == "rename") {
            m_rotary->setName("Revolve 2");
        } else {
            m_library->clearOfType(OneLib::ConfigLib);
        }
        QTRY_VERIFY_WITH_TIMEOUT(changed.size() >= 1, 5000);
        settle();

        // An editor opened after the edit serves as the expected result. The older editor, which
        // lived through the change, has to show the same as one filled from scratch.
        DeviceSettings fresh(m_library.get());
        if (withDevice)
            fresh.setDevice(m_mirror);
        // Turns each item into one line of text, uuid and a 0 or 1 for an icon, so that a single
        // comparison covers them and a failure shows the item that differs.
        const auto itemsOf = [](QComboBox *combo) {
            QStringList out;
            for (int i = 0; i < combo->count(); ++i)
                out << combo->itemText(i) + QLatin1Char('|') + combo->itemData(i).toString() +
                           QLatin1Char('|') +
                           QString::number(combo->itemData(i, Qt::DecorationRole).isValid());
            return out;
        };
        QComboBox *combo = editor.form()->librarySelect;
        QCOMPARE(itemsOf(combo), itemsOf(fresh.form()->librarySelect));
        QCOMPARE(combo->currentIndex(), fresh.form()->librarySelect->currentIndex());
        QCOMPARE(combo->currentText(), fresh.form()->librarySelect->currentText());
        QCOMPARE(sent("device-set-settings").size(), 0);
    }

    // Each APC row names the entry of its own kind that carries the id.
    void apcNames_data()
    {
        QTest::addColumn<int>("config");
        QTest::addColumn<int>("machine");
        QTest::addColumn<QString>("configName");
        QTest::addColumn<QString>("machineName");
        // 9 is the id of m_rotary. 7 belongs to the machine entry and to m_heavy, and the machine
        // row must show the machine's name.
        QTest::newRow("configuration id of an entry") << 9 << 7 << "Revolve"
                                                      << "Machine 1";
        // 11 exists just as a controller and 9 just as a configuration, so each is a known id of
        // the wrong kind and must not be found.
        QTest::newRow("ids only other kinds carry") << 11 << 9 << "Configuration ID not found in Library"
                                                    << "Machine ID not found in Library";
    }
    void apcNames()
    {
        QFETCH(int, config);
        QFETCH(int, machine);
        QFETCH(QString, configName);
        QFETCH(QString, machineName);
        DeviceSettings editor(m_library.get());
        editor.setDevice(m_mirror);
        // Hands the ids to the back-end device as a message from the drive would; the mirror and
        // the editor follow from there. The controller 11 exists, whereas 7 is no safety entry, as
        // the only one has the id 12.
        m_back->processMessageFromRemote("device-apc-read", QJsonObject{{"apc-config", config},
                                                                        {"apc-machine", machine},
                                                                        {"apc-controller", 11},
                                                                        {"apc-safety", 7}});
        Ui_DeviceSettings *ui = editor.form();
        // Only this label is polled. The others are compared straight after it, so they have to be
        // filled in the same update.
        QTRY_COMPARE_WITH_TIMEOUT(ui->config_id_label->text(), QString::number(config), 10000);
        QCOMPARE(ui->config_id_name_label->text(), configName);
        QCOMPARE(ui->machine_id_label->text(), QString::number(machine));
        QCOMPARE(ui->machine_id_name_label->text(), machineName);
        QCOMPARE(ui->controller_id_name_label->text(), QStringLiteral("Controller 1"));
        QCOMPARE(ui->safety_id_label->text(), QStringLiteral("7"));
        QCOMPARE(ui->safety_id_name_label->text(), QStringLiteral("Safety ID not found in Library"));
    }

    // The APC and Machine Data refresh buttons ask the drive again.
    void refreshButtonsAskTheDrive()
    {
        DeviceSettings editor(m_library.get());
        editor.setDevice(m_mirror);
        QTest::mouseClick(editor.form()->apcRefreshButton, Qt::LeftButton);
        QTest::mouseClick(editor.form()->refreshMachineDataButton, Qt::LeftButton);
        // More requests are expected than the two clicks, as the editor also asks for APC values
        // without a button being pressed.
        QTRY_COMPARE_WITH_TIMEOUT(sent("device-receive-apc-command").size(), 3, 10000);
    }

    // Parameter read and write: menu × 100 + parameter from the integer
    // parts; a menu or parameter outside 0 to 99 sends nothing silently; a
    // field that is no number, or a value outside 32 bits, is refused with
    // the message.
    void parameters_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("sentParameter"); // -1: nothing sent
        QTest::addColumn<int>("sentValue");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("message");
        // 12 × 100 + 34 gives 1234. The empty value does no harm, as reading does not use that
        // field.
        QTest::newRow("read 12 34") << false << "12"
                                    << "34"
                                    << "" << 1234 << 0 << "Reading Value" << false;
        QTest::newRow("read menu 1.9") << false << "1.9"
                                       << "5"
                                       << "" << 105 << 0 << "Reading Value" << false;
        QTest::newRow("read menu 100") << false << "100"
                                       << "5"
                                       << "0" << -1 << 0 << "0" << false;
        // 1 × 100 + 100 would be 200, the same number as menu 2 with parameter 0; the range up to
        // 99 keeps the two apart.
        QTest::newRow("read parameter 100") << false << "1"
                                            << "100"
                                            << "0" << -1 << 0 << "0" << false;
        QTest::newRow("read menu -1") << false << "-1"
                                      << "5"
                                      << "0" << -1 << 0 << "0" << false;
        QTest::newRow("read menu abc") << false << "abc"
                                       << "5"
                                       << "0" << -1 << 0 << "0" << true;
        QTest::newRow("read empty parameter") << false << "1"
                                              << ""
                                              << "0" << -1 << 0 << "0" << true;
        QTest::newRow("write 12.7 to 3 5") << true << "3"
                                           << "5"
                                           << "12.7" << 305 << 12 << "Writting Value" << false;
        // The fraction is cut off towards zero: -12.7 becomes -12 and not -13.
        QTest::newRow("write -12.7") << true << "3"
                                     << "5"
                                     << "-12.7" << 305 << -12 << "Writting Value" << false;
        QTest::newRow("write parameter -1") << true << "3"
                                            << "-1"
                                            << "4" << -1 << 0 << "4" << false;
        QTest::newRow("write value abc") << true << "3"
                                         << "5"
                                         << "abc" << -1 << 0 << "abc" << true;
        // The largest signed 32-bit number is 2147483647, so 3000000000 is a proper number that
        // still does not fit. It must be refused, not wrapped round to another value.
        QTest::newRow("write value over 32 bits") << true << "3"
                                                  << "5"
                                                  << "3000000000" << -1 << 0 << "3000000000" << true;
    }
    void parameters()
    {
        QFETCH(bool, write);
        QFETCH(QString, menu);
        QFETCH(QString, parameter);
        QFETCH(QString, value);
        QFETCH(int, sentParameter);
        QFETCH(int, sentValue);
        QFETCH(QString, shown);
        QFETCH(bool, message);
        // Has to exist before the click, as it collects the messages the editor shows.
        ScriptedPrompt prompt;
        DeviceSettings editor(m_library.get());
        editor.setDevice(m_mirror);
        Ui_DeviceSettings *ui = editor.form();
        // Comes first because the buttons are disabled while the box is unticked, and a click on
        // them would do nothing.
        ui->parameterGroupBox->setChecked(true);
        ui->menuLineEdit->setText(menu);
        ui->parameterLineEdit->setText(parameter);
        ui->valueLineEdit->setText(value);
        QTest::mouseClick(write ? ui->writePushButton : ui->readPushButton, Qt::LeftButton);
        // Read right after the click without waiting: the text is set while the click is handled.
        // A refused command has to leave the field as it was typed.
        QCOMPARE(ui->valueLineEdit->text(), shown);
        QCOMPARE(prompt.texts(), message ? QStringList{"One of the fields is not a number"} : QStringList());
        if (message) {
            QCOMPARE(prompt.calls.first().parent, nullptr);
            QCOMPARE(prompt.calls.first().title, QString());
        }
        const QString command = write ? QStringLiteral("device-send-parameter-command")
                                      : QStringLiteral("device-receive-parameter-command");
        if (sentParameter >= 0) {
            QTRY_COMPARE_WITH_TIMEOUT(sent(command).size(), 1, 10000);
            QCOMPARE(sent(command).first().value("parameter").toInt(), sentParameter);
            if (write)
                QCOMPARE(sent(command).first().value("value").toInt(), sentValue);
        }
        // For a refused row this gives a stray command time to appear; for an accepted one it
        // shows that the command is not sent twice.
        settle();
        QCOMPARE(sent(command).size(), sentParameter >= 0 ? 1 : 0);
    }

    // The library's own lookups that the editor rests on.
    void libraryLookups()
    {
        settle(); // the additions of init() have been told
        QSignalSpy changed(m_library.get(), &Library::libChanged);
        QCOMPARE(m_library->findOneLibById(OneLib::ConfigLib, 9), m_rotary);
        QCOMPARE(m_library->findOneLibById(OneLib::MachineLib, 9), nullptr);
        // 42 is not one of the kinds used here, and the lookup has to answer null for it as it
        // does for an unknown id.
        QCOMPARE(m_library->findOneLibById(42, 9), nullptr);
        m_rotary->setName("Revolve 2");
        // An entry edit: its change notice and its version step.
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 5000);
        // An index out of range and text for a numeric setting are both refused with false. The
        // value stays at 902 and, as the later count shows, no change is announced.
        QVERIFY(!m_rotary->setSetting(27, 1.0));
        QVERIFY(!m_rotary->setSetting(0, QStringLiteral("fast")));
        QCOMPARE(m_rotary->getSetting(0).toDouble(), configValue(200, 0));
        settle();
        QCOMPARE(changed.size(), 2);
        // The values go out and come back through the entry's JSON.
        QJsonObject json = m_rotary->toJson();
        json.insert("version", 2);
        // Index 18 is the last of the listed numbers, so the expected value is 8 + 200 / 100 = 10.
        QCOMPARE(json.value("dynamicwindow").toDouble(), configValue(200, 18));
        QCOMPARE(json.value("units").toString(), QStringLiteral("cdeg"));
        // A second, empty library takes the entry in, so the object found there is a separate copy
        // with the same uuid.
        Library other;
        QCOMPARE(other.importJsonArray(QJsonArray{json}), 1);
        auto *copy = qobject_cast<ConfigLib *>(other.findOneLib(OneLib::ConfigLib, m_rotary->uuid()));
        QVERIFY(copy);
        // The first, a middle and the last number and the text unit stand for the whole set.
        for (int index : {0, 7, 18, ConfigLib::UnitsIndex})
            QCOMPARE(copy->getSetting(index), m_rotary->getSetting(index));
        // The copy shares its uuid with m_rotary but lives in the other library. m_library must
        // refuse it, and not remove its own entry because the uuid matches.
        QVERIFY(!m_library->removeOneLib(copy));
    }
};

QTEST_MAIN(DeviceSettingsLibraryTest)
#include "tst_devicesettings_library.moc"
