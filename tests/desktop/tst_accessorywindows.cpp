// test-display: xvfb
// test-labels: gui
#include <QtTest>

#include "desktop/accessories/scribblearea.h"
#include "desktop/accessories/scribblewidget.h"
#include "desktop/floatingapp.h"
#include "desktopworld.h"
#include "framework/scriptedprompt.h"

class TestAccessoryWindows : public QObject
{
    Q_OBJECT

private slots:
    // Each accessory kind opens through the window manager with its
    // accessory as content and the window titled after it.
    void windowKinds_data()
    {
        // Enum values travel as int, which needs no metatype declaration, and are cast back in the
        // test function.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("title");
        QTest::newRow("calculator") << int(FloatingWindow::WidgetCalculator) << "Calculator"
                                    << "Calculator";
        QTest::newRow("calendar") << int(FloatingWindow::WidgetCalendar) << "Calendar"
                                  << "Calendar";
        QTest::newRow("digital clock") << int(FloatingWindow::WidgetDigitalClock) << "DigitalClock"
                                       << "";
        QTest::newRow("encoder scaling")
            << int(FloatingWindow::WidgetEncoderScalingCalculator) << "EncoderScalingCalculator"
            << "Encoder Calculator";
        QTest::newRow("stopwatch") << int(FloatingWindow::WidgetStopWatch) << "StopWatch"
                                   << "StopWatch";
        QTest::newRow("movie player") << int(FloatingWindow::WidgetMoviePlayer) << "MoviePlayer"
                                      << "Movie Player";
        QTest::newRow("scribble pad") << int(FloatingWindow::WidgetScribble) << "ScribbleWidget"
                                      << "Scribble";
        QTest::newRow("chat") << int(FloatingWindow::WidgetChat) << "ChatWidget"
                              << "";
    }
    void windowKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, className);
        QFETCH(QString, title);
        // Floating mode, because the title is read from the window's floatingApp() below.
        DesktopWorld world(AppProperties::Floating);
        world.skin->resize(800, 600);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();
        const auto type = static_cast<FloatingWindow::WidgetType>(kind);
        world.manager->openUuid(type, QUuid());
        FloatingWindow *window = world.first(type);
        QVERIFY(window);
        QVERIFY(window->content());
        // className() gives the most derived class that has Q_OBJECT, so an accessory without the
        // macro would report its base class and fail here.
        QCOMPARE(QString::fromLatin1(window->content()->metaObject()->className()), className);
        QCOMPARE(window->content()->parentWidget() != nullptr, true);
        QVERIFY(window->floatingApp());
        // Polled for up to 10 s, so a title that is set only after opening still passes.
        QTRY_COMPARE_WITH_TIMEOUT(window->floatingApp()->windowTitle(), title, 10000);
    }

    // Closing the window that holds a drawn scribble pad asks first, in
    // either window mode: Cancel keeps the window and the drawing, Discard
    // closes it.
    void scribbleWindowAsksOnClose_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("floating") << int(AppProperties::Floating);
        QTest::newRow("desktop") << int(AppProperties::Desktop);
    }
    void scribbleWindowAsksOnClose()
    {
        QFETCH(int, mode);
        DesktopWorld world(static_cast<AppProperties::WindowMode>(mode));
        world.skin->resize(1000, 800);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();
        world.manager->openUuid(FloatingWindow::WidgetScribble, QUuid());
        FloatingWindow *window = world.first(FloatingWindow::WidgetScribble);
        QVERIFY(window);
        auto *pad = qobject_cast<ScribbleWidget *>(window->content());
        QVERIFY(pad);
        // The widget to close depends on the mode: the floatingApp() top level when floating, the
        // FloatingWindow itself on the desktop.
        QWidget *holder = mode == AppProperties::Floating ? static_cast<QWidget *>(window->floatingApp())
                                                          : static_cast<QWidget *>(window);
        QVERIFY(holder);
        // Without this wait, the later checks that the holder stays visible or gets hidden would
        // prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(holder->isVisible(), 10000);
        pad->area()->clearImage(); // a change not saved yet

        ScriptedPrompt prompt;
        // Answers are used in order: the first close() gets Cancel, the second Discard.
        prompt.buttonAnswers << Prompt::Cancel << Prompt::Discard;
        // QWidget::close() returns false when the close event is ignored, which is how Cancel
        // shows up here.
        QVERIFY(!holder->close());
        QVERIFY(holder->isVisible());
        QVERIFY(pad->area()->isModified());
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.first().title, QStringLiteral("Scribble"));
        QVERIFY(holder->close());
        QVERIFY(!holder->isVisible());
        // One prompt per close attempt: 1 after Cancel, 2 after Discard. The pad is no longer
        // touched at this point, as closing may have released it.
        QCOMPARE(prompt.calls.size(), 2);
        QVERIFY(prompt.allAnswered());
    }
};

QTEST_MAIN(TestAccessoryWindows)
#include "tst_accessorywindows.moc"
