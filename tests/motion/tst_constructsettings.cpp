// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_motion_ui
#include <QtTest>

#include "constructeditorworld.h"
#include "framework/screenshot.h"
#include "motion/ui/axissettings.h"
#include "motion/ui/meshobjectwidget.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace ConstructEditorWorld;

// The construct editor on the mirror of a back-end show (MirrorPair): form,
// refresh, field commits, parent choice, Previous/Next and the construct's
// lifetime. Its edits leave as the mirror's commands; the back end applies
// them and the editor redraws from the mirror's answers.
class ConstructSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    // Tabs in order, "Settings" first, the library box unticked, the
    // machine mesh box never shown; one grab per kind of page.
    void form()
    {
        Stage stage;
        QVERIFY(stage.ready());
        stage.show(stage.back.a1);
        ConstructSettings *editor = stage.editor.get();
        auto *tabs = stage.child<QTabWidget>("tabWidget");
        const QStringList texts = {"Settings",   "X",       "Y",    "Z",     "Pitch [X]", "Tilt [Y]",
                                   "Rotate [Z]", "Circuit", "Path", "Links", "Advanced"};
        const QStringList pages = {"tab_2", "tab",   "tab_4",  "tab_5",    "tab_7", "tab_6",
                                   "tab_8", "tab_9", "tab_10", "Location", "tab_3"};
        QCOMPARE(tabs->count(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(tabs->tabText(i), texts.at(i));
            QCOMPARE(tabs->widget(i)->objectName(), pages.at(i));
        }
        QCOMPARE(tabs->currentIndex(), 0);
        for (const char *name : {"widgetX", "widgetY", "widgetZ", "widgetP", "widgetT", "widgetR", "widgetC"})
            QVERIFY2(stage.child<AxisSettings>(name), name);
        QVERIFY(stage.child<MeshObjectWidget>("loadMeshObjectWidget"));
        QVERIFY(stage.child<MeshObjectWidget>("machineMeshObjectWidget"));
        auto *machine = stage.child<QGroupBox>("groupBoxMachine");
        QVERIFY(machine->isHidden());
        QVERIFY(!machine->isVisible());
        QCOMPARE(stage.child<QWidget>("tab_2")->findChild<QGroupBox *>("groupBox_6")->title(),
                 QStringLiteral("Load - Visulalization 3D"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Modify Object A1"));

        auto *library = stage.child<QGroupBox>("groupBox_9");
        QVERIFY(library->isCheckable());
        QVERIFY(!library->isChecked());
        QVERIFY(!stage.combo("librarySelect")->isEnabled());
        QVERIFY(!stage.child<QPushButton>("libraryReload")->isEnabled());
        library->setChecked(true);
        QVERIFY(stage.combo("librarySelect")->isEnabled());
        QVERIFY(stage.child<QPushButton>("libraryReload")->isEnabled());
        library->setChecked(false);

        auto *reset = stage.child<QPushButton>("resetButton");
        QVERIFY(reset->font().bold());
        QVERIFY(reset->styleSheet().contains("#0099cc"));
        QCOMPARE(stage.combo("librarySelect")->itemText(0), QStringLiteral("Not Set - No match"));
        QCOMPARE(stage.combo("libraryFirstTimeSelect")->count(), 4);

        editor->resize(760, 900);
        const struct
        {
            int tab;
            const char *name;
        } shots[] = {{0, "constructsettings-settings"},
                     {1, "constructsettings-axis-x"},
                     {8, "constructsettings-path"},
                     {9, "constructsettings-links"},
                     {10, "constructsettings-advanced"}};
        for (const auto &shot : shots) {
            tabs->setCurrentIndex(shot.tab);
            QVERIFY(saveScreenshot(editor, shot.name));
        }
    }

    // The list offers every construct outside A1's subtree in tree order
    // with A current; only a different parent sends a move.
    void parentChoice()
    {
        Stage stage;
        QVERIFY(stage.ready());
        stage.show(stage.back.a1);
        QComboBox *parents = stage.combo("comboParent");
        QStringList shown;
        for (int i = 0; i < parents->count(); ++i)
            shown << parents->itemText(i);
        QCOMPARE(shown, QStringList({"Roof - No Parent", "A", "B", "B1"}));
        QCOMPARE(parents->currentText(), QStringLiteral("A"));
        QVERIFY(parents->itemData(0).toByteArray().isEmpty());
        QCOMPARE(parents->itemData(2).toByteArray(), stage.back.b->uuid().toRfc4122());

        parents->setCurrentIndex(1); // A, the current parent: nothing
        parents->setCurrentIndex(2); // B
        QTRY_VERIFY_WITH_TIMEOUT(stage.back.a1->parentConstruct() == stage.back.b, 5000);
        const QVector<QJsonObject> moves = stage.sent->data("construct-moveindex");
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.at(0).value("uuid").toString(), Utils::uuidToText(stage.back.a1->uuid()));
        QCOMPARE(moves.at(0).value("parent_uuid").toString(), Utils::uuidToText(stage.back.b->uuid()));
        QCOMPARE(moves.at(0).value("index").toInt(-1), 0);
        // The echo's refresh rebuilds the list with B current and sends nothing.
        QTRY_COMPARE_WITH_TIMEOUT(parents->currentText(), QStringLiteral("B"), 5000);
        QTest::qWait(300);
        QCOMPARE(stage.sent->data("construct-moveindex").size(), 1);
        QCOMPARE(stage.back.b->indexOfChild(stage.back.a1), 0);
    }

    void trackingCaption_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("caption");
        QTest::newRow("first") << 0 << "Enable ID: 1001";
        QTest::newRow("second") << 1 << "Enable ID: 1002";
        QTest::newRow("a child, fourth") << 3 << "Enable ID: 1004";
    }
    void trackingCaption()
    {
        QFETCH(int, position);
        QFETCH(QString, caption);
        Stage stage;
        QVERIFY(stage.ready());
        stage.editor->setConstruct(stage.pair->mirror()->items()->constructs()->at(position));
        QCOMPARE(stage.child<QCheckBox>("mediaOutputCheckBox")->text(), caption);
    }

    // Activating pitch on the back end reaches the mirror, whose refresh
    // marks the rotation x offset and locks the first-time library choice;
    // a field already showing its value keeps cursor and selection.
    void activeAxisMarks()
    {
        Stage stage;
        QVERIFY(stage.ready());
        stage.show(stage.back.a1);
        auto *pitchLabel = stage.child<QLabel>("label_r_x");
        QCOMPARE(pitchLabel->text(), QStringLiteral("x"));
        QVERIFY(stage.combo("libraryFirstTimeSelect")->isEnabled());
        QLineEdit *positionX = stage.field("positionX");
        stage.back.a1->setSetting(Construct::PositionX, 1234567.8, false);
        QTRY_COMPARE_WITH_TIMEOUT(positionX->text(), QStringLiteral("1.23457e+06"), 5000);
        positionX->setSelection(2, 3);
        QSignalSpy rewritten(positionX, &QLineEdit::textChanged);

        activate(stage.back.a1->getAxis(Axis::Pitch));
        QTRY_COMPARE_WITH_TIMEOUT(pitchLabel->text(), QStringLiteral("x*"), 5000);
        QVERIFY(!stage.combo("libraryFirstTimeSelect")->isEnabled());
        for (const char *name : {"label_x", "label_y", "label_z", "label_r_y", "label_r_z"})
            QVERIFY2(!stage.child<QLabel>(name)->text().endsWith('*'), name);
        QCOMPARE(rewritten.size(), 0);
        QCOMPARE(positionX->selectedText(), QStringLiteral("234"));
    }

    void badNumberShowsStored_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("typed");
        QTest::newRow("position, word") << "positionX" << int(Construct::PositionX) << "abc";
        QTest::newRow("rotation, empty") << "rotationY" << int(Construct::RotationY) << "";
        QTest::newRow("delay, decimal comma") << "constructPreMove" << int(Construct::Premove) << "1,5";
    }
    // A text the construct refuses keeps the stored value, which the field
    // shows again at once; nothing reaches the back end.
    void badNumberShowsStored()
    {
        QFETCH(QString, field);
        QFETCH(int, setting);
        QFETCH(QString, typed);
        Stage stage;
        QVERIFY(stage.ready());
        stage.back.a1->setSetting(setting, 42.5, false);
        stage.show(stage.back.a1);
        QLineEdit *edit = stage.field(field.toLatin1().constData());
        QTRY_COMPARE_WITH_TIMEOUT(edit->text(), QStringLiteral("42.5"), 5000);
        stage.type(edit, typed);
        QCOMPARE(edit->text(), QStringLiteral("42.5"));
        QCOMPARE(stage.mirrorOf(stage.back.a1)->getSetting(setting).toDouble(), 42.5);
        // A good edit afterwards is the only one that arrives.
        stage.type(edit, "7");
        QTRY_COMPARE_WITH_TIMEOUT(stage.back.a1->getSetting(setting).toDouble(), 7.0, 5000);
        QCOMPARE(stage.sent->data("construct-set-settings").size(), 1);
    }

    // Next commits a typed, unconfirmed axis page edit and positionX first;
    // the untouched fields (one showing a rounded value) send nothing.
    void nextCommitsTypedEdits()
    {
        Stage stage;
        QVERIFY(stage.ready());
        stage.back.a1->setSetting(Construct::PositionY, 1234567.8, false);
        activate(stage.back.a1->getAxis(Axis::X));
        QTRY_COMPARE_WITH_TIMEOUT(stage.mirrorOf(stage.back.a1)->getSetting(Construct::PositionY).toDouble(),
                                  1234567.8, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(stage.mirrorOf(stage.back.a1)->getAxis(Axis::X)->isActive(), 5000);
        QVERIFY(settle(*stage.pair));
        stage.show(stage.back.a1);
        QSignalSpy sibling(stage.editor.get(), &ConstructSettings::openSibling);
        auto *page = stage.child<AxisSettings>("widgetX");
        Stage::typeUnconfirmed(page->findChild<QLineEdit *>("maxPosition"), "4321");
        Stage::typeUnconfirmed(stage.field("positionX"), "250");
        stage.sent->clear();
        QTest::mouseClick(stage.child<QPushButton>("pushButtonNext"), Qt::LeftButton);
        QCOMPARE(sibling.size(), 1);
        QCOMPARE(sibling.at(0).at(0).toUuid(), stage.back.a1->uuid());
        QCOMPARE(sibling.at(0).at(1).toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(stage.back.a1->getSetting(Construct::PositionX).toDouble(), 250.0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(stage.back.a1->getAxis(Axis::X)->getSetting(Axis::MaxPosition).toDouble(),
                                  4321.0, 5000);
        QCOMPARE(stage.back.a1->getSetting(Construct::PositionY).toDouble(), 1234567.8);
        QCOMPARE(stage.sent->data("construct-set-settings").size(), 1);
        QCOMPARE(stage.sent->data("construct-axis-set-settings").size(), 1);
    }

    // Deleting the shown construct closes the editor and a typed edit
    // losing the focus then reaches nothing; after Next, deleting the one
    // shown before leaves the editor open.
    void constructDeleted()
    {
        Stage stage;
        QVERIFY(stage.ready());
        stage.show(stage.back.b);
        stage.editor->show();
        QSignalSpy closed(stage.editor.get(), &ConstructSettings::constructDestroyed);
        stage.editor->setConstruct(stage.mirrorOf(stage.back.a11));
        stage.pair->backEnd()->items()->removeConstruct(stage.back.b, false);
        QTest::qWait(500);
        QVERIFY(stage.editor->isVisible());
        QCOMPARE(closed.size(), 0);

        Stage::typeUnconfirmed(stage.field("positionX"), "999");
        stage.sent->clear();
        stage.pair->backEnd()->items()->removeConstruct(stage.back.a11, false);
        QVERIFY(closed.wait(5000) || closed.size() == 1);
        QVERIFY(!stage.editor->isVisible());
        QVERIFY(!stage.editor->construct());
        stage.field("positionX")->clearFocus();
        emit stage.field("positionX")->editingFinished();
        stage.editor->commitEdits();
        QTest::qWait(400);
        QCOMPARE(stage.sent->size(), 0);
    }
};

QTEST_MAIN(ConstructSettingsTest)
#include "tst_constructsettings.moc"
