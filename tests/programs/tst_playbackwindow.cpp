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
#include "motion/visualiser/virtualcluster.h"
#include "motion/visualiser/visualiser.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

QJsonObject item(const QUuid &uuid, qint64 moveAt)
{
    auto record = [](qint64 time, int x) {
        return QJsonObject{
            {"time", double(time)}, {"x", x}, {"y", 0}, {"z", 0}, {"p", 0}, {"t", 0}, {"r", 0}};
    };
    return {{"uuid", Utils::uuidToText(uuid)},
            {"meshobject", QJsonArray{QJsonObject{{"name", "Cube"}}}},
            {"records", QJsonArray{record(0, 0), record(moveAt, 1000)}}};
}

QString writeFile(const QTemporaryDir &dir, const QString &name, qint64 duration, const QList<QUuid> &uuids)
{
    QJsonArray items;
    for (const QUuid &uuid : uuids)
        items.append(item(uuid, 1000));
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(QJsonObject{{"duration", double(duration)}, {"motionitems", items}}).toJson());
    return path;
}

int liveClusters(PlaybackScenery *scenery)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return scenery->findChildren<VirtualCluster *>(QString(), Qt::FindDirectChildrenOnly).size();
}

} // namespace

class TestPlaybackWindow : public QObject
{
    Q_OBJECT
private slots:
    void formatTime_data();
    void formatTime();
    void window();
    void secondFileReplacesClusters();

private:
    QTemporaryDir m_dir;
};

void TestPlaybackWindow::formatTime_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    QTest::newRow("1h 2m 3.5s") << qint64(3723500) << "01:02:03";
    QTest::newRow("ten hours") << qint64(36000000) << "10:00:00";
    QTest::newRow("negative") << qint64(-65000) << "00:01:05";
    QTest::newRow("just under a second") << qint64(999) << "00:00:00";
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

void TestPlaybackWindow::window()
{
    QVERIFY(m_dir.isValid());
    QMainWindow empty;
    {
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
    QCOMPARE(slider->maximum(), 60000);
    QCOMPARE(stop->toolTip(), QStringLiteral("Stop"));
    QVERIFY(!stop->icon().isNull());

    // The window shows when the splash screen closes.
    QVERIFY(!window.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 30000);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, 20000));

    const qint64 before = play->icon().cacheKey();
    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(player->isPlaying());
    QCOMPARE(play->toolTip(), QStringLiteral("Pause"));
    QVERIFY(play->icon().cacheKey() != before);
    QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(label->text().startsWith("00:00:0") && label->text() != "00:00:00/00:01:00",
                             20000);

    QTest::mouseClick(play, Qt::LeftButton);
    QVERIFY(!player->isPlaying());
    QCOMPARE(play->toolTip(), QStringLiteral("Play"));

    // A drag of the slider seeks.
    slider->setSliderDown(true);
    slider->setSliderPosition(30000);
    slider->setSliderDown(false);
    QCOMPARE(player->position(), qint64(30000));
    QCOMPARE(label->text(), QStringLiteral("00:00:30/00:01:00"));
    QCOMPARE(player->object(uuid)->location()[0], 1000);

    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(player->isPlaying());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!player->isPlaying());
    QCOMPARE(player->position(), qint64(0));
    QCOMPARE(label->text(), QStringLiteral("00:00:00/00:01:00"));
    QCOMPARE(slider->value(), 0);
    QCOMPARE(player->object(uuid)->location()[0], 0);

    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(player->position(), qint64(0));

    // The 3D picture fills the visualiser once the window's resizing settled.
    auto *visualiser = widget->findChild<Visualiser *>("visualiser");
    QVERIFY(visualiser);
             << visualiser->scrollArea()->isVisible();
    QTRY_VERIFY_WITH_TIMEOUT(visualiser->scrollArea()->isVisible() &&
                                 visualiser->scrollArea()->size() == visualiser->size(),
                             20000);
    QVERIFY(saveScreenshot(&window, "playback_window"));
}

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
    QCOMPARE(widget->player()->duration(), qint64(8000));
    QTRY_COMPARE_WITH_TIMEOUT(liveClusters(scenery), 0, 10000);

    // Missing and empty files change nothing.
    widget->loadFile(second);
    QFile empty(m_dir.filePath("empty.kxplay"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    widget->loadFile(empty.fileName());
    widget->loadFile(m_dir.filePath("missing.kxplay"));
    QCOMPARE(scenery->clusterCount(), 1);
}

int main(int argc, char **argv)
{
    // Mesa's software renderer on the test's own X display.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QApplication app(argc, argv);
    TestPlaybackWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playbackwindow.moc"
