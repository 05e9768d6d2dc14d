// test-display: xvfb
// test-labels: gui
// test-timeout: 180
#include <QtTest>

#include "desktopworld.h"
#include "motion/construct.h"
#include "motion/items.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/scenicobject.h"
#include "motion/ui/constructsettings.h"
#include "motion/ui/meshobjectsettings.h"
#include "motion/ui/meshobjectwidget.h"
#include "motion/ui/scenicobjectsettings.h"
#include "show/access.h"

#include <QPushButton>
#include <QSlider>

// The mesh object editor (kind 68) opened through the window manager in a
// floating window on a real X display: it finds the object in a scenic
// object's cluster after the constructs', and Previous and Next rebind the
// same editor in the same window within that cluster, wrapping both ways.
class MeshObjectEditorWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The cluster holds First, Second and Last at positions 0, 1 and 2. The editor opens at 2,
    // Next takes it to 0, Previous back to 2 and Previous again to 1, so both wraps and one plain
    // step are covered.
    void siblingsWrap()
    {
        DesktopWorld world(AppProperties::Floating);
        world.skin->resize(800, 600);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();

        // The items are built in a separate back-end show and reach the world's show as JSON. The
        // lookups by uuid below therefore depend on uuids surviving the trip through toJson and
        // fromJson.
        ShowData made(ShowData::BackEnd, QUuid::createUuid());
        Construct *construct = made.items()->addConstruct(false);
        // This mesh belongs to a construct, so it is not a sibling of the scenic object's three.
        // If stepping ran over every cluster, the wrap checks below would land on it.
        construct->meshCluster()->newMeshObject(false)->setValue(MeshObject::Name, QStringLiteral("Other"),
                                                                 false);
        ScenicObject *scenic = made.items()->addScenicObject(false);
        QList<QUuid> meshes;
        // The uuids are kept in creation order, and the checks use that order as the order in
        // which Previous and Next walk the cluster.
        for (const char *name : {"First", "Second", "Last"}) {
            MeshObject *object = scenic->meshCluster()->newMeshObject(false);
            object->setValue(MeshObject::Name, QString::fromLatin1(name), false);
            meshes << object->uuid();
        }
        world.show->fromJson(QJsonObject{{"items", made.items()->toJson(nullptr)}});

        world.manager->openUuid(FloatingWindow::WidgetMeshObjectSettings, meshes.last());
        FloatingWindow *window = world.first(FloatingWindow::WidgetMeshObjectSettings);
        QVERIFY(window);
        auto *editor = qobject_cast<MeshObjectSettings *>(window->content());
        QVERIFY(editor);
        QCOMPARE(editor->meshObject()->uuid(), meshes.last());

        QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonNext"), Qt::LeftButton);
        QCOMPARE(window->uuid(), meshes.first()); // wrapped past the last
        // The same pointer must still be the window's content. The clicks that follow go through
        // `editor` as well, which would dangle if stepping replaced the widget.
        QCOMPARE(qobject_cast<MeshObjectSettings *>(window->content()), editor);
        QCOMPARE(editor->meshObject()->uuid(), meshes.first());
        QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonPrevious"), Qt::LeftButton);
        QCOMPARE(editor->meshObject()->uuid(), meshes.last()); // wrapped back
        QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonPrevious"), Qt::LeftButton);
        QCOMPARE(editor->meshObject()->uuid(), meshes.at(1));
        QCOMPARE(editor->meshObject()->value(MeshObject::Name).toString(), QStringLiteral("Second"));
    }

    // A station whose level the show server would refuse an owner's mesh
    // commands for shows the editor and the owner editor's lists read-only
    // and sends nothing from them.
    void readOnlyByLevel_data()
    {
        // The level travels as an int, so the enum needs no metatype registration for the data
        // table; the test casts it back to Access::AccessType.
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("constructReadOnly");
        QTest::addColumn<bool>("scenicReadOnly");
        // The construct's mesh locks at a higher level than the scenic object's. The programmer
        // row, with one of each, shows that the owner kind decides and not the level alone.
        QTest::newRow("designer") << int(Access::Designer) << false << false;
        QTest::newRow("programmer") << int(Access::Programmer) << true << false;
        QTest::newRow("operator") << int(Access::Operator) << true << true;
    }

    // For one access level, each owner's mesh is opened and edited while a spy counts the commands
    // its cluster sends. After that the owner editors are opened, to compare their add buttons
    // with the same flags.
    void readOnlyByLevel()
    {
        QFETCH(int, level);
        QFETCH(bool, constructReadOnly);
        QFETCH(bool, scenicReadOnly);
        DesktopWorld world(AppProperties::Floating);
        world.skin->resize(800, 600);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();
        // The level is set before any editor opens, so what is checked is the state an editor
        // takes up when it is created, not its reaction to a later change.
        world.access->setAccessType(Access::AccessType(level));

        ShowData made(ShowData::BackEnd, QUuid::createUuid());
        Construct *construct = made.items()->addConstruct(false);
        const QUuid constructMesh = construct->meshCluster()->newMeshObject(false)->uuid();
        ScenicObject *scenic = made.items()->addScenicObject(false);
        const QUuid scenicMesh = scenic->meshCluster()->newMeshObject(false)->uuid();
        world.show->fromJson(QJsonObject{{"items", made.items()->toJson(nullptr)}});
        // The clusters to spy on come from the world's show, because the editors act on its
        // objects and not on those in `made`. Only the uuids are common to both.
        Items *items = world.show->items();

        const struct
        {
            QUuid mesh;
            MeshCluster *cluster;
            bool readOnly;
        } cases[] = {{constructMesh, items->constructs()->first()->meshCluster(), constructReadOnly},
                     {scenicMesh, items->scenicObjects()->first()->meshCluster(), scenicReadOnly}};
        for (const auto &c : cases) {
            // The spy is in place before the editor opens, so a command sent merely by opening
            // would be counted too and would break the expected 0 or 1.
            QSignalSpy sent(c.cluster, &MeshCluster::clientRemoteCommand);
            world.manager->openUuid(FloatingWindow::WidgetMeshObjectSettings, c.mesh);
            FloatingWindow *window = world.first(FloatingWindow::WidgetMeshObjectSettings);
            QVERIFY(window);
            auto *editor = qobject_cast<MeshObjectSettings *>(window->content());
            QVERIFY(editor);
            // The second pass fetches a window of the same kind as the first, so this check makes
            // sure that it now shows the second mesh.
            QCOMPARE(editor->meshObject()->uuid(), c.mesh);
            QSlider *slider = editor->findChild<QSlider *>("transparencySlider");
            QCOMPARE(slider->isEnabled(), !c.readOnly);
            // Calling the slot directly does not depend on the slider being enabled. The read-only
            // case thus tests that the editor itself holds back the command, beyond greying out
            // the control.
            editor->on_transparencySlider_valueChanged(30);
            if (c.readOnly) {
                // That nothing is sent cannot be polled for, so a fixed wait gives a delayed
                // command time to appear. The writable case polls instead and goes on as soon as
                // the one command is counted.
                QTest::qWait(400);
                QCOMPARE(sent.count(), 0);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 5000);
            }
        }

        world.manager->openUuid(FloatingWindow::WidgetConstructSettings,
                                items->constructs()->first()->uuid());
        world.manager->openUuid(FloatingWindow::WidgetScenicObjectSettings,
                                items->scenicObjects()->first()->uuid());
        auto *constructEditor = qobject_cast<ConstructSettings *>(
            world.first(FloatingWindow::WidgetConstructSettings)->content());
        auto *scenicEditor = qobject_cast<ScenicObjectSettings *>(
            world.first(FloatingWindow::WidgetScenicObjectSettings)->content());
        QVERIFY(constructEditor && scenicEditor);
        // Each mesh list found in the construct editor must agree with the construct's flag,
        // whereas the scenic editor's list is looked up by its object name.
        for (MeshObjectWidget *list : constructEditor->findChildren<MeshObjectWidget *>())
            QCOMPARE(list->findChild<QPushButton *>("addNewMeshButton")->isEnabled(), !constructReadOnly);
        MeshObjectWidget *scenicList = scenicEditor->findChild<MeshObjectWidget *>("meshObjectWidget");
        QCOMPARE(scenicList->findChild<QPushButton *>("addNewMeshButton")->isEnabled(), !scenicReadOnly);
    }
};

QTEST_MAIN(MeshObjectEditorWindowTest)
#include "tst_meshobjecteditorwindow.moc"
