// test-labels: integration gui
// test-display: xvfb
// test-timeout: 300
// test-libs: tarvel_program_playback Qt5::Widgets
// test-leak-check: off
#include "motionplaybackwidget.h"
#include "motionrecord.h"
#include "motionrecordobject.h"
#include "playbackscenery.h"

#include "core/utils.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "motion/library/library.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/scenefixtures.h"
#include "motion/visualiser/cameracontroller.h"
#include "motion/visualiser/virtualcluster.h"
#include "motion/visualiser/virtualentity.h"
#include "motion/visualiser/visualiser.h"
#include "motion/visualiser/visualisersettings.h"

#include <Qt3DCore/QTransform>
#include <Qt3DExtras/Qt3DWindow>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QRenderCapture>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// Tests the playback window from file to picture. item() and writeFile() build small JSON playback
// files in the shared temporary folder, where an item stands at x 0 at time 0 and reaches 10000 at
// moveAt. MotionPlaybackWidget loads them, and the tests compare its player, scenery, time label
// and slider with what was written. One test goes on to find a red cube in captured frames and
// checks it against the place projected through the camera. Much of this happens only while events
// run, so results that arrive late are polled with a time-out.
QJsonObject item(const QUuid &uuid, qint64 moveAt)
{
    // Only time and x vary. The other five values stay 0, so an item moves along x alone.
    auto record = [](qint64 time, int x) {
        return QJsonObject{
            {"time", double(time)}, {"x", x}, {"y", 0}, {"z", 0}, {"p", 0}, {"t", 0}, {"r", 0}};
    };
    return {{"uuid", Utils::uuidToText(uuid)},
            {"meshobject", QJsonArray{QJsonObject{{"name", "Cube"}}}},
            {"records", QJsonArray{record(0, 0), record(moveAt, 10000)}}};
}

// Gives each uuid an item that moves at 1000 ms, whatever the duration says, so a file of 60000 ms
// has its last record after one second. A uuid listed twice is written twice. Returns a null
// string if the file can't be opened.
QString writeFile(const QTemporaryDir &dir, const QString &name, qint64 duration, const QList<QUuid> &uuids)
{
    QJsonArray items;
    for (const QUuid &uuid : uuids)
        items.append(item(uuid, 1000));
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The QFile goes out of scope on return, which flushes and closes it before a caller loads the
    // path.
    file.write(QJsonDocument(QJsonObject{{"duration", double(duration)}, {"motionitems", items}}).toJson());
    return path;
}

// Counts the clusters that still exist as direct children of the scenery, where clusterCount()
// gives the scenery's own count. Objects given to deleteLater() exist until their DeferredDelete
// event is handled, so those events are sent first.
int liveClusters(PlaybackScenery *scenery)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return scenery->findChildren<VirtualCluster *>(QString(), Qt::FindDirectChildrenOnly).size();
}

} // namespace

// Each window test builds its own QMainWindow and widget. The slots share only the temporary
// folder.
class TestPlaybackWindow : public QObject
{
    Q_OBJECT
private slots:
    void formatTime_data();
    void formatTime();
    void window();
    void secondFileReplacesClusters();
    void cubeFollowsRecords();
    void openThroughPrompt();

private:
    // Holds the files of all window tests, so each file name is used by one slot only. The folder
    // is removed together with the test object.
    QTemporaryDir m_dir;
};

// Rows give milliseconds and the expected hh:mm:ss text. Fractions of a second are cut off and a
// sign is dropped.
void TestPlaybackWindow::formatTime_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    // 3723500 ms is 3723 whole seconds: 3600 + 120 + 3, with the remaining 500 ms dropped.
    QTest::newRow("1h 2m 3.5s") << qint64(3723500) << "01:02:03";
    QTest::newRow("ten hours") << qint64(36000000) << "10:00:00";
    QTest::newRow("negative") << qint64(-65000) << "00:01:05";
    QTest::newRow("just under a second") << qint64(999) << "00:00:00";
    // 2147483647 ms is 2147483 s. 596 hours take 2145600 s, and the 1883 s left are 31 minutes and
    // 23 seconds.
    QTest::newRow("32-bit max") << qint64(std::numeric_limits<qint32>::max()) << "596:31:23";
    // Its absolute value does not fit 32 bits.
    QTest::newRow("32-bit min") << qint64(std::numeric_limits<qint32>::min()) << "596:31:23";
}

void TestPlaybackWindow::formatTime()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(MotionPlaybackWidget::formatTime(ms), text);
}

// Takes one widget through its controls in order: load, show, play, pause, seek, play again, stop.
// Each step starts from the state the step before it left, so the order matters.
void TestPlaybackWindow::window()
{
    QVERIFY(m_dir.isValid());
    QMainWindow empty;
    {
        // Without a file the label shows a shorter text with no hours, unlike the text after a
        // load.
        auto *widget = new MotionPlaybackWidget(QString(), &empty);
        empty.setCentralWidget(widget);
        QCOMPARE(widget->findChild<QLabel *>("time")->text(), QStringLiteral("00:00 / 00:00"));
        QCOMPARE(widget->findChild<QPushButton *>("playbutton")->toolTip(), QStringLiteral("Play"));
        QCOMPARE(widget->scenery()->clusterCount(), 0);
    }

    const QUuid uuid = QUuid::createUuid();
    const QString path = writeFile(m_dir, "one.kxplay", 60000, {uuid});
    QMainWindow window;
    window.setWindowTitle("TARVEL - Playback");
    auto *widget = new MotionPlaybackWidget(path, &window);
    window.setCentralWidget(widget);
    MotionRecord *player = widget->player();
    auto *label = widget->findChild<QLabel *>("time");
    auto *play = widget->findChild<QPushButton *>("playbutton");
    auto *stop = widget->findChild<QPushButton *>("stopbutton");
    auto *slider = widget->findChild<QSlider *>("vSlider");
    QVERIFY(label && play && stop && slider);
    QCOMPARE(widget->scenery()->clusterCount(), 1);
    QCOMPARE(label->text(), QStringLiteral("00:00:00/00:01:00"));
    // The slider counts in milliseconds up to the duration, so a slider position is also a
    // playback time.
    QCOMPARE(slider->maximum(), 60000);
    QCOMPARE(stop->toolTip(), QStringLiteral("Stop"));
    QVERIFY(!stop->icon().isNull());

    // The window shows when the splash screen closes.
    QVERIFY(!window.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 30000);
    // The key presses below are sent to the window and not to a button, so the window is made
    // active first.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, 20000));

    // An icon's cache key changes when other contents are set, which shows that the button swapped
    // its picture and not just its tooltip.
    const qint64 before = play->icon().cacheKey();
    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(player->isPlaying());
    QCOMPARE(play->toolTip(), QStringLiteral("Pause"));
    QVERIFY(play->icon().cacheKey() != before);
    QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0, 20000);
    // The prefix matches the first ten seconds. The start text has the same prefix, so it is
    // excluded, and the wait ends at 00:00:01 or soon after.
    QTRY_VERIFY_WITH_TIMEOUT(label->text().startsWith("00:00:0") && label->text() != "00:00:00/00:01:00",
                             20000);

    QTest::mouseClick(play, Qt::LeftButton);
    QVERIFY(!player->isPlaying());
    QCOMPARE(play->toolTip(), QStringLiteral("Play"));

    // A drag of the slider seeks.
    slider->setSliderDown(true);
    // Playback is paused here, so the position can be compared exactly with 30000 without running
    // on.
    slider->setSliderPosition(30000);
    slider->setSliderDown(false);
    QCOMPARE(player->position(), qint64(30000));
    QCOMPARE(label->text(), QStringLiteral("00:00:30/00:01:00"));
    // 30000 ms is past the last record at 1000 ms, so the item rests at that record's x.
    QCOMPARE(player->object(uuid)->location()[0], 10000);

    // Space resumes from 30000. Escape then stops and rewinds to 0, where the earlier click on the
    // play button only paused.
    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(player->isPlaying());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!player->isPlaying());
    QCOMPARE(player->position(), qint64(0));
    QCOMPARE(label->text(), QStringLiteral("00:00:00/00:01:00"));
    QCOMPARE(slider->value(), 0);
    QCOMPARE(player->object(uuid)->location()[0], 0);

    // Stop while already stopped leaves the position at 0.
    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(player->position(), qint64(0));

    // The 3D picture fills the visualiser once the window's resizing settled.
    auto *visualiser = widget->findChild<Visualiser *>("visualiser");
    QVERIFY(visualiser);
    QTRY_VERIFY_WITH_TIMEOUT(visualiser->scrollArea()->isVisible() &&
                                 visualiser->scrollArea()->size() == visualiser->size(),
                             20000);
    QVERIFY(saveScreenshot(&window, "playback_window"));
}

// Loads files one after another into the same widget. The scenery's count is right as soon as
// loadFile() returns, while the old cluster objects go away later and are polled for.
void TestPlaybackWindow::secondFileReplacesClusters()
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid c = QUuid::createUuid();
    const QString first = writeFile(m_dir, "first.kxplay", 5000, {a, b});
    const QString second = writeFile(m_dir, "second.kxplay", 8000, {c, c});
    QMainWindow window;
    auto *widget = new MotionPlaybackWidget(first, &window);
    window.setCentralWidget(widget);
    PlaybackScenery *scenery = widget->scenery();
    QCOMPARE(scenery->clusterCount(), 2);
    widget->player()->play();
    // Opened while playing; the second file names its item twice.
    widget->loadFile(second);
    // Both entries for c end up as one cluster.
    QCOMPARE(scenery->clusterCount(), 1);
    QVERIFY(scenery->cluster(c));
    QVERIFY(!scenery->cluster(a) && !scenery->cluster(b));
    QTRY_COMPARE_WITH_TIMEOUT(liveClusters(scenery), 1, 10000);
    QCOMPARE(scenery->findChild<VirtualCluster *>()->uuid(), c);

    // Not JSON: every item goes, the duration stays.
    QFile bad(m_dir.filePath("bad.kxplay"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("{ not json");
    bad.close();
    widget->loadFile(bad.fileName());
    // 8000 comes from the second file, loaded just before the unreadable one.
    QCOMPARE(widget->player()->duration(), qint64(8000));
    QTRY_COMPARE_WITH_TIMEOUT(liveClusters(scenery), 0, 10000);

    // Missing and empty files change nothing.
    widget->loadFile(second);
    // The second file is loaded again so that there is a cluster to lose. A file of zero bytes
    // leaves it alone, whereas the text that was not JSON cleared the scenery.
    QFile empty(m_dir.filePath("empty.kxplay"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    widget->loadFile(empty.fileName());
    widget->loadFile(m_dir.filePath("missing.kxplay"));
    QCOMPARE(scenery->clusterCount(), 1);
}

namespace {

// Accepts dark red too, as shading dims the cube's faces: (120, 20, 20) passes, (120, 70, 20)
// fails on green.
bool reddish(QColor c)
{
    return c.red() > 90 && c.green() < 60 && c.blue() < 60;
}

} // namespace

// A red cube item moves in the rendered picture as the position seeks
// across its records.
void TestPlaybackWindow::cubeFollowsRecords()
{
    const QUuid uuid = QUuid::createUuid();
    const QString path = writeFile(m_dir, "cube.kxplay", 10000, {uuid}); // x: 0 mm, then 10000 mm at 1 s
    QMainWindow window;
    // Starts without a file, so the cube can be put into the widget's library before the item that
    // will use it is loaded.
    auto *widget = new MotionPlaybackWidget(QString(), &window);
    window.setCentralWidget(widget);
    window.resize(809, 560);
    MeshLib *cube = SceneFixtures::meshEntry(*widget->library(), QStringLiteral("cube"), 4.0);
    widget->loadFile(path);
    MotionRecordObject *item = widget->player()->object(uuid);
    QVERIFY(item);
    MeshObject *mesh = item->meshCluster()->meshObjects().value(0);
    QVERIFY(mesh);
    mesh->setValue(MeshObject::Mesh, cube->uuid(), false);
    // Diffuse and ambient are red and specular is black, so no white highlight lifts green or blue
    // over the limits in reddish().
    mesh->setValue(MeshObject::MaterialDiffuseColour, QStringLiteral("#ff0000"), false);
    mesh->setValue(17, QStringLiteral("#000000"), false); // specular
    mesh->setValue(18, QStringLiteral("#ff0000"), false); // ambient

    window.show();
    auto *visualiser = widget->findChild<Visualiser *>("visualiser");
    QVERIFY(QTest::qWaitForWindowExposed(&window, 20000));
    // One view: the picture's pixels are that view's.
    visualiser->settings()->setNumberOfViewports(1);
    QTRY_COMPARE_WITH_TIMEOUT(visualiser->numberOfViews(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(visualiser->scrollArea()->isVisible() &&
                                 visualiser->scrollArea()->size() == visualiser->size(),
                             20000);
    QVERIFY(QTest::qWaitForWindowExposed(visualiser->window3D(), 20000));
    VirtualCluster *cluster = widget->scenery()->cluster(uuid);
    QVERIFY(cluster);
    QTRY_VERIFY_WITH_TIMEOUT(cluster->virtualEntities().size() == 1, 10000);
    // Kept to the end of the test. No file is loaded after this point, so its cluster is not
    // replaced.
    VirtualEntity *entity = cluster->virtualEntities().first();

    // Turns a world position into a pixel of the first view, for comparison with a captured frame.
    auto project = [&](const QVector3D &world) {
        const QRect r = visualiser->rect();
        const int n = visualiser->numberOfViews();
        // Columns and rows of the view grid for n views. With the single view set above both are
        // 1, so the view is the whole visualiser.
        const int columns = n == 1 ? 1 : n == 2 || n == 4 ? 2 : 3;
        const int rows = n <= 2 ? 1 : n == 9 ? 3 : 2;
        Qt3DRender::QCamera *camera = visualiser->controllers().at(0)->camera();
        // map() also divides by w, which gives coordinates from -1 to 1 for points in view.
        const QVector3D ndc = (camera->projectionMatrix() * camera->viewMatrix()).map(world);
        const int w = r.width() / columns, h = r.height() / rows;
        // Pixel rows count downwards, so y is flipped. In a view of 800 by 600, (0, 0) lands on
        // (400, 300) and (0.5, 0.5) on (600, 150).
        return QPoint(int((ndc.x() + 1) / 2 * w), int((1 - ndc.y()) / 2 * h));
    };
    // Frames as the renderer made them: a capture heads the visualiser's
    // frame graph (its one view stays from here on, so the graph does too).
    Qt3DExtras::Qt3DWindow *window3D = visualiser->window3D();
    auto *capture = new Qt3DRender::QRenderCapture();
    window3D->activeFrameGraph()->setParent(capture);
    window3D->setActiveFrameGraph(capture);
    auto grab = [&]() -> QImage {
        // The caller owns the reply, so the pointer deletes it on each way out.
        std::unique_ptr<Qt3DRender::QRenderCaptureReply> reply(capture->requestCapture());
        // Asked first because a spy made after the signal would wait in vain. On a time-out the
        // null image fails the size check in frameUntil(), which then tries again.
        if (!reply->isComplete()) {
            QSignalSpy done(reply.get(), &Qt3DRender::QRenderCaptureReply::completed);
            if (!done.wait(15000))
                return {};
        }
        return reply->image().convertToFormat(QImage::Format_RGB32);
    };
    // Captures a frame about every 200 ms until the condition holds or 60 s have passed. The wait
    // runs the event loop, which lets the scene catch up. The last frame is saved in either case,
    // so a failed run leaves a picture to look at.
    auto frameUntil = [&](const QString &name, const std::function<bool(const QImage &)> &condition) {
        QElapsedTimer clock;
        clock.start();
        QImage frame;
        bool held = false;
        do {
            QTest::qWait(200);
            frame = grab();
            // The frame covers the view the camera projects into.
            held = frame.size() == visualiser->size() && condition(frame);
        } while (!held && clock.elapsed() < 60000);
        frame.save(screenshotFolder() + QStringLiteral("/playback_") + name + QStringLiteral(".png"));
        return held;
    };

    // Where the red pixels lie (their centre), near the projected place.
    auto redNear = [](const QImage &f, QPoint at, QPoint *centre) {
        qint64 sx = 0, sy = 0, n = 0;
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x)
                if (reddish(f.pixelColor(x, y))) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        // With no red at all there is nothing to average, and dividing by n would fail. The
        // caller's centre stays as it was.
        if (n == 0)
            return false;
        *centre = QPoint(int(sx / n), int(sy / n));
        // The distance is |dx| + |dy|: a centre 20 right and 30 below is 50 away and passes.
        return (*centre - at).manhattanLength() < 60;
    };
    // Taken at position 0, before any seek, as the base for both later comparisons.
    const QVector3D start = entity->transform()->translation();
    const QPoint there = project(start);
    QPoint first, second;
    QVERIFY2(frameUntil("cube_start", [&](const QImage &f) { return redNear(f, there, &first); }),
             qPrintable(QStringLiteral("no red near %1,%2 (red centre %3,%4)")
                            .arg(there.x())
                            .arg(there.y())
                            .arg(first.x())
                            .arg(first.y())));

    // 2000 ms lies past the last record, so the item is at rest at its far end while frames are
    // captured.
    widget->player()->setPosition(2000);
    QTRY_VERIFY_WITH_TIMEOUT((entity->transform()->translation() - start).length() > 5.f, 10000);
    const QPoint moved = project(entity->transform()->translation());
    // Makes sure the move is visible from this camera. Motion straight along the view direction
    // would hardly shift the projected place.
    QVERIFY((moved - there).manhattanLength() > 40);
    QVERIFY2(frameUntil("cube_moved",
                        [&](const QImage &f) {
                            // redNear() allows almost 60 pixels, more than the 40 asked for above,
                            // so a cube that never moved could pass it. The red centre must
                            // therefore have shifted as well.
                            return redNear(f, moved, &second) && (second - first).manhattanLength() > 30;
                        }),
             qPrintable(QStringLiteral("no red near %1,%2 (red centre %3,%4)")
                            .arg(moved.x())
                            .arg(moved.y())
                            .arg(second.x())
                            .arg(second.y())));
    // Back to the start: the cube returns.
    widget->player()->setPosition(0);
    // Reuses the place projected at the start, which holds as long as the camera has not moved.
    QVERIFY(frameUntil("cube_back", [&](const QImage &f) { return redNear(f, there, &second); }));
    QVERIFY(saveScreenshot(&window, "playback_cube_window"));
}

// "Open" asks through the prompt interface; a cancelled dialog opens nothing.
void TestPlaybackWindow::openThroughPrompt()
{
    const QUuid uuid = QUuid::createUuid();
    const QString path = writeFile(m_dir, "opened.kxplay", 7000, {uuid});
    QMainWindow window;
    auto *widget = new MotionPlaybackWidget(QString(), &window);
    window.setCentralWidget(widget);
    auto *open = widget->findChild<QAction *>("actionOpen");
    QVERIFY(open);
    QCOMPARE(open->shortcut(), QKeySequence("Ctrl+O"));

    // Never handed to the widget: its existence is enough for the Open action to ask it. It must
    // therefore be alive before the first trigger.
    ScriptedPrompt prompt;
    open->trigger(); // no answer: cancelled
    QCOMPARE(widget->player()->objects().size(), 0);
    QCOMPARE(widget->player()->duration(), qint64(0));
    prompt.openFileAnswers.enqueue(path);
    open->trigger();
    QVERIFY(widget->player()->object(uuid));
    QCOMPARE(widget->player()->duration(), qint64(7000));
    QCOMPARE(widget->scenery()->clusterCount(), 1);
    // The cancelled request counts as a call too, so the answered one is at index 1.
    QCOMPARE(prompt.calls.size(), 2);
    QCOMPARE(prompt.calls.at(1).kind, ScriptedPrompt::Kind::OpenFile);
    QCOMPARE(prompt.calls.at(1).title, QStringLiteral("Open Playback File"));
    QCOMPARE(prompt.calls.at(1).filter, QStringLiteral("TARVEL Playback File(*.kxplay *KXPLAY)"));
}

// A main of its own, because the variable must be in the environment before QApplication and the
// first OpenGL context exist.
int main(int argc, char **argv)
{
    // Mesa's software renderer on the test's own X display.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QApplication app(argc, argv);
    TestPlaybackWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playbackwindow.moc"
