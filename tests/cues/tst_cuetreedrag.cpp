// test-display: xvfb
// test-labels: gui
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/ui/cuetree.h"
#include "framework/mirrorpair.h"
#include "show/showdata.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {
constexpr int kDragWait = 30000; // ms; generous bound on a loaded machine
} // namespace

// One drag of a cue row with real X pointer events (XTEST, from xdotool) on
// the test's own X display, so the platform's drag loop runs end to end:
// press, motion past the drag distance, release over empty space; the tree
// sends the move, and the back end's echo leaves the row at the top level.
class CueTreeDragTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (the registration runs this test on Xvfb)");
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            QFAIL("xdotool is missing (scripts/install-deps.sh installs it)");
    }

    void realDragMovesTheCue()
    {
        auto pair = MirrorPair::create(MirrorPair::TimeModule);
        SimpleCue *back = pair->backEnd()->simpleCue();
        Cue *a = back->addCue(false, nullptr);
        a->setName("A", false);
        Cue *a1 = back->addCue(false, a);
        a1->setName("A1", false);
        Cue *a2 = back->addCue(false, a);
        a2->setName("A2", false);
        SimpleCue *mirror = pair->mirror()->simpleCue();
        QTRY_VERIFY_WITH_TIMEOUT(mirror->findCue(a2->uuid()) && mirror->findCue(a2->uuid())->parentCue(),
                                 kDragWait);

        CueTree tree;
        tree.setSimpleCue(mirror, QUuid());
        tree.setWindowTitle("Cues");
        tree.setGeometry(200, 200, 320, 360);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        tree.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(tree.itemOfCue(a2->uuid()) &&
                                     !tree.visualItemRect(tree.itemOfCue(a2->uuid())).isEmpty(),
                                 kDragWait);

        const QPoint from =
            tree.viewport()->mapToGlobal(tree.visualItemRect(tree.itemOfCue(a2->uuid())).center());
        const QPoint to = tree.viewport()->mapToGlobal(QPoint(40, tree.viewport()->height() - 20));
        const auto xy = [](const QPoint &p) {
            return QStringList{QString::number(p.x()), QString::number(p.y())};
        };
        QStringList args;
        args << "mousemove" << xy(from) << "sleep"
             << "0.3"
             << "mousedown"
             << "1"
             << "sleep"
             << "0.3";
        args << "mousemove" << xy(from + QPoint(0, 12)) << "sleep"
             << "0.3";
        args << "mousemove" << xy((from + to) / 2) << "sleep"
             << "0.3";
        args << "mousemove" << xy(to) << "sleep"
             << "0.3";
        args << "mousemove" << xy(to + QPoint(2, 2)) << "sleep"
             << "0.5"
             << "mouseup"
             << "1";
        QProcess xdotool;
        xdotool.start("xdotool", args);
        QVERIFY(xdotool.waitForStarted(kDragWait));

        QTRY_VERIFY_WITH_TIMEOUT(pair->commandsToBackEnd().contains("simplecue-move"), kDragWait);
        QTRY_VERIFY_WITH_TIMEOUT(!a2->parentCue(), kDragWait);
        QTRY_VERIFY_WITH_TIMEOUT(tree.itemOfCue(a2->uuid()) && !tree.itemOfCue(a2->uuid())->parent(),
                                 kDragWait);
        QCOMPARE(tree.topLevelItemCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(xdotool.state(), QProcess::NotRunning, kDragWait);
        QCOMPARE(xdotool.exitCode(), 0);
    }
};

QTEST_MAIN(CueTreeDragTest)
#include "tst_cuetreedrag.moc"
