/*
 * Runs a DriveWatcher over temporary folders, where each subfolder of a root counts as a drive,
 * and over the real mount points of the machine. The tests call setRoots() and start() first, then
 * change the file system and compare the signal spies with drives(). Calling poll() by hand makes
 * a change visible at a known moment; one test leaves the polling to the watcher and its event
 * loop instead.
 */
#include <QtTest>

#include <QDir>
#include <QTemporaryDir>

#include "platform/drivewatcher/drivewatcher.h"

class DriveWatcherTest : public QObject
{
    Q_OBJECT
private slots:
    void reportsArrivalsAndRemovals()
    {
        QTemporaryDir rootA, rootB;
        QVERIFY(QDir(rootA.path()).mkdir(QStringLiteral("present")));
        // A plain file beside the folder must not be listed: the exact comparison of drives()
        // below would fail if it were.
        QFile file(rootA.filePath(QStringLiteral("not-a-volume")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        DriveWatcher watcher;
        watcher.setRoots({rootA.path(), rootB.path()}, DriveWatcher::Mode::Folders);
        // The spies are attached before start(), so a report sent by start() itself would also be
        // counted.
        QSignalSpy added(&watcher, &DriveWatcher::deviceAdded);
        QSignalSpy removed(&watcher, &DriveWatcher::deviceRemoved);
        QSignalSpy changed(&watcher, &DriveWatcher::deviceChanged);
        watcher.start();

        // Present at start: known, not reported.
        const QString present = rootA.filePath(QStringLiteral("present")) + QLatin1Char('/');
        QCOMPARE(watcher.drives(), QStringList{present});
        watcher.poll();
        QCOMPARE(added.count(), 0);

        // One arrival and one removal, in different roots, fall between two polls. A single poll()
        // has to report both, each once, and not as a change.
        QVERIFY(QDir(rootB.path()).mkdir(QStringLiteral("usb")));
        QVERIFY(QDir(rootA.path()).rmdir(QStringLiteral("present")));
        watcher.poll();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), present);
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.at(0).at(0).toString(), rootB.filePath(QStringLiteral("usb")) + QLatin1Char('/'));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(watcher.drives(), QStringList{rootB.filePath(QStringLiteral("usb")) + QLatin1Char('/')});
    }

    void pollsOnItsOwn()
    {
        QTemporaryDir root;
        DriveWatcher watcher;
        watcher.setRoots({root.path()}, DriveWatcher::Mode::Folders);
        watcher.setPollInterval(20);
        QSignalSpy added(&watcher, &DriveWatcher::deviceAdded);
        watcher.start();
        QVERIFY(watcher.isRunning());
        // Created after start(), because folders that exist at that point are not reported.
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("stick")));
        // wait() runs the event loop for at most 5 s. Nothing here calls poll(), so the signal
        // must come from the watcher's own polling.
        QVERIFY(added.wait(5000));
        QVERIFY(added.at(0).at(0).toString().endsWith(QStringLiteral("/stick/")));
        watcher.stop();
        QVERIFY(!watcher.isRunning());
    }

    void setRootsWhileRunningReportsNothing()
    {
        QTemporaryDir first, second;
        QVERIFY(QDir(second.path()).mkdir(QStringLiteral("old")));
        DriveWatcher watcher;
        watcher.setRoots({first.path()}, DriveWatcher::Mode::Folders);
        watcher.start();
        QSignalSpy added(&watcher, &DriveWatcher::deviceAdded);
        watcher.setRoots({second.path()}, DriveWatcher::Mode::Folders);
        watcher.poll();
        QCOMPARE(added.count(), 0);
        // "old" is listed although no signal announced it: new roots are taken in as a fresh
        // starting state.
        QCOMPARE(watcher.drives().size(), 1);
    }

    void mountPointsBelowRootsOnly()
    {
        // The real mounts of this machine: whatever is listed lies strictly
        // below a root and ends in "/".
        DriveWatcher watcher;
        watcher.setRoots({QStringLiteral("/")}, DriveWatcher::Mode::MountPoints);
        watcher.start();
        // An empty list passes as well, so the test does not need the machine to have anything
        // mounted.
        for (const QString &drive : watcher.drives()) {
            QVERIFY(drive.endsWith(QLatin1Char('/')));
            QVERIFY(drive != QStringLiteral("/"));
        }
        // The watcher is still running, so drives() must follow the new roots without another
        // start() or poll().
        watcher.setRoots(DriveWatcher::defaultRoots());
        for (const QString &drive : watcher.drives()) {
            QVERIFY2(drive.startsWith(QStringLiteral("/media/")) ||
                         drive.startsWith(QStringLiteral("/run/media/")) ||
                         drive.startsWith(QStringLiteral("/mnt/")),
                     qPrintable(drive));
        }
    }
};

QTEST_GUILESS_MAIN(DriveWatcherTest)
#include "tst_drivewatcher.moc"
