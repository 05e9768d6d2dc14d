// test-labels: gui
#include "dashboard/dbvparamconfig.h"
#include "dashboard/ui/colorlineedit.h"
#include "dashboard/ui/propertieswidget.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using ConfigPtr = PropertiesWidget::ConfigPtr;

namespace {

// Stops the whole run with the missing name instead of returning null, so callers use the result
// unchecked. Type and name must both match; QWidget as the type accepts a child of any widget
// class.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *found = w->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

DbvColorSetting colorSetting(const QColor &color, int mode = DbvColorSetting::Auto)
{
    DbvColorSetting setting;
    setting.setMode(mode);
    setting.setColor(color);
    return setting;
}

// The values a threshold table shows, top to bottom.
QStringList rowTexts(QTableWidget *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        // A cell holds either an editor widget or a plain item, and the editor is looked for
        // first. A cell with neither adds nothing, so the result can be shorter than the row
        // count.
        if (auto *edit = qobject_cast<QLineEdit *>(table->cellWidget(row, column)))
            texts << edit->text();
        else if (QTableWidgetItem *item = table->item(row, column))
            texts << item->text();
    }
    return texts;
}

QStringList listEntries(QListWidget *list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

// Enters a threshold as a user does: pick the colour, type the value, press the button. The button
// comes last because it takes over the colour and value set until then.
void setThreshold(PropertiesWidget &w, bool high, double value, const QColor &color)
{
    ScriptedPrompt prompt;
    // The click on the colour button uses up this answer, so it has to be queued first. The prompt
    // lives for one call only, so no answer is left over for the next threshold.
    prompt.colorAnswers.enqueue(color);
    // The double t in the first name is how the object is really named. child() aborts if the
    // spelling is changed here alone.
    child<QToolButton>(&w, high ? "highTthresholdColorToolButton" : "lowThresholdColorToolButton")->click();
    child<QDoubleSpinBox>(&w, high ? "highThresholdDoubleSpinBox" : "lowThresholdDoubleSpinBox")
        ->setValue(value);
    child<QPushButton>(&w, high ? "highThresholdPushButton" : "lowThresholdPushButton")->click();
}

} // namespace

// Checks the round trip between a parameter configuration and the properties widget: loadConfig()
// fills the controls, the test works them by object name, and applyConfig() writes them back to
// the same or another configuration. The threshold, state and bit tables are written only when
// they count as modified; the other fields are written each time. Every test builds its own widget
// and configuration, so there is no shared fixture and the order of the tests does not matter.
class TstPropertiesWidget : public QObject
{
    Q_OBJECT

private slots:
    void lowThresholdsStaySortedOneRowPerValue();
    // The test library pairs a data function with its test by the "_data" suffix, so both have to
    // be renamed together.
    void fuzzyEqualityOfThresholds_data();
    void fuzzyEqualityOfThresholds();
    void secondLoadLeavesOnlyItsRows();
    void applyWithoutChangesLeavesTablesAlone();
    void secondLoadRewritesAllBits();
    void removingOneRowRewritesBothMappings();
    void editingOneThresholdKeepsOthersExact();
    void editedRowTextTakesItsValue();
    void bitRowsRunFrom31Down();
    void pageSets_data();
    void pageSets();
    void pageSelectionByEntryText();
    void sharedModeLeavesOnlyTheBox();
    void modeChangeEmitsAsClick_data();
    void modeChangeEmitsAsClick();
    void rangeEnabling();
    void itemColourRow();
    void itemsColorLineEditTextAndSwatch();
    void statesReplaceOnEqualValue();
    void colorLineEditStyle_data();
    void colorLineEditStyle();
    void screenshots();
};

void TstPropertiesWidget::lowThresholdsStaySortedOneRowPerValue()
{
    ConfigPtr config(new DbvParamConfig);
    config->thresholds().addLowThreshold(10, colorSetting(Qt::red));
    config->thresholds().addLowThreshold(20, colorSetting(Qt::green));
    PropertiesWidget w;
    w.loadConfig(config);
    auto *low = child<QTableWidget>(&w, "lowThresholdsTableWidget");
    // The table shows the highest value first, while the keys of the mapping run upwards. Column 1
    // holds the value editors.
    QCOMPARE(rowTexts(low, 1), QStringList({"20", "10"}));

    setThreshold(w, false, 15, Qt::blue);
    // 15 lies between the two rows and is inserted at row 1, not added at the end.
    QCOMPARE(rowTexts(low, 1), QStringList({"20", "15", "10"}));
    QCOMPARE(qobject_cast<ColorLineEdit *>(low->cellWidget(1, 1))->color(), QColor(Qt::blue));

    setThreshold(w, false, 20, Qt::yellow);
    // 20 is there already, so its row takes the new colour and no second row appears.
    QCOMPARE(rowTexts(low, 1), QStringList({"20", "15", "10"}));
    QCOMPARE(qobject_cast<ColorLineEdit *>(low->cellWidget(0, 1))->color(), QColor(Qt::yellow));

    setThreshold(w, false, 5, Qt::cyan);
    // A value below all others goes to the end of the table.
    QCOMPARE(rowTexts(low, 1), QStringList({"20", "15", "10", "5"}));

    w.applyConfig(config);
    QCOMPARE(config->thresholds().lowMapping().keys(), QList<double>({5, 10, 15, 20}));
    QCOMPARE(config->thresholds().lowMapping().value(20).color(), QColor(Qt::yellow));
    // Both mappings are rewritten together, so this also shows that no low row ends up on the high
    // side.
    QVERIFY(config->thresholds().highMapping().isEmpty());
}

void TstPropertiesWidget::fuzzyEqualityOfThresholds_data()
{
    QTest::addColumn<double>("existing");
    QTest::addColumn<double>("set");
    QTest::addColumn<QStringList>("rows");
    // Zero is the edge case of a comparison with relative tolerance: it has to equal itself, while
    // 0.01 on either side must stay a separate row.
    QTest::newRow("0 equals 0") << 0.0 << 0.0 << QStringList({"0"});
    QTest::newRow("0.01 above 0") << 0.0 << 0.01 << QStringList({"0.01", "0"});
    QTest::newRow("-0.01 below 0") << 0.0 << -0.01 << QStringList({"0", "-0.01"});
    // The row text has six significant digits at most, so a thousand million appears as 1e+09.
    QTest::newRow("equal large") << 1e9 << 1e9 << QStringList({"1e+09"});
}

void TstPropertiesWidget::fuzzyEqualityOfThresholds()
{
    QFETCH(double, existing);
    QFETCH(double, set);
    QFETCH(QStringList, rows);
    ConfigPtr config(new DbvParamConfig);
    // The first value comes in through the configuration and the second through the controls, so a
    // loaded row is compared with an entered one.
    config->thresholds().addHighThreshold(existing, colorSetting(Qt::red));
    PropertiesWidget w;
    w.loadConfig(config);
    setThreshold(w, true, set, Qt::green);
    QCOMPARE(rowTexts(child<QTableWidget>(&w, "highThresholdsTableWidget"), 1), rows);
}

void TstPropertiesWidget::secondLoadLeavesOnlyItsRows()
{
    ConfigPtr first(new DbvParamConfig);
    first->thresholds().addHighThreshold(1, colorSetting(Qt::red));
    first->thresholds().addLowThreshold(2, colorSetting(Qt::red));
    first->states().setState(true, 7, QStringLiteral("seven"), colorSetting(Qt::red));
    ConfigPtr second(new DbvParamConfig);
    second->thresholds().addHighThreshold(30, colorSetting(Qt::red));
    // Two states here against one in the first configuration, and no low threshold at all: a table
    // that is only overwritten, not cleared, would keep state 7 or the low value 2.
    second->states().setState(true, 3, QStringLiteral("three"), colorSetting(Qt::red));
    second->states().setState(true, 4, QStringLiteral("four"), colorSetting(Qt::red));
    PropertiesWidget w;
    w.loadConfig(first);
    w.loadConfig(second);
    QCOMPARE(rowTexts(child<QTableWidget>(&w, "highThresholdsTableWidget"), 1), QStringList({"30"}));
    // The second configuration brings nothing to put in this table, so it has to be emptied by the
    // load itself.
    QCOMPARE(child<QTableWidget>(&w, "lowThresholdsTableWidget")->rowCount(), 0);
    auto *states = child<QTableWidget>(&w, "statesTableWidget");
    QCOMPARE(rowTexts(states, 1), QStringList({"4", "3"}));
    QCOMPARE(rowTexts(states, 2), QStringList({"four", "three"}));
}

// Shows one configuration and applies to another with different content in all three tables, so
// any table written without a change would be noticed.
void TstPropertiesWidget::applyWithoutChangesLeavesTablesAlone()
{
    ConfigPtr shown(new DbvParamConfig);
    shown->thresholds().addHighThreshold(1, colorSetting(Qt::red));
    shown->states().setState(true, 1, QStringLiteral("one"), colorSetting(Qt::red));
    shown->bitfields().setBitName(0, QStringLiteral("shown"));
    ConfigPtr target(new DbvParamConfig);
    target->thresholds().addLowThreshold(99, colorSetting(Qt::blue));
    target->states().setState(true, 9, QStringLiteral("nine"), colorSetting(Qt::blue));
    target->bitfields().setBitName(0, QStringLiteral("kept"));
    target->setPrecision(0);
    PropertiesWidget w;
    w.loadConfig(shown);
    w.applyConfig(target);
    QCOMPARE(target->thresholds().lowMapping().keys(), QList<double>({99}));
    QVERIFY(target->thresholds().highMapping().isEmpty());
    QCOMPARE(target->states().texts().value(9), QStringLiteral("nine"));
    // A size of 1 shows that state 1 of the loaded configuration was not merged in beside state 9.
    QCOMPARE(target->states().colors().size(), 1);
    QCOMPARE(target->bitfields().names().at(0), QStringLiteral("kept"));
    // Every other field is written always.
    QCOMPARE(target->precision(), shown->precision());
    // Neither loading nor applying may leave a table marked as modified here.
    QVERIFY(!w.thresholdsModified() && !w.statesModified() && !w.bitfieldsModified());
}

void TstPropertiesWidget::secondLoadRewritesAllBits()
{
    ConfigPtr config(new DbvParamConfig);
    for (int bit = 0; bit < 32; ++bit)
        config->bitfields().setBitName(bit, QStringLiteral("b%1").arg(bit));
    // One disabled bit tells copied flags apart from the default, in which every bit is enabled.
    config->bitfields().setBitEnabled(5, false);
    PropertiesWidget w;
    w.loadConfig(config);
    QVERIFY(!w.bitfieldsModified());
    w.loadConfig(config);
    // The first load leaves the bit table unmodified, but loading again over the filled table
    // counts as a change. The next applyConfig() therefore writes all 32 bits, even to a
    // configuration that was never loaded.
    QVERIFY(w.bitfieldsModified());
    ConfigPtr target(new DbvParamConfig);
    w.applyConfig(target);
    for (int bit = 0; bit < 32; ++bit) {
        QCOMPARE(target->bitfields().names().at(bit), QStringLiteral("b%1").arg(bit));
        // The target started with every bit enabled: bit 5 came from the table.
        QCOMPARE(target->bitfields().enabledFlags().at(bit), bit != 5);
    }
}

void TstPropertiesWidget::removingOneRowRewritesBothMappings()
{
    ConfigPtr config(new DbvParamConfig);
    config->thresholds().addLowThreshold(1, colorSetting(Qt::red));
    config->thresholds().addLowThreshold(2, colorSetting(Qt::red));
    // A mode other than Auto, so the check at the end can tell a kept mode from the default of the
    // helper.
    config->thresholds().addHighThreshold(50, colorSetting(Qt::green, DbvColorSetting::Foreground));
    PropertiesWidget w;
    // The widget has its rows from here on. What is added to the configuration later is unknown to
    // it.
    w.loadConfig(config);
    // Entries the widget does not show go when both mappings are rewritten.
    config->thresholds().addHighThreshold(77, colorSetting(Qt::blue));
    auto *low = child<QTableWidget>(&w, "lowThresholdsTableWidget");
    // Column 0 holds the button that removes the row. Row 0 is the highest value, so this takes
    // away 2 and leaves 1.
    qobject_cast<QToolButton *>(low->cellWidget(0, 0))->click();
    QCOMPARE(rowTexts(low, 1), QStringList({"1"}));
    w.applyConfig(config);
    QCOMPARE(config->thresholds().lowMapping().keys(), QList<double>({1}));
    // Only a low row was removed, yet the high mapping is rebuilt from its table too: 50 is
    // written back and 77 is gone.
    QCOMPARE(config->thresholds().highMapping().keys(), QList<double>({50}));
    // Mode and colour have to survive the way through the table row, not just the value.
    QCOMPARE(config->thresholds().highMapping().value(50).mode(), int(DbvColorSetting::Foreground));
    QCOMPARE(config->thresholds().highMapping().value(50).color(), QColor(Qt::green));
}

void TstPropertiesWidget::editingOneThresholdKeepsOthersExact()
{
    ConfigPtr config(new DbvParamConfig);
    config->thresholds().addHighThreshold(1234567.89, colorSetting(Qt::red));
    config->thresholds().addLowThreshold(0.123456789, colorSetting(Qt::red));
    PropertiesWidget w;
    w.loadConfig(config);
    auto *high = child<QTableWidget>(&w, "highThresholdsTableWidget");
    // The text is rounded. Read back as a number it would be 1234570, which is why an untouched
    // row must not take its value from its text.
    QCOMPARE(rowTexts(high, 1), QStringList({"1.23457e+06"}));
    setThreshold(w, true, 10, Qt::green);
    w.applyConfig(config);
    // Adding 10 causes the whole table to be written, and the old row still gives 1234567.89 to
    // the last digit.
    QCOMPARE(config->thresholds().highMapping().keys(), QList<double>({10, 1234567.89}));
    // The low table is written as well; through its text this value would have become 0.123457.
    QCOMPARE(config->thresholds().lowMapping().keys(), QList<double>({0.123456789}));
}

void TstPropertiesWidget::editedRowTextTakesItsValue()
{
    ConfigPtr config(new DbvParamConfig);
    config->thresholds().addHighThreshold(1234567.89, colorSetting(Qt::red));
    config->thresholds().addHighThreshold(5, colorSetting(Qt::red));
    PropertiesWidget w;
    w.loadConfig(config);
    auto *high = child<QTableWidget>(&w, "highThresholdsTableWidget");
    // Rows run from high to low, so row 1 is the threshold 5 and row 0 is 1234567.89.
    qobject_cast<QLineEdit *>(high->cellWidget(1, 1))->setText(QStringLiteral("6.5"));
    qobject_cast<QLineEdit *>(high->cellWidget(0, 1))->setText(QStringLiteral("abc"));
    // Adding a threshold marks the tables as modified, so applyConfig() writes the two edited rows
    // together with the new one.
    setThreshold(w, true, 100, Qt::green);
    w.applyConfig(config);
    // The text that is no number counts as 0.
    QCOMPARE(config->thresholds().highMapping().keys(), QList<double>({0, 6.5, 100}));
}

// The row of a bit is 31 minus its number: bit 31 is row 0 and bit 0 is row 31. The row headers
// show the bit number, not the row.
void TstPropertiesWidget::bitRowsRunFrom31Down()
{
    ConfigPtr config(new DbvParamConfig);
    config->bitfields().setBitName(31, QStringLiteral("top"));
    config->bitfields().setBitName(0, QStringLiteral("bottom"));
    PropertiesWidget w;
    w.loadConfig(config);
    auto *bits = child<QTableWidget>(&w, "bitfieldsTableWidget");
    QCOMPARE(bits->rowCount(), 32);
    QCOMPARE(bits->verticalHeaderItem(0)->text(), QStringLiteral("31"));
    QCOMPARE(bits->verticalHeaderItem(31)->text(), QStringLiteral("0"));
    QCOMPARE(bits->horizontalHeaderItem(0)->text(), QStringLiteral("1-Logic"));
    QCOMPARE(bits->item(0, 1)->text(), QStringLiteral("top"));
    QCOMPARE(bits->item(31, 1)->text(), QStringLiteral("bottom"));
    // Changing the item text, as an edit in the cell does, is enough to mark the bits as modified.
    bits->item(31, 1)->setText(QStringLiteral("renamed"));
    QVERIFY(w.bitfieldsModified());
    // Row 30 belongs to bit 31 - 30 = 1, which is the flag checked after applying.
    qobject_cast<QCheckBox *>(bits->cellWidget(30, 0))->setChecked(true);
    w.applyConfig(config);
    QCOMPARE(config->bitfields().names().at(0), QStringLiteral("renamed"));
    QCOMPARE(config->bitfields().names().at(31), QStringLiteral("top"));
    QVERIFY(config->bitfields().enabledFlags().at(1));
}

void TstPropertiesWidget::pageSets_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("itemsStyle");
    QTest::addColumn<bool>("brush");
    QTest::addColumn<bool>("curve");
    QTest::addColumn<bool>("graph");
    // From a widget where set 6 ran before (items style shown, curve
    // hidden, graph shown), so that "unchanged" shows.
    QTest::newRow("0") << 0 << QStringList({"General", "Style", "Thresholds", "States", "Bitfields"}) << true
                       << true << false << true;
    // Sets 1 to 3 hide the items style. Brush and graph stay as set 6 left them, and the curve
    // stays hidden.
    QTest::newRow("1") << 1 << QStringList({"General", "Style", "Thresholds"}) << false << true << false
                       << true;
    QTest::newRow("2") << 2 << QStringList({"General", "States"}) << false << true << false << true;
    QTest::newRow("3") << 3 << QStringList({"General", "Bitfields"}) << false << true << false << true;
    // Switches off the brush and hides the items style and the graph. With the curve hidden
    // before, all four columns are false.
    QTest::newRow("4") << 4 << QStringList({"General", "Style", "Thresholds"}) << false << false << false
                       << false;
    // The one set in this table that shows the curve part; it hides the graph part and disables
    // the brush style.
    QTest::newRow("5") << 5 << QStringList({"General", "Style", "Thresholds"}) << true << false << true
                       << false;
    QTest::newRow("6") << 6 << QStringList({"General", "Style", "Thresholds"}) << true << true << false
                       << true;
    // A number with no set of its own, like -1 below, offers just the general page and leaves the
    // four parts as they were. The values are therefore those of set 6.
    QTest::newRow("7") << 7 << QStringList({"General"}) << true << true << false << true;
    QTest::newRow("-1") << -1 << QStringList({"General"}) << true << true << false << true;
}

void TstPropertiesWidget::pageSets()
{
    QFETCH(int, set);
    QFETCH(QStringList, entries);
    PropertiesWidget w;
    w.show();
    // Gives every row the same starting point, so the result does not depend on how a new widget
    // looks.
    w.setPageSet(6);
    w.setPageSet(set);
    QCOMPARE(w.pageSet(), set);
    QCOMPARE(listEntries(child<QListWidget>(&w, "listWidget")), entries);
    // Asks for isHidden() and not isVisible(): a part on a page that is not the current one is
    // never visible, even when it is not hidden itself. QTEST compares with the data column named
    // by its second argument.
    QTEST(!child<QWidget>(&w, "itemsStyleWidget")->isHidden(), "itemsStyle");
    QTEST(child<QWidget>(&w, "brushStyleComboBox")->isEnabled(), "brush");
    QTEST(!child<QWidget>(&w, "curveWidget")->isHidden(), "curve");
    QTEST(!child<QWidget>(&w, "graphWidget")->isHidden(), "graph");
    // Changing the set goes back to the first page.
    QCOMPARE(child<QStackedWidget>(&w, "propertiesStackedWidget")->currentIndex(), 0);
}

// The same row means different pages in different sets: "States" is row 1 in set 2 and row 3 in
// set 0. The page is therefore chosen by the text of the entry, not by its row.
void TstPropertiesWidget::pageSelectionByEntryText()
{
    PropertiesWidget w;
    w.setPageSet(2);
    auto *list = child<QListWidget>(&w, "listWidget");
    auto *stack = child<QStackedWidget>(&w, "propertiesStackedWidget");
    list->setCurrentRow(1);
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("statesPage"));
    // The lower-case text matches no page name, so selecting the row leaves the stack on the page
    // shown before.
    list->item(0)->setText(QStringLiteral("general"));
    list->setCurrentRow(0);
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("statesPage"));
    // Changing the set fills the list anew, so the renamed entry is gone and row 4 is "Bitfields".
    w.setPageSet(0);
    list->setCurrentRow(4);
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("bitfieldsPage"));
}

void TstPropertiesWidget::sharedModeLeavesOnlyTheBox()
{
    PropertiesWidget w;
    w.show();
    QSignalSpy spy(&w, &PropertiesWidget::connectProperties);
    // In this mode the widget counts as connected. The change is announced once, as if the box had
    // been clicked.
    w.setConnectionMode(2);
    QCOMPARE(spy.count(), 1);
    // takeFirst() also empties the spy, so the later count of 1 stands for the click alone.
    QCOMPARE(spy.takeFirst().at(0).toBool(), true);
    QVERIFY(w.isConnected());
    auto *box = child<QCheckBox>(&w, "connectedCheckBox");
    // The box must stay usable, as it is the control that ends the connection; the widgets listed
    // below are disabled.
    QVERIFY(box->isEnabled());
    for (const char *name : {"descriptionLineEdit", "labelLineEdit", "userWidget", "plottablePage",
                             "thresholdsPage", "statesPage", "bitfieldsPage"})
        QVERIFY2(!child<QWidget>(&w, name)->isEnabled(), name);
    box->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toBool(), false);
    QVERIFY(!w.isConnected());
}

// connectProperties is expected when the connected state changes, not whenever the mode does. Mode
// 2 is connected and mode 3 is not, so going from 2 to 3 emits false and from 3 to 2 emits true.
void TstPropertiesWidget::modeChangeEmitsAsClick_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<bool>>("emitted");
    QTest::addColumn<bool>("configurationVisible");
    QTest::newRow("2 to 3") << 2 << 3 << QList<bool>({false}) << true;
    QTest::newRow("3 to 2") << 3 << 2 << QList<bool>({true}) << true;
    QTest::newRow("2 to 4") << 2 << 4 << QList<bool>({false}) << false;
    // Mode 3 is already unconnected, so going to mode 4 hides the configuration part but has
    // nothing to announce.
    QTest::newRow("3 to 4") << 3 << 4 << QList<bool>() << false;
    QTest::newRow("2 to 2") << 2 << 2 << QList<bool>() << true;
    // An unknown mode changes neither the box nor the visibility, though connectionMode() does
    // report 9 afterwards.
    QTest::newRow("2 to 9") << 2 << 9 << QList<bool>() << true;
}

void TstPropertiesWidget::modeChangeEmitsAsClick()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<bool>, emitted);
    PropertiesWidget w;
    w.show();
    // Set before the spy is made, since entering mode 2 emits a signal of its own.
    w.setConnectionMode(from);
    QSignalSpy spy(&w, &PropertiesWidget::connectProperties);
    w.setConnectionMode(to);
    QCOMPARE(w.connectionMode(), to);
    QList<bool> seen;
    for (const QList<QVariant> &args : spy)
        seen << args.at(0).toBool();
    QCOMPARE(seen, emitted);
    // isVisibleTo() looks only at the widgets up to w, so the result does not depend on the window
    // itself being on screen.
    QTEST(child<QWidget>(&w, "configurationWidget")->isVisibleTo(&w), "configurationVisible");
}

void TstPropertiesWidget::rangeEnabling()
{
    PropertiesWidget w;
    auto *valid = child<QCheckBox>(&w, "validRangeCheckBox");
    auto *out = child<QCheckBox>(&w, "outOfRangeCheckBox");
    QVERIFY(!child<QWidget>(&w, "rangeMinDoubleSpinBox")->isEnabled());
    QVERIFY(!out->isEnabled());
    valid->setChecked(true);
    // Ticking the valid range enables both limits and the "Out of Range" box, but not yet the
    // colour row, which needs that second box ticked.
    for (const char *name : {"rangeScaleWidget", "rangeMinDoubleSpinBox", "rangeMaxDoubleSpinBox",
                             "outOfRangeWidget", "outOfRangeCheckBox"})
        QVERIFY2(child<QWidget>(&w, name)->isEnabled(), name);
    QVERIFY(!child<QWidget>(&w, "outOfRangeColorWidget")->isEnabled());
    out->setChecked(true);
    QVERIFY(child<QWidget>(&w, "outOfRangeColorWidget")->isEnabled());
    QVERIFY(child<QWidget>(&w, "defaultColorToolButton_2")->isEnabled());
    valid->setChecked(false);
    QVERIFY(!child<QWidget>(&w, "rangeMinDoubleSpinBox")->isEnabled());
    // The colour row follows the "Out of Range" box alone.
    QVERIFY(child<QWidget>(&w, "outOfRangeColorWidget")->isEnabled());
    // The limits have to be set explicitly, as a double spin box covers only 0 to 99.99 by default
    // and would cut off larger values.
    QCOMPARE(child<QDoubleSpinBox>(&w, "rangeMinDoubleSpinBox")->minimum(), -1e17);
    QCOMPARE(child<QDoubleSpinBox>(&w, "rangeMaxDoubleSpinBox")->maximum(), 1e21);
}

void TstPropertiesWidget::itemColourRow()
{
    PropertiesWidget w;
    w.show();
    w.setPageSet(6);
    auto *combo = child<QComboBox>(&w, "itemsColorComboBox");
    auto *row = child<QWidget>(&w, "itemsColorWidget");
    combo->setCurrentIndex(2);
    QVERIFY(!row->isHidden());
    combo->setCurrentIndex(1);
    QVERIFY(!!row->isHidden());
    // Shows the row again first; otherwise it would still be hidden from index 1 and the check for
    // index 0 would prove nothing.
    combo->setCurrentIndex(2);
    combo->setCurrentIndex(0);
    QVERIFY(!!row->isHidden());
}

void TstPropertiesWidget::itemsColorLineEditTextAndSwatch()
{
    ConfigPtr config(new DbvParamConfig);
    config->setItemColor(QColor(0x12, 0x34, 0x56));
    config->setItemColorMode(2);
    PropertiesWidget w;
    auto *edit = child<ColorLineEdit>(&w, "itemsColorLineEdit");
    // Kept to show that loading changes only the text of this editor, while color() stays as it
    // was.
    const QColor before = edit->color();
    w.loadConfig(config);
    QCOMPARE(edit->text(), QStringLiteral("#123456"));
    QCOMPARE(edit->color(), before);
    ConfigPtr target(new DbvParamConfig);
    w.applyConfig(target);
    // The applied colour is the one in the text, #123456, although color() still gives the earlier
    // one.
    QCOMPARE(target->itemColor(), QColor(0x12, 0x34, 0x56));
    QCOMPARE(target->itemColorMode(), 2);

    ScriptedPrompt prompt;
    prompt.colorAnswers.enqueue(QColor(0xab, 0xcd, 0xef));
    child<QToolButton>(&w, "itemsColorToolButton")->click();
    QCOMPARE(prompt.calls.size(), 1);
    // The colour dialog starts from color() and not from the text, so it is offered the colour
    // from before the load.
    QCOMPARE(prompt.calls.at(0).color, before);
    QCOMPARE(edit->text(), QStringLiteral("#abcdef"));
    // Picking a colour, unlike loading one, sets both the text and color().
    QCOMPARE(edit->color(), QColor(0xab, 0xcd, 0xef));
    // A cancelled dialog changes nothing.
    child<QToolButton>(&w, "itemsColorToolButton")->click();
    // No second answer was queued, which the prompt treats as a cancelled dialog.
    QCOMPARE(edit->color(), QColor(0xab, 0xcd, 0xef));
}

void TstPropertiesWidget::statesReplaceOnEqualValue()
{
    ConfigPtr config(new DbvParamConfig);
    config->states().setState(true, 1, QStringLiteral("one"), colorSetting(Qt::red));
    config->states().setState(true, 3, QStringLiteral("three"), colorSetting(Qt::red));
    PropertiesWidget w;
    w.loadConfig(config);
    auto *table = child<QTableWidget>(&w, "statesTableWidget");
    auto *value = child<QSpinBox>(&w, "stateSpinBox");
    auto *text = child<ColorLineEdit>(&w, "stateTextColorLineEdit");
    QCOMPARE(text->text(), QStringLiteral("State Description"));
    ScriptedPrompt prompt;
    prompt.colorAnswers.enqueue(QColor(Qt::green));
    child<QToolButton>(&w, "stateColorToolButton")->click();
    // This editor holds a description, so picking a colour must not replace its text with the
    // colour name.
    QCOMPARE(text->text(), QStringLiteral("State Description"));
    // State 3 exists, so its row is replaced with the new text and colour. State 2 below is new
    // and goes between the other two rows.
    value->setValue(3);
    text->setText(QStringLiteral("THREE"));
    child<QPushButton>(&w, "addStatePushButton")->click();
    value->setValue(2);
    text->setText(QStringLiteral("two"));
    child<QPushButton>(&w, "addStatePushButton")->click();
    QCOMPARE(rowTexts(table, 1), QStringList({"3", "2", "1"}));
    QCOMPARE(rowTexts(table, 2), QStringList({"THREE", "two", "one"}));
    QCOMPARE(qobject_cast<ColorLineEdit *>(table->cellWidget(0, 2))->color(), QColor(Qt::green));
    w.applyConfig(config);
    QCOMPARE(config->states().texts().value(3), QStringLiteral("THREE"));
    QCOMPARE(config->states().colors().value(3).color(), QColor(Qt::green));
    // Three keys after two additions: the replaced state has not been stored twice.
    QCOMPARE(config->states().colors().keys(), QList<qint64>({1, 2, 3}));
}

void TstPropertiesWidget::colorLineEditStyle_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("auto") << int(DbvColorSetting::Auto);
    QTest::newRow("background") << int(DbvColorSetting::Background);
    QTest::newRow("foreground") << int(DbvColorSetting::Foreground);
}

void TstPropertiesWidget::colorLineEditStyle()
{
    QFETCH(int, mode);
    ColorLineEdit edit;
    const QColor color(0x20, 0x80, 0xc0);
    edit.setColorMode(mode);
    edit.setColor(color);
    DbvColorSetting expected = colorSetting(color, mode);
    // A setting without a background brush gives a default QBrush, and the editor then falls back
    // to the dark colour of the setting.
    const QColor background =
        expected.backgroundBrush() == QBrush() ? expected.darkColor() : expected.backgroundBrush().color();
    // The whole style sheet is compared as text, so the order of the two properties and the
    // spacing count as well.
    QCOMPARE(edit.styleSheet(), QStringLiteral("background-color: %1; color: %2;")
                                    .arg(background.name(), expected.foregroundColor().name()));
    QCOMPARE(edit.text(), color.name());
    // A foreground setting has no brush of its own, so this is the case that takes the fallback:
    // the chosen colour becomes the text colour on the dark background.
    if (mode == DbvColorSetting::Foreground) {
        QCOMPARE(background, expected.darkColor());
        QCOMPARE(expected.foregroundColor(), color);
    }
    // With the colour name switched off, setColor() restyles the editor but leaves the text alone;
    // otherwise it would now read "#ff0000".
    edit.setShowsColorName(false);
    edit.setText(QStringLiteral("kept"));
    edit.setColor(Qt::red);
    QCOMPARE(edit.text(), QStringLiteral("kept"));

    // A default-constructed line edit paints its default setting.
    ColorLineEdit fresh;
    DbvColorSetting defaults;
    // No setter has been called on this editor, so the text and style must come from its
    // constructor.
    QCOMPARE(fresh.text(), defaults.color().name());
    QVERIFY(!fresh.styleSheet().isEmpty());
}

void TstPropertiesWidget::screenshots()
{
    ConfigPtr config(new DbvParamConfig);
    config->setLabel(QStringLiteral("Lift 3 position"));
    config->setValidRange(true);
    config->setOutOfRange(true);
    config->thresholds().addHighThreshold(900, colorSetting(Qt::red, DbvColorSetting::Background));
    config->thresholds().addHighThreshold(750,
                                          colorSetting(QColor(255, 160, 0), DbvColorSetting::Foreground));
    config->thresholds().addLowThreshold(10, colorSetting(Qt::blue));
    config->states().setState(true, 0, QStringLiteral("Stopped"), colorSetting(Qt::gray));
    config->states().setState(true, 1, QStringLiteral("Moving"),
                              colorSetting(Qt::green, DbvColorSetting::Background));
    config->bitfields().setBitName(0, QStringLiteral("Brake open"));
    PropertiesWidget w;
    w.resize(760, 560);
    // Mode 3 is the unconnected one, so the pages are enabled in the pictures; mode 2 would
    // disable them.
    w.setConnectionMode(3);
    w.loadConfig(config);
    // Set 0 is the one that offers all five pages.
    w.setPageSet(0);
    auto *list = child<QListWidget>(&w, "listWidget");
    // In the same order as the list entries of set 0, since the index selects the row and names
    // the picture, for example "propertieswidget_states" for row 3.
    const QStringList names = {"general", "style", "thresholds", "states", "bitfields"};
    for (int page = 0; page < names.size(); ++page) {
        list->setCurrentRow(page);
        QVERIFY(saveScreenshot(&w, QStringLiteral("propertieswidget_%1").arg(names.at(page))));
    }
}

QTEST_MAIN(TstPropertiesWidget)
#include "tst_propertieswidget.moc"
