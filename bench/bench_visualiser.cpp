// The visualiser window drawing the show's scene: 100 constructs of 5 mesh
// objects in a front-end show, on an X display with Mesa's software
// renderer. Printed: frames per second with 1, 4 and 9 views (target >= 10
// with 4 views on 2 cores); the GUI-thread time of one camera controller
// frame step with every input held (target <= 0.1 ms, the same whatever the
// input); the GUI-thread work of one status delta moving every construct
// with the window open (target <= 10 ms, a tenth of the 100 ms status
// period); and decoding 1000 3D mouse reports (target <= 1 ms).
//
//   LIBGL_ALWAYS_SOFTWARE=1 DISPLAY=... bench_visualiser [seconds per count]
//   (under the isolated tool, with an Xvfb of its own)

#include "benchstats.h"
#include "core/showsettings.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "motion/meshcluster.h"
#include "motion/visualiser/cameracontroller.h"
#include "motion/visualiser/showscenery.h"
#include "motion/visualiser/visualiser.h"
#include "motion/visualiser/visualisersettings.h"
#include "platform/mouse3d/mouse3dinput.h"

#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DInput/QAction>
#include <Qt3DInput/QAxis>
#include <Qt3DLogic/QFrameAction>
#include <Qt3DRender/QDirectionalLight>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void benchVisualiserQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

double benchVisualiserMs(QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(benchVisualiserQuiet);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvelBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_visualiser"));
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    ShowSettings settings;
    Library library;
    Items items(true, &settings, nullptr);
    for (int c = 0; c < 100; ++c) {
        Construct *construct = items.addConstruct(false);
        for (int m = 0; m < 5; ++m)
            construct->meshCluster()->newMeshObject(false);
    }
    auto *scenery = new ShowScenery(&items, &library);
    // The mesh objects here have no mesh files: 500 lit boxes beside them
    // give the renderer the geometry of 100 x 5 shapes.
    for (int i = 0; i < 500; ++i) {
        auto *box = new Qt3DCore::QEntity(scenery);
        auto *mesh = new Qt3DExtras::QCuboidMesh(box);
        auto *material = new Qt3DExtras::QPhongMaterial(box);
        material->setDiffuse(QColor::fromHsv((i * 7) % 360, 200, 220));
        auto *transform = new Qt3DCore::QTransform(box);
        transform->setTranslation(
            QVector3D(float(i % 25) * 3.0f - 36.0f, float(i / 25) * 3.0f - 30.0f, 1.0f));
        box->addComponent(mesh);
        box->addComponent(material);
        box->addComponent(transform);
    }
    auto *sun = new Qt3DCore::QEntity(scenery);
    auto *light = new Qt3DRender::QDirectionalLight(sun);
    light->setWorldDirection(QVector3D(0.3f, 0.4f, -1.0f));
    sun->addComponent(light);
    auto *frames = new Qt3DLogic::QFrameAction(scenery);
    scenery->addComponent(frames);
    int frameCount = 0;
    QObject::connect(frames, &Qt3DLogic::QFrameAction::triggered, [&frameCount](float) { ++frameCount; });

    auto visualiser = std::make_unique<Visualiser>(99, scenery);
    visualiser->resize(1280, 720);
    visualiser->show();
    (void)QTest::qWaitForWindowExposed(visualiser.get(), 10000);

    std::printf("bench_visualiser: 100 constructs x 5 mesh objects, 1280 x 720, %s\n",
                loadAverageText().c_str());
    for (int count : {1, 4, 9}) {
        visualiser->settings()->setNumberOfViewports(count);
        QTest::qWait(1500);
        frameCount = 0;
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(seconds * 1000);
        const double fps = frameCount / (timer.nsecsElapsed() / 1e9);
        if (count == 4)
            visualiser->screen()
                ->grabWindow(0, visualiser->mapToGlobal(QPoint()).x(), visualiser->mapToGlobal(QPoint()).y(),
                             visualiser->width(), visualiser->height())
                .save(QStringLiteral("bench_visualiser_4views.png"));
        std::printf("%-44s %8.1f frames/s%s\n",
                    qPrintable(QStringLiteral("frames with %1 view(s)").arg(count)), fps,
                    count == 4 ? "  (target >= 10)" : "");
    }

    // One controller frame step, every input held, and with none held.
    CameraController *controller = visualiser->controllers().first();
    for (int held = 0; held < 2; ++held) {
        for (auto *action : controller->findChildren<Qt3DInput::QAction *>())
            emit action->activeChanged(held == 1);
        for (auto *axis : controller->findChildren<Qt3DInput::QAxis *>())
            emit axis->valueChanged(held == 1 ? 0.01f : 0.0f);
        std::vector<double> steps;
        for (int i = 0; i < 20000; ++i) {
            QElapsedTimer timer;
            timer.start();
            controller->frameActionTriggered(0.0001f);
            steps.push_back(benchVisualiserMs(timer));
        }
        std::printf("%-44s median %8.4f ms  p90 %8.4f ms  (target <= 0.1 ms)\n",
                    held ? "controller frame step, all inputs held" : "controller frame step, nothing held",
                    percentile(steps, 0.5), percentile(steps, 0.9));
    }

    // One status delta moving every construct with the window open.
    std::vector<double> pose;
    const QList<Construct *> constructs = *items.constructs();
    for (int step = 0; step < 20; ++step) {
        for (Construct *construct : constructs)
            for (int type = Axis::X; type <= Axis::Rotate; ++type)
                construct->getAxis(type)->setPosition(100.0 * (step + 1) + type);
        QElapsedTimer timer;
        timer.start();
        for (Construct *construct : constructs)
            emit construct->statusChanged(construct);
        pose.push_back(benchVisualiserMs(timer));
        QTest::qWait(100);
    }
    std::printf("%-44s median %8.3f ms  p90 %8.3f ms  (target <= 10 ms)\n",
                "one status delta, window open (GUI)", percentile(pose, 0.5), percentile(pose, 0.9));

    // 3D mouse: 1000 long reports decoded, one motion round each.
    QObject owner;
    Mouse3DInput reader(&owner);
    QByteArray report(13, '\0');
    report[0] = 1;
    report[1] = 100;
    report[7] = 50;
    std::vector<double> decode;
    for (int round = 0; round < 20; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 1000; ++i) {
            if (reader.translateReport(false, 1, 0x046D, 0xC627, report))
                reader.processMotion();
        }
        decode.push_back(benchVisualiserMs(timer));
    }
    std::printf("%-44s median %8.3f ms  p90 %8.3f ms  (target <= 1 ms)\n", "3D mouse: decode 1000 reports",
                percentile(decode, 0.5), percentile(decode, 0.9));

    visualiser.reset();
    delete scenery;
    QSettings().clear();
    return 0;
}
