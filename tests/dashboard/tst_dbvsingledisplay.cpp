// test-labels: gui
#include "dbvboardworld.h"

#include "dashboard/dataparameter.h"
#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvlayoutgrid.h"
#include "dashboard/ui/dbvstatedisplay.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "dashboard/ui/elementregistry.h"
#include "framework/testenv.h"

#include <QDir>
#include <QFontMetrics>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The size of a text as the fitting measures it in a room.
QSize measured(const DbvAdjustTextElement *text, int pointSize)
{
    // The font is a copy, so a test can probe a neighbouring size such as pointSize() + 1 without
    // changing the element or triggering a refit. Rectangle, flags and text still come from the
    // element, so call this after a pass has given it a rectangle.
    QFont font = text->font();
    font.setPointSize(pointSize);
    return QFontMetrics(font).boundingRect(text->rect(), text->textFlags(), text->text()).size();
}

// A board with a registered parameter fed one value.
struct DisplayWorld
{
    // The initialisers run in the order the members are declared, so manager has to stay declared
    // before board, which receives it here.
    DisplayWorld() : manager(new DbvDataManager), board(manager)
    {
        parameter = QSharedPointer<DataParameter>::create();
        parameter->setLabel(QStringLiteral("Lift 1 load"));
        parameter->setUnit(QStringLiteral("kg"));
        // Registration comes before any feed(), because values are addressed by the parameter's
        // uuid.
        manager->addParameter(parameter);
        // A single element is 4 x 4 cells here. The header and unit heights depend on this size,
        // so textSizes() replaces the row count with its own.
        board.layout()->setSingleElementColumns(4);
        board.layout()->setSingleElementRows(4);
    }
    // The time is fixed, so repeated feeds in one test share the timestamp 100.0, and the tests
    // expect the value fed last to be the one shown.
    void feed(qint32 value) { manager->addValue(parameter->uuid(), 100.0, DbvSampleValue::fromInt32(value)); }
    // A display of the kind on cells (column, row, width, height), bound to
    // the parameter unless told otherwise.
    template <typename Display> Display *add(const QRect &cells, bool bound = true)
    {
        // The display starts without a board and has no texts until initializeElement() runs, so
        // that call comes before placing, binding or reading it.
        auto *display = new Display(nullptr);
        display->initializeElement(&board);
        // The layout can refuse the cells. The caller then gets null, which is why some tests
        // verify the pointer before using it.
        if (!board.layout()->addElement(display, cells.x(), cells.y(), cells.width(), cells.height()))
            return nullptr;
        // Binding gives the display its parameter(0) and the config that goes with it. Pass false
        // to test the unbound look or to bind another parameter first.
        if (bound)
            display->addParameter(parameter);
        return display;
    }

    QSharedPointer<DbvDataManager> manager;
    TestBoard board;
    QSharedPointer<DataParameter> parameter;
};

} // namespace

// Each test builds its own board, changes settings or feeds values, runs board.pass() and then
// compares texts, colours and rectangles. The pass is what brings new values and geometry into the
// elements, so results read before it are still the old ones. Qt Test calls a slot ending in _data
// first and then runs the slot of the same name once per row.
class TstDbvSingleDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fitting_data();
    void fitting();
    void refitOnlyOnChange();
    void textSizes_data();
    void textSizes();
    void unitNeverLargerThanHeader();
    void headerOff();
    void horizontalKeepsBlocksStacked();
    void valueFormats_data();
    void valueFormats();
    void withoutParameter();
    void thresholdColours();
    void stateDisplay_data();
    void stateDisplay();
    void displaySettingsTypes_data();
    void displaySettingsTypes();
    void roundTrips_data();
    void roundTrips();
    void registry();
    void screenshots();
};

// Qt Test runs this slot once, ahead of all the test functions.
void TstDbvSingleDisplay::initTestCase()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
}

// Columns of 40 and rows of 20 pixels; texts without margins.
void TstDbvSingleDisplay::fitting_data()
{
    // The outcome names the branch that fitting() checks. The start size decides the direction of
    // the search: rows with a small start have to grow, those with a large one have to shrink.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("cells");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("outcome");
    // 24 x 24 cells are about 960 x 480 pixels, far more than two digits need at 24 points, so the
    // maximum stops the growth and not an edge.
    QTest::newRow("grows to the maximum") << "12" << QRect(0, 0, 24, 24) << 12 << 1 << 24 << "maximum";
    // About 120 x 40 pixels: 4 points leave room to grow, and 60 points would be too high, so the
    // result has to lie between the two.
    QTest::newRow("grows until an edge") << "1234.5" << QRect(0, 0, 3, 2) << 4 << 1 << 60 << "grown";
    // One row is 20 pixels high, too low for 40 points, so the size has to come down from the
    // start.
    QTest::newRow("shrinks to the first fit") << "1234.5" << QRect(0, 0, 2, 1) << 40 << 1 << 60 << "shrunk";
    // 400 wide letters do not fit 40 pixels even at the smallest size, so the search runs out of
    // sizes.
    QTest::newRow("hidden below one point")
        << QString(400, QLatin1Char('W')) << QRect(0, 0, 1, 1) << 8 << 1 << 24 << "hidden";
    // The minimum of 12 ends the search early. The text is hidden although a smaller size might
    // have fitted.
    QTest::newRow("hidden below the minimum") << "1234.5" << QRect(0, 0, 1, 1) << 20 << 12 << 24 << "hidden";
}

// The limits and the start size are set before the first pass, because that pass both places the
// element and fits the text. The checks then measure the text again independently, at the chosen
// size and at its neighbour.
void TstDbvSingleDisplay::fitting()
{
    QFETCH(QString, text);
    QFETCH(QRect, cells);
    QFETCH(int, start);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, outcome);
    TestBoard board;
    auto *element = new DbvAdjustTextElement(&board);
    element->setText(text);
    element->setPointSize(start);
    element->setMinimumFontSize(minimum);
    element->setMaximumFontSize(maximum);
    QVERIFY(board.layout()->addElement(element, cells.x(), cells.y(), cells.width(), cells.height()));
    board.pass();
    // The room is known only after the pass. An empty one would make the comparisons below
    // meaningless.
    const QSize room = element->rect().size();
    QVERIFY(!room.isEmpty());
    const int size = element->pointSize();
    if (outcome == "hidden") {
        QVERIFY(!element->visible());
        // A hidden text also asks for no space, so it does not hold its cell open in the layout.
        QCOMPARE(element->minimumOuterSizeHint(), QSize(0, 0));
        return;
    }
    QVERIFY(element->visible());
    const QSize at = measured(element, size);
    // The text reached the maximum while still strictly inside the room, which shows that the
    // limit ended the growth.
    if (outcome == "maximum") {
        QCOMPARE(size, maximum);
        QVERIFY(at.width() < room.width() && at.height() < room.height());
    } else if (outcome == "grown") {
        // Excluding both ends shows that the size was found by measuring, not taken from the start
        // or the maximum.
        QVERIFY2(size > start && size < maximum, qPrintable(QString::number(size)));
        // Strictly inside; one point more would touch an edge.
        QVERIFY(at.width() < room.width() && at.height() < room.height());
        const QSize next = measured(element, size + 1);
        QVERIFY(next.width() >= room.width() || next.height() >= room.height());
    } else {
        // Growing and shrinking treat the edge differently. A text exactly as wide as its room is
        // accepted on the way down but not on the way up, so the comparisons here are <= and >
        // where the branch above has < and >=.
        QVERIFY2(size < start, qPrintable(QString::number(size)));
        // The first size that fits, equality allowed.
        QVERIFY(at.width() <= room.width() && at.height() <= room.height());
        const QSize previous = measured(element, size + 1);
        QVERIFY(previous.width() > room.width() || previous.height() > room.height());
    }
}

// Measuring text is the costly part of a pass, so the test counts measurements. The counter is
// static and shared by all the elements, therefore differences are compared and not absolute
// numbers.
void TstDbvSingleDisplay::refitOnlyOnChange()
{
    TestBoard board;
    auto *element = new DbvAdjustTextElement(&board);
    element->setText("42");
    // A high maximum leaves the room to decide the size, so the fit has real searching to do.
    element->setMaximumFontSize(200);
    QVERIFY(board.layout()->addElement(element, 0, 0, 4, 4));
    board.pass();
    const int fitted = element->pointSize();
    const quint64 before = DbvAdjustTextElement::measurementCount();
    board.pass();
    board.pass();
    // Two passes with the same text, room and limits must not measure at all, and the size must
    // stay as it was.
    QCOMPARE(DbvAdjustTextElement::measurementCount(), before);
    QCOMPARE(element->pointSize(), fitted);
    // Always refit measures on every pass.
    element->setAlwaysRefit(true);
    board.pass();
    QVERIFY(DbvAdjustTextElement::measurementCount() > before);
    // Switched off again, so that the measurements counted next come from the new text alone.
    element->setAlwaysRefit(false);
    // A new text of the same width costs a few measurements only.
    const quint64 again = DbvAdjustTextElement::measurementCount();
    element->setText("43");
    board.pass();
    QVERIFY(DbvAdjustTextElement::measurementCount() > again);
    // The search has to continue from the size already found. Walking through the sizes from one
    // end would take more than four measurements.
    QVERIFY(DbvAdjustTextElement::measurementCount() - again <= 4);
    QCOMPARE(element->displayText(), QString("43"));
}

// Both rows follow from 30 % and 20 % of the smaller of two heights, the display's and a single
// element's 100 pixels. 15 rows are 300 pixels, so 100 counts and gives 30 and 20; 3 rows are 60
// pixels, which gives 18 and 12.
void TstDbvSingleDisplay::textSizes_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("header");
    QTest::addColumn<int>("unit");
    QTest::newRow("larger than a single element") << 15 << 30 << 20;
    QTest::newRow("smaller than a single element") << 3 << 18 << 12;
}

// Rows of 20 pixels without spacing: a single element 5 rows = 100 pixels high.
void TstDbvSingleDisplay::textSizes()
{
    QFETCH(int, rows);
    QFETCH(int, header);
    QFETCH(int, unit);
    DisplayWorld world;
    world.board.show();
    // Without spacing a span of n rows is exactly n times the row height, which the pixel
    // comparisons below rely on.
    world.board.layout()->setRowSpacing(0);
    world.board.layout()->setSingleElementRows(5);
    auto *display = world.add<DbvValueDisplay>(QRect(0, 0, 6, rows));
    QVERIFY(display);
    // Without margins the display's rectangle covers its cells completely.
    display->setMargins(QMargins());
    world.feed(5);
    world.board.pass();
    // Rows of exactly 20 pixels.
    const int gridHeight = world.board.layout()->rect().height();
    // The board grows by what the grid lacks, so that the grid itself becomes 480 pixels high, 24
    // rows of 20. A grid of 470 pixels makes the board 10 pixels higher.
    world.board.resize(world.board.width(), world.board.height() + 480 - gridHeight);
    world.board.pass();
    world.board.pass();
    // These two comparisons check the setup. If they fail, the expected header and unit heights do
    // not apply.
    QCOMPARE(world.board.layout()->singleElementSize().height(), 100.0);
    QCOMPARE(display->rect().height(), rows * 20);
    QCOMPARE(display->headerText()->outerRect().height(), header);
    QCOMPARE(display->unitText()->outerRect().height(), unit);
    // The value takes the rest, below the header block.
    QVERIFY(display->valueText()->outerRect().top() >= display->unitText()->outerRect().bottom());
    // The last 20 pixels are an allowance for space between the blocks. For 15 rows the value must
    // be higher than 300 - 30 - 20 - 20 = 230 pixels, for 3 rows higher than 10.
    QVERIFY(display->valueText()->outerRect().height() > rows * 20 - header - unit - 20);
}

// Header and unit are fitted separately, so a short unit such as "kg" could end up larger than a
// long label. adjustFonts() evens this out afterwards.
void TstDbvSingleDisplay::unitNeverLargerThanHeader()
{
    DisplayWorld world;
    auto *display = world.add<DbvValueDisplay>(QRect(0, 0, 4, 4));
    display->headerText()->setPointSize(7);
    display->unitText()->setPointSize(9);
    // Called directly, without a pass in between that would fit the texts again and replace the
    // sizes set by hand. The unit goes from 9 down to the header's 7.
    display->adjustFonts();
    QCOMPARE(display->unitText()->pointSize(), 7);
    // A smaller unit stays.
    display->unitText()->setPointSize(5);
    display->adjustFonts();
    // The rule is an upper limit and not an equality: 5 is below 7 and is not raised.
    QCOMPARE(display->unitText()->pointSize(), 5);
    // And after a real layout pass the rule holds too.
    world.feed(12);
    world.board.pass();
    QVERIFY(display->unitText()->pointSize() <= display->headerText()->pointSize());
    QCOMPARE(display->headerText()->text(), QString("Lift 1 load"));
    QCOMPARE(display->unitText()->text(), QString("kg"));
}

// Switching the header off takes the whole block out of the grid instead of just hiding the texts.
// A hidden block left in place would still cost the value its space.
void TstDbvSingleDisplay::headerOff()
{
    DisplayWorld world;
    auto *display = world.add<DbvValueDisplay>(QRect(0, 0, 6, 6));
    world.feed(12);
    world.board.pass();
    QVERIFY(display->headerText()->visible());
    const int withHeader = display->valueText()->outerRect().height();
    display->setHeaderVisible(false);
    world.board.pass();
    QVERIFY(!display->headerText()->visible());
    QVERIFY(!display->unitText()->visible());
    // The value is the one element left in the outer grid and covers the display's full rectangle.
    QCOMPARE(display->outerGrid()->elementCount(), 1);
    QCOMPARE(display->valueText()->outerRect(), display->rect());
    QVERIFY(display->valueText()->outerRect().height() > withHeader);
    // And back.
    display->setHeaderVisible(true);
    world.board.pass();
    QVERIFY(display->headerText()->visible());
    // The exact height has to return, so putting the block back must restore the same proportions
    // as before.
    QCOMPARE(display->valueText()->outerRect().height(), withHeader);
}

// Orientation changes the alignment inside the blocks and leaves the blocks where they are. The
// rectangles are therefore stored first and compared again after the switch.
void TstDbvSingleDisplay::horizontalKeepsBlocksStacked()
{
    DisplayWorld world;
    auto *display = world.add<DbvValueDisplay>(QRect(0, 0, 6, 6));
    world.feed(12);
    world.board.pass();
    const QRect header = display->headerText()->outerRect();
    const QRect unit = display->unitText()->outerRect();
    const QRect value = display->valueText()->outerRect();
    QCOMPARE(display->headerText()->textFlags(), int(Qt::AlignHCenter | Qt::AlignVCenter));
    display->setOrientation(1);
    world.board.pass();
    QCOMPARE(display->headerText()->outerRect(), header);
    QCOMPARE(display->unitText()->outerRect(), unit);
    QCOMPARE(display->valueText()->outerRect(), value);
    // bottom() of a QRect is the last pixel row inside it, so the strict comparison means that the
    // blocks share no row.
    QVERIFY(header.bottom() < unit.top() && unit.bottom() < value.top());
    QCOMPARE(display->headerText()->textFlags(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(display->unitText()->textFlags(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(display->valueText()->textFlags(), int(Qt::AlignRight | Qt::AlignVCenter));
}

void TstDbvSingleDisplay::valueFormats_data()
{
    // 0x12345678 is 305419896 in decimal. Its halves have different digits, 1234 high and 5678
    // low, so mixing them up would show.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("text");
    QTest::newRow("decimal") << 0 << "305419896";
    QTest::newRow("hexadecimal 32 bits") << 1 << "12345678";
    QTest::newRow("low 16 bits") << 2 << "5678";
    QTest::newRow("high 16 bits") << 3 << "1234";
}

void TstDbvSingleDisplay::valueFormats()
{
    QFETCH(int, format);
    QFETCH(QString, text);
    DisplayWorld world;
    auto *display = world.add<DbvValueDisplay>(QRect(0, 0, 6, 4));
    display->setFormat(format);
    world.feed(0x12345678);
    world.board.pass();
    QCOMPARE(display->valueText()->text(), text);
    // The text as set and the text as displayed are compared separately, so a value shortened for
    // display would fail here.
    QCOMPARE(display->valueText()->displayText(), text);
}

// An unbound display shows "-" for label and unit and "X" for the value. The second part uses that
// "X" to tell whether a pass has updated the text.
void TstDbvSingleDisplay::withoutParameter()
{
    DisplayWorld world;
    auto *display = world.add<DbvValueDisplay>(QRect(0, 0, 4, 4), false);
    world.board.pass();
    QCOMPARE(display->headerText()->text(), QString("-"));
    QCOMPARE(display->unitText()->text(), QString("-"));
    QCOMPARE(display->valueText()->text(), QString("X"));
    // While paused the value stays as it was.
    display->addParameter(world.parameter);
    // The value reaches the manager while the board is paused. The pass leaves the text alone, and
    // the first live pass picks up the stored 7 without a new feed.
    world.feed(7);
    world.board.setLiveFlagForTest(false);
    world.board.pass();
    QCOMPARE(display->valueText()->text(), QString("X"));
    world.board.setLiveFlagForTest(true);
    world.board.pass();
    QCOMPARE(display->valueText()->text(), QString("7"));
}

// With a high threshold of 100, the value goes from 50 to 150 and back to 60. The way back matters
// because the alarm colours must be removed again and not just set.
void TstDbvSingleDisplay::thresholdColours()
{
    DisplayWorld world;
    auto *display = world.add<DbvValueDisplay>(QRect(0, 0, 4, 4));
    DbvColorSetting alarm;
    alarm.setColor(QColor(200, 20, 20));
    alarm.setMode(DbvColorSetting::Background);
    // The threshold belongs to the config of this display's parameter, which exists because add()
    // has already bound it.
    display->parameter(0)->config()->thresholds().addHighThreshold(100, alarm);
    world.feed(50);
    world.board.pass();
    const QColor normal = display->valueText()->textColor();
    QCOMPARE(display->valueText()->backgroundBrush().style(), Qt::NoBrush);
    world.feed(150);
    world.board.pass();
    QCOMPARE(display->valueText()->backgroundBrush().color(), alarm.backgroundBrush().color());
    QCOMPARE(display->valueText()->textColor(), alarm.foregroundColor());
    world.feed(60);
    world.board.pass();
    QCOMPARE(display->valueText()->textColor(), normal);
    QCOMPARE(display->valueText()->backgroundBrush().style(), Qt::NoBrush);
}

// The values match the states defined in stateDisplay(): 1 is an active state, 2 a state that is
// switched off, and 5 has none.
void TstDbvSingleDisplay::stateDisplay_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stateColours");
    QTest::newRow("active state") << 1 << "Open" << true;
    QTest::newRow("inactive state") << 2 << "" << false;
    QTest::newRow("no state") << 5 << "" << false;
}

void TstDbvSingleDisplay::stateDisplay()
{
    QFETCH(qint32, value);
    QFETCH(QString, text);
    QFETCH(bool, stateColours);
    DisplayWorld world;
    auto *display = world.add<DbvStateDisplay>(QRect(0, 0, 4, 4));
    QCOMPARE(display->configKind(), 2);
    DbvColorSetting open;
    open.setColor(QColor(20, 160, 40));
    open.setMode(DbvColorSetting::Background);
    DbvColorSetting closed;
    closed.setColor(QColor(160, 20, 40));
    closed.setMode(DbvColorSetting::Background);
    // A reference to the display's own config, so the states set below take effect in the next
    // pass.
    DbvParamConfig &config = *display->parameter(0)->config();
    config.states().setState(true, 1, "Open", open);
    config.states().setState(false, 2, "Closed", closed);
    world.feed(value);
    world.board.pass();
    QCOMPARE(display->valueText()->text(), text);
    // The unit stays empty whatever the parameter's.
    QCOMPARE(display->unitText()->text(), QString());
    // A state switched off counts as no state: for value 2 neither "Closed" nor its colour
    // appears, and the default colour is used as for value 5.
    const DbvColorSetting &expected = stateColours ? open : config.defaultColor();
    QCOMPARE(display->valueText()->textColor(), expected.foregroundColor());
    QCOMPARE(display->valueText()->backgroundBrush(), expected.backgroundBrush());
}

void TstDbvSingleDisplay::displaySettingsTypes_data()
{
    // A setting is taken only if its JSON type is right. "no" and 0 are not converted to false, so
    // the header stays visible as by default.
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("header");
    QTest::newRow("bool") << QJsonValue(false) << false;
    QTest::newRow("string") << QJsonValue("no") << true;
    QTest::newRow("number") << QJsonValue(0) << true;
    QTest::newRow("null") << QJsonValue() << true;
}

void TstDbvSingleDisplay::displaySettingsTypes()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, header);
    DisplayWorld world;
    auto *display = world.add<DbvValueDisplay>(QRect(0, 0, 4, 4));
    // Right and wrong types are mixed on purpose. The orientation "1" is a string and is ignored,
    // while the number 2 for the format beside it is taken. The missing value-visible entry leaves
    // its default.
    display->loadSettingsJson(QJsonObject{
        {"display-settings", QJsonObject{{"header-visible", value}, {"transparent-background", "yes"}}},
        {"spec-display", QJsonObject{{"orientation", "1"}, {"format", 2}}}});
    QCOMPARE(display->headerVisible(), header);
    QVERIFY(display->valueVisible());
    QVERIFY(!display->transparentBackground());
    QCOMPARE(display->orientation(), 0);
    QCOMPARE(display->format(), 2);
    // Not an object at all: nothing changes.
    display->loadSettingsJson(QJsonObject{{"display-settings", true}, {"spec-display", 3}});
    QCOMPARE(display->headerVisible(), header);
    QCOMPARE(display->format(), 2);
}

void TstDbvSingleDisplay::roundTrips_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("value") << "Value - Display";
    QTest::newRow("state") << "State - Display";
}

// Each element is saved, loaded into a fresh one and saved again, first as JSON and then through
// QSettings. The state display has no format of its own, so that entry must be missing from both
// forms.
void TstDbvSingleDisplay::roundTrips()
{
    QFETCH(QString, name);
    DisplayWorld world;
    // These elements are not placed in the layout, so the test owns them. The pointers are
    // declared after world and are therefore destroyed before the board they were initialised
    // with.
    QScopedPointer<DbvDashboardElement> made(ElementRegistry::create(name));
    auto *first = qobject_cast<DbvValueDisplay *>(made.data());
    QVERIFY(first);
    QCOMPARE(first->elementName(), name);
    first->initializeElement(&world.board);
    // Each setting is changed from its default. A loader that skipped one would otherwise go
    // unnoticed.
    first->setHeaderVisible(false);
    first->setValueVisible(false);
    first->setTransparentBackground(true);
    first->setOrientation(1);
    first->setFormat(3);
    QJsonObject json;
    first->saveSettingsJson(json);
    const bool state = name.startsWith("State");
    const QJsonObject kindSettings =
        state ? QJsonObject{{"orientation", 1}} : QJsonObject{{"orientation", 1}, {"format", 3}};
    // Comparing the whole object also catches an additional key, such as a format written for the
    // state display.
    QCOMPARE(json, (QJsonObject{{"display-settings", QJsonObject{{"value-visible", false},
                                                                 {"header-visible", false},
                                                                 {"transparent-background", true}}},
                                {"spec-display", kindSettings}}));
    QScopedPointer<DbvDashboardElement> again(ElementRegistry::create(name));
    auto *second = qobject_cast<DbvValueDisplay *>(again.data());
    second->initializeElement(&world.board);
    second->loadSettingsJson(json);
    QJsonObject back;
    second->saveSettingsJson(back);
    QCOMPARE(back, json);
    // The first state display was set to format 3, but that was not saved, so the second one stays
    // at 0.
    QCOMPARE(second->format(), state ? 0 : 3);

    // The settings form.
    QTemporaryDir dir;
    // The folder is declared before the settings, so it still exists when the settings are written
    // out on destruction.
    QSettings settings(dir.filePath("display.ini"), QSettings::IniFormat);
    first->saveSettings(&settings);
    QCOMPARE(settings.value("DisplaySettings/HeaderVisible").toBool(), false);
    QCOMPARE(settings.value("SpecDisplay/Orientation").toInt(), 1);
    QCOMPARE(settings.contains("SpecDisplay/Format"), !state);
    QScopedPointer<DbvDashboardElement> third(ElementRegistry::create(name));
    auto *read = qobject_cast<DbvValueDisplay *>(third.data());
    read->initializeElement(&world.board);
    read->loadSettings(&settings);
    QVERIFY(!read->headerVisible());
    QVERIFY(!read->valueVisible());
    QVERIFY(read->transparentBackground());
    QCOMPARE(read->orientation(), 1);
    QCOMPARE(read->format(), state ? 0 : 3);
}

// A state display is also a value display but not the other way round, so the casts tell whether
// the registry created the right type for the name.
void TstDbvSingleDisplay::registry()
{
    for (const QString &name : {QString("Value - Display"), QString("State - Display")}) {
        QVERIFY(ElementRegistry::contains(name));
        QCOMPARE(ElementRegistry::kind(name), 2);
    }
    QScopedPointer<DbvDashboardElement> state(ElementRegistry::create("State - Display"));
    QVERIFY(qobject_cast<DbvStateDisplay *>(state.data()));
    QScopedPointer<DbvDashboardElement> value(ElementRegistry::create("Value - Display"));
    QVERIFY(qobject_cast<DbvValueDisplay *>(value.data()));
    QVERIFY(!qobject_cast<DbvStateDisplay *>(value.data()));
    QCOMPARE(value->configKind(), 1);
    // Created without a board: no texts until initialised.
    QCOMPARE(qobject_cast<DbvValueDisplay *>(value.data())->valueText(), nullptr);
}

// Value and state displays of three sizes in both orientations.
void TstDbvSingleDisplay::screenshots()
{
    DisplayWorld world;
    world.board.show();
    auto second = QSharedPointer<DataParameter>::create();
    second->setLabel("Door");
    world.manager->addParameter(second);
    world.manager->addValue(second->uuid(), 100.0, DbvSampleValue::fromInt32(1));
    world.feed(1234);
    // Together the sizes cover columns 0 to 19 without overlapping.
    const QList<QRect> sizes{QRect(0, 0, 4, 4), QRect(4, 0, 6, 6), QRect(10, 0, 10, 10)};
    for (int orientation = 0; orientation < 2; ++orientation) {
        for (int i = 0; i < sizes.size(); ++i) {
            // Each pair is one row higher than its size: 10 rows split into 6 for the value and 5
            // for the state, 11 in all. The offset of 12 rows keeps the second orientation clear
            // of the first.
            const QRect cells = sizes.at(i).translated(0, orientation * 12);
            auto *value = world.add<DbvValueDisplay>(
                QRect(cells.x(), cells.y(), cells.width(), cells.height() / 2 + 1));
            QVERIFY(value);
            value->setOrientation(orientation);
            // Added unbound, so that the second parameter becomes parameter(0), whose config
            // receives the state below.
            auto *state = world.add<DbvStateDisplay>(
                QRect(cells.x(), cells.y() + cells.height() / 2 + 1, cells.width(), cells.height() / 2),
                false);
            QVERIFY(state);
            state->addParameter(second);
            state->setOrientation(orientation);
            DbvColorSetting open;
            open.setColor(QColor(20, 160, 40));
            open.setMode(DbvColorSetting::Background);
            state->parameter(0)->config()->states().setState(true, 1, "Open", open);
        }
    }
    world.board.pass();
    world.board.pass();
    // The picture goes to the folder named by the environment variable, or to the current one if
    // it is not set. The folder is created when missing.
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath("dashboard_single_displays.png");
    QVERIFY(world.board.grab().save(file));
    for (DbvDashboardElement *element : world.board.dashboardElements()) {
        // The cast holds for both kinds, because this test has put nothing but value and state
        // displays on the board.
        auto *display = qobject_cast<DbvValueDisplay *>(element);
        QVERIFY(display->valueText()->visible());
        QVERIFY(display->valueText()->outerRect().intersects(display->rect()));
    }
}

// The macro supplies main() with an application object for the widgets. The test class is declared
// in a source file, so its moc output has to be included below it.
QTEST_MAIN(TstDbvSingleDisplay)
#include "tst_dbvsingledisplay.moc"
