// test-labels: gui
#include "plotworld.h"

#include "dashboard/ui/dbvaxisrect.h"
#include "dashboard/ui/dbvcurvestimeeditor.h"
#include "dashboard/ui/dbvplottime.h"
#include "dashboard/ui/propertieswidget.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Searches all descendants by object name and aborts the run when nothing matches, so callers use
// the result without a null check. Where several descendants share a name, pass a narrower parent,
// as option() does.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *found = w->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Controls of tab 0 (the properties widgets hold boxes of the same names).
template <typename T> T *option(QDialog *dialog, const char *name)
{
    return child<T>(child<QWidget>(dialog, "tab"), name);
}

// Tab 0 holds the plot's own options. Parameter i has tab i + 1, an offset the tests below rely
// on.
QTabWidget *tabs(QDialog *dialog)
{
    return child<QTabWidget>(dialog, "tabWidget");
}

QStringList tabTitles(QDialog *dialog)
{
    // Starts at 1 to leave out the plot's own tab.
    QStringList titles;
    for (int i = 1; i < tabs(dialog)->count(); ++i)
        titles << tabs(dialog)->tabText(i);
    return titles;
}

void press(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    child<QDialogButtonBox>(dialog, "buttonBox")->button(which)->click();
}

// Corner buttons are told apart by tooltip, so the text must match exactly. Without a match the
// result is null, and the callers use it unchecked.
QToolButton *cornerButton(QDialog *dialog, const QString &tip)
{
    for (QToolButton *button : tabs(dialog)->cornerWidget()->findChildren<QToolButton *>()) {
        if (button->toolTip() == tip)
            return button;
    }
    return nullptr;
}

// A plot bound to the first `count` parameters of the world.
DbvPlotTime *plotWith(PlotWorld &world, int count)
{
    // The world must already hold at least `count` parameters, because they are taken by index.
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 8));
    for (int i = 0; i < count; ++i)
        plot->addParameter(world.parameters.at(i));
    return plot;
}

} // namespace

// Each test function builds its own world, plot and editor, so no state passes from one to the
// next. A slot ending in _data supplies the rows for the slot of the same name, which reads them
// by column name with QFETCH.
class TstCurvesTimeEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tabsPerParameter();
    void removeFromTabTwo();
    void ninthReplacesEighth();
    void unappliedEditLostByAddition();
    void rangeBoxesPerMode_data();
    void rangeBoxesPerMode();
    void historyClamped_data();
    void historyClamped();
    void direction_data();
    void direction();
    void connectedAndExclusiveOnApply();
    void openEditorRunsModally();
    void plotGoneMeanwhile();
    void screenshots();
};

void TstCurvesTimeEditor::initTestCase()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
}

void TstCurvesTimeEditor::tabsPerParameter()
{
    PlotWorld world(3);
    DbvPlotTime *plot = plotWith(world, 3);
    DbvCurvesTimeEditor editor(plot);
    QCOMPARE(editor.windowTitle(), QStringLiteral("Curves Time"));
    QCOMPARE(tabs(&editor)->tabText(0), QStringLiteral("Plot - Graph Y=f(t)"));
    QCOMPARE(tabTitles(&editor), QStringList({"Axis 1", "Axis 2", "Axis 3"}));
    // Three widgets for three parameters also shows that tab 0 holds none.
    const QList<PropertiesWidget *> widgets = editor.findChildren<PropertiesWidget *>();
    QCOMPARE(widgets.size(), 3);
    for (PropertiesWidget *widget : widgets)
        QCOMPARE(widget->pageSet(), 6);
    QCOMPARE(editor.minimumSize(), QSize(600, 400));
}

void TstCurvesTimeEditor::removeFromTabTwo()
{
    PlotWorld world(3);
    DbvPlotTime *plot = plotWith(world, 3);
    DbvCurvesTimeEditor editor(plot);
    editor.show();
    QToolButton *remove = cornerButton(&editor, QStringLiteral("Remove parameter"));
    // Tab 2 is parameter 1, "Axis 2". Once it is removed, "Axis 3" moves up from index 2 to index
    // 1.
    tabs(&editor)->setCurrentIndex(2);
    QVERIFY(!remove->isHidden());
    remove->click();
    QCOMPARE(plot->parameterCount(), 2);
    QCOMPARE(plot->parameter(1)->uuid(), world.parameters.at(2)->uuid());
    QCOMPARE(tabTitles(&editor), QStringList({"Axis 1", "Axis 3"}));
    // The editor falls back to the plot's tab, where there is no parameter to remove, so the
    // button hides.
    QCOMPARE(tabs(&editor)->currentIndex(), 0);
    QVERIFY(remove->isHidden());
    // Counted without returning to the event loop, so the removed tab's widget must be gone at
    // once and not wait for a deferred delete.
    QCOMPARE(editor.findChildren<PropertiesWidget *>().size(), 2);
}

void TstCurvesTimeEditor::ninthReplacesEighth()
{
    PlotWorld world(9);
    DbvPlotTime *plot = plotWith(world, 8);
    DbvCurvesTimeEditor editor(plot);
    // Eight parameter tabs plus the plot's own.
    QCOMPARE(tabs(&editor)->count(), 9);
    ScriptedPrompt prompt;
    // Queued before the click, because the prompt is answered while the click is being handled.
    prompt.textAnswers.enqueue({QStringLiteral("Axis 9"), true});
    cornerButton(&editor, QStringLiteral("Add parameter"))->click();
    QCOMPARE(plot->parameterCount(), 8);
    // With eight slots filled, the new parameter takes the last one: slot 7 now holds world
    // parameter 8, "Axis 9", and the tab count stays at 9.
    QCOMPARE(plot->parameter(7)->uuid(), world.parameters.at(8)->uuid());
    QCOMPARE(tabs(&editor)->count(), 9);
    QCOMPARE(tabs(&editor)->tabText(8), QStringLiteral("Axis 9"));
    // An unknown text is refused and changes nothing.
    prompt.textAnswers.enqueue({QStringLiteral("Axis 99"), true});
    cornerButton(&editor, QStringLiteral("Add parameter"))->click();
    // The last prompt is a message and not another question, so the refusal was shown to the user.
    QCOMPARE(prompt.calls.last().kind, ScriptedPrompt::Kind::Message);
    QCOMPARE(plot->parameterCount(), 8);
    QCOMPARE(plot->parameter(7)->uuid(), world.parameters.at(8)->uuid());
}

void TstCurvesTimeEditor::unappliedEditLostByAddition()
{
    PlotWorld world(2);
    DbvPlotTime *plot = plotWith(world, 1);
    const int precision = plot->parameter(0)->config()->precision();
    DbvCurvesTimeEditor editor(plot);
    auto *first = tabs(&editor)->widget(1);
    // Picks a value that surely differs from the current one (4 becomes 0, anything else becomes
    // 4). Otherwise the checks below would pass even if the edit survived.
    child<QSpinBox>(first, "precisionSpinBox")->setValue(precision == 4 ? 0 : 4);
    ScriptedPrompt prompt;
    // The prompt takes a parameter's uuid text as well as its label.
    prompt.textAnswers.enqueue({world.parameters.at(1)->uuid().toString(), true});
    cornerButton(&editor, QStringLiteral("Add parameter"))->click();
    QCOMPARE(tabTitles(&editor), QStringList({"Axis 1", "Axis 2"}));
    // The tab is fetched again instead of using `first`, which may not outlive the addition. Its
    // box shows the stored precision, so the edit is gone.
    QCOMPARE(child<QSpinBox>(tabs(&editor)->widget(1), "precisionSpinBox")->value(), precision);
    // Applying now must not bring the lost edit back into the plot's configuration.
    press(&editor, QDialogButtonBox::Apply);
    QCOMPARE(plot->parameter(0)->config()->precision(), precision);
}

void TstCurvesTimeEditor::rangeBoxesPerMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("automatic") << 0 << false;
    QTest::newRow("parameters range") << 1 << false;
    QTest::newRow("custom") << 2 << true;
    // A mode outside the listed choices leaves the range boxes disabled, as the automatic mode
    // does.
    QTest::newRow("outside") << 7 << false;
}

void TstCurvesTimeEditor::rangeBoxesPerMode()
{
    QFETCH(int, mode);
    QFETCH(bool, enabled);
    PlotWorld world(1);
    DbvPlotTime *plot = plotWith(world, 1);
    // Set before the editor is built, since the boxes are checked right after construction.
    plot->setScaleMode(mode);
    plot->setScaleMin(-3);
    plot->setScaleMax(8);
    DbvCurvesTimeEditor editor(plot);
    auto *scale = option<QWidget>(&editor, "scaleWidget");
    QCOMPARE(scale->isEnabled(), enabled);
    QCOMPARE(option<QDoubleSpinBox>(&editor, "rangeMinDoubleSpinBox")->value(), -3.0);
    // The boxes follow the mode choice at once, without Apply: index 2 enables them and index 0
    // disables them again.
    option<QComboBox>(&editor, "rangeComboBox")->setCurrentIndex(2);
    QVERIFY(scale->isEnabled());
    option<QComboBox>(&editor, "rangeComboBox")->setCurrentIndex(0);
    QVERIFY(!scale->isEnabled());
    // The box is disabled here, but setValue() still works from code. Apply stores the limits in
    // automatic mode too: the minimum stays -3 and the maximum becomes 12.
    option<QDoubleSpinBox>(&editor, "rangeMaxDoubleSpinBox")->setValue(12);
    press(&editor, QDialogButtonBox::Apply);
    QCOMPARE(plot->scaleMode(), 0);
    QCOMPARE(plot->scaleMin(), -3.0);
    QCOMPARE(plot->scaleMax(), 12.0);
}

void TstCurvesTimeEditor::historyClamped_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    // The -1 is a marker for this test and never reaches the plot. It leaves the history
    // untouched, so the row checks the default of 30.
    QTest::newRow("new plot") << -1 << 30;
    QTest::newRow("120") << 120 << 120;
    QTest::newRow("above 300") << 900 << 300;
    QTest::newRow("below 1") << 0 << 1;
}

void TstCurvesTimeEditor::historyClamped()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    PlotWorld world(1);
    DbvPlotTime *plot = plotWith(world, 1);
    // Zero is a real input and must pass this check, as the "below 1" row needs it stored.
    if (stored >= 0)
        plot->setHistory(stored);
    DbvCurvesTimeEditor editor(plot);
    QCOMPARE(option<QSpinBox>(&editor, "historySpinBox")->value(), shown);
    press(&editor, QDialogButtonBox::Apply);
    // Apply writes the shown value back even without an edit, so a stored 900 ends as 300 and a
    // stored 0 as 1.
    QCOMPARE(plot->history(), shown);
}

void TstCurvesTimeEditor::direction_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("right to left") << 0;
    QTest::newRow("left to right") << 1;
}

void TstCurvesTimeEditor::direction()
{
    QFETCH(int, index);
    PlotWorld world(1);
    DbvPlotTime *plot = plotWith(world, 1);
    // Starts from the opposite direction, so the final check cannot pass unless Apply changed
    // something. For index 0 the plot starts at 1.
    plot->setDirection(1 - index);
    DbvCurvesTimeEditor editor(plot);
    QCOMPARE(option<QComboBox>(&editor, "directionComboBox")->currentIndex(), 1 - index);
    option<QComboBox>(&editor, "directionComboBox")->setCurrentIndex(index);
    press(&editor, QDialogButtonBox::Apply);
    QCOMPARE(plot->direction(), index);
    // The direction must also reach the drawn axis: 0 keeps the time axis as it is, 1 reverses it.
    QCOMPARE(plot->axisRect()->axis(QCPAxis::atBottom)->rangeReversed(), index != 0);
}

void TstCurvesTimeEditor::connectedAndExclusiveOnApply()
{
    PlotWorld world(2);
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 8));
    // Each configuration carries the uuid of a world parameter and is held here as well as by the
    // plot, so the test can see later whether the shared object itself was changed.
    DbvElementParameter::ConfigPtr shared(new DbvParamConfig);
    shared->setLabel(QStringLiteral("Shared"));
    shared->setUuid(world.parameters.at(0)->uuid());
    shared->setPrecision(3);
    DbvElementParameter::ConfigPtr sharedToo(new DbvParamConfig);
    sharedToo->setLabel(QStringLiteral("Shared too"));
    sharedToo->setUuid(world.parameters.at(1)->uuid());
    sharedToo->setPrecision(3);
    plot->addParameter(shared);
    plot->addParameter(sharedToo);
    QCOMPARE(plot->parameterCount(), 2);
    DbvCurvesTimeEditor editor(plot);
    auto *second = tabs(&editor)->widget(2);
    QCOMPARE(qobject_cast<PropertiesWidget *>(second)->connectionMode(), 2);
    // Unticking the box moves the parameter from connected (2) to exclusive (3), while the widget
    // keeps the same page set.
    child<QCheckBox>(second, "connectedCheckBox")->click();
    QCOMPARE(qobject_cast<PropertiesWidget *>(second)->connectionMode(), 3);
    QCOMPARE(qobject_cast<PropertiesWidget *>(second)->pageSet(), 6);
    // Made after disconnecting, so the new precision belongs to the parameter's exclusive
    // configuration. After Apply that one holds 1, while the shared one still holds 3.
    child<QSpinBox>(second, "precisionSpinBox")->setValue(1);
    press(&editor, QDialogButtonBox::Apply);
    QVERIFY(plot->parameter(0)->isConnected());
    // The first parameter was not touched, so Apply must leave it connected and its shared
    // configuration unchanged.
    QCOMPARE(shared->precision(), 3);
    QVERIFY(!plot->parameter(1)->isConnected());
    QCOMPARE(plot->parameter(1)->exclusiveConfig()->precision(), 1);
    QCOMPARE(sharedToo->precision(), 3);
}

void TstCurvesTimeEditor::openEditorRunsModally()
{
    PlotWorld world(1);
    DbvPlotTime *plot = plotWith(world, 1);
    bool ran = false;
    // openEditor() does not return until the dialog closes, so the dialog has to be driven from a
    // timer that is already running. The timer keeps polling until the active modal widget is this
    // editor.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<DbvCurvesTimeEditor *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        // A deferred delete, because the timer is still emitting the signal that runs this code.
        timer->deleteLater();
        option<QCheckBox>(dialog, "legendVisibleCheckBox")->setChecked(false);
        option<QComboBox>(dialog, "legendPositionComboBox")->setCurrentIndex(3);
        press(dialog, QDialogButtonBox::Ok);
        ran = true;
    });
    timer->start();
    plot->openEditor();
    // Proves that the dialog really opened as modal and was answered; the two checks below then
    // show that Ok stored the choices.
    QVERIFY(ran);
    QVERIFY(!plot->legendVisible());
    QCOMPARE(plot->legendPosition(), 3);
}

void TstCurvesTimeEditor::plotGoneMeanwhile()
{
    PlotWorld world(2);
    DbvPlotTime *plot = plotWith(world, 1);
    DbvCurvesTimeEditor editor(plot);
    editor.show();
    // Turns null when the plot is destroyed. Checking it proves that clearing the layout deletes
    // the plot at once, without which the rest of this test would show nothing.
    QPointer<DbvPlotTime> watched(plot);
    world.board.layout()->clearElements();
    QVERIFY(!watched);
    ScriptedPrompt prompt;
    prompt.textAnswers.enqueue({QStringLiteral("Axis 2"), true});
    // From here each action runs on an editor whose plot no longer exists. None may touch the
    // plot, and in the end only the plot's own tab is left.
    press(&editor, QDialogButtonBox::Apply);
    cornerButton(&editor, QStringLiteral("Add parameter"))->click();
    tabs(&editor)->setCurrentIndex(1);
    cornerButton(&editor, QStringLiteral("Remove parameter"))->click();
    QCOMPARE(tabs(&editor)->count(), 1);
    press(&editor, QDialogButtonBox::Ok);
}

void TstCurvesTimeEditor::screenshots()
{
    PlotWorld world(3);
    DbvPlotTime *plot = plotWith(world, 3);
    DbvCurvesTimeEditor editor(plot);
    editor.resize(778, 607);
    auto *list = option<QListWidget>(&editor, "listWidget");
    // Used only in file names, so the order must match the rows of the list for each picture to
    // carry the right name.
    const QStringList names = {"general", "valueaxis", "timeaxis"};
    for (int row = 0; row < names.size(); ++row) {
        list->setCurrentRow(row);
        QVERIFY(saveScreenshot(&editor, QStringLiteral("editor_curvestime_%1").arg(names.at(row))));
    }
    tabs(&editor)->setCurrentIndex(1);
    // Looks inside the parameter's tab, because the plot's tab has a list of the same name.
    child<QListWidget>(tabs(&editor)->widget(1), "listWidget")->setCurrentRow(1);
    QVERIFY(saveScreenshot(&editor, QStringLiteral("editor_curvestime_parameterstyle")));
}

// Supplies main() with an application object, which widgets need. The class is declared in a
// source file, so its moc output has to be included below.
QTEST_MAIN(TstCurvesTimeEditor)
#include "tst_curvestimeeditor.moc"
