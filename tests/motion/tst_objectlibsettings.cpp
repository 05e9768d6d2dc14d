// test-labels: gui
#include <QtTest>

#include "core/utils.h"
#include "framework/screenshot.h"
#include "motion/interpoint.h"
#include "motion/library/axislib.h"
#include "motion/library/curvelib.h"
#include "motion/library/library.h"
#include "motion/library/linklib.h"
#include "motion/library/objectlib.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/ui/axispointstable.h"
#include "motion/ui/library/axislibsettings.h"
#include "motion/ui/library/linklibsettingtable.h"
#include "motion/ui/library/objectlibsettings.h"
#include "motion/ui/meshobjecttable.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

namespace {

// Looks a widget up by object name through the whole tree under editor. The axis editors repeat
// names such as "maxSpeed" and "activeCheckBox", so pass the axis widget as the root to get the
// right one. A missing name is logged before null is returned.
template <typename T> T *child(QWidget *editor, const char *name)
{
    T *found = editor->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

// Leaves the text pending: the modified flag, which setText() clears, is set again, but
// editingFinished() is not emitted. The value is stored when the test calls commitEdits(), clicks
// Previous or Next, or emits the signal itself.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    edit->setModified(true);
}

// The position in this array is the axis number passed to findAxisLib(), so the order must not
// change: "widgetT" at index 4 edits axis 4, shown on the "Tilt [Y]" tab.
const char *const kAxisEditors[7] = {"widgetX", "widgetY", "widgetZ", "widgetP",
                                     "widgetT", "widgetR", "widgetC"};

// A library of three object templates, the editor bound to the first.
struct Fixture
{
    // Declared before editor, which is constructed with its address. Members are destroyed in
    // reverse order, so the library also outlives the editor.
    Library library;
    QList<ObjectLib *> entries;
    ObjectLibSettings editor{nullptr, &library};
    Fixture()
    {
        for (const char *name : {"Truss", "Wagon", "Lift"}) {
            auto *entry = qobject_cast<ObjectLib *>(library.createOneLib(OneLib::ObjectLib));
            entry->setName(QLatin1String(name));
            entries << entry;
        }
        // Bound after the entries are named, because the window title is taken when setLib() runs.
        // The creation order gives Truss, Wagon and Lift the index values 1, 2 and 3.
        editor.setLib(entries.first());
    }
    ObjectLib *entry() const { return entries.first(); }
    // Waits for the entry's change report (the editor refreshes from it).
    bool settled(ObjectLib *object = nullptr)
    {
        // Without an argument the first entry is watched. The spy starts here, so the report of an
        // earlier edit is caught because it arrives through the event loop, and one call can cover
        // several edits made in a row.
        QSignalSpy changed(object ? object : entry(), &OneLib::settingsChanged);
        return changed.wait(5000);
    }
};

// Locks the entry by applying a JSON record with its own uuid and name and a version one higher.
// Settings left out of the record keep their values: lockedEntry() still reads a delay of 250
// afterwards.
void lock(OneLib *entry)
{
    entry->applyJson(QJsonObject{{"uuid", Utils::uuidToText(entry->uuid())},
                                 {"name", entry->name()},
                                 {"locked", true},
                                 {"version", entry->version() + 1}});
}

} // namespace

// The object template editor on the entry editor frame.
class ObjectLibSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registers the pointer types so that signal arguments of these types can be copied by
        // queued connections and recorded by QSignalSpy.
        qRegisterMetaType<OneLib *>();
        qRegisterMetaType<InterPoint *>();
    }

    void newTemplate()
    {
        Fixture f;
        QCOMPARE(f.editor.windowTitle(), QStringLiteral("Modify object library Truss"));
        QCOMPARE(child<QLineEdit>(&f.editor, "constructName")->text(), QStringLiteral("Truss"));
        QCOMPARE(child<QLineEdit>(&f.editor, "constructPreMove")->text(), QStringLiteral("250"));
        QCOMPARE(child<QLineEdit>(&f.editor, "constructPostMove")->text(), QStringLiteral("500"));
        // The index shown is one-based, so the first entry reads 1.
        QCOMPARE(child<QSpinBox>(&f.editor, "index")->value(), 1);
        auto *tabs = child<QTabWidget>(&f.editor, "tabWidget");
        QCOMPARE(tabs->currentIndex(), 0);
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        // Axis i sits on tab i + 1 because "Settings" comes first. The tab numbers in
        // screenshots() depend on this order.
        QCOMPARE(texts, QStringList({"Settings", "X", "Y", "Z", "Pitch [X]", "Tilt [Y]", "Rotate [Z]",
                                     "Circuit", "Path", "Links"}));
        for (int i = 0; i < 7; ++i) {
            auto *axis = child<AxisLibSettings>(&f.editor, kAxisEditors[i]);
            QCOMPARE(axis->axisLib(), f.entry()->findAxisLib(i));
            QVERIFY(!child<QCheckBox>(axis, "activeCheckBox")->isChecked());
            QCOMPARE(child<QLineEdit>(axis, "maxPosition")->text(), QStringLiteral("0"));
            // The value fields of an inactive axis are disabled, which is why other tests switch
            // setting 0 on before they use an axis field.
            QVERIFY(!child<QLineEdit>(axis, "maxPosition")->isEnabled());
            // Axes 3 to 5 (pitch, tilt and rotate) turn and show cdeg/s. The three linear axes and
            // the circuit, number 6, show mm/s.
            QCOMPARE(child<QLabel>(axis, "unitMaxSpeed")->text(),
                     i >= 3 && i <= 5 ? QStringLiteral("cdeg/s") : QStringLiteral("mm/s"));
        }
    }

    void lockedEntry_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("unlocked") << false;
        QTest::newRow("locked") << true;
    }
    void lockedEntry()
    {
        QFETCH(bool, locked);
        Fixture f;
        // The axis is made active in both rows, so whether its "maxSpeed" field is enabled depends
        // on the lock alone.
        f.entry()->findAxisLib(2)->setSetting(0, true);
        if (locked)
            lock(f.entry());
        // The widgets are refreshed from the change report, so their state is checked after it has
        // arrived. The single wait covers both the activation and the lock.
        QVERIFY(f.settled());
        for (const char *name :
             {"constructName", "constructPreMove", "constructPostMove", "pointsTable", "linkLibSettingTable",
              "meshObjectTableWidget", "addPoint", "removeSelected", "addNewButton", "copySelectedButton",
              "removeSelectedButton", "addNewMeshButton", "copySelectedMeshButton", "deleteSelectedButton"})
            QVERIFY2(child<QWidget>(&f.editor, name)->isEnabled() == !locked, name);
        // Stepping between entries, the index and the reset button stay usable on a locked entry,
        // so these are expected to be enabled in both rows.
        for (const char *name : {"index", "pushButtonPrevious", "pushButtonNext", "resetButton"})
            QVERIFY2(child<QWidget>(&f.editor, name)->isEnabled(), name);
        for (const char *name : kAxisEditors) {
            auto *axis = child<AxisLibSettings>(&f.editor, name);
            QCOMPARE(child<QCheckBox>(axis, "activeCheckBox")->isEnabled(), !locked);
        }
        auto *z = child<AxisLibSettings>(&f.editor, "widgetZ");
        QCOMPARE(child<QLineEdit>(z, "maxSpeed")->isEnabled(), !locked);
        // Nothing typed into a locked entry is committed.
        typeInto(child<QLineEdit>(&f.editor, "constructPreMove"), "900");
        typeInto(child<QLineEdit>(z, "maxSpeed"), "40");
        f.editor.commitEdits();
        // With the lock, the old values 250 and 0 remain although both fields hold typed text.
        // Without it, the same commitEdits() call stores 900 and 40.
        QCOMPARE(f.entry()->getSetting(0).toDouble(), locked ? 250.0 : 900.0);
        QCOMPARE(f.entry()->findAxisLib(2)->getSetting(2).toDouble(), locked ? 0.0 : 40.0);
    }

    // Previous and Next commit only what was typed: a rounded display is
    // never written back.
    void untouchedFieldsCommitNothing()
    {
        Fixture f;
        // 250.4 is displayed as "250", so writing the displayed text back would silently change
        // the setting to 250. The axis value 1234567.8 guards the axis editor in the same way.
        f.entry()->setSetting(0, 250.4);
        f.entry()->findAxisLib(0)->setSetting(0, true);
        f.entry()->findAxisLib(0)->setSetting(1, 1234567.8);
        QVERIFY(f.settled());
        QCOMPARE(child<QLineEdit>(&f.editor, "constructPreMove")->text(), QStringLiteral("250"));
        const int version = f.entry()->version();
        QSignalSpy sibling(&f.editor, &LibEditorFrame::openSibling);
        // Both spies are created after the wait above, so the reports of the preparing edits are
        // not counted.
        QSignalSpy changed(f.entry(), &OneLib::settingsChanged);
        child<QPushButton>(&f.editor, "pushButtonNext")->click();
        QCOMPARE(sibling.size(), 1);
        // The second argument of openSibling is the step: 1 for Next and -1 for Previous.
        QCOMPARE(sibling.at(0).at(1).toInt(), 1);
        // Change reports arrive through the event loop. Checking for zero right after the click
        // would pass even if a report were on its way, so the loop runs for 300 ms first.
        QTest::qWait(300);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(f.entry()->version(), version);
        QCOMPARE(f.entry()->getSetting(0).toDouble(), 250.4);
        QCOMPARE(f.entry()->findAxisLib(0)->getSetting(1).toDouble(), 1234567.8);
    }

    void typedValuesCommittedBeforeStep_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("offset");
        QTest::newRow("next") << "pushButtonNext" << 1;
        QTest::newRow("previous") << "pushButtonPrevious" << -1;
    }
    // A typed axis value and delay are stored before the step is asked for.
    void typedValuesCommittedBeforeStep()
    {
        QFETCH(QString, button);
        QFETCH(int, offset);
        Fixture f;
        f.entry()->findAxisLib(4)->setSetting(0, true);
        QVERIFY(f.settled());
        auto *tilt = child<AxisLibSettings>(&f.editor, "widgetT");
        typeInto(child<QLineEdit>(tilt, "manualAccel"), "33.5");
        // "1,5" does not count as a number, so this delay must be refused while the axis value
        // typed beside it is still stored.
        typeInto(child<QLineEdit>(&f.editor, "constructPostMove"), "1,5");
        double seen = -1;
        int asked = 0;
        // The setting is read inside the signal handler, at the moment the step is asked for. If
        // the commit came after the signal, seen would hold the old value and not 33.5, even
        // though the final state looked right.
        connect(&f.editor, &LibEditorFrame::openSibling, this, [&](QUuid, int siblingOffset) {
            seen = f.entry()->findAxisLib(4)->getSetting(13).toDouble();
            asked = siblingOffset;
        });
        child<QPushButton>(&f.editor, qPrintable(button))->click();
        QCOMPARE(seen, 33.5);
        QCOMPARE(asked, offset);
        // A delay that is no number is refused and shown again.
        QCOMPARE(f.entry()->getSetting(1).toDouble(), 500.0);
        QCOMPARE(child<QLineEdit>(&f.editor, "constructPostMove")->text(), QStringLiteral("500"));
    }

    void pathListsCircuitPoints()
    {
        Fixture f;
        // The point on axis 0 must not turn up in the path table. With one point on each of two
        // axes, the expected row count of 1 shows that the table lists the circuit alone.
        f.entry()->findAxisLib(0)->curveLib()->newPoint();
        f.entry()->findAxisLib(6)->curveLib()->newPoint()->setX(120, false);
        QVERIFY(f.settled());
        auto *points = child<AxisPointsTable>(&f.editor, "pointsTable");
        QCOMPARE(points->rowCount(), 1);
        child<QPushButton>(&f.editor, "addPoint")->click();
        const QList<InterPoint *> path = f.entry()->findAxisLib(6)->curveLib()->points();
        QCOMPARE(path.size(), 2);
        // The added point starts at the origin and does not take over the x of 120 from the point
        // before it.
        QCOMPARE(path.at(1)->x(), 0.0);
        QCOMPARE(path.at(1)->y(), 0.0);
        QCOMPARE(path.at(1)->z(), 0.0);
        // The row appears at once, before the change report. The count is checked again after the
        // report to show that the refresh does not add the point a second time.
        QCOMPARE(points->rowCount(), 2);
        QVERIFY(f.settled()); // a path edit is a change of the entry
        QCOMPARE(points->rowCount(), 2);
    }

    void linksAndMeshButtons()
    {
        Fixture f;
        child<QPushButton>(&f.editor, "addNewButton")->click();
        QCOMPARE(f.entry()->linkLibs().size(), 1);
        // The entry changes as soon as the button is clicked, but the table is read after the
        // report that refreshes it. Copy and remove work on the selected row, so the same wait
        // comes before each selectRow().
        QVERIFY(f.settled());
        auto *links = child<LinkLibSettingTable>(&f.editor, "linkLibSettingTable");
        QCOMPARE(links->rowCount(), 1);
        links->selectRow(0);
        child<QPushButton>(&f.editor, "copySelectedButton")->click();
        QCOMPARE(f.entry()->linkLibs().size(), 2);
        QVERIFY(f.settled());
        links->selectRow(1);
        child<QPushButton>(&f.editor, "removeSelectedButton")->click();
        QCOMPARE(f.entry()->linkLibs().size(), 1);

        child<QPushButton>(&f.editor, "addNewMeshButton")->click();
        QCOMPARE(f.entry()->meshCluster()->meshObjects().size(), 1);
        QVERIFY(f.settled());
        auto *meshes = child<MeshObjectTable>(&f.editor, "meshObjectTableWidget");
        QCOMPARE(meshes->rowCount(), 1);
        QSignalSpy open(&f.editor, &ObjectLibSettings::openUuid);
        // Emits the header's signal directly instead of simulating the mouse. Double-clicking row
        // 0 must ask to open the mesh object of that row by its uuid.
        emit meshes->verticalHeader()->sectionDoubleClicked(0);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.at(0).at(0).toUuid(), f.entry()->meshCluster()->meshObjects().at(0)->uuid());
        meshes->selectRow(0);
        child<QPushButton>(&f.editor, "copySelectedMeshButton")->click();
        QCOMPARE(f.entry()->meshCluster()->meshObjects().size(), 2);
        QVERIFY(f.settled());
        meshes->selectRow(1);
        child<QPushButton>(&f.editor, "deleteSelectedButton")->click();
        QCOMPARE(f.entry()->meshCluster()->meshObjects().size(), 1);
    }

    void indexMovesEntry_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("order");
        // The rows move Lift, the third entry. The value is a one-based target position, 0 stands
        // for the end, and 9, which is past the three entries, gives the same order as 1.
        QTest::newRow("front") << 1 << QStringList({"Lift", "Truss", "Wagon"});
        QTest::newRow("end") << 0 << QStringList({"Truss", "Wagon", "Lift"});
        QTest::newRow("beyond") << 9 << QStringList({"Lift", "Truss", "Wagon"});
    }
    void indexMovesEntry()
    {
        QFETCH(int, value);
        QFETCH(QStringList, order);
        Fixture f;
        f.editor.setLib(f.entries.at(2));
        QCOMPARE(child<QSpinBox>(&f.editor, "index")->value(), 3);
        // Setting the value moves the entry immediately, with no commitEdits() call, so the order
        // can be read from the library on the next lines.
        child<QSpinBox>(&f.editor, "index")->setValue(value);
        QStringList names;
        for (const OneLib *entry : f.library.libsOfType(OneLib::ObjectLib))
            names << entry->name();
        QCOMPARE(names, order);
    }

    void renameKeepsTitle()
    {
        Fixture f;
        auto *name = child<QLineEdit>(&f.editor, "constructName");
        typeInto(name, "Big Truss");
        // typeInto() leaves the text pending, so the signal is emitted here to store the new name.
        emit name->editingFinished();
        QCOMPARE(f.entry()->name(), QStringLiteral("Big Truss"));
        QVERIFY(f.settled());
        QCOMPARE(f.editor.windowTitle(), QStringLiteral("Modify object library Truss"));
        // The title is set while binding and does not follow change reports. Binding the same
        // entry again is enough to bring the new name into it.
        f.editor.setLib(f.entry());
        QCOMPARE(f.editor.windowTitle(), QStringLiteral("Modify object library Big Truss"));
    }

    void screenshots()
    {
        Fixture f;
        ObjectLib *entry = f.entry();
        entry->setSetting(0, 300);
        AxisLib *pitch = entry->findAxisLib(3);
        pitch->setSetting(0, true);
        // Starts at 1 because setting 0 is the active flag set above. The other fields get
        // distinct values, such as 1000 for setting 4, so a swapped field shows in the picture.
        for (int i = 1; i < AxisLib::SettingCount; ++i)
            pitch->setSetting(i, i * 250);
        for (int i = 0; i < 3; ++i)
            entry->findAxisLib(6)->curveLib()->newPoint()->setX(1000.0 * i, false);
        // The links get types 0 and 4 and their own number ranges: setting 3 is 103 on the first
        // link and 203 on the second.
        for (int i = 0; i < 2; ++i) {
            LinkLib *link = entry->newLink();
            link->setLinkType(i * 4);
            for (int j = 0; j < LinkLib::SettingCount; ++j)
                link->setSetting(j, 100 * (i + 1) + j);
        }
        for (const char *name : {"Truss body", "Lamp"})
            entry->meshCluster()->newMeshObject(false)->setValue(MeshObject::Name, QString::fromLatin1(name),
                                                                 false);
        // Waits for the refresh before anything is captured, otherwise the pictures could show the
        // widgets without the values set above.
        QVERIFY(f.settled());
        f.editor.resize(900, 600);
        auto *tabs = child<QTabWidget>(&f.editor, "tabWidget");
        // Tab numbers follow the order checked in newTemplate(): 4 is pitch, which is axis 3
        // behind the "Settings" tab, and 8 and 9 are the path and the links.
        const struct
        {
            int tab;
            const char *file;
        } shots[] = {{0, "objectlibsettings_settings"},
                     {4, "objectlibsettings_pitch"},
                     {8, "objectlibsettings_path"},
                     {9, "objectlibsettings_links"}};
        for (const auto &shot : shots) {
            tabs->setCurrentIndex(shot.tab);
            QVERIFY(saveScreenshot(&f.editor, QLatin1String(shot.file)));
        }
    }
};

QTEST_MAIN(ObjectLibSettingsTest)
#include "tst_objectlibsettings.moc"
