// test-display: xvfb
// test-labels: gui
// test-timeout: 180
#include <QtTest>

#include "desktop/floatingapp.h"
#include "desktopworld.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "logic/ui/actionsetup.h"
#include "logic/ui/buttonsetup.h"
#include "logic/ui/indicatorsetup.h"
#include "logic/ui/iosettings.h"
#include "logic/ui/iosetup.h"
#include "logic/ui/iotable.h"
#include "motion/items.h"

#include <QHeaderView>
#include <QProcess>
#include <QPushButton>

// The IO and logic setup windows (kinds 12, 34, 38, 40) and the IO editor
// (kind 73) opened through the window manager in floating windows on a real
// X display: a double-click on an IO row head opens its editor, and Next
// rebinds the same editor in the same window.
class IOSetupWindowsTest : public QObject
{
    Q_OBJECT

    template <typename Content> static Content *contentOf(FloatingWindow *window)
    {
        // A missing window, a window without content and content of another class all give null
        // here, so one QVERIFY on the result covers the three cases.
        return window ? qobject_cast<Content *>(window->content()) : nullptr;
    }

private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    void setupWindowsAndEditor()
    {
        // Floating mode matters beyond the look: the code below calls floatingApp() on the setup
        // and editor windows and uses the result without a null check.
        DesktopWorld world(AppProperties::Floating);
        world.skin->resize(800, 600);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();
        Items *items = world.show->items();
        // Two IOs are the fewest that let the test tell a step from a wrap: index 1 is the last,
        // index 0 the first.
        for (int i = 0; i < 2; ++i)
            items->addIo(false)->setInformation(IO::ColIp, QStringLiteral("127.0.0.1"), false);

        world.manager->openIOSetup();
        FloatingWindow *setupWindow = world.first(FloatingWindow::WidgetIOSetup);
        auto *setup = contentOf<IOSetup>(setupWindow);
        QVERIFY(setup);
        QCOMPARE(setup->table()->rowCount(), 2);
        QVERIFY(QTest::qWaitForWindowExposed(setupWindow->floatingApp()));

        // The three logic windows are opened with a null uuid, and the test asks only that each
        // kind built content of its own class.
        world.manager->openUuid(FloatingWindow::WidgetActionSetup, QUuid());
        QVERIFY(contentOf<ActionSetup>(world.first(FloatingWindow::WidgetActionSetup)));
        world.manager->openUuid(FloatingWindow::WidgetIndicatorSetup, QUuid());
        QVERIFY(contentOf<IndicatorSetup>(world.first(FloatingWindow::WidgetIndicatorSetup)));
        world.manager->openUuid(FloatingWindow::WidgetButtonSetup, QUuid());
        QVERIFY(contentOf<ButtonSetup>(world.first(FloatingWindow::WidgetButtonSetup)));

        // The header's signal is emitted directly instead of clicking at a pixel position.
        // Sections count from 0, so section 1 is the second IO and the editor must show
        // ios()->at(1).
        emit setup->table()->verticalHeader()->sectionDoubleClicked(1);
        FloatingWindow *editorWindow = world.first(FloatingWindow::WidgetIOSettings);
        auto *editor = contentOf<IOSettings>(editorWindow);
        QVERIFY(editor);
        QCOMPARE(editor->io(), items->ios()->at(1));
        QVERIFY(QTest::qWaitForWindowExposed(editorWindow->floatingApp()));
        // The left edges end up 660 pixels apart, so a setup window no wider than that is not
        // covered by the editor in the grab.
        setupWindow->floatingApp()->move(20, 40);
        editorWindow->floatingApp()->move(680, 40);

        // The editor shows index 1 of 2, so Next finds no later IO and has to go to index 0. The
        // checks below want a new uuid on the window but the same editor pointer.
        QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonNext"), Qt::LeftButton);
        QCOMPARE(editorWindow->uuid(), items->ios()->first()->getUuid());
        QCOMPARE(contentOf<IOSettings>(editorWindow), editor);
        QCOMPARE(editor->io(), items->ios()->first()); // wrapped

        QTest::qWait(300); // let the window manager paint before the grab
        QProcess grabber;
        grabber.start(QCoreApplication::applicationDirPath() + "/tarvel_grab",
                      {screenshotFolder() + QStringLiteral("/iosetupwindows.png")});
        // This also returns false when the program could not be started, and the exit code means
        // something only once the process has finished.
        QVERIFY(grabber.waitForFinished(60000));
        QCOMPARE(grabber.exitCode(), 0);
    }
};

QTEST_MAIN(IOSetupWindowsTest)
#include "tst_iosetupwindows.moc"
