// test-labels: gui
#include <QtTest>

#include "core/utils.h"
#include "framework/screenshot.h"
#include "motion/library/configlib.h"
#include "motion/library/library.h"
#include "motion/ui/library/configlibsettings.h"
#include "peerlibrary.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <memory>

namespace {

// Looks a widget up by object name and type, so the names in the form are part of what these tests
// rely on. With no match the result is null, and the warning tells which name was asked for.
template <typename T> T *child(QWidget *editor, const char *name)
{
    T *found = editor->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

// Gives what the field shows, which can be rounded and so differ from the stored setting.
QString text(QWidget *editor, const char *name)
{
    return child<QLineEdit>(editor, name)->text();
}

// Types into a field as the operator does (the field counts as edited).
void type(QWidget *editor, const char *name, const QString &typed)
{
    // Real key events are used because they set the field's modified flag, while
    // QLineEdit::setText() clears it. Backspace on the selection empties the field even when
    // nothing is typed afterwards, as the "empty Kd" row needs.
    auto *field = child<QLineEdit>(editor, name);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
}

// Return ends the editing, so the typed text is offered to the entry without leaving the field or
// stepping on.
void typeAndEnter(QWidget *editor, const char *name, const QString &typed)
{
    type(editor, name, typed);
    QTest::keyClick(child<QLineEdit>(editor, name), Qt::Key_Return);
}

QStringList itemsOf(QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The order is speed, acceleration, static window, load and time. The first three follow the
// chosen unit, the last two stay "kg" and "ms".
QStringList unitLabels(QWidget *editor)
{
    QStringList texts;
    for (const char *name :
         {"unitMaxSpeedLabel", "unitMaxAccelLabel", "unitStaticWindowLabel", "unitMaxLoadLabel", "label_59"})
        texts << child<QLabel>(editor, name)->text();
    return texts;
}

// Sets the lock by way of JSON with the entry's own uuid and name and a version one higher than
// its present one, so it arrives as a newer state of the same entry. The editor follows later, so
// callers have to wait for it.
void lock(OneLib *entry)
{
    entry->applyJson(QJsonObject{{"uuid", Utils::uuidToText(entry->uuid())},
                                 {"name", entry->name()},
                                 {"locked", true},
                                 {"version", entry->version() + 1}});
}

// Made afresh in each run and shared by the tests, so that links and entries in the written
// library can refer to each other.
const QUuid kMachine = QUuid::createUuid();
const QUuid kController = QUuid::createUuid();
const QUuid kSafety = QUuid::createUuid();
const QUuid kLinked = QUuid::createUuid();
const QUuid kDangling = QUuid::createUuid();

} // namespace

// The device configuration editor: the new entry's view, the unit and its
// labels, the equipment choosers, the index, and which fields a commit
// writes, on entries that the independent library writer produced.
class ConfigLibSettingsTest : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Members are destroyed in reverse order: the editor goes before the library it was given,
        // and the library before its folder. Keep this order when adding members.
        QTemporaryDir folder;
        Library library;
        std::unique_ptr<ConfigLibSettings> editor;
        ConfigLib *entry = nullptr;

        // Builds the editor with the library first and hands it the entry second. An entry of
        // another type would become null through the cast.
        void bind(OneLib *shown)
        {
            entry = qobject_cast<ConfigLib *>(shown);
            editor = std::make_unique<ConfigLibSettings>(nullptr, &library);
            editor->setLib(entry);
        }
    };

    // Tag entries of each kind and two configuration entries linked to
    // them, written by the peer.
    std::unique_ptr<Fixture> peerFixture()
    {
        // A null result means that the library could not be loaded, so each test checks it with
        // QVERIFY before using it.
        auto f = std::make_unique<Fixture>();
        QString error;
        // 123.45 and 1.257 have more decimals than their fields show, so a value written back from
        // the display would be noticed. "Orphan" has an unknown unit, a machine link that points
        // to a controller, and a safety link that matches no entry.
        const QJsonArray entries{
            PeerLibrary::entry("machinelib", kMachine, "Hoist A"),
            PeerLibrary::entry("machinelib", QUuid::createUuid(), "Hoist B"),
            PeerLibrary::entry("controllerlib", kController, "Drive rack"),
            PeerLibrary::entry("safetylib", kSafety, "E-Stop ring"),
            PeerLibrary::entry("configlib", kLinked, "Hoist drive",
                               {{"maxspeed", 123.45},
                                {"kp", 1.257},
                                {"units", "cdeg"},
                                {"machine-uuid", Utils::uuidToText(kMachine)},
                                {"controller-uuid", Utils::uuidToText(kController)},
                                {"safety-uuid", Utils::uuidToText(kSafety)}}),
            PeerLibrary::entry("configlib", kDangling, "Orphan",
                               {{"units", "furlong"},
                                {"machine-uuid", Utils::uuidToText(kController)},
                                {"safety-uuid", Utils::uuidToText(QUuid::createUuid())}})};
        if (!PeerLibrary::load(&f->library, f->folder, entries, &error)) {
            qWarning() << error;
            return nullptr;
        }
        return f;
    }

private slots:
    // Checks the view of an entry as created, with its numbers formatted, no links set and the
    // labels for "mm".
    void newEntryDefaults()
    {
        Fixture f;
        // With a machine in the library, "Not Set - No match" below results from the empty link
        // and not from an empty list.
        f.library.createOneLib(OneLib::MachineLib)->setName("Hoist A");
        f.bind(f.library.createOneLib(OneLib::ConfigLib));
        QWidget *e = f.editor.get();
        QCOMPARE(e->objectName(), QStringLiteral("ConfigLibSettings"));
        // A second editor without an entry is measured, so that binding cannot influence the size.
        QCOMPARE(ConfigLibSettings(nullptr, &f.library).size(), QSize(740, 721)); // as drawn, unbound
        for (const char *name : {"deviceEstopDecel", "deviceErrorDecel", "deviceDeadmanDecel"})
            QCOMPARE(text(e, name), QStringLiteral("10000"));
        for (const char *name : {"deviceManualSpeed", "deviceManualAccel", "deviceManualDecel"})
            QCOMPARE(text(e, name), QStringLiteral("100"));
        QCOMPARE(text(e, "devicePreMove"), QStringLiteral("250"));
        QCOMPARE(text(e, "DevicePostMove"), QStringLiteral("500"));
        QCOMPARE(text(e, "deviceLoadScale"), QStringLiteral("1000"));
        QCOMPARE(text(e, "deviceEncoderScale"), QStringLiteral("100000"));
        QCOMPARE(text(e, "deviceStatic"), QStringLiteral("5"));
        QCOMPARE(text(e, "DeviceDynamic"), QStringLiteral("50"));
        // The three gains are shown with two decimals even when they are whole numbers, unlike the
        // other fields.
        for (const char *name : {"deviceKp", "deviceKi", "deviceKd"}) {
            QVERIFY2(QRegularExpression("^-?\\d+\\.\\d\\d$").match(text(e, name)).hasMatch(), name);
        }
        QCOMPARE(child<QComboBox>(e, "unitsComboBox")->currentText(), QStringLiteral("mm"));
        for (const char *name : {"machineComboBox", "controllerComboBox", "safetyComboBox"})
            QCOMPARE(child<QComboBox>(e, name)->currentText(), QStringLiteral("Not Set - No match"));
        QCOMPARE(unitLabels(e), QStringList({"mm/s", "mm/s²", "mm", "kg", "ms"}));
        QCOMPARE(e->windowTitle(), QStringLiteral("Modify config library ") + f.entry->name());
        // The clamp-pi setting exists in the entry but has no field in this editor.
        QVERIFY(!e->findChild<QWidget *>("deviceClampPi"));
        saveScreenshot(e, "library_editor_config_new");
    }

    // Choosing another unit changes the setting and the labels but does not convert any number.
    void unitChoiceRelabels()
    {
        Fixture f;
        f.bind(f.library.createOneLib(OneLib::ConfigLib));
        QWidget *e = f.editor.get();
        auto *units = child<QComboBox>(e, "unitsComboBox");
        // The item's data holds the text that is stored.
        QCOMPARE(units->itemData(1).toString(), QStringLiteral("cdeg"));
        units->setCurrentIndex(1);
        // The entry has the new unit as soon as the choice is made, while the labels follow
        // through the event loop and are therefore waited for.
        QCOMPARE(f.entry->getSetting(ConfigLib::UnitsIndex).toString(), QStringLiteral("cdeg"));
        QCOMPARE(f.entry->getSetting(0).toDouble(), 0.0 + text(e, "deviceMaxSpeed").toDouble());
        QTRY_COMPARE_WITH_TIMEOUT(unitLabels(e), QStringList({"cdeg/s", "cdeg/s²", "cdeg", "kg", "ms"}),
                                  5000);
        // Still 10000 after the change from mm to cdeg: the number stays and just its meaning
        // changes.
        QCOMPARE(text(e, "deviceEstopDecel"), QStringLiteral("10000"));
    }

    void peerEntriesShown()
    {
        auto f = peerFixture();
        QVERIFY(f);
        f->bind(f->library.findOneLib(OneLib::ConfigLib, kLinked));
        QWidget *e = f->editor.get();
        // Display rounds: 123.45 appears as 123 and 1.257 as 1.26. stepCommits() checks that the
        // stored values keep their decimals.
        QCOMPARE(text(e, "deviceMaxSpeed"), QStringLiteral("123"));
        QCOMPARE(text(e, "deviceKp"), QStringLiteral("1.26"));
        QCOMPARE(child<QComboBox>(e, "unitsComboBox")->currentText(), QStringLiteral("cdeg"));
        auto *machine = child<QComboBox>(e, "machineComboBox");
        // The list has the fixed first item and then the machines in library order; the controller
        // and safety entries are not offered here.
        QCOMPARE(itemsOf(machine), QStringList({"Not Set - No match", "Hoist A", "Hoist B"}));
        QCOMPARE(machine->currentText(), QStringLiteral("Hoist A"));
        QCOMPARE(child<QComboBox>(e, "controllerComboBox")->currentText(), QStringLiteral("Drive rack"));
        QCOMPARE(child<QComboBox>(e, "safetyComboBox")->currentText(), QStringLiteral("E-Stop ring"));
        saveScreenshot(e, "library_editor_config_linked");

        // Unit 0, a machine link to a controller entry, a link to nothing.
        f->editor->setLib(qobject_cast<ConfigLib *>(f->library.findOneLib(OneLib::ConfigLib, kDangling)));
        // An unknown unit selects nothing in the box instead of falling back to "mm", and the
        // labels that depend on it show dashes.
        QCOMPARE(child<QComboBox>(e, "unitsComboBox")->currentIndex(), -1);
        QCOMPARE(unitLabels(e), QStringList({"--", "--", "--", "kg", "ms"}));
        // The link does match an entry, but a controller, so the machine chooser treats it like no
        // match.
        QCOMPARE(machine->currentText(), QStringLiteral("Not Set - No match"));
        QVERIFY(!itemsOf(machine).contains("Drive rack"));
        QCOMPARE(child<QComboBox>(e, "safetyComboBox")->currentText(), QStringLiteral("Not Set - No match"));
        auto *dangling = qobject_cast<ConfigLib *>(f->library.findOneLib(OneLib::ConfigLib, kDangling));
        // Showing an entry must not write to it. A chooser that stored its displayed "Not Set"
        // would wipe a link whose target may come back later.
        QCOMPARE(dangling->getSetting(24).toUuid(), kController); // the link stays
        QVERIFY(!dangling->getSetting(26).toUuid().isNull());
    }

    // Choosing an item writes that entry's uuid into the link at once; the first item is a display
    // state and not a way to clear the link.
    void equipmentChoice()
    {
        auto f = peerFixture();
        QVERIFY(f);
        f->bind(f->library.findOneLib(OneLib::ConfigLib, kLinked));
        auto *machine = child<QComboBox>(f->editor.get(), "machineComboBox");
        // Item 2 is the second machine because item 0 is the fixed text, hence at(1) in the
        // library's list below.
        machine->setCurrentIndex(2);
        const QUuid hoistB = f->library.libsOfType(OneLib::MachineLib).at(1)->uuid();
        QCOMPARE(f->entry->getSetting(24).toUuid(), hoistB);
        machine->setCurrentIndex(0); // "Not Set - No match" clears nothing
        QCOMPARE(f->entry->getSetting(24).toUuid(), hoistB);
        // The box returns to the stored link by itself, but later, through the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(machine->currentText(), QStringLiteral("Hoist B"), 5000);
    }

    // The index field counts from 1 and the library's list from 0, so typing 1 means position 0.
    // Typing 0 means the end, which is position 3 with four entries.
    void indexMoves_data()
    {
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("position");
        QTest::newRow("front") << 1 << 0;
        QTest::newRow("end") << 0 << 3;
    }

    void indexMoves()
    {
        QFETCH(int, typed);
        QFETCH(int, position);
        Fixture f;
        for (int i = 0; i < 4; ++i)
            f.library.createOneLib(OneLib::ConfigLib);
        // An entry from the middle is used, so that both moves really change its position: it
        // stands at 2 and is shown as 3.
        OneLib *third = f.library.libsOfType(OneLib::ConfigLib).at(2);
        f.bind(third);
        auto *index = child<QSpinBox>(f.editor.get(), "index");
        QCOMPARE(index->value(), 3);
        index->setValue(typed);
        QCOMPARE(f.library.libsOfType(OneLib::ConfigLib).indexOf(third), position);
        // The field keeps the typed number, so after a move to the end it still shows 0 and not 4.
        QCOMPARE(index->value(), typed);
    }

    // Previous and Next write what the user typed, before the step, and
    // nothing else; a locked entry is written nothing.
    void stepCommits_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("previous");
        QTest::newRow("previous") << false << true;
        QTest::newRow("next") << false << false;
        QTest::newRow("locked") << true << true;
    }

    // Compares the entry's whole JSON around a step to see that the typed Kd, and nothing besides
    // it, was written.
    void stepCommits()
    {
        QFETCH(bool, locked);
        QFETCH(bool, previous);
        auto f = peerFixture();
        QVERIFY(f);
        f->bind(f->library.findOneLib(OneLib::ConfigLib, kLinked));
        QWidget *e = f->editor.get();
        if (locked) {
            lock(f->entry);
            // The lock reaches the editor through the event loop; without this wait the text below
            // could be set while the field is still open for input.
            QTRY_VERIFY_WITH_TIMEOUT(!child<QLineEdit>(e, "deviceKd")->isEnabled(), 5000);
            // What a field could still hold: typed text the entry must not take.
            child<QLineEdit>(e, "deviceKd")->setText("3.5");
            // Has to come after setText(), which clears the flag. Without it the field would count
            // as untouched, and the test would not show that the lock holds back the write.
            child<QLineEdit>(e, "deviceKd")->setModified(true);
            QVERIFY(!child<QComboBox>(e, "machineComboBox")->isEnabled());
            // The index stays usable on a locked entry, although the equipment choosers do not.
            QVERIFY(child<QSpinBox>(e, "index")->isEnabled());
        } else {
            type(e, "deviceKd", "3.5");
        }
        // Taken before the step; in the unlocked rows the typed text is in the field by now.
        const QJsonObject before = f->entry->toJson();
        // Starts at a value that is neither the old Kd nor 3.5, so a handler that did not run
        // shows up.
        double kdAtStep = -1;
        // Reads the setting at the moment the signal is sent. That proves the order: Kd must be
        // stored before the step is announced, since whoever handles the signal may show another
        // entry.
        connect(f->editor.get(), &LibEditorFrame::openSibling, this,
                [&] { kdAtStep = f->entry->getSetting(20).toDouble(); });
        QSignalSpy sibling(f->editor.get(), &LibEditorFrame::openSibling);
        QTest::mouseClick(child<QPushButton>(e, previous ? "pushButtonPrevious" : "pushButtonNext"),
                          Qt::LeftButton);
        QCOMPARE(sibling.count(), 1);
        // The signal's second argument is the direction, -1 for Previous and 1 for Next.
        QCOMPARE(sibling.first().at(1).toInt(), previous ? -1 : 1);
        QJsonObject after = f->entry->toJson();
        if (!locked) {
            QCOMPARE(kdAtStep, 3.5);
            QCOMPARE(after.value("kd").toDouble(), 3.5);
            // Puts the old Kd back into the result, so that the comparison at the end covers the
            // rest of the entry.
            after.insert("kd", before.value("kd"));
        }
        // Untouched fields keep their stored values (123.45 and 1.257).
        QCOMPARE(after.value("maxspeed").toDouble(), 123.45);
        // If untouched fields were written too, this would have become the displayed 1.26.
        QCOMPARE(after.value("kp").toDouble(), 1.257);
        QCOMPARE(after, before);
    }

    // A negative "stored" means that the entry's value from before the typing is expected, and
    // "shown" is then worked out in the test.
    void refusedTextShowsStoredValue_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        // After a refusal the field returns to the rounded display, 123, while the entry keeps
        // 123.45.
        QTest::newRow("letters in max speed") << "deviceMaxSpeed" << 0 << "abc" << 123.45 << "123";
        QTest::newRow("comma in e-stop") << "deviceEstopDecel" << 6 << "1,5" << 10000.0 << "10000";
        QTest::newRow("empty Kd") << "deviceKd" << 20 << "" << -1.0 << "";
        // An accepted number stays as typed: the field shows 250.5 and is not rounded as it is
        // when an entry is loaded.
        QTest::newRow("number in max speed") << "deviceMaxSpeed" << 0 << "250.5" << 250.5 << "250.5";
    }

    void refusedTextShowsStoredValue()
    {
        QFETCH(QString, field);
        QFETCH(int, setting);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        auto f = peerFixture();
        QVERIFY(f);
        f->bind(f->library.findOneLib(OneLib::ConfigLib, kLinked));
        // Read before typing, because afterwards it could no longer show whether the value was
        // kept.
        const double old = f->entry->getSetting(setting).toDouble();
        if (stored < 0) {
            stored = old;
            // Two decimals, as the editor shows the gains.
            shown = QString::number(old, 'f', 2);
        }
        typeAndEnter(f->editor.get(), qPrintable(field), typed);
        // Checked directly after Return without waiting, so both the decision and the restored
        // text have to be in place at once.
        QCOMPARE(f->entry->getSetting(setting).toDouble(), stored);
        QCOMPARE(text(f->editor.get(), qPrintable(field)), shown);
    }
};

// Widgets need a QApplication, which this macro creates when Qt Widgets is part of the build.
QTEST_MAIN(ConfigLibSettingsTest)
#include "tst_configlibsettings.moc"
