// test-display: xvfb
// test-labels: gui
// test-timeout: 180
#include <QtTest>

#include "desktop/floatingapp.h"
#include "desktopworld.h"
#include "framework/screenshot.h"
#include "motion/construct.h"
#include "motion/items.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/ui/constructsettings.h"
#include "motion/ui/meshobjecttable.h"
#include "motion/ui/meshobjectwidget.h"

#include <QHeaderView>
#include <QProcess>
#include <QPushButton>

// The construct editor (kind 67) opened through the window manager in a
// floating window on a real X display: it shows its construct, Next
// rebinds the same editor in the same window (wrapping past the last), and
// a mesh row asks the window for the mesh object's editor.
class ConstructEditorWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void editorInFloatingWindow()
    {
        DesktopWorld world(AppProperties::Floating);
        world.skin->resize(800, 600);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();

        // The show is built in a separate ShowData and reaches world.show only as JSON further
        // down. Pointers into made are therefore different objects from the ones the window edits,
        // so only the uuids are kept for the later lookups.
        ShowData made(ShowData::BackEnd, QUuid::createUuid());
        QList<QUuid> constructs;
        QUuid mesh;
        for (const char *name : {"Truss", "Beam"}) {
            Construct *construct = made.items()->addConstruct(false);
            construct->setSetting(Construct::Name, QString::fromLatin1(name), false);
            constructs << construct->uuid();
        }
        // Only Truss gets a mesh object, so the row count of 1 below also ties the table to the
        // construct the window was opened on.
        MeshObject *object =
            made.items()->findConstruct(constructs.first())->meshCluster()->newMeshObject(false);
        object->setValue(MeshObject::Name, QStringLiteral("Frame"), false);
        mesh = object->uuid();
        world.show->fromJson(QJsonObject{{"items", made.items()->toJson(nullptr)}});
        Items *items = world.show->items();
        QCOMPARE(items->constructs()->size(), 2);

        world.manager->openUuid(FloatingWindow::WidgetConstructSettings, constructs.first());
        FloatingWindow *window = world.first(FloatingWindow::WidgetConstructSettings);
        QVERIFY(window);
        auto *editor = qobject_cast<ConstructSettings *>(window->content());
        QVERIFY(editor);
        QCOMPARE(editor->construct(), items->findConstruct(constructs.first()));
        QVERIFY(window->floatingApp());
        // The floating window is a top-level X window, and it has to be mapped before it can be
        // moved and later grabbed.
        QVERIFY(QTest::qWaitForWindowExposed(window->floatingApp()));
        QCOMPARE(window->floatingApp()->windowTitle(), QStringLiteral("Modify Object Truss"));
        window->floatingApp()->move(40, 40);

        // The spy must exist before the double click, because it records only what is emitted
        // after its construction. The header's signal is emitted directly, with row 0 as its
        // section, and the requested uuid is read from the second argument of the last request.
        QSignalSpy opened(window, &FloatingWindow::openUuid);
        MeshObjectTable *meshTable = editor->findChild<MeshObjectWidget *>("loadMeshObjectWidget")->table();
        QCOMPARE(meshTable->rowCount(), 1);
        emit meshTable->verticalHeader()->sectionDoubleClicked(0);
        QVERIFY(!opened.isEmpty());
        QCOMPARE(opened.last().at(1).toUuid(), mesh);

        // With two constructs the index goes 0, 1, 0 on two Next presses and back to 1 on
        // Previous, so both ends of the list are crossed.
        QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonNext"), Qt::LeftButton);
        QCOMPARE(window->uuid(), constructs.at(1));
        // The same pointer as before shows that the editor was rebound and not replaced, so the
        // button lookups below still reach the live widget.
        QCOMPARE(qobject_cast<ConstructSettings *>(window->content()), editor);
        QCOMPARE(editor->construct(), items->findConstruct(constructs.at(1)));
        QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonNext"), Qt::LeftButton);
        QCOMPARE(editor->construct(), items->findConstruct(constructs.first())); // wrapped
        QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonPrevious"), Qt::LeftButton);
        QCOMPARE(editor->construct(), items->findConstruct(constructs.at(1))); // wrapped back

        QTest::qWait(300); // let the window manager paint before the grab
        QProcess grabber;
        grabber.start(QCoreApplication::applicationDirPath() + "/tarvel_grab",
                      {screenshotFolder() + QStringLiteral("/constructeditorwindow.png")});
        // This is also false when the program could not be started, so the exit code is read only
        // after a run that ended.
        QVERIFY(grabber.waitForFinished(60000));
        QCOMPARE(grabber.exitCode(), 0);
    }
};

QTEST_MAIN(ConstructEditorWindowTest)
#include "tst_constructeditorwindow.moc"
