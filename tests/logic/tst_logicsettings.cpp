// test-labels: integration gui
// test-timeout: 300
#include <QtTest>

#include "core/utils.h"
#include "framework/logicshow.h"
#include "framework/screenshot.h"
#include "logic/action.h"
#include "logic/button.h"
#include "logic/hotkeytracker.h"
#include "logic/indicator.h"
#include "logic/input.h"
#include "logic/keypad.h"
#include "logic/output.h"
#include "logic/paneldisplay.h"
#include "logic/rules.h"
#include "logic/ui/actionsettings.h"
#include "logic/ui/buttonsettings.h"
#include "logic/ui/indicatorsettings.h"
#include "motion/device.h"
#include "show/showdata.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
// A parent that handles the hotkeys as the desktop does: every key event
// that reaches it is recorded and goes to a hotkey tracker on the mirror's
// keypad.
class HotkeyHost : public QWidget
{
public:
    // The keypad is not owned and has to outlive the host. Tests pass the mirror's keypad, so a
    // hotkey handled here acts like one pressed at a front end.
    explicit HotkeyHost(Keypad *keypad) : m_keypad(keypad) { new QVBoxLayout(this); }
    QList<int> pressed;

protected:
    // Only presses are recorded, so an empty list says that no press got past the child widgets.
    // The repeat flag is handed on and not filtered here, which leaves that decision to the
    // tracker.
    void keyPressEvent(QKeyEvent *event) override
    {
        pressed << event->key();
        m_tracker.keyPressed(m_keypad, event->key(), event->modifiers(), event->isAutoRepeat());
    }
    // Releases go to the same tracker as the presses, so that it sees both halves of a key stroke.
    // They leave no trace in the pressed list.
    void keyReleaseEvent(QKeyEvent *event) override
    {
        m_tracker.keyReleased(m_keypad, event->key(), event->modifiers(), event->isAutoRepeat());
    }

private:
    Keypad *m_keypad;
    HotkeyTracker m_tracker;
};
} // namespace

// The settings windows of actions, indicators and buttons on the mirror of
// a back-end show: the shared frame (title, redraw on the echo, closing with
// the object, siblings), the indicator's custom boxes, intervals and value,
// and the button's hotkey capture.
class LogicSettingsTest : public QObject
{
    Q_OBJECT

    enum Kind { ActionKind, IndicatorKind, ButtonKind };

    // A short prefix such as "indicator-" catches every command of that kind, so a size of 1 also
    // proves that nothing else of the kind was sent. A full command name narrows the list to that
    // command.
    static QVector<MirrorPair::Message> sent(LogicShow &show, const QString &prefix)
    {
        QVector<MirrorPair::Message> list;
        for (const MirrorPair::Message &m : show.pair().toBackEnd()) {
            if (m.command.startsWith(prefix))
                list << m;
        }
        return list;
    }
    // Gives queued messages, and those they cause, a chance to be handled before a test claims
    // that something did not happen. It ends after five rounds, whether or not anything was
    // pending.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Joined with an ending such as "set-name", this gives the full command, for example
    // "indicator-set-name".
    static QString commandPrefix(int kind)
    {
        return kind == ActionKind      ? QStringLiteral("action-")
               : kind == IndicatorKind ? QStringLiteral("indicator-")
                                       : QStringLiteral("button-");
    }

    // A new object on the back end with a custom name.
    static QObject *addOnBackEnd(LogicShow &show, int kind, const QString &name)
    {
        // An action's name is in use as soon as it is set, whereas indicators and buttons show an
        // automatic one until the custom name is enabled. Hence the extra call in the other two
        // cases.
        switch (kind) {
        case ActionKind: {
            Action *action = show.backEnd()->rules()->newAction(false);
            action->setName(name, false);
            return action;
        }
        case IndicatorKind: {
            Indicator *indicator = show.backEnd()->panelDisplay()->newIndicator(false);
            indicator->setName(name, false);
            indicator->setEnableName(true, false);
            return indicator;
        }
        default: {
            Button *button = show.backEnd()->keypad()->newButton(false);
            button->setName(name, false);
            button->setEnableName(true, false);
            return button;
        }
        }
    }
    // The three classes are passed around as QObject and cast back by kind. The casts are
    // unchecked, so kind must be the one the object was created with; this goes for the other
    // helpers that take both.
    static QUuid uuidOf(int kind, QObject *object)
    {
        return kind == ActionKind      ? static_cast<Action *>(object)->getUuid()
               : kind == IndicatorKind ? static_cast<Indicator *>(object)->getUuid()
                                       : static_cast<Button *>(object)->getUuid();
    }
    // Null until the object has reached the mirror. Each branch is cast to QObject because the
    // conditional operator needs one common type.
    static QObject *mirrorOf(LogicShow &show, int kind, const QUuid &uuid)
    {
        return kind == ActionKind ? static_cast<QObject *>(show.mirror()->rules()->getAction(uuid))
               : kind == IndicatorKind
                   ? static_cast<QObject *>(show.mirror()->panelDisplay()->getIndicator(uuid))
                   : static_cast<QObject *>(show.mirror()->keypad()->getButton(uuid));
    }
    // A null object gives an empty text, so addAndMirror can poll with it before the mirror has
    // the object: the comparison just fails until both object and name have arrived.
    static QString nameTextOf(int kind, QObject *object)
    {
        if (!object)
            return QString();
        return kind == ActionKind      ? static_cast<Action *>(object)->getName()
               : kind == IndicatorKind ? static_cast<Indicator *>(object)->getNameText()
                                       : static_cast<Button *>(object)->getNameText();
    }
    // Changes the text only; for indicators and buttons it shows because addOnBackEnd has already
    // enabled the custom name.
    static void rename(int kind, QObject *back, const QString &name)
    {
        if (kind == ActionKind)
            static_cast<Action *>(back)->setName(name, false);
        else if (kind == IndicatorKind)
            static_cast<Indicator *>(back)->setName(name, false);
        else
            static_cast<Button *>(back)->setName(name, false);
    }
    static void removeOnBackEnd(LogicShow &show, int kind, QObject *back)
    {
        if (kind == ActionKind)
            show.backEnd()->rules()->removeAction(static_cast<Action *>(back), false);
        else if (kind == IndicatorKind)
            show.backEnd()->panelDisplay()->removeIndicator(static_cast<Indicator *>(back), false);
        else
            show.backEnd()->keypad()->removeButton(static_cast<Button *>(back), false);
    }
    // The condition's type (the effect's for a button) made "playback".
    static void changeTypeOnBackEnd(int kind, QObject *back)
    {
        // Actions and indicators have a condition (input), buttons an effect (output). Either way
        // the type leaves "not-set", which is what the type box of an editor would show if it
        // still followed this object.
        if (kind == ActionKind)
            static_cast<Action *>(back)->getInput()->setType(Input::TypePlayback, false);
        else if (kind == IndicatorKind)
            static_cast<Indicator *>(back)->getInput()->setType(Input::TypePlayback, false);
        else
            static_cast<Button *>(back)->getOutput()->setType(Output::TypePlayback, false);
    }
    // Tells a test that the change has reached the mirror. Without that wait, a check that the
    // editor ignored the change could pass merely because nothing had arrived yet.
    static bool mirrorTypeChanged(int kind, QObject *mirror)
    {
        if (kind == ActionKind)
            return static_cast<Action *>(mirror)->getInput()->getType() == Input::TypePlayback;
        if (kind == IndicatorKind)
            return static_cast<Indicator *>(mirror)->getInput()->getType() == Input::TypePlayback;
        return static_cast<Button *>(mirror)->getOutput()->getType() == Output::TypePlayback;
    }
    // The editor comes without a parent and without an object; a test has to call bind() before
    // the fields show anything of an object. The caller owns it.
    static std::unique_ptr<QWidget> makeEditor(int kind)
    {
        if (kind == ActionKind)
            return std::make_unique<ActionSettings>();
        if (kind == IndicatorKind)
            return std::make_unique<IndicatorSettings>();
        return std::make_unique<ButtonSettings>();
    }
    // May be called again on the same editor, which moves it to another object or refreshes its
    // title. Binding also shows the window: closesWithTheObjectShownOnly expects it to be visible
    // without calling show().
    static void bind(int kind, QWidget *editor, QObject *mirror)
    {
        if (kind == ActionKind)
            static_cast<ActionSettings *>(editor)->setAction(static_cast<Action *>(mirror));
        else if (kind == IndicatorKind)
            static_cast<IndicatorSettings *>(editor)->setIndicator(static_cast<Indicator *>(mirror));
        else
            static_cast<ButtonSettings *>(editor)->setButton(static_cast<Button *>(mirror));
    }
    // These are object names for findChild, so they have to match the ones set in the editors'
    // forms; a mismatch gives a null field.
    static const char *nameFieldOf(int kind)
    {
        return kind == ActionKind ? "actionName" : kind == IndicatorKind ? "indicatorName" : "buttonName";
    }
    // The title comparison is exact, including the capital in "Action" and the lower case in the
    // other two.
    static QString prefixOf(int kind)
    {
        return kind == ActionKind      ? QStringLiteral("Modify Action ")
               : kind == IndicatorKind ? QStringLiteral("Modify indicator ")
                                       : QStringLiteral("Modify button ");
    }
    // Adds the object on the back end and waits for its mirror.
    static QObject *addAndMirror(LogicShow &show, int kind, const QString &name)
    {
        // Returns the back-end object, or null after 5 s without the name in the mirror. Callers
        // that need the mirror's object look it up with uuidOf and mirrorOf, which is sure to
        // succeed straight after this call.
        QObject *back = addOnBackEnd(show, kind, name);
        const QUuid uuid = uuidOf(kind, back);
        // The custom name reaches the mirror after the object.
        if (!QTest::qWaitFor([&] { return nameTextOf(kind, mirrorOf(show, kind, uuid)) == name; }, 5000))
            return nullptr;
        return back;
    }

    void kindColumn()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("action") << int(ActionKind);
        QTest::newRow("indicator") << int(IndicatorKind);
        QTest::newRow("button") << int(ButtonKind);
    }

private slots:
    void initTestCase() { Action::setArmingDelayForTests(3600000); }

    // The title keeps the name of binding time; the name field follows the
    // echo of a rename; an unchanged name is sent again.
    void titleAndName_data() { kindColumn(); }
    void titleAndName()
    {
        QFETCH(int, kind);
        LogicShow show(1);
        QObject *back = addAndMirror(show, kind, QStringLiteral("Stage Left"));
        QVERIFY(back);
        const QUuid uuid = uuidOf(kind, back);
        QObject *mirror = mirrorOf(show, kind, uuid);
        std::unique_ptr<QWidget> editor = makeEditor(kind);
        bind(kind, editor.get(), mirror);
        QCOMPARE(editor->windowTitle(), prefixOf(kind) + QStringLiteral("Stage Left"));
        auto *field = editor->findChild<QLineEdit *>(QLatin1String(nameFieldOf(kind)));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Stage Left"));

        rename(kind, back, QStringLiteral("Stage Right"));
        QTRY_COMPARE_WITH_TIMEOUT(field->text(), QStringLiteral("Stage Right"), 5000);
        // Tested after the field has changed, so the rename has certainly reached the editor and
        // the title has had its chance to follow.
        QCOMPARE(editor->windowTitle(), prefixOf(kind) + QStringLiteral("Stage Left"));

        show.pair().clearRecord();
        // Return is pressed twice without editing the text. Two commands must go out, so the field
        // may not compare with the stored name and skip an equal one.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Return);
        const QString command = commandPrefix(kind) + QStringLiteral("set-name");
        QTRY_COMPARE_WITH_TIMEOUT(sent(show, command).size(), 2, 5000);
        for (const MirrorPair::Message &m : sent(show, command)) {
            QCOMPARE(m.data.value("uuid").toString(), Utils::uuidToText(uuid));
            QCOMPARE(m.data.value("name").toString(), QStringLiteral("Stage Right"));
        }
        // Rebinding retitles.
        bind(kind, editor.get(), mirror);
        // The name was "Stage Left" at the first binding and is "Stage Right" now, so binding the
        // same object again must read the name afresh.
        QCOMPARE(editor->windowTitle(), prefixOf(kind) + QStringLiteral("Stage Right"));
    }

    // Previous and Next ask for the neighbours of the object shown.
    void siblingRequests_data() { kindColumn(); }
    void siblingRequests()
    {
        QFETCH(int, kind);
        LogicShow show(1);
        QObject *back = addAndMirror(show, kind, QStringLiteral("Only"));
        QVERIFY(back);
        const QUuid uuid = uuidOf(kind, back);
        std::unique_ptr<QWidget> editor = makeEditor(kind);
        bind(kind, editor.get(), mirrorOf(show, kind, uuid));
        // The editor is known here only as a QWidget, which has no such signal, so the spy needs
        // the string form; that form is resolved at run time from the editor's real class.
        QSignalSpy spy(editor.get(), SIGNAL(openSibling(QUuid, int)));
        QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonNext"), Qt::LeftButton);
        QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonPrevious"), Qt::LeftButton);
        QCOMPARE(spy.size(), 2);
        // Next asks for +1 and Previous for -1, counted from the uuid shown. The show has a single
        // object of this kind, so the requests go out even when there is no neighbour to open.
        QCOMPARE(spy.at(0), (QVariantList{QVariant::fromValue(uuid), 1}));
        QCOMPARE(spy.at(1), (QVariantList{QVariant::fromValue(uuid), -1}));
    }

    // Removing the object shown closes the window; after a rebind the
    // removal of the object shown before does not (its connections went
    // with the rebind), and neither does its condition's or effect's.
    void closesWithTheObjectShownOnly_data() { kindColumn(); }
    void closesWithTheObjectShownOnly()
    {
        QFETCH(int, kind);
        LogicShow show(1);
        QObject *first = addAndMirror(show, kind, QStringLiteral("First"));
        QObject *second = addAndMirror(show, kind, QStringLiteral("Second"));
        QVERIFY(first && second);
        // The mirror deletes its objects by itself when the back end removes them. QPointer makes
        // that visible as null and gives the test something to wait for.
        QPointer<QObject> firstMirror = mirrorOf(show, kind, uuidOf(kind, first));
        QPointer<QObject> secondMirror = mirrorOf(show, kind, uuidOf(kind, second));
        std::unique_ptr<QWidget> editor = makeEditor(kind);
        bind(kind, editor.get(), firstMirror);
        // Set up before the rebind, so a closing signal caused by the rebind itself would be
        // counted too.
        QSignalSpy closed(editor.get(), SIGNAL(objectDestroyed()));
        bind(kind, editor.get(), secondMirror);
        QVERIFY(editor->isVisible());

        // A change of the earlier object's condition or effect does not
        // redraw the embedded editor with it.
        auto *types =
            editor->findChild<QComboBox *>(kind == ButtonKind ? "outputTypeComboBox" : "inputTypeComboBox");
        // A fresh object has the type "not-set". The second object keeps it throughout, so any
        // other entry in this box must have come from the first one.
        QVERIFY(types);
        QCOMPARE(types->currentData().toString(), QStringLiteral("not-set"));
        changeTypeOnBackEnd(kind, first);
        QTRY_VERIFY_WITH_TIMEOUT(mirrorTypeChanged(kind, firstMirror), 5000);
        settle();
        QCOMPARE(types->currentData().toString(), QStringLiteral("not-set"));

        removeOnBackEnd(show, kind, first);
        QTRY_VERIFY_WITH_TIMEOUT(firstMirror.isNull(), 5000);
        settle();
        // The first mirror object is gone by now and the events it caused have been handled. A
        // connection left over from the first binding would have reported here.
        QCOMPARE(closed.size(), 0);
        QVERIFY(editor->isVisible());
        // Still following the object shown.
        rename(kind, second, QStringLiteral("Second Renamed"));
        // The rename proves that the editor is still connected to the second object, so the quiet
        // above was not that of an editor that follows nothing.
        auto *field = editor->findChild<QLineEdit *>(QLatin1String(nameFieldOf(kind)));
        QTRY_COMPARE_WITH_TIMEOUT(field->text(), QStringLiteral("Second Renamed"), 5000);

        removeOnBackEnd(show, kind, second);
        // Exactly one signal for the object shown. The window hides itself and is not deleted, so
        // the unique_ptr can still be used to examine it.
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
        QVERIFY(!editor->isVisible());
        QVERIFY(secondMirror.isNull());
    }

    // Unticking "Custom Name" sends false; after the echo the field shows
    // the automatic name and cannot be edited.
    void customBoxes_data()
    {
        // Each row names the checkable group box, the line edit whose text it governs and the
        // command expected when it is unticked.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("command");
        QTest::newRow("name") << "enableName"
                              << "indicatorName"
                              << "indicator-enable-name";
        QTest::newRow("display name") << "enableDisplayName"
                                      << "indicatorDisplayName"
                                      << "indicator-enable-display-name";
        QTest::newRow("unit") << "enableUnits"
                              << "indicatorUnits"
                              << "indicator-enable-unit";
    }
    void customBoxes()
    {
        QFETCH(QString, box);
        QFETCH(QString, field);
        QFETCH(QString, command);
        LogicShow show(1);
        auto *back = static_cast<Indicator *>(addAndMirror(show, IndicatorKind, QStringLiteral("Custom")));
        QVERIFY(back);
        // All three custom texts are set and enabled in every row, so whichever box the row picks
        // starts ticked with a custom text in its field. That text must differ from the automatic
        // one, since the test waits for the field to change.
        back->setDisplayName(QStringLiteral("Shown"), false);
        back->setEnableDisplayName(true, false);
        back->setUnit(QStringLiteral("furlong"), false);
        back->setEnableUnit(true, false);
        back->getInput()->setType(Input::TypeDevice, false);
        back->getInput()->setId({show.device(0)->uuid(), -1, QUuid(), 0}, false);
        back->getInput()->setVariable(Input::Position, false);
        Indicator *mirror = show.mirror()->panelDisplay()->getIndicator(back->getUuid());
        // The enabled unit and the variable stand for the changes made above: once both are in the
        // mirror, the editor is filled with the finished indicator.
        QTRY_VERIFY_WITH_TIMEOUT(
            mirror->getEnableUnit() && mirror->getInput()->getVariable() == Input::Position, 5000);
        IndicatorSettings editor;
        editor.setIndicator(mirror);
        auto *group = editor.findChild<QGroupBox *>(box);
        auto *edit = editor.findChild<QLineEdit *>(field);
        QVERIFY(group->isChecked());
        QVERIFY(edit->isEnabled());
        const QString custom = edit->text();
        show.pair().clearRecord();

        // Space toggles a checkable group box that receives it, so the test need not aim a mouse
        // click at the small check mark.
        QTest::keyClick(group, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(sent(show, "indicator-").size(), 1, 5000);
        QCOMPARE(sent(show, "indicator-").first().command, command);
        // Compared as a JSON value and not through toBool(), because a missing "enable" would also
        // read as false there and pass unnoticed.
        QCOMPARE(sent(show, "indicator-").first().data.value("enable"), QJsonValue(false));
        // The three texts are joined so that one comparison serves each row: whichever was
        // switched to automatic, the back end and the mirror must agree on it before the field is
        // judged.
        QTRY_COMPARE_WITH_TIMEOUT(
            back->getNameText() + back->getDisplayNameText() + back->getUnitText(),
            mirror->getNameText() + mirror->getDisplayNameText() + mirror->getUnitText(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(edit->text() != custom, 5000);
        QVERIFY(!edit->isEnabled());
        const QString automatic = field == "indicatorName"          ? mirror->getNameText()
                                  : field == "indicatorDisplayName" ? mirror->getDisplayNameText()
                                                                    : mirror->getUnitText();
        QCOMPARE(edit->text(), automatic);
        // The echo redraws the box as unticked. That redraw must not be taken for another user
        // action, so the count is still one.
        QCOMPARE(sent(show, "indicator-").size(), 1);
    }

    // The fourteen intervals by their texts; one not among them shows as
    // its own entry, selected without sending anything.
    void loggingIntervals_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("text");
        QTest::newRow("offered") << 2500 << "2.5 seconds";
        QTest::newRow("default") << 500 << "500ms";
        QTest::newRow("hour") << 3600000 << "hour";
        QTest::newRow("not offered") << 700 << "700ms";
    }
    void loggingIntervals()
    {
        QFETCH(int, interval);
        QFETCH(QString, text);
        LogicShow show(1);
        auto *back = static_cast<Indicator *>(addAndMirror(show, IndicatorKind, QStringLiteral("Timed")));
        QVERIFY(back);
        // Set directly on the back end, which is how an interval outside the offered list gets in:
        // the box itself cannot produce 700.
        back->setLoggingInterval(interval, false);
        Indicator *mirror = show.mirror()->panelDisplay()->getIndicator(back->getUuid());
        QTRY_COMPARE_WITH_TIMEOUT(mirror->getLoggingInterval(), interval, 5000);
        // Cleared before the editor exists, so a command sent while the box is being filled or
        // selected would be counted as well.
        show.pair().clearRecord();
        IndicatorSettings editor;
        editor.setIndicator(mirror);
        auto *box = editor.findChild<QComboBox *>("loggingIntervalComboBox");
        QCOMPARE(box->currentText(), text);
        // The number of milliseconds sits in the entry's data and the text is for display. For 700
        // the box has to add an entry of its own, making fifteen instead of fourteen.
        QCOMPARE(box->currentData().toInt(), interval);
        // Redraws once more on purpose: selecting the entry again from code must stay as silent as
        // it was at binding.
        editor.refreshValues();
        settle();
        QCOMPARE(sent(show, "indicator-").size(), 0);
        QCOMPARE(mirror->getLoggingInterval(), interval);

        // Choosing another entry is one command with its milliseconds.
        box->setCurrentIndex(box->findData(60000));
        // The new index is set from code, yet here it counts as a choice, unlike the selection
        // made during a redraw. 60000 ms is the entry "minute".
        QTRY_COMPARE_WITH_TIMEOUT(sent(show, "indicator-").size(), 1, 5000);
        QCOMPARE(sent(show, "indicator-").first().command, QStringLiteral("indicator-set-logging-interval"));
        QTRY_COMPARE_WITH_TIMEOUT(back->getLoggingInterval(), 60000, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(box->currentText(), QStringLiteral("minute"), 5000);
        // The entry that was not offered goes once the mirror hears the change back.
        QTRY_COMPARE_WITH_TIMEOUT(box->count(), 14, 5000);
    }

    // A live value shows bare; the next redraw shows it between asterisks.
    void valueLabel()
    {
        LogicShow show(1);
        auto *back = static_cast<Indicator *>(addAndMirror(show, IndicatorKind, QStringLiteral("Load")));
        QVERIFY(back);
        Indicator *mirror = show.mirror()->panelDisplay()->getIndicator(back->getUuid());
        IndicatorSettings editor;
        auto *label = editor.findChild<QLabel *>("indicatorValue");
        // An editor without an object shows dashes, so this has to be read before setIndicator.
        QCOMPARE(label->text(), QStringLiteral("- - "));
        editor.setIndicator(mirror);
        // Binding is itself a redraw, so the initial value 0 appears between asterisks.
        QCOMPARE(label->text(), QStringLiteral("*0*"));
        // A status delta as the back end sends it.
        mirror->statusFromJson(
            QJsonObject{{"uuid", Utils::uuidToText(mirror->getUuid())}, {"input-value", 1234}});
        // The delta is applied by a direct call, so the label has changed when it returns and no
        // waiting is needed.
        QCOMPARE(label->text(), QStringLiteral("1234"));
        // Changing the unit brings no new value but makes the editor redraw, so the same 1234 goes
        // from bare to starred.
        back->setUnit(QStringLiteral("kg"), false);
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("*1234*"), 5000);
        saveScreenshot(&editor, QStringLiteral("logic_indicatorsettings"));
    }

    // Capture: the next fresh key that is not Shift or Control becomes the
    // hotkey; the presses the capture takes or skips go no further, so a
    // button already bound to that key is not switched; idle presses reach
    // the parent.
    void hotkeyCapture_data()
    {
        QTest::addColumn<QList<int>>("keys"); // pressed in order, with Ctrl+Shift held after the first two
        QTest::addColumn<QString>("hotkey");
        QTest::addColumn<QString>("label");
        QTest::newRow("ctrl, shift, a") << QList<int>{Qt::Key_Control, Qt::Key_Shift, Qt::Key_A} << "a"
                                        << "Ctrl+Shift+A";
        // F5 is pressed without modifiers, and the label still reads "Ctrl+Shift+F5": the capture
        // takes the key alone, and Ctrl+Shift belongs to the way hotkeys are displayed.
        QTest::newRow("f5") << QList<int>{Qt::Key_F5} << "f5"
                            << "Ctrl+Shift+F5";
        QTest::newRow("alt is a key like a letter") << QList<int>{Qt::Key_Control, Qt::Key_Alt} << "alt"
                                                    << "Ctrl+Shift+Alt";
    }
    void hotkeyCapture()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, hotkey);
        QFETCH(QString, label);
        LogicShow show(1);
        auto *back = static_cast<Button *>(addAndMirror(show, ButtonKind, QStringLiteral("Capture")));
        auto *bound = static_cast<Button *>(addAndMirror(show, ButtonKind, QStringLiteral("Bound")));
        QVERIFY(back && bound);
        // The second button already has the key that is about to be captured. If a press slipped
        // through to the host, the tracker would switch this button, and the checks at the end
        // would show it.
        bound->setHotkey(hotkey, false);
        Button *mirror = show.mirror()->keypad()->getButton(back->getUuid());
        // The host's tracker looks at the mirror's keypad, so the binding must have arrived there.
        // Without this wait the final "nothing switched" would prove little.
        QTRY_COMPARE_WITH_TIMEOUT(show.mirror()->keypad()->getButton(bound->getUuid())->getHotkey(), hotkey,
                                  5000);

        HotkeyHost host(show.mirror()->keypad());
        // The host owns the editor as its child, so there is no delete. As its parent the host
        // also receives the key events the editor ignores.
        auto *editor = new ButtonSettings(&host);
        host.layout()->addWidget(editor);
        editor->setButton(mirror);
        host.show();
        auto *capture = editor->findChild<QPushButton *>("captureNewHotKeyPushButton");
        auto *hotKeyLabel = editor->findChild<QLabel *>("hotKeyLabel");
        QCOMPARE(capture->text(), QStringLiteral("Capture New HotKey"));
        QCOMPARE(hotKeyLabel->text(), QStringLiteral("Ctrl+Shift+[KEY]"));

        // Idle: presses travel on to the parent.
        QTest::keyClick(editor, Qt::Key_Q);
        // Shows that the path from editor to host works, which gives the empty list after the
        // capture its meaning.
        QCOMPARE(host.pressed, QList<int>{Qt::Key_Q});
        host.pressed.clear();

        show.pair().clearRecord();
        QTest::mouseClick(capture, Qt::LeftButton);
        QVERIFY(editor->isCapturing());
        QCOMPARE(hotKeyLabel->text(), QStringLiteral("[Press Key in Keyboard]"));
        // The same push button changes its role while a capture runs: another click now would
        // remove the hotkey, as removeHotkey does.
        QCOMPARE(capture->text(), QStringLiteral("Remove HotKey"));
        // An automatic repeat is ignored.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, QString(),
                         true);
        // Ctrl+Shift+B would otherwise be a valid choice; only the repeat flag disqualifies it,
        // and the capture has to go on waiting.
        QApplication::sendEvent(editor, &repeat);
        QVERIFY(editor->isCapturing());
        // Builds up the modifiers as a hand on the keyboard would. For Control, Shift, A the
        // presses carry none, then Ctrl, then Ctrl+Shift.
        Qt::KeyboardModifiers held;
        for (int key : keys) {
            QTest::keyPress(editor, Qt::Key(key), held);
            if (key == Qt::Key_Control)
                held |= Qt::ControlModifier;
            if (key == Qt::Key_Shift)
                held |= Qt::ShiftModifier;
            // The two-key row has no Shift press of its own, so Shift is added along with Control
            // and Alt arrives with Ctrl+Shift held. The three-key row skips this and gets Shift
            // from its own press.
            if (keys.size() == 2 && key == Qt::Key_Control)
                held |= Qt::ShiftModifier;
        }
        QVERIFY(!editor->isCapturing());
        // This text stands between the capture and the back end's answer. It can be checked here
        // because no events have been processed since the last key press.
        QCOMPARE(hotKeyLabel->text(), QStringLiteral("[Saving new HotKey]"));
        QCOMPARE(capture->text(), QStringLiteral("Capture HotKey"));
        for (int key : keys)
            QTest::keyRelease(editor, Qt::Key(key), held);
        QTRY_COMPARE_WITH_TIMEOUT(sent(show, "button-").size(), 1, 5000);
        const MirrorPair::Message message = sent(show, "button-").first();
        QCOMPARE(message.command, QStringLiteral("button-set-hotkey"));
        QCOMPARE(message.data.value("hotkey").toString(), hotkey);
        QCOMPARE(message.data.value("uuid").toString(), Utils::uuidToText(mirror->getUuid()));
        // The stored key is lower case ("a"), while the label shows it with the modifiers in front
        // ("Ctrl+Shift+A"). It replaces the saving text after the round trip.
        QTRY_COMPARE_WITH_TIMEOUT(hotKeyLabel->text(), label, 5000);
        // The capture's presses never reached the parent: nothing switched.
        QCOMPARE(host.pressed, QList<int>());
        settle();
        // "button-" also covers "button-toggle", so a single command in total rules out a switch
        // by the captured key as well as a second hotkey command.
        QCOMPARE(sent(show, "button-").size(), 1);
        QVERIFY(!bound->isActive());
        QVERIFY(!back->isActive());
    }

    // Capture, then "Remove HotKey": the hotkey is removed.
    void removeHotkey()
    {
        LogicShow show(1);
        auto *back = static_cast<Button *>(addAndMirror(show, ButtonKind, QStringLiteral("Bound")));
        QVERIFY(back);
        back->setHotkey(QStringLiteral("f7"), false);
        Button *mirror = show.mirror()->keypad()->getButton(back->getUuid());
        // The editor should find a hotkey at binding time, so that the label starts from a real
        // key and the removal has something to change.
        QTRY_COMPARE_WITH_TIMEOUT(mirror->getHotkey(), QStringLiteral("f7"), 5000);
        ButtonSettings editor;
        editor.setButton(mirror);
        auto *capture = editor.findChild<QPushButton *>("captureNewHotKeyPushButton");
        auto *hotKeyLabel = editor.findChild<QLabel *>("hotKeyLabel");
        QCOMPARE(hotKeyLabel->text(), QStringLiteral("Ctrl+Shift+F7"));
        saveScreenshot(&editor, QStringLiteral("logic_buttonsettings"));
        show.pair().clearRecord();
        // The first click starts the capture and the second, on the same button, ends it by
        // removing the hotkey. No key is pressed in between.
        QTest::mouseClick(capture, Qt::LeftButton);
        QTest::mouseClick(capture, Qt::LeftButton);
        QVERIFY(!editor.isCapturing());
        QTRY_COMPARE_WITH_TIMEOUT(sent(show, "button-").size(), 1, 5000);
        // Removal has no command of its own; it goes out as the same one that sets a hotkey.
        QCOMPARE(sent(show, "button-").first().command, QStringLiteral("button-set-hotkey"));
        QCOMPARE(sent(show, "button-").first().data.value("hotkey").toString(), QString());
        // With the hotkey gone the label returns to the placeholder that a button without one
        // shows.
        QTRY_COMPARE_WITH_TIMEOUT(hotKeyLabel->text(), QStringLiteral("Ctrl+Shift+[KEY]"), 5000);
        QCOMPARE(back->getHotkey(), QString());
    }
};

// The generated main() creates a QApplication and runs the slots in their order of declaration,
// skipping the _data functions, which it calls only to fill the table of the test they belong to.
QTEST_MAIN(LogicSettingsTest)
#include "tst_logicsettings.moc"
