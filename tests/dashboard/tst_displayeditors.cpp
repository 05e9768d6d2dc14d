// test-labels: gui
#include "dbvboardworld.h"

#include "dashboard/dataparameter.h"
#include "dashboard/ui/dbvlayoutgrid.h"
#include "dashboard/ui/dbvstatedisplay.h"
#include "dashboard/ui/dbvstatedisplayeditor.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "dashboard/ui/dbvvaluedisplayeditor.h"
#include "dashboard/ui/propertieswidget.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using ConfigPtr = DbvElementParameter::ConfigPtr;

// A board with two registered parameters and a shared configuration.
struct EditorWorld
{
    // The two labels matter: tests type them into the prompt and expect them as tab titles.
    // Manager is initialised from the new object before board, because members are built in
    // declaration order, so board receives a valid pointer.
    EditorWorld() : manager(new DbvDataManager), board(manager)
    {
        for (const char *label : {"Lift 1 load", "Lift 2 load"}) {
            auto parameter = QSharedPointer<DataParameter>::create();
            parameter->setLabel(QString::fromLatin1(label));
            parameter->setUnit(QStringLiteral("kg"));
            manager->addParameter(parameter);
            parameters << parameter;
        }
        // The shared configuration points at the first parameter, "Lift 1 load". Its precision of
        // 3 is the marker value that tests look for to tell it from an exclusive configuration,
        // which they set to 0 or 1.
        shared = ConfigPtr(new DbvParamConfig);
        shared->setLabel(QStringLiteral("Shared load"));
        shared->setUuid(parameters.at(0)->uuid());
        shared->setPrecision(3);
        board.layout()->setSingleElementColumns(4);
        board.layout()->setSingleElementRows(4);
    }

    // A display of the kind ("value" or "state") on the board.
    DbvValueDisplay *add(const QString &kind)
    {
        // Any kind other than "state" yields a plain value display, so a misspelt kind in a data
        // row would silently test the wrong class.
        DbvValueDisplay *display =
            kind == QLatin1String("state") ? new DbvStateDisplay(nullptr) : new DbvValueDisplay(nullptr);
        display->initializeElement(&board);
        // The display covers the whole 4 by 4 grid set up in the constructor. Callers get a plain
        // pointer that they must not delete; it dangles once the layout's clearElements() has run.
        board.layout()->addElement(display, 0, 0, 4, 4);
        return display;
    }

    // Must stay declared above board, whose constructor takes it.
    QSharedPointer<DbvDataManager> manager;
    TestBoard board;
    QList<QSharedPointer<DataParameter>> parameters;
    ConfigPtr shared;
};

// Builds the dialog without running it, so a test can press buttons and read the display directly,
// with no modal loop in between. The state cast has to come first: a state display is also a value
// display and would otherwise get the wrong editor.
std::unique_ptr<DbvSingleParameterEditor> editorFor(DbvValueDisplay *display)
{
    if (auto *state = qobject_cast<DbvStateDisplay *>(display))
        return std::make_unique<DbvStateDisplayEditor>(state);
    return std::make_unique<DbvValueDisplayEditor>(display);
}

// Returns the first match, which is unambiguous while at most one parameter tab exists. Without a
// parameter tab, callers should expect null.
PropertiesWidget *properties(QDialog *dialog)
{
    return dialog->findChild<PropertiesWidget *>();
}

QTabWidget *tabs(QDialog *dialog)
{
    return dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
}

// click() runs the connected slots before it returns, so the result can be checked on the next
// line. The button box must contain the requested button, since the pointer is not tested.
void press(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(which)->click();
}

// Finds the button by its exact tool tip, so changing that text in the editor breaks these tests.
// Callers use the result without a null check.
QToolButton *cornerButton(QDialog *dialog, const QString &tip)
{
    for (QToolButton *button : tabs(dialog)->cornerWidget()->findChildren<QToolButton *>()) {
        if (button->toolTip() == tip)
            return button;
    }
    return nullptr;
}

// Runs `act` on the modal dialog once it is open; `act` closes it.
void whenDialogOpen(std::function<void(QDialog *)> act)
{
    // Call this before openEditor(), which blocks until the dialog closes. The timer then fires
    // inside the dialog's own event loop and polls every 20 ms until a modal QDialog is active.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before act runs, because act may itself open a prompt, and a further tick would
        // then run it a second time. The deletion is deferred since the timer is still emitting
        // the signal that runs this lambda, and the lambda holds act.
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

QCheckBox *sharedBox(QDialog *dialog)
{
    return dialog->findChild<QCheckBox *>(QStringLiteral("connectedCheckBox"));
}

} // namespace

class TstDisplayEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test does not run slots ending in _data as tests. With no test named "kinds", this one
    // serves purely as a helper for the _data slots that forward to it.
    void kinds_data();
    void connectedThenExclusive_data() { kinds_data(); }
    void connectedThenExclusive();
    void applyWithSharedTickedKeepsConnection_data() { kinds_data(); }
    void applyWithSharedTickedKeepsConnection();
    void addingCurrentUuidReloadsExclusive();
    void addingByLabelReplacesKeepingOneTab_data() { kinds_data(); }
    void addingByLabelReplacesKeepingOneTab();
    void unknownTextChangesNothing_data();
    void unknownTextChangesNothing();
    void removeButton();
    void cancelKeepsAppliedAndAdded();
    void optionsOutsideItemsWriteMinusOne_data();
    void optionsOutsideItemsWriteMinusOne();
    void optionsRoundTrip();
    void applyDoesNotRetitle();
    void elementGoneMeanwhile_data() { kinds_data(); }
    void elementGoneMeanwhile();
    void screenshots();
};

void TstDisplayEditors::initTestCase()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
}

// The pageSet column is the value the properties widget must report for that kind of display.
// Tests that don't need it fetch kind alone.
void TstDisplayEditors::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("pageSet");
    QTest::newRow("value") << "value" << 1;
    QTest::newRow("state") << "state" << 2;
}

// Follows one parameter from connected to exclusive. The dialog opens in mode 2, unticking the
// shared box moves it to 3, and after Ok a reopened dialog starts in 4.
void TstDisplayEditors::connectedThenExclusive()
{
    QFETCH(QString, kind);
    QFETCH(int, pageSet);
    EditorWorld world;
    DbvValueDisplay *display = world.add(kind);
    display->addParameter(world.shared);
    QVERIFY(display->parameter(0)->isConnected());

    // A failing QCOMPARE inside the lambda returns from the lambda alone, so this flag is what
    // proves to the test body that the script reached its end.
    bool ran = false;
    whenDialogOpen([&](QDialog *dialog) {
        PropertiesWidget *widget = properties(dialog);
        QCOMPARE(widget->connectionMode(), 2);
        QCOMPARE(widget->pageSet(), pageSet);
        QCOMPARE(dialog->findChild<QSpinBox *>(QStringLiteral("precisionSpinBox"))->value(), 3);
        // One tab for the display's own options at index 0, plus one for the parameter.
        QCOMPARE(tabs(dialog)->count(), 2);
        sharedBox(dialog)->click();
        QCOMPARE(widget->connectionMode(), 3);
        dialog->findChild<QSpinBox *>(QStringLiteral("precisionSpinBox"))->setValue(1);
        press(dialog, QDialogButtonBox::Ok);
        ran = true;
    });
    display->openEditor();
    QVERIFY(ran);
    // The edit must land in the exclusive configuration: its precision becomes 1, while the shared
    // one keeps 3 for whatever else uses it.
    const DbvDashboardElement::ParameterPtr parameter = display->parameter(0);
    QVERIFY(!parameter->isConnected());
    QVERIFY(!parameter->connectedConfig());
    QCOMPARE(parameter->exclusiveConfig()->precision(), 1);
    QCOMPARE(world.shared->precision(), 3);

    // Reset so that the second dialog has to prove its own run.
    ran = false;
    whenDialogOpen([&](QDialog *dialog) {
        QCOMPARE(properties(dialog)->connectionMode(), 4);
        press(dialog, QDialogButtonBox::Cancel);
        ran = true;
    });
    display->openEditor();
    QVERIFY(ran);
}

// Applying with no edits must leave the parameter bound to the very same configuration object,
// with its precision and label unchanged.
void TstDisplayEditors::applyWithSharedTickedKeepsConnection()
{
    QFETCH(QString, kind);
    EditorWorld world;
    DbvValueDisplay *display = world.add(kind);
    display->addParameter(world.shared);
    auto editor = editorFor(display);
    QVERIFY(properties(editor.get())->isConnected());
    press(editor.get(), QDialogButtonBox::Apply);
    QVERIFY(display->parameter(0)->isConnected());
    QCOMPARE(display->parameter(0)->connectedConfig(), world.shared);
    QCOMPARE(world.shared->precision(), 3);
    QCOMPARE(world.shared->label(), QStringLiteral("Shared load"));
}

// Entering the uuid of the parameter already shown must neither replace nor duplicate it. The
// existing object stays, and its page reloads from the exclusive configuration, so the spin box
// shows 0 instead of the shared 3. After Apply the parameter is no longer connected.
void TstDisplayEditors::addingCurrentUuidReloadsExclusive()
{
    EditorWorld world;
    DbvValueDisplay *display = world.add(QStringLiteral("value"));
    display->addParameter(world.shared);
    const DbvDashboardElement::ParameterPtr before = display->parameter(0);
    before->exclusiveConfig()->setPrecision(0);
    auto editor = editorFor(display);
    ScriptedPrompt prompt;
    // Answers are queued before the click because the prompt is answered while click() is still
    // running.
    prompt.textAnswers.enqueue({display->parameterKeys().value(0).toString(), true});
    cornerButton(editor.get(), QStringLiteral("Add parameter"))->click();
    // One call means the question was asked and no message followed it.
    QCOMPARE(prompt.calls.size(), 1);
    QCOMPARE(prompt.calls.at(0).title, QStringLiteral("Parameter Label"));
    QCOMPARE(display->parameterCount(), 1);
    QCOMPARE(display->parameter(0), before);
    QCOMPARE(properties(editor.get())->connectionMode(), 4);
    QCOMPARE(editor->findChild<QSpinBox *>(QStringLiteral("precisionSpinBox"))->value(), 0);
    QCOMPARE(tabs(editor.get())->count(), 2);
    press(editor.get(), QDialogButtonBox::Apply);
    QVERIFY(!before->isConnected());
}

// These displays hold one parameter, so adding another swaps it. The count stays 1 and the tab
// count stays 2, in both directions: first by label to "Lift 2 load", then by uuid back to the
// first.
void TstDisplayEditors::addingByLabelReplacesKeepingOneTab()
{
    QFETCH(QString, kind);
    EditorWorld world;
    DbvValueDisplay *display = world.add(kind);
    display->addParameter(world.parameters.at(0));
    auto editor = editorFor(display);
    QCOMPARE(tabs(editor.get())->tabText(1), QStringLiteral("Lift 1 load"));
    ScriptedPrompt prompt;
    // A label typed as the question asks binds that parameter.
    prompt.textAnswers.enqueue({QStringLiteral("Lift 2 load"), true});
    cornerButton(editor.get(), QStringLiteral("Add parameter"))->click();
    QCOMPARE(display->parameterCount(), 1);
    QCOMPARE(display->parameter(0)->uuid(), world.parameters.at(1)->uuid());
    QCOMPARE(tabs(editor.get())->count(), 2);
    QCOMPARE(tabs(editor.get())->tabText(1), QStringLiteral("Lift 2 load"));
    // The uuid text works as well.
    prompt.textAnswers.enqueue({world.parameters.at(0)->uuid().toString(QUuid::WithoutBraces), true});
    cornerButton(editor.get(), QStringLiteral("Add parameter"))->click();
    QCOMPARE(display->parameter(0)->uuid(), world.parameters.at(0)->uuid());
    QCOMPARE(tabs(editor.get())->count(), 2);
}

// The accepted column is how the prompt is closed; message says whether a message must follow. The
// other-case row shows that labels match case-sensitively. The cancelled row uses a valid label,
// so cancelling is the sole reason nothing changes. Empty text is ignored silently.
void TstDisplayEditors::unknownTextChangesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("message");
    QTest::newRow("unknown label") << "Lift 9 load" << true << true;
    QTest::newRow("null uuid") << "{00000000-0000-0000-0000-000000000000}" << true << true;
    QTest::newRow("label in other case") << "lift 1 load" << true << true;
    QTest::newRow("empty") << "" << true << false;
    QTest::newRow("cancelled") << "Lift 2 load" << false << false;
}

void TstDisplayEditors::unknownTextChangesNothing()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(bool, message);
    EditorWorld world;
    DbvValueDisplay *display = world.add(QStringLiteral("value"));
    display->addParameter(world.parameters.at(0));
    const DbvDashboardElement::ParameterPtr before = display->parameter(0);
    auto editor = editorFor(display);
    ScriptedPrompt prompt;
    prompt.textAnswers.enqueue({text, accepted});
    cornerButton(editor.get(), QStringLiteral("Add parameter"))->click();
    QCOMPARE(display->parameterCount(), 1);
    // Comparing the pointer as well as the uuid rules out a replacement by an equal parameter.
    QCOMPARE(display->parameter(0), before);
    QCOMPARE(display->parameter(0)->uuid(), world.parameters.at(0)->uuid());
    // Two calls are the question and then the message, which has to quote the rejected text.
    QCOMPARE(prompt.calls.size(), message ? 2 : 1);
    if (message) {
        QCOMPARE(prompt.calls.at(1).kind, ScriptedPrompt::Kind::Message);
        QVERIFY(prompt.calls.at(1).text.contains(text));
    }
}

// The remove button belongs to the parameter tab: hidden at index 0, shown at index 1. Removing
// the parameter drops its tab, returns to index 0 and hides the button again.
void TstDisplayEditors::removeButton()
{
    EditorWorld world;
    DbvValueDisplay *display = world.add(QStringLiteral("state"));
    display->addParameter(world.parameters.at(0));
    auto editor = editorFor(display);
    editor->show();
    QToolButton *remove = cornerButton(editor.get(), QStringLiteral("Remove parameter"));
    QVERIFY(remove->isHidden());
    tabs(editor.get())->setCurrentIndex(1);
    QVERIFY(!remove->isHidden());
    tabs(editor.get())->setCurrentIndex(0);
    QVERIFY(remove->isHidden());
    tabs(editor.get())->setCurrentIndex(1);
    remove->click();
    QCOMPARE(display->parameterCount(), 0);
    QCOMPARE(tabs(editor.get())->count(), 1);
    QCOMPARE(tabs(editor.get())->currentIndex(), 0);
    QVERIFY(remove->isHidden());
    // Apply on an element without parameters writes only the options.
    editor->findChild<QComboBox *>(QStringLiteral("orientationComboBox"))->setCurrentIndex(1);
    press(editor.get(), QDialogButtonBox::Apply);
    QCOMPARE(display->orientation(), 1);
}

// Cancel discards just what is still pending. Format 1 was applied and stays, format 3 was chosen
// afterwards and is lost, and the added parameter stays because adding acts on the display at
// once.
void TstDisplayEditors::cancelKeepsAppliedAndAdded()
{
    EditorWorld world;
    DbvValueDisplay *display = world.add(QStringLiteral("value"));
    ScriptedPrompt prompt;
    prompt.textAnswers.enqueue({QStringLiteral("Lift 2 load"), true});
    whenDialogOpen([&](QDialog *dialog) {
        QCOMPARE(tabs(dialog)->count(), 1);
        dialog->findChild<QComboBox *>(QStringLiteral("formatComboBox"))->setCurrentIndex(1);
        press(dialog, QDialogButtonBox::Apply);
        cornerButton(dialog, QStringLiteral("Add parameter"))->click();
        dialog->findChild<QComboBox *>(QStringLiteral("formatComboBox"))->setCurrentIndex(3);
        press(dialog, QDialogButtonBox::Cancel);
    });
    display->openEditor();
    QCOMPARE(display->format(), 1);
    QCOMPARE(display->parameterCount(), 1);
    QCOMPARE(display->parameter(0)->uuid(), world.parameters.at(1)->uuid());
}

// The format box has items 0 to 3 and the orientation box 0 and 1, so each row puts one value past
// the end.
void TstDisplayEditors::optionsOutsideItemsWriteMinusOne_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("orientation");
    QTest::newRow("value format 7") << "value" << 7 << 0;
    QTest::newRow("value orientation 2") << "value" << 0 << 2;
    QTest::newRow("state orientation 5") << "state" << 0 << 5;
}

// A stored value without a matching item leaves the combo box at index -1, and Apply writes that
// index back. Format 7 therefore becomes -1, while an orientation of 0 in the same row survives.
void TstDisplayEditors::optionsOutsideItemsWriteMinusOne()
{
    QFETCH(QString, kind);
    QFETCH(int, format);
    QFETCH(int, orientation);
    EditorWorld world;
    DbvValueDisplay *display = world.add(kind);
    display->setFormat(format);
    display->setOrientation(orientation);
    auto editor = editorFor(display);
    // Guarded because the box may be absent from the state editor.
    if (auto *box = editor->findChild<QComboBox *>(QStringLiteral("formatComboBox")))
        QCOMPARE(box->currentIndex(), format > 3 ? -1 : format);
    QCOMPARE(editor->findChild<QComboBox *>(QStringLiteral("orientationComboBox"))->currentIndex(),
             orientation > 1 ? -1 : orientation);
    press(editor.get(), QDialogButtonBox::Apply);
    QCOMPARE(display->orientation(), orientation > 1 ? -1 : orientation);
    // Applying the state editor must leave the format as it was.
    if (kind == QLatin1String("value"))
        QCOMPARE(display->format(), format > 3 ? -1 : format);
    else
        QCOMPARE(display->format(), format);
}

void TstDisplayEditors::optionsRoundTrip()
{
    EditorWorld world;
    DbvValueDisplay *display = world.add(QStringLiteral("value"));
    // Start from the opposite of what is ticked below, so that Ok has a visible change to write.
    display->setHeaderVisible(false);
    display->setTransparentBackground(false);
    display->setFormat(2);
    auto editor = editorFor(display);
    QVERIFY(!editor->findChild<QCheckBox *>(QStringLiteral("headerCheckBox"))->isChecked());
    QVERIFY(!editor->findChild<QCheckBox *>(QStringLiteral("transparentCheckBox"))->isChecked());
    QCOMPARE(editor->windowTitle(), QStringLiteral("Value Display"));
    QCOMPARE(tabs(editor.get())->tabText(0), QStringLiteral("Value - Display"));
    QCOMPARE(editor->minimumSize(), QSize(600, 400));
    editor->findChild<QCheckBox *>(QStringLiteral("headerCheckBox"))->setChecked(true);
    editor->findChild<QCheckBox *>(QStringLiteral("transparentCheckBox"))->setChecked(true);
    editor->findChild<QComboBox *>(QStringLiteral("formatComboBox"))->setCurrentIndex(3);
    press(editor.get(), QDialogButtonBox::Ok);
    QVERIFY(display->headerVisible());
    QVERIFY(display->transparentBackground());
    QCOMPARE(display->format(), 3);
    // Saving and loading into a second display shows that the format chosen in the dialog reaches
    // the JSON settings and comes back as 3.
    QJsonObject json;
    display->saveSettingsJson(json);
    DbvValueDisplay *copy = world.add(QStringLiteral("value"));
    copy->loadSettingsJson(json);
    QCOMPARE(copy->format(), 3);
}

// Tab titles are set when the editor is built. Applying a user label changes displayLabel() at
// once, but the open dialog keeps "Lift 1 load"; a newly built editor shows "Hook load".
void TstDisplayEditors::applyDoesNotRetitle()
{
    EditorWorld world;
    DbvValueDisplay *display = world.add(QStringLiteral("value"));
    display->addParameter(world.parameters.at(0));
    {
        auto editor = editorFor(display);
        auto *label = editor->findChild<QLineEdit *>(QStringLiteral("userLabelLineEdit"));
        label->setText(QStringLiteral("Hook load"));
        editor->findChild<QCheckBox *>(QStringLiteral("userLabelCheckBox"))->setChecked(true);
        press(editor.get(), QDialogButtonBox::Apply);
        QCOMPARE(tabs(editor.get())->tabText(1), QStringLiteral("Lift 1 load"));
    }
    QCOMPARE(display->parameter(0)->displayLabel(), QStringLiteral("Hook load"));
    auto editor = editorFor(display);
    QCOMPARE(tabs(editor.get())->tabText(1), QStringLiteral("Hook load"));
}

// The editor must outlive its display. After the display is destroyed, Apply, adding, toggling the
// shared box and Ok must all run without touching it, and Ok must still close the dialog.
void TstDisplayEditors::elementGoneMeanwhile()
{
    QFETCH(QString, kind);
    EditorWorld world;
    DbvValueDisplay *display = world.add(kind);
    display->addParameter(world.parameters.at(0));
    auto editor = editorFor(display);
    editor->show();
    ScriptedPrompt prompt;
    prompt.textAnswers.enqueue({QStringLiteral("Lift 2 load"), true});
    // The project is replaced while the dialog runs.
    QPointer<DbvValueDisplay> watched(display);
    world.board.layout()->clearElements();
    // QPointer turns null when its object is destroyed, so this confirms that the display is
    // really gone before the buttons are pressed.
    QVERIFY(!watched);
    press(editor.get(), QDialogButtonBox::Apply);
    cornerButton(editor.get(), QStringLiteral("Add parameter"))->click();
    sharedBox(editor.get())->click();
    press(editor.get(), QDialogButtonBox::Ok);
    QVERIFY(!editor->isVisible());
}

// Saves two pictures per kind, the options tab and then the parameter tab, with the kind inserted
// into the file name.
void TstDisplayEditors::screenshots()
{
    EditorWorld world;
    for (const QString &kind : {QStringLiteral("value"), QStringLiteral("state")}) {
        DbvValueDisplay *display = world.add(kind);
        display->addParameter(world.shared);
        auto editor = editorFor(display);
        editor->resize(750, 604);
        QVERIFY(saveScreenshot(editor.get(), QStringLiteral("editor_%1display_general").arg(kind)));
        tabs(editor.get())->setCurrentIndex(1);
        QVERIFY(saveScreenshot(editor.get(), QStringLiteral("editor_%1display_parameter").arg(kind)));
        // The editor goes before the display it edits, and clearing the layout frees the grid for
        // the next kind, which takes the same cells.
        editor.reset();
        world.board.layout()->clearElements();
    }
}

// Supplies main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstDisplayEditors)
#include "tst_displayeditors.moc"
