// test-labels: gui
#include "core/appproperties.h"
#include "core/consolemapping.h"
#include "core/labjack.h"
#include "core/ui/consolemappingwidget.h"
#include "framework/fakedesk.h"
#include "framework/screenshot.h"
#include "platform/labjack/labjackdriver.h"

#include <QCheckBox>
#include <QLCDNumber>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QtTest>

namespace {
// Too long to elapse during a test, so the pages change only through clicks and requestNewData().
const LabJack::Intervals kPageManualSteps{600000, 3600000};

// Returns null if the page has no display of that name. Callers use the result unchecked, so a
// renamed widget ends the test run with a crash.
QLCDNumber *lcd(QWidget *page, const QString &name)
{
    return page->findChild<QLCDNumber *>(name);
}

// The position in this list is the axis number, and removeButtons() relies on it: "xNumber" is
// axis 0, "speedControlNumber" axis 7.
const QStringList kAxisNumbers{"xNumber", "yNumber", "zNumber", "pNumber",
                               "tNumber", "rNumber", "cNumber", "speedControlNumber"};
} // namespace

// Each test builds a chain in which every object refers to the one before it: LabJack, mapping,
// page. They are locals declared in that order, so the page goes first and the LabJack last.
class TestConsoleMappingWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void formAsDesigned();
    void pageWithoutConsole();
    void teachingThroughThePage_data();
    void teachingThroughThePage();
    void removeButtons();
    void maintenanceTabShowsTheChannels();
    void screenshots();
};

void TestConsoleMappingWidget::init()
{
    // A mapping loads its axes from these settings, so without this a channel taught in one test
    // would show up on the pages of the next.
    AppProperties::appSettings().clear();
}

void TestConsoleMappingWidget::formAsDesigned()
{
    LabJack noDesk(nullptr, nullptr);
    ConsoleMapping mapping(&noDesk);
    ConsoleMappingWidget page(&mapping);
    QCOMPARE(page.windowTitle(), QString("Console Mapping"));
    auto *tabs = page.findChild<QTabWidget *>("tabWidget");
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QString("Mapping"));
    QCOMPARE(tabs->tabText(1), QString("Maintenance"));
    // The widgets are counted so that one added to or lost from the form is noticed. Of the 20
    // displays 8 belong to axes, and the 16 buttons are a change and a remove button for each
    // axis.
    QCOMPARE(page.findChildren<QLCDNumber *>().size(), 20);
    QCOMPARE(page.findChildren<QPushButton *>().size(), 16);
    auto *help = page.findChild<QLabel *>("messageLabel");
    QVERIFY(help && help->wordWrap());
    QVERIFY(help->text().startsWith("To change the settings, press the \"Change Mapping\" button"));
    for (QLCDNumber *number : page.findChildren<QLCDNumber *>()) {
        // The minimum and the maximum height are both 35, which fixes the height and lets only the
        // width grow.
        QCOMPARE(number->minimumSize(), QSize(150, 35));
        QCOMPARE(number->maximumHeight(), 35);
    }
}

// No console: every display 0, unmapped axes disabled, the check box clear.
void TestConsoleMappingWidget::pageWithoutConsole()
{
    LabJack noDesk(nullptr, nullptr);
    ConsoleMapping mapping(&noDesk);
    ConsoleMappingWidget page(&mapping);
    for (QLCDNumber *number : page.findChildren<QLCDNumber *>())
        QCOMPARE(number->intValue(), 0);
    for (const QString &name : kAxisNumbers) {
        QVERIFY2(!lcd(&page, name)->isEnabled(), qPrintable(name));
        // Flat marks an axis that is not being taught. An unmapped axis differs from a mapped one
        // by being disabled, not by its style.
        QCOMPARE(lcd(&page, name)->segmentStyle(), QLCDNumber::Flat);
    }
    QVERIFY(!page.findChild<QCheckBox *>("enableButtonCheck")->isChecked());
}

// Covers both ends of the range and the speed control. The low end, 0.5 volts, must show as +100
// too, because the taught direction counts as positive.
void TestConsoleMappingWidget::teachingThroughThePage_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("deflection");
    QTest::newRow("x backwards") << "xButton"
                                 << "xNumber"
                                 << "volts 8 0.5";
    QTest::newRow("circuit forwards") << "cButton"
                                      << "cNumber"
                                      << "volts 10 4.5";
    QTest::newRow("speed control") << "speedControlButton"
                                   << "speedControlNumber"
                                   << "volts 3 4.5";
}

// Clicking "Change Mapping" outlines and disables the axis at once; a full
// deflection makes it flat, enabled and positive, on every open page.
void TestConsoleMappingWidget::teachingThroughThePage()
{
    QFETCH(QString, button);
    QFETCH(QString, number);
    QFETCH(QString, deflection);
    FakeDesk desk;
    LabJack labJack(std::make_unique<LabJackDriver>(FakeDesk::path()), nullptr, kPageManualSteps);
    labJack.requestNewData();
    ConsoleMapping mapping(&labJack);
    ConsoleMappingWidget page(&mapping);
    // Both pages share one mapping and only the first is clicked, so the second can change only by
    // following the mapping.
    ConsoleMappingWidget secondPage(&mapping);

    QTest::mouseClick(page.findChild<QPushButton *>(button), Qt::LeftButton);
    for (ConsoleMappingWidget *shown : {&page, &secondPage}) {
        QCOMPARE(lcd(shown, number)->segmentStyle(), QLCDNumber::Outline);
        QVERIFY(!lcd(shown, number)->isEnabled());
    }

    desk.script(deflection);
    desk.script("port 8 0");
    // The deflection and the pressed button arrive in the same read, and one read must bring the
    // displays and the check box of both pages up to date.
    labJack.requestNewData();
    for (ConsoleMappingWidget *shown : {&page, &secondPage}) {
        QCOMPARE(lcd(shown, number)->segmentStyle(), QLCDNumber::Flat);
        QVERIFY(lcd(shown, number)->isEnabled());
        QCOMPARE(lcd(shown, number)->intValue(), 100);
        QVERIFY(shown->findChild<QCheckBox *>("enableButtonCheck")->isChecked());
    }
    // The check box is a display: a hand click lasts until the next data.
    auto *check = page.findChild<QCheckBox *>("enableButtonCheck");
    check->setChecked(false);
    // The mapping signals only when the desk has changed, so another input has to move before the
    // page refreshes the box. The button is still held, and the tick returns.
    desk.script("volts 9 3.0");
    labJack.requestNewData();
    QVERIFY(check->isChecked());
    desk.script("port 8 1");
    labJack.requestNewData();
    QVERIFY(!check->isChecked());
}

// Teaches all eight axes through their change buttons, then removes through the remove buttons
// whatever is still mapped.
void TestConsoleMappingWidget::removeButtons()
{
    FakeDesk desk;
    LabJack labJack(std::make_unique<LabJackDriver>(FakeDesk::path()), nullptr, kPageManualSteps);
    labJack.requestNewData();
    ConsoleMapping mapping(&labJack);
    ConsoleMappingWidget page(&mapping);
    const QStringList buttons{"xButton", "yButton", "zButton", "pButton",
                              "tButton", "rButton", "cButton", "speedControlButton"};
    const QStringList removes{"xRemove", "yRemove", "zRemove", "pRemove",
                              "tRemove", "rRemove", "cRemove", "speedControlRemove"};
    // The desk has four channels: the last four targets take the channels
    // of the first four, which clears those (the speed control included
    // among the takers, never among the cleared).
    const QStringList channels{"8", "9", "10", "3"};
    for (int axis = 0; axis < 8; ++axis) {
        QTest::mouseClick(page.findChild<QPushButton *>(buttons.at(axis)), Qt::LeftButton);
        QCOMPARE(mapping.mappingAxis(), axis == 7 ? 7 : axis);
        // The four channels are used twice: axis 1 gets channels.at(1), which is 9, and axis 5
        // gets 9 again because 5 % 4 is 1, which clears axis 1.
        desk.script("volts " + channels.at(axis % 4) + " 4.5");
        labJack.requestNewData();
        // Centred before the next axis is armed, or that axis could learn this channel instead of
        // its own.
        desk.script("volts " + channels.at(axis % 4) + " 2.5");
        labJack.requestNewData();
        QVERIFY(mapping.isMapped(axis));
    }
    for (int axis = 0; axis < 8; ++axis) {
        // Axes 0 to 3 have lost their channels to 4 to 7 by now, so only the last four are left to
        // remove.
        if (!mapping.isMapped(axis))
            continue;
        QTest::mouseClick(page.findChild<QPushButton *>(removes.at(axis)), Qt::LeftButton);
        QVERIFY(!mapping.isMapped(axis));
        QVERIFY(!lcd(&page, kAxisNumbers.at(axis))->isEnabled());
    }
}

void TestConsoleMappingWidget::maintenanceTabShowsTheChannels()
{
    FakeDesk desk;
    // The inputs are set before the first read and the page is built after it, so the page must
    // show the present values on opening, without waiting for a signal.
    desk.script("volts 8 1.0");
    desk.script("volts 3 3.0");
    desk.script("volts 10 0.5");
    LabJack labJack(std::make_unique<LabJackDriver>(FakeDesk::path()), nullptr, kPageManualSteps);
    labJack.requestNewData();
    ConsoleMapping mapping(&labJack);
    ConsoleMappingWidget page(&mapping);
    // The values do not grow in proportion to the voltage. Measured from the middle at 2.5, half a
    // volt gives 7, one and a half give 80 and two give the full 100.
    QCOMPARE(lcd(&page, "joystick_8")->intValue(), -80);
    QCOMPARE(lcd(&page, "joystick_3")->intValue(), 7);
    QCOMPARE(lcd(&page, "joystick_10")->intValue(), -100);
    // Channels that the script did not touch show 0.
    QCOMPARE(lcd(&page, "joystick_0")->intValue(), 0);
    QCOMPARE(lcd(&page, "joystick_11")->intValue(), 0);
}

void TestConsoleMappingWidget::screenshots()
{
    FakeDesk desk;
    desk.script("volts 8 1.0");
    desk.script("volts 3 3.0");
    desk.script("volts 10 0.5");
    desk.script("port 8 0");
    LabJack labJack(std::make_unique<LabJackDriver>(FakeDesk::path()), nullptr, kPageManualSteps);
    labJack.requestNewData();
    ConsoleMapping mapping(&labJack);
    mapping.startMapping(0);
    // Channel 10 is already at 0.5 volts, so this read finds two fully deflected channels, 9 and
    // 10.
    desk.script("volts 9 0.5");
    labJack.requestNewData();
    // No read follows, so y is still waiting for its deflection when the pictures are taken, next
    // to the other axes in their usual look.
    mapping.startMapping(1);
    ConsoleMappingWidget page(&mapping);
    // A fixed size keeps the pictures alike from run to run.
    page.resize(720, 560);
    QVERIFY(saveScreenshot(&page, "console_mapping_mapping_tab"));
    page.findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    QVERIFY(saveScreenshot(&page, "console_mapping_maintenance_tab"));
}

// Widgets need a QApplication, which this macro creates; the variant without a GUI would not do
// here.
QTEST_MAIN(TestConsoleMappingWidget)
#include "tst_consolemappingwidget.moc"
