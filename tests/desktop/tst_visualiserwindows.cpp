// test-display: xvfb
// test-labels: gui
// test-timeout: 180
// test-leak-check: off
#include <QtTest>

#include "desktopworld.h"
#include "motion/construct.h"
#include "motion/items.h"
#include "motion/meshcluster.h"
#include "motion/visualiser/overlay.h"
#include "motion/visualiser/overlays.h"
#include "motion/visualiser/showscenery.h"
#include "motion/visualiser/visualiser.h"
#include "platform/mouse3d/mouse3dinput.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QSettings>

// The visualiser windows (kinds 21 and 22) opened through the window
// manager on a real X display with Mesa's software renderer: each builds
// a scenery of its own over the front-end show and a visualiser with its
// id; the settings request opens the settings kind with the visualiser's
// uuid; the 3D mouse follows the window created last.
class VisualiserWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QSettings settings;
        settings.remove(QStringLiteral("3d"));
    }

    void openBothKinds()
    {
        DesktopWorld world(AppProperties::Floating);
        world.skin->resize(1200, 800);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();

        ShowData made(ShowData::BackEnd, QUuid::createUuid());
        Construct *construct = made.items()->addConstruct(false);
        construct->meshCluster()->newMeshObject(false);
        world.show->fromJson(QJsonObject{{"items", made.items()->toJson(nullptr)}});

        world.manager->openVisualiser();
        FloatingWindow *single = world.first(FloatingWindow::WidgetVisualiser);
        QVERIFY(single);
        QPointer<Visualiser> first = qobject_cast<Visualiser *>(single->content());
        QVERIFY(first);
        QCOMPARE(first->id(), 1);
        QCOMPARE(first->numberOfViews(), 1);
        auto *firstScene = qobject_cast<ShowScenery *>(first->sceneRoot());
        QVERIFY(firstScene);
        QCOMPARE(firstScene->movingObjects().size(), 1);
        QCOMPARE(Mouse3DInput::current(), first->mouse3D());

        world.manager->openVisualiserMultiview();
        FloatingWindow *multi = world.first(FloatingWindow::WidgetVisualiserMultiview);
        QVERIFY(multi);
        QPointer<Visualiser> second = qobject_cast<Visualiser *>(multi->content());
        QVERIFY(second);
        QCOMPARE(second->id(), 2);
        QCOMPARE(second->numberOfViews(), 4);
        QVERIFY(second->sceneRoot() != first->sceneRoot()); // a scenery of its own
        QCOMPARE(Mouse3DInput::current(), second->mouse3D());
        QTRY_VERIFY_WITH_TIMEOUT(second->isVisible() && second->scrollArea()->isVisible(), 10000);

        // The settings request opens the settings kind for uuid {2, 0, ...}.
        emit second->overlays()->items().at(0)->openVisualiserSettingsSignal();
        FloatingWindow *settings = world.first(FloatingWindow::WidgetVisualiserSettings);
        QVERIFY(settings);
        QCOMPARE(settings->uuid(), QUuid(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        QVERIFY(!settings->content());

        // Reopening the kind shows the same visualiser again.
        multi->close();
        world.manager->openVisualiserMultiview();
        QCOMPARE(
            qobject_cast<Visualiser *>(world.first(FloatingWindow::WidgetVisualiserMultiview)->content()),
            second.data());
        QVERIFY(!first.isNull());
    }
};

int main(int argc, char **argv)
{
    // Mesa's software renderer on the test's own X display.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QApplication app(argc, argv);
    VisualiserWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_visualiserwindows.moc"
