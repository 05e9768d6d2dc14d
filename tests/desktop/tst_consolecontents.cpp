// test-labels: gui
#include <QtTest>

#include "core/consolemapping.h"
#include "core/ui/consolemappingwidget.h"
#include "formsworld.h"

#include <QLCDNumber>

// The content factory's row of the console mapping page (kind 42), opened
// through the window manager of a front end.
class ConsoleContentsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    // The page shows the application's own mapping and follows it.
    void pageOnTheApplicationsMapping()
    {
        FormsWorld world({}, true);
        world.open(FloatingWindow::WidgetConsoleMapping);
        FloatingWindow *window = world.first(FloatingWindow::WidgetConsoleMapping);
        QVERIFY(window && window->isVisible());
        auto *page = qobject_cast<ConsoleMappingWidget *>(window->content());
        QVERIFY(page);
        QCOMPARE(page->windowTitle(), QString("Console Mapping"));
        QVERIFY(window->isAncestorOf(page));

        ConsoleMapping *mapping = world.appData->consoleMapping();
        QVERIFY(mapping);
        auto *x = page->findChild<QLCDNumber *>("xNumber");
        QCOMPARE(x->segmentStyle(), QLCDNumber::Flat);
        mapping->startMapping(0);
        QCOMPARE(x->segmentStyle(), QLCDNumber::Outline);
        mapping->endMapping();
        QCOMPARE(x->segmentStyle(), QLCDNumber::Flat);
    }
};

QTEST_MAIN(ConsoleContentsTest)
#include "tst_consolecontents.moc"
