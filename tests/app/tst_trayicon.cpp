// test-labels: gui
#include <QtTest>

#include <QAction>
#include <QMainWindow>
#include <QMenu>

#include "app/ui/trayicon.h"

// The server program's tray icon on a platform without a system tray (the
// offscreen tests): menu, image, signals and balloons still work.
class TrayIconTest : public QObject
{
    Q_OBJECT
private slots:
    void menuImageAndSignals()
    {
        QMainWindow window;
        window.setWindowTitle("TARVEL Server");
        TrayIcon tray(&window);
        QVERIFY(!tray.parent());
        QCOMPARE(tray.menu()->parent(), &window);
        QCOMPARE(tray.systemTrayIcon()->parent(), &window);
        QCOMPARE(tray.systemTrayIcon()->contextMenu(), tray.menu());

        QStringList texts;
        for (QAction *action : tray.menu()->actions())
            texts << action->text();
        QCOMPARE(texts, (QStringList{"&Restore", "&Quit"}));

        const QIcon image(QString::fromLatin1(TrayIcon::ImagePath));
        QVERIFY(!image.pixmap(32, 32).isNull());
        QVERIFY(!tray.systemTrayIcon()->icon().isNull());

        QSignalSpy restore(&tray, &TrayIcon::trayRestore);
        QSignalSpy quit(&tray, &TrayIcon::trayQuit);
        QSignalSpy clicked(&tray, &TrayIcon::trayMessageClicked);
        tray.restoreAction()->trigger();
        QCOMPARE(restore.count(), 1);
        QCOMPARE(quit.count(), 0);
        tray.quitAction()->trigger();
        QCOMPARE(quit.count(), 1);
        emit tray.systemTrayIcon()->messageClicked();
        QCOMPARE(clicked.count(), 1);

        // No tray here: the balloon goes to the debug output.
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("message:.*Backup written"));
        tray.showMessage("TARVEL Server", "Backup written", QSystemTrayIcon::Information, 1000);
    }

    // The window goes first (as at a shut-down in another order): the tray
    // object is left without menu and icon and still answers.
    void windowGoneFirst()
    {
        auto *window = new QMainWindow;
        TrayIcon tray(window);
        delete window;
        QVERIFY(!tray.systemTrayIcon());
        QVERIFY(!tray.menu());
        tray.showMessage("TARVEL Server", "still here");
        QSignalSpy quit(&tray, &TrayIcon::trayQuit);
        tray.quitAction()->trigger();
        QCOMPARE(quit.count(), 1);
    }
};

QTEST_MAIN(TrayIconTest)
#include "tst_trayicon.moc"
