// test-labels: gui
#include <QtTest>

#include "desktop/accessories/movieplayer.h"
#include "framework/imagepeer.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

// The movie player plays GIFs written by an independent library (PIL):
// three frames of red, green and blue, and a single red frame.
namespace {

// The first button whose tool tip matches exactly is returned, or null if there is none. The tool
// tips serve as the buttons' identifiers here, so rewording one in the player breaks these tests.
QToolButton *movieButton(MoviePlayer *player, const QString &toolTip)
{
    for (QToolButton *button : player->findChildren<QToolButton *>()) {
        if (button->toolTip() == toolTip)
            return button;
    }
    return nullptr;
}

// The colour in the middle of the movie's current frame.
QColor movieCentre(MoviePlayer *player)
{
    // Without a frame the image is null and an invalid colour comes back, which equals none of the
    // expected ones. For the 64 by 48 test movies the pixel read is (32, 24).
    const QImage frame = player->movie()->currentImage();
    return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

// The position in the list is the frame number, so the colour at a slider position can be looked
// up directly.
const QList<QColor> &movieFrameColours()
{
    static const QList<QColor> colours{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    return colours;
}

} // namespace

// The test files are written once and then only read. Each test makes its own player and drives it
// through its real buttons, slider and boxes, while a ScriptedPrompt answers the file dialog and
// records how it was called. The movie's state is read straight from player.movie() and compared
// with what the controls show.
class TestMoviePlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A subfolder lets openFolder tell the folder of the last chosen file apart from the
        // folder above it.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("clips")));
        QString error;
        QVERIFY2(ImagePeer::writeGif(path("clips/three.gif"), 3, QSize(64, 48), &error), qPrintable(error));
        QVERIFY2(ImagePeer::writeGif(path("one.gif"), 1, QSize(64, 48), &error), qPrintable(error));
        QFile broken(path("broken.gif"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The content starts with a GIF signature, so the file looks like a GIF at first and fails
        // only when the picture data is needed.
        broken.write("GIF89a but nothing of a picture follows");
    }

    // Before any movie: only Open File and Quit work; the slider is off.
    void beforeAnyMovie()
    {
        MoviePlayer player;
        QCOMPARE(player.windowTitle(), QStringLiteral("Movie Player"));
        QCOMPARE(player.size(), QSize(400, 400));
        QCOMPARE(player.findChild<QLabel *>(QStringLiteral("movieLabel"))->text(),
                 QStringLiteral("No movie loaded"));
        // With CacheAll, QMovie keeps the frames it has decoded, which matters for slider jumps
        // back to an earlier frame.
        QCOMPARE(player.movie()->cacheMode(), QMovie::CacheAll);
        const QStringList tips{"Open File", "Play", "Pause", "Stop", "Quit"};
        for (const QString &tip : tips) {
            QToolButton *button = movieButton(&player, tip);
            QVERIFY2(button, qPrintable(tip));
            QVERIFY2(!button->icon().isNull(), qPrintable(tip));
            QCOMPARE(button->iconSize(), QSize(36, 36));
            // This one comparison covers both sides: Open File and Quit must be enabled, while
            // Play, Pause and Stop must not be.
            QCOMPARE(button->isEnabled(), tip == "Open File" || tip == "Quit");
        }
        QVERIFY(movieButton(&player, "Pause")->isCheckable());
        QVERIFY(!player.findChild<QSlider *>(QStringLiteral("frameSlider"))->isEnabled());
    }

    // What each file leaves: a readable movie shows its first frame; Play
    // needs more than one frame and a movie that is not running; an
    // unreadable file leaves Play and the slider off, without a message.
    void opens_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("valid");
        // The slider's maximum is the last frame number, one less than the frame count: three
        // frames give 2 and one frame gives 0. Unreadable files also give 0, so the `valid` column
        // is needed to tell them from a single frame.
        QTest::addColumn<int>("sliderMaximum");
        QTest::addColumn<bool>("playWhenStopped");
        QTest::newRow("three frames") << "clips/three.gif" << true << 2 << true;
        QTest::newRow("one frame") << "one.gif" << true << 0 << false;
        QTest::newRow("not a picture") << "broken.gif" << false << 0 << false;
        QTest::newRow("missing file") << "none.gif" << false << 0 << false;
    }
    void opens()
    {
        QFETCH(QString, file);
        QFETCH(bool, valid);
        QFETCH(int, sliderMaximum);
        QFETCH(bool, playWhenStopped);
        ScriptedPrompt prompt;
        // The answer is queued before the click, since the dialog is asked for while the click is
        // being handled; the call is already counted on the line after it.
        prompt.openFileAnswers << path(file);
        MoviePlayer player;
        player.show();
        auto *slider = player.findChild<QSlider *>(QStringLiteral("frameSlider"));
        QToolButton *play = movieButton(&player, "Play");
        QToolButton *stop = movieButton(&player, "Stop");
        movieButton(&player, "Open File")->click();
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(player.movie()->isValid(), valid);
        if (valid) {
            // No events are processed between the click and this check, so the movie's timer
            // cannot have moved it past the first frame.
            QCOMPARE(movieCentre(&player), movieFrameColours().first());
            QCOMPARE(player.findChild<QLabel *>(QStringLiteral("movieLabel"))->movie(), player.movie());
        }
        QCOMPARE(slider->isEnabled(), valid);
        QCOMPARE(slider->maximum(), sliderMaximum);
        // Whether the movie is still running here depends on the file, so Stop is clicked only if
        // it is. Both paths then meet at NotRunning, where the final button states are checked.
        if (player.movie()->state() != QMovie::NotRunning) {
            QVERIFY(!play->isEnabled());
            QVERIFY(stop->isEnabled());
            stop->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(player.movie()->state(), QMovie::NotRunning, 10000);
        // Play comes back for the three-frame movie only. A single frame leaves nothing to play,
        // even though that file is valid.
        QCOMPARE(play->isEnabled(), playWhenStopped);
        QVERIFY(!stop->isEnabled());
        QVERIFY(!movieButton(&player, "Pause")->isEnabled());
        QCOMPARE(prompt.calls.size(), 1); // no message, whatever the file
    }

    // The three-frame movie runs through its frames; Pause holds it, and
    // the slider jumps to a frame whether the movie is paused or running.
    void playsAndJumps()
    {
        ScriptedPrompt prompt;
        prompt.openFileAnswers << path("clips/three.gif");
        MoviePlayer player;
        player.show();
        auto *slider = player.findChild<QSlider *>(QStringLiteral("frameSlider"));
        QToolButton *pause = movieButton(&player, "Pause");
        movieButton(&player, "Open File")->click();
        // Opening is enough to start playback; Play was not clicked.
        QCOMPARE(player.movie()->state(), QMovie::Running);
        QSet<int> seen;
        // The connection is made after opening, when frame 0 has already been shown. Finding 0 in
        // the set therefore means that the movie went round and began again.
        connect(player.movie(), &QMovie::frameChanged, this, [&seen](int frame) { seen.insert(frame); });
        QTRY_COMPARE_WITH_TIMEOUT(seen, (QSet<int>{0, 1, 2}), 20000);

        pause->click();
        QCOMPARE(player.movie()->state(), QMovie::Paused);
        QVERIFY(pause->isChecked());
        QVERIFY(movieButton(&player, "Stop")->isEnabled());
        // The target always differs from the current frame, because a slider set to the value it
        // already has emits no change. Paused on frame 2, for example, it is (2 + 1) % 3 = 0, a
        // jump backwards.
        const int target = (player.movie()->currentFrameNumber() + 1) % 3;
        slider->setValue(target);
        QCOMPARE(player.movie()->currentFrameNumber(), target);
        QCOMPARE(movieCentre(&player), movieFrameColours().at(target));
        QCOMPARE(slider->value(), target);

        // Pause works as a toggle: the second click resumes the movie and clears the checked
        // state.
        pause->click();
        QCOMPARE(player.movie()->state(), QMovie::Running);
        QVERIFY(!pause->isChecked());
        // Two frames on, modulo 3, is again never the current frame: from 1 it gives 0. The
        // comparisons follow without returning to the event loop, so the running movie cannot
        // advance between the jump and the checks.
        const int runningTarget = (player.movie()->currentFrameNumber() + 2) % 3;
        slider->setValue(runningTarget);
        QCOMPARE(player.movie()->currentFrameNumber(), runningTarget);
        QCOMPARE(movieCentre(&player), movieFrameColours().at(runningTarget));
    }

    // The speed box holds 1 to 9999 percent and sets the movie's speed;
    // typed values outside that are refused.
    void speed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("speed");
        QTest::newRow("twice as fast") << "200" << 200;
        QTest::newRow("slowest") << "1" << 1;
        QTest::newRow("fastest") << "9999" << 9999;
        // Zero is below the minimum, so Enter does not accept it and the box goes back to 100, the
        // value it had before typing.
        QTest::newRow("zero refused") << "0" << 100;
        // Refusal works key by key: 1000 is within range, the fifth digit would make 10000 and is
        // dropped, and 1000 stays.
        QTest::newRow("past the maximum refused") << "10000" << 1000;
        // The box has no negative range, so the minus sign is refused as it is typed and the 5
        // after it is taken alone.
        QTest::newRow("negative refused") << "-5" << 5;
    }
    void speed()
    {
        QFETCH(QString, typed);
        QFETCH(int, speed);
        MoviePlayer player;
        auto *spin = player.findChild<QSpinBox *>(QStringLiteral("speedSpinBox"));
        QCOMPARE(spin->value(), 100);
        QCOMPARE(spin->suffix(), QStringLiteral("%"));
        // With the old number selected, the typed text replaces 100 instead of being added to it.
        // The suffix is not part of the selection.
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        // Enter makes the box settle on a valid value, which is what turns an unfinished entry
        // such as 0 back into the previous one.
        QTest::keyClick(spin, Qt::Key_Enter);
        QCOMPARE(spin->value(), speed);
        QCOMPARE(player.movie()->speed(), speed);
    }

    // The open dialog starts in "movies", then in the folder of the last
    // file chosen; a cancelled dialog changes nothing.
    void openFolder()
    {
        ScriptedPrompt prompt;
        // The answers are used up in order, one for each click: a file in "clips", an empty string
        // for a cancelled dialog, and a file in the folder above.
        prompt.openFileAnswers << path("clips/three.gif") << QString() << path("one.gif");
        MoviePlayer player;
        QToolButton *open = movieButton(&player, "Open File");
        open->click();
        open->click();
        QCOMPARE(player.movie()->fileName(), path("clips/three.gif"));
        open->click();
        QCOMPARE(prompt.calls.size(), 3);
        QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::OpenFile);
        QCOMPARE(prompt.calls.at(0).title, QStringLiteral("Open a Movie"));
        QCOMPARE(prompt.calls.at(0).parent, &player);
        QCOMPARE(prompt.calls.at(0).startPath, QStringLiteral("movies"));
        QCOMPARE(prompt.calls.at(1).startPath, path("clips"));
        // The cancelled second dialog left the remembered folder alone, so the third starts in
        // "clips" as well. Only then does choosing one.gif move it to the parent folder.
        QCOMPARE(prompt.calls.at(2).startPath, path("clips"));
        QCOMPARE(player.currentMovieDirectory(), m_dir.path());
        QCOMPARE(player.movie()->fileName(), path("one.gif"));
    }

    // "Fit to Window" scales the frame to the label, and back.
    void fitToWindow()
    {
        MoviePlayer player;
        // The check box is looked up by type alone, so a second one in the player would make this
        // lookup ambiguous.
        auto *fit = player.findChild<QCheckBox *>();
        auto *label = player.findChild<QLabel *>(QStringLiteral("movieLabel"));
        QVERIFY(!label->hasScaledContents());
        fit->click();
        QVERIFY(label->hasScaledContents());
        fit->click();
        QVERIFY(!label->hasScaledContents());
    }

    // The movie is paused before the slider selects frame 1, so the picture holds the green frame
    // and does not depend on timing.
    void movieScreenshot()
    {
        ScriptedPrompt prompt;
        prompt.openFileAnswers << path("clips/three.gif");
        MoviePlayer player;
        movieButton(&player, "Open File")->click();
        movieButton(&player, "Pause")->click();
        player.findChild<QSlider *>(QStringLiteral("frameSlider"))->setValue(1);
        player.findChild<QCheckBox *>()->click();
        QVERIFY(saveScreenshot(&player, QStringLiteral("accessory_movieplayer")));
    }

private:
    // Only the name is put together; nothing is created or checked. This is how "none.gif" can
    // stand for a file that does not exist.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The folder and its files are shared by all tests and removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestMoviePlayer)
#include "tst_movieplayer.moc"
