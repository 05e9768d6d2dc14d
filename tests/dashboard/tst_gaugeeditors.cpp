// test-labels: gui
#include "plotworld.h"

#include "dashboard/ui/dbvvaluegaugehorizontal.h"
#include "dashboard/ui/dbvvaluegaugehorizontaleditor.h"
#include "dashboard/ui/dbvvaluegaugeradial.h"
#include "dashboard/ui/dbvvaluegaugeradialeditor.h"
#include "dashboard/ui/dbvvaluegaugevertical.h"
#include "dashboard/ui/dbvvaluegaugeverticaleditor.h"
#include "dashboard/ui/propertieswidget.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The kinds under test: the element and a dialog built for it.
struct Gauge
{
    // The element belongs to the PlotWorld it was added to. The functions below use the same
    // gauge, so none of them may be called once that world is gone.
    DbvValueDisplay *element = nullptr;
    // Each call builds a new dialog, owned by the caller. The dialog takes its values from the
    // gauge when it is built, so settings under test must be made before the call.
    std::function<std::unique_ptr<QDialog>()> editor;
    std::function<int()> scaleMode;
    std::function<double()> scaleMin;
    std::function<double()> scaleMax;
    // Takes mode, minimum and maximum, and sets them directly on the gauge without going through
    // an editor.
    std::function<void(int, double, double)> setScale;
};

// Puts one gauge of the given kind on the world's board and wraps its scale calls, so that one
// test body can serve three classes. Any text other than "radial" or "horizontal" gives a vertical
// gauge.
Gauge addGauge(PlotWorld &world, const QString &kind)
{
    Gauge g;
    // The outer lambda refers to the local g but runs only inside this function. The inner ones
    // copy the gauge pointer, so they stay valid after g is returned.
    auto bind = [&g](auto *gauge) {
        g.element = gauge;
        g.scaleMode = [gauge] { return gauge->scaleMode(); };
        g.scaleMin = [gauge] { return gauge->scaleMin(); };
        g.scaleMax = [gauge] { return gauge->scaleMax(); };
        g.setScale = [gauge](int mode, double low, double high) {
            gauge->setScaleMode(mode);
            gauge->setScaleMin(low);
            gauge->setScaleMax(high);
        };
    };
    if (kind == QLatin1String("radial")) {
        auto *gauge = world.add<DbvValueGaugeRadial>(QRect(0, 0, 4, 4));
        bind(gauge);
        g.editor = [gauge] { return std::make_unique<DbvValueGaugeRadialEditor>(gauge); };
    } else if (kind == QLatin1String("horizontal")) {
        auto *gauge = world.add<DbvValueGaugeHorizontal>(QRect(0, 0, 8, 2));
        bind(gauge);
        g.editor = [gauge] { return std::make_unique<DbvValueGaugeHorizontalEditor>(gauge); };
    } else {
        auto *gauge = world.add<DbvValueGaugeVertical>(QRect(0, 0, 2, 8));
        bind(gauge);
        g.editor = [gauge] { return std::make_unique<DbvValueGaugeVerticalEditor>(gauge); };
    }
    // The gauge needs a parameter to show values, and openEditorRunsModally reads the precision
    // back through parameter(0).
    g.element->addParameter(world.parameters.at(0));
    return g;
}

// Returns a descendant with this name, at any depth. Passing a page instead of the dialog narrows
// the search, as the callers do for the range boxes and the list. A missing name aborts the run.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *found = w->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// click() runs the connected slots before it returns, so the gauge can be checked straight
// afterwards. The box must contain the button asked for, otherwise button() returns null.
void press(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    child<QDialogButtonBox>(dialog, "buttonBox")->button(which)->click();
}

} // namespace

// The tests follow settings from the gauge into a newly built editor and back again on Apply or
// Ok. Each test builds a PlotWorld of its own, so nothing set on one gauge reaches the next test.
class TstGaugeEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void kinds_data();
    void titles_data();
    void titles();
    void scaleWidgetByMode_data();
    void scaleWidgetByMode();
    // QtTest finds test data by the name of the slot, so each test that runs over all three kinds
    // has its own forwarder to kinds_data.
    void automaticWritesShownRange_data() { kinds_data(); }
    void automaticWritesShownRange();
    void axisPage_data() { kinds_data(); }
    void axisPage();
    void clampedLimitsWrittenBack_data();
    void clampedLimitsWrittenBack();
    void outsideItemsWriteMinusOne_data() { kinds_data(); }
    void outsideItemsWriteMinusOne();
    void gridBoxHidesTheValueAxisGrid_data();
    void gridBoxHidesTheValueAxisGrid();
    void openEditorRunsModally_data() { kinds_data(); }
    void openEditorRunsModally();
    void screenshots();
};

void TstGaugeEditors::initTestCase()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
}

// QtTest does not run slots ending in _data as tests, so this one serves only as a shared table
// for the forwarders above.
void TstGaugeEditors::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("radial") << "radial";
    QTest::newRow("vertical") << "vertical";
    QTest::newRow("horizontal") << "horizontal";
}

void TstGaugeEditors::titles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tab");
    QTest::newRow("radial") << "radial"
                            << "Circular Gauge"
                            << "Value - Gauge Radial";
    QTest::newRow("vertical") << "vertical"
                              << "Vertical Gauge"
                              << "Value - Gauge Vertical";
    QTest::newRow("horizontal") << "horizontal"
                                << "Horizontal Gauge"
                                << "Value - Gauge Horizontal";
}

void TstGaugeEditors::titles()
{
    QFETCH(QString, kind);
    PlotWorld world(1);
    Gauge gauge = addGauge(world, kind);
    auto editor = gauge.editor();
    // QTEST fetches the named column of the current row and compares it with the value, which is
    // why title and tab are not fetched above.
    QTEST(editor->windowTitle(), "title");
    QTEST(child<QTabWidget>(editor.get(), "tabWidget")->tabText(0), "tab");
    QCOMPARE(child<QTabWidget>(editor.get(), "tabWidget")->count(), 2);
    QCOMPARE(editor->findChild<PropertiesWidget *>()->pageSet(), 1);
    QCOMPARE(editor->minimumSize(), QSize(600, 400));
}

void TstGaugeEditors::scaleWidgetByMode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("enabled");
    for (const char *kind : {"radial", "vertical", "horizontal"}) {
        // Only mode 2 enables the limits. 3 and -1 lie outside the combo box's items and must
        // leave them disabled.
        for (int mode : {0, 1, 2, 3, -1})
            QTest::addRow("%s mode %d", kind, mode) << QString::fromLatin1(kind) << mode << (mode == 2);
    }
}

void TstGaugeEditors::scaleWidgetByMode()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(bool, enabled);
    PlotWorld world(1);
    Gauge gauge = addGauge(world, kind);
    // Set before the editor is built, because the dialog reads the mode and limits at that point.
    gauge.setScale(mode, 1, 2);
    auto editor = gauge.editor();
    auto *scale = child<QWidget>(editor.get(), "scaleWidget");
    auto *range = child<QComboBox>(editor.get(), "rangeComboBox");
    QCOMPARE(scale->isEnabled(), enabled);
    // Modes 0 to 2 are used as the item index. Anything else leaves the combo box without a
    // selection, so mode 3 shows as index -1.
    QCOMPARE(range->currentIndex(), mode >= 0 && mode <= 2 ? mode : -1);
    // Switching the item must update the enabled state at once, without Apply. Each row ends on
    // item 1, whatever mode it began with.
    range->setCurrentIndex(2);
    QVERIFY(scale->isEnabled());
    range->setCurrentIndex(1);
    QVERIFY(!scale->isEnabled());
    // The boxes keep their values while disabled and are written anyway.
    child<QDoubleSpinBox>(child<QWidget>(editor.get(), "axisPage"), "rangeMaxDoubleSpinBox")->setValue(9);
    press(editor.get(), QDialogButtonBox::Ok);
    QCOMPARE(gauge.scaleMode(), 1);
    // The minimum is still the 1 given to setScale, while the maximum is the 9 typed into the
    // disabled box.
    QCOMPARE(gauge.scaleMin(), 1.0);
    QCOMPARE(gauge.scaleMax(), 9.0);
}

// In automatic mode the editor shows the range the gauge has worked out. Apply writes the boxes
// back even so, but the written limit lasts only until the next refresh.
void TstGaugeEditors::automaticWritesShownRange()
{
    QFETCH(QString, kind);
    PlotWorld world(1);
    Gauge gauge = addGauge(world, kind);
    world.feed(0, 100, 40);
    world.at(100);
    world.board.pass();
    // A second, different value gives the automatic range some width: the gauge has now seen 40
    // and -10.
    world.feed(0, 101, -10);
    world.at(101);
    world.board.pass();
    const double low = gauge.scaleMin();
    const double high = gauge.scaleMax();
    QVERIFY(low < high);
    auto editor = gauge.editor();
    QCOMPARE(
        child<QDoubleSpinBox>(child<QWidget>(editor.get(), "axisPage"), "rangeMinDoubleSpinBox")->value(),
        low);
    QCOMPARE(
        child<QDoubleSpinBox>(child<QWidget>(editor.get(), "axisPage"), "rangeMaxDoubleSpinBox")->value(),
        high);
    child<QDoubleSpinBox>(child<QWidget>(editor.get(), "axisPage"), "rangeMinDoubleSpinBox")->setValue(-500);
    press(editor.get(), QDialogButtonBox::Apply);
    // The combo box was not touched, so the 0 written back shows that the gauge was in automatic
    // mode all along.
    QCOMPARE(gauge.scaleMode(), 0);
    QCOMPARE(gauge.scaleMin(), -500.0);
    // The next refresh in automatic mode takes the range it shows again.
    world.feed(0, 102, 5);
    world.at(102);
    world.board.pass();
    // The new value 5 lies between -10 and 40, so the range returns to the same low end. The
    // comparison is retried for up to 5 seconds instead of expecting the refresh at once.
    QTRY_COMPARE_WITH_TIMEOUT(gauge.scaleMin(), low, 5000);
}

void TstGaugeEditors::axisPage()
{
    QFETCH(QString, kind);
    PlotWorld world(1);
    Gauge gauge = addGauge(world, kind);
    auto editor = gauge.editor();
    // Looked up inside the first tab, since the dialog has a second tab that could hold a list as
    // well.
    auto *list = child<QListWidget>(child<QWidget>(editor.get(), "tab"), "listWidget");
    auto *stack = child<QStackedWidget>(editor.get(), "stackedWidget");
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("generalPage"));
    // Selecting a row changes the page of the stack, while the outer tab widget stays on its first
    // tab.
    list->setCurrentRow(1);
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("axisPage"));
    QCOMPARE(child<QTabWidget>(editor.get(), "tabWidget")->currentIndex(), 0);
    list->setCurrentRow(0);
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("generalPage"));
}

void TstGaugeEditors::clampedLimitsWrittenBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("lowWritten");
    QTest::addColumn<double>("highWritten");
    // The spin boxes limit what they are given: a minimum of 2e35 comes back as 1e35, while the
    // maximum of 1 is unchanged.
    QTest::newRow("radial min above range") << "radial" << 2e35 << 1.0 << 1e35 << 1.0;
    QTest::newRow("vertical max above range") << "vertical" << 0.0 << 1e34 << 0.0 << 1e33;
    QTest::newRow("horizontal max below range") << "horizontal" << 0.0 << -1e35 << 0.0 << -1e34;
    // The boxes keep four decimals, so 1.23456 is rounded to 1.2346.
    QTest::newRow("vertical five decimals") << "vertical" << 1.23456 << 2.0 << 1.2346 << 2.0;
}

// No box is edited here. Opening the editor and pressing Apply is enough to replace the gauge's
// limits with the clamped or rounded values the boxes hold.
void TstGaugeEditors::clampedLimitsWrittenBack()
{
    QFETCH(QString, kind);
    QFETCH(double, low);
    QFETCH(double, high);
    PlotWorld world(1);
    Gauge gauge = addGauge(world, kind);
    // Nothing is clamped on this side; the expected values come about only when the limits pass
    // through the editor.
    gauge.setScale(2, low, high);
    auto editor = gauge.editor();
    press(editor.get(), QDialogButtonBox::Apply);
    QTEST(gauge.scaleMin(), "lowWritten");
    QTEST(gauge.scaleMax(), "highWritten");
}

// A mode or style without a matching item leaves its combo box at index -1, and Apply writes that
// index back. Mode 5 therefore becomes -1 and is not kept.
void TstGaugeEditors::outsideItemsWriteMinusOne()
{
    QFETCH(QString, kind);
    PlotWorld world(1);
    Gauge gauge = addGauge(world, kind);
    gauge.setScale(5, 0, 1);
    // Only the radial gauge has a style here; for the other kinds the cast gives null and this
    // step is skipped.
    if (auto *radial = qobject_cast<DbvValueGaugeRadial *>(gauge.element))
        radial->setStyle(4);
    auto editor = gauge.editor();
    QVERIFY(!child<QWidget>(editor.get(), "scaleWidget")->isEnabled());
    press(editor.get(), QDialogButtonBox::Apply);
    QCOMPARE(gauge.scaleMode(), -1);
    if (auto *radial = qobject_cast<DbvValueGaugeRadial *>(gauge.element))
        QCOMPARE(radial->style(), -1);
}

// Has no radial row, because the test casts the element to DbvValueGaugeVertical and uses the
// result directly.
void TstGaugeEditors::gridBoxHidesTheValueAxisGrid_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("axisType");
    // The enum is stored as int to fit the column; the test converts the axis type in the same way
    // before comparing.
    QTest::newRow("vertical") << "vertical" << int(QCPAxis::atLeft);
    QTest::newRow("horizontal") << "horizontal" << int(QCPAxis::atBottom);
}

void TstGaugeEditors::gridBoxHidesTheValueAxisGrid()
{
    QFETCH(QString, kind);
    QFETCH(int, axisType);
    PlotWorld world(1);
    Gauge gauge = addGauge(world, kind);
    // The cast also has to succeed for the horizontal gauge, which is handled here as a
    // DbvValueGaugeVertical whose scale axis lies at the bottom.
    auto *linear = qobject_cast<DbvValueGaugeVertical *>(gauge.element);
    // The grid must be visible at the start, otherwise finding it hidden after Apply would prove
    // nothing.
    QVERIFY(linear->scaleAxis()->grid()->visible());
    QCOMPARE(int(linear->scaleAxis()->axisType()), axisType);
    auto editor = gauge.editor();
    child<QCheckBox>(editor.get(), "gridCheckBox")->setChecked(false);
    child<QCheckBox>(editor.get(), "tankCheckBox")->setChecked(false);
    press(editor.get(), QDialogButtonBox::Apply);
    QVERIFY(!linear->gridVisible());
    // Checks the axis itself as well as the gauge's own flag, so that the setting is known to
    // reach the plot.
    QVERIFY(!linear->scaleAxis()->grid()->visible());
    QVERIFY(!linear->tankMode());
}

void TstGaugeEditors::openEditorRunsModally()
{
    QFETCH(QString, kind);
    PlotWorld world(1);
    Gauge gauge = addGauge(world, kind);
    bool ran = false;
    // openEditor returns only when the dialog has closed, so a timer started before the call fills
    // in the dialog from within the modal loop.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped first so that the dialog is handled once. The timer is deleted later because
        // this code runs inside its own signal.
        timer->stop();
        timer->deleteLater();
        QVERIFY(!dialog->parentWidget());
        child<QCheckBox>(dialog, "valueCheckBox")->setChecked(false);
        child<QCheckBox>(dialog, "headerCheckBox")->setChecked(false);
        child<QSpinBox>(dialog, "precisionSpinBox")->setValue(4);
        press(dialog, QDialogButtonBox::Ok);
        // Set last, so the check after openEditor fails if the dialog never appeared or was not
        // worked through to the end.
        ran = true;
    });
    timer->start();
    gauge.element->openEditor();
    QVERIFY(ran);
    QVERIFY(!gauge.element->valueVisible());
    QVERIFY(!gauge.element->headerVisible());
    // The precision is kept in the parameter's configuration, unlike the two visibility flags,
    // which are read from the gauge.
    QCOMPARE(gauge.element->parameter(0)->config()->precision(), 4);
    QJsonObject json;
    gauge.element->saveSettingsJson(json);
    QVERIFY(!json.isEmpty());
}

// Saves two pictures for each kind, first the general page and then the axis page. A picture that
// cannot be saved fails the test and ends the loop.
void TstGaugeEditors::screenshots()
{
    for (const QString &kind :
         {QStringLiteral("radial"), QStringLiteral("vertical"), QStringLiteral("horizontal")}) {
        PlotWorld world(1);
        Gauge gauge = addGauge(world, kind);
        auto editor = gauge.editor();
        editor->resize(750, 600);
        // The kind becomes part of the name, for example editor_gaugeradial_general, so the
        // pictures do not overwrite each other.
        QVERIFY(saveScreenshot(editor.get(), QStringLiteral("editor_gauge%1_general").arg(kind)));
        child<QListWidget>(child<QWidget>(editor.get(), "tab"), "listWidget")->setCurrentRow(1);
        QVERIFY(saveScreenshot(editor.get(), QStringLiteral("editor_gauge%1_axis").arg(kind)));
    }
}

QTEST_MAIN(TstGaugeEditors)
#include "tst_gaugeeditors.moc"
