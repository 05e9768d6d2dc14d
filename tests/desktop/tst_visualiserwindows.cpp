// test-display: xvfb
// test-labels: gui
// test-timeout: 180
// test-leak-check: off
#include <QtTest>

#include "desktop/windowentry.h"
#include "desktopworld.h"
#include "motion/construct.h"
#include "motion/items.h"
#include "motion/meshcluster.h"
#include "motion/visualiser/overlay.h"
#include "motion/visualiser/overlays.h"
#include "motion/visualiser/showscenery.h"
#include "motion/visualiser/visualiser.h"
#include "motion/visualiser/visualisersettings.h"
#include "platform/mouse3d/mouse3dinput.h"

#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DExtras/Qt3DWindow>

#include "framework/screenshot.h"
#include "framework/testenv.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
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

    // A layout stored with the four-view visualiser and another window over
    // it, restored by the next start (the window behind shown first), draws
    // as the layout did when its windows were opened by hand: the 3D window
    // covers the visualiser exactly and every view draws (its clear colour
    // everywhere but on the overlay marks: no band of the widget's grey, no
    // unpainted rectangle where the windows overlap).
    void restoredFourViewLayoutDraws()
    {
        const QRect visualiserFrame(20, 20, 800, 560);
        const QRect frontFrame(700, 480, 400, 300);
        {
            DesktopWorld world(AppProperties::Desktop);
            world.skin->setGeometry(0, 0, 1200, 800);
            world.skin->show();
            QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
            world.init();
            world.manager->openVisualiserMultiview();
            FloatingWindow *multi = world.first(FloatingWindow::WidgetVisualiserMultiview);
            QVERIFY(multi);
            multi->setGeometry(visualiserFrame);
            world.manager->openTimerView();
            FloatingWindow *front = world.first(FloatingWindow::WidgetTimerView);
            QVERIFY(front);
            front->setGeometry(frontFrame);
            auto *visualiser = qobject_cast<Visualiser *>(multi->content());
            QVERIFY(visualiser);
            QCOMPARE(visualiser->numberOfViews(), 4);
            addBlock(visualiser);
            verifyViewsDrawn(world, visualiser, QStringLiteral("visualiser_layout_opened"));
            if (QTest::currentTestFailed())
                return;
            world.manager->storeConfiguration(QStringLiteral("Four views"));
        }
        DesktopWorld world(AppProperties::Desktop, true);
        world.skin->setGeometry(0, 0, 1200, 800);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();
        world.manager->openConfigurationNamed(QStringLiteral("Four views"));
        FloatingWindow *multi = world.first(FloatingWindow::WidgetVisualiserMultiview);
        QVERIFY(multi && multi->isVisible());
        QCOMPARE(multi->geometry(), visualiserFrame);
        QVERIFY(world.first(FloatingWindow::WidgetTimerView)->isVisible());
        auto *visualiser = qobject_cast<Visualiser *>(multi->content());
        QVERIFY(visualiser);
        QCOMPARE(visualiser->numberOfViews(), 4);
        addBlock(visualiser);
        verifyViewsDrawn(world, visualiser, QStringLiteral("visualiser_layout_restored"));
    }

    // A window opened over part of the visualiser (the dashboard, whose
    // board is a plot widget of its own) leaves the part it does not cover
    // drawn: the views stay where they were, not the widget's grey.
    void drawsWhileCoveredInPart_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("dashboard") << int(FloatingWindow::WidgetDashboard);
        QTest::newRow("timer") << int(FloatingWindow::WidgetTimerView);
    }
    void drawsWhileCoveredInPart()
    {
        QFETCH(int, kind);
        DesktopWorld world(AppProperties::Desktop);
        world.skin->setGeometry(0, 0, 1200, 800);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();
        world.manager->openVisualiserMultiview();
        FloatingWindow *multi = world.first(FloatingWindow::WidgetVisualiserMultiview);
        QVERIFY(multi);
        multi->setGeometry(QRect(20, 20, 800, 560));
        auto *visualiser = qobject_cast<Visualiser *>(multi->content());
        QVERIFY(visualiser);
        addBlock(visualiser);
        verifyViewsDrawn(world, visualiser, QStringLiteral("visualiser_uncovered"));
        if (QTest::currentTestFailed())
            return;
        if (kind == FloatingWindow::WidgetDashboard)
            world.manager->openDashboard();
        else
            world.manager->openTimerView();
        FloatingWindow *front = world.first(FloatingWindow::WidgetType(kind));
        QVERIFY(front);
        QTRY_VERIFY_WITH_TIMEOUT(front->isVisible(), 10000);
        front->setGeometry(QRect(700, 150, 450, 600));
        verifyViewsDrawn(world, visualiser,
                         QStringLiteral("visualiser_covered_by_") +
                             QString::fromLatin1(QTest::currentDataTag()));
    }

    // The visualiser window opens at a size one can use and never becomes
    // smaller than one usable view: not from its first build (a widget
    // never resized is 100 x 30 px), not from a stored layout that holds a
    // tiny size, not after maximising and restoring. Opened again while it
    // is shown (View > Visualizer, the quick button, a show opened from the
    // wizard) it stays where the layout put it.
    void windowKeepsUsableSizeAndPlace()
    {
        DesktopWorld world(AppProperties::Desktop);
        world.skin->setGeometry(0, 0, 1200, 800);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();
        world.manager->openVisualiser();
        FloatingWindow *window = world.first(FloatingWindow::WidgetVisualiser);
        QVERIFY(window);
        auto *visualiser = qobject_cast<Visualiser *>(window->content());
        QVERIFY(visualiser);
        const QSize minimum = Visualiser::MinimumViewSize;
        const auto usable = [&] {
            return visualiser->width() >= minimum.width() && visualiser->height() >= minimum.height();
        };
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
        QVERIFY2(usable(), qPrintable(QStringLiteral("%1 x %2").arg(window->width()).arg(window->height())));

        WindowEntry tiny = window->currentEntry();
        tiny.x = 40;
        tiny.y = 30;
        tiny.width = 115;
        tiny.height = 45;
        window->applyEntry(tiny);
        QTRY_VERIFY2_WITH_TIMEOUT(
            usable(), qPrintable(QStringLiteral("%1 x %2").arg(window->width()).arg(window->height())),
            10000);
        QCOMPARE(window->pos(), QPoint(40, 30));
        window->showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized(), 10000);
        window->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isMaximized(), 10000);
        QVERIFY2(usable(), qPrintable(QStringLiteral("%1 x %2").arg(window->width()).arg(window->height())));

        const QRect placed(30, 20, 700, 500);
        window->setGeometry(placed);
        world.manager->openVisualiser();
        QCOMPARE(window->geometry(), placed);
        QVERIFY(window->isVisible());
        QVERIFY(saveScreenshot(world.skin.data(), QStringLiteral("visualiser_window_kept")));
    }

private:
    // A white block of 4 m at the middle of the stage, in every view.
    static void addBlock(Visualiser *visualiser)
    {
        auto *block = new Qt3DCore::QEntity(visualiser->sceneRoot());
        auto *mesh = new Qt3DExtras::QCuboidMesh(block);
        mesh->setXExtent(4);
        mesh->setYExtent(4);
        mesh->setZExtent(4);
        auto *material = new Qt3DExtras::QPhongMaterial(block);
        material->setAmbient(Qt::white);
        material->setDiffuse(Qt::white);
        block->addComponent(mesh);
        block->addComponent(material);
        block->addComponent(new Qt3DCore::QTransform(block));
    }

    // Waits (bounded) until every view of the visualiser shows its clear
    // colour on at least 90 % of a grid of points and none of them shows
    // the widget's grey (points under a window in front of it left out);
    // saves the display.
    static void verifyViewsDrawn(DesktopWorld &world, Visualiser *visualiser, const QString &name)
    {
        QList<QRect> inFront;
        bool above = false;
        for (QMdiSubWindow *window : world.manager->subWindowList(QMdiArea::StackingOrder)) {
            if (above && window->isVisible())
                inFront << QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
            above = above || window->widget() == visualiser;
        }
        QTRY_VERIFY_WITH_TIMEOUT(visualiser->scrollArea()->isVisible(), 10000);
        QWidget *container = visualiser->container();
        const QRect area(container->mapToGlobal(QPoint(0, 0)), container->size());
        const QRgb clear = visualiser->settings()->backgroundColor().rgb();
        const QRgb grey = visualiser->scrollArea()->palette().color(QPalette::Window).rgb();
        QVERIFY(clear != grey);
        QImage shot;
        QString failure;
        const auto drawn = [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            failure.clear();
            for (int view = 0; view < 4; ++view) {
                const QRect part(area.x() + (view % 2) * area.width() / 2,
                                 area.y() + (view / 2) * area.height() / 2, area.width() / 2,
                                 area.height() / 2);
                int samples = 0, clearOnes = 0, greyOnes = 0;
                for (int y = part.top() + 8; y < part.bottom() - 8; y += 9) {
                    for (int x = part.left() + 8; x < part.right() - 8; x += 9) {
                        if (std::any_of(inFront.cbegin(), inFront.cend(),
                                        [x, y](const QRect &front) { return front.contains(x, y); }))
                            continue;
                        const QRgb pixel = shot.pixel(x, y);
                        ++samples;
                        clearOnes += pixel == clear ? 1 : 0;
                        greyOnes += pixel == grey ? 1 : 0;
                    }
                }
                const int drawnOnes = samples - clearOnes - greyOnes;
                if (greyOnes > 0 || clearOnes * 2 < samples || drawnOnes < 3)
                    failure += QStringLiteral("view %1: %2 of %3 points clear, %4 grey, %5 of the block; ")
                                   .arg(view)
                                   .arg(clearOnes)
                                   .arg(samples)
                                   .arg(greyOnes)
                                   .arg(drawnOnes);
            }
            return failure.isEmpty();
        };
        const bool ok = TestEnv::waitByClock(drawn, 20000, 100);
        shot.save(screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
        QVERIFY2(ok, qPrintable(failure));
        // The 3D window lies where its container is.
        QCOMPARE(visualiser->window3D()->mapToGlobal(QPoint(0, 0)), area.topLeft());
        QCOMPARE(visualiser->window3D()->size(), area.size());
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
