// test-labels: gui
// test-display: xvfb
#include <QtTest>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

// A test registered with a display of its own runs on a real X server of
// the size the window placement is specified for.
class XvfbDisplayTest : public QObject
{
    Q_OBJECT
private slots:
    void platformAndScreen()
    {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QVERIFY(qEnvironmentVariable("DISPLAY").startsWith(':'));
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QCOMPARE(screen->geometry(), QRect(0, 0, 1920, 1080));
        QCOMPARE(screen->depth(), 24);
    }

    // A shown top-level window is mapped and what it paints reaches the
    // screen.
    void shownWindowIsMapped()
    {
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(200, 30, 40));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.setGeometry(200, 150, 320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
        QVERIFY(window.windowHandle()->isExposed());
        QScreen *screen = QGuiApplication::primaryScreen();
        QTRY_COMPARE_WITH_TIMEOUT(
            screen->grabWindow(0, window.geometry().center().x(), window.geometry().center().y(), 1, 1)
                .toImage()
                .pixelColor(0, 0),
            QColor(200, 30, 40), 30000);
    }
};

QTEST_MAIN(XvfbDisplayTest)
#include "tst_xvfbdisplay.moc"
