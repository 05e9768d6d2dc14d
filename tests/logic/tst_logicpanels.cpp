// test-labels: integration gui
// test-timeout: 300
#include <QtTest>

#include "core/utils.h"
#include "cues/playback.h"
#include "framework/logicshow.h"
#include "framework/screenshot.h"
#include "logic/action.h"
#include "logic/button.h"
#include "logic/indicator.h"
#include "logic/input.h"
#include "logic/keypad.h"
#include "logic/output.h"
#include "logic/paneldisplay.h"
#include "logic/ui/buttontile.h"
#include "logic/ui/buttonview.h"
#include "logic/ui/indicatortile.h"
#include "logic/ui/indicatorview.h"
#include "logic/ui/scrollbuttonpanel.h"
#include "logic/ui/scrollindicatorpanel.h"
#include "motion/device.h"
#include "show/showdata.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {
// The window around a view: records every key event that reaches it.
class KeyRecorder : public QWidget
{
public:
    // The layout is a child of the widget, so it needs no delete. keysReachTheWindow fetches it
    // back through layout() to put the view under test inside this window.
    KeyRecorder() { new QVBoxLayout(this); }
    QStringList events;

protected:
    // Key codes are kept as decimal text, so a test can filter the list by QString::number(key).
    // The base class is not called: it would ignore the event and pass it further up, while here
    // it stays accepted and ends in this window.
    void keyPressEvent(QKeyEvent *event) override { events << QStringLiteral("press %1").arg(event->key()); }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        events << QStringLiteral("release %1").arg(event->key());
    }
};
} // namespace

// The indicator panel and the keypad on the mirror of a back-end show:
// tiles follow the containers (added last, removed alone, renamed), key
// events travel on to the window, and a button tile's gestures become
// "button-toggle" commands that the back end executes.
class LogicPanelsTest : public QObject
{
    Q_OBJECT

    enum Kind { IndicatorKind, ButtonKind };

    // Picks the toggles out of all commands sent to the back end since the record was last
    // cleared, in sending order, so other traffic does not disturb the counts.
    static QVector<MirrorPair::Message> toggles(LogicShow &show)
    {
        QVector<MirrorPair::Message> list;
        for (const MirrorPair::Message &m : show.pair().toBackEnd()) {
            if (m.command == QLatin1String("button-toggle"))
                list << m;
        }
        return list;
    }
    // The same toggles reduced to their "active" values, which lets a test compare a whole gesture
    // at once: a completed hold reads {true, false}, a double click on an inactive button {true}.
    static QList<bool> toggleValues(LogicShow &show)
    {
        QList<bool> values;
        for (const MirrorPair::Message &m : toggles(show))
            values << m.data.value("active").toBool();
        return values;
    }
    // Used before checks that nothing happened, where there is no condition to wait for. Several
    // rounds are needed because handling one queued event may post the next one. It does not wait
    // for timers; tests that involve the gesture timers use qWait instead.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // A view of either kind on the mirror, with its tiles as widgets.
    struct Panel
    {
        // makePanel fills exactly one of these two pointers, and the accessors below choose by
        // whether indicators is set. The struct owns the view, so the view goes when the Panel
        // does.
        std::unique_ptr<IndicatorView> indicators;
        std::unique_ptr<ButtonView> buttons;
        QWidget *view() const
        {
            // The two view classes have no common pointer type that the conditional operator could
            // find by itself, so one branch is cast to QWidget and the other converts to match.
            return indicators ? static_cast<QWidget *>(indicators.get()) : buttons.get();
        }
        QWidget *content() const { return indicators ? indicators->content() : buttons->content(); }
        QWidget *scroll() const
        {
            return indicators ? static_cast<QWidget *>(indicators->scrollPanel()) : buttons->scrollPanel();
        }
        // Keeps the order in which the view lists its tiles. names() uses the same order, so index
        // i in both lists means the same tile.
        QList<QWidget *> tiles() const
        {
            QList<QWidget *> list;
            if (indicators) {
                for (IndicatorTile *tile : indicators->tiles())
                    list << tile;
            } else {
                for (ButtonTile *tile : buttons->tiles())
                    list << tile;
            }
            return list;
        }
        QStringList names() const
        {
            QStringList list;
            if (indicators) {
                for (IndicatorTile *tile : indicators->tiles())
                    list << tile->nameText();
            } else {
                for (ButtonTile *tile : buttons->tiles())
                    list << tile->nameText();
            }
            return list;
        }
    };
    // Binds the view to the mirror's container, never to the back end's. Whatever a tile shows has
    // therefore travelled from the back end through the pair, which is why tests change the back
    // end and then wait.
    static Panel makePanel(int kind, LogicShow &show, QWidget *parent)
    {
        Panel panel;
        if (kind == IndicatorKind) {
            panel.indicators = std::make_unique<IndicatorView>(parent);
            panel.indicators->setPanelDisplay(show.mirror()->panelDisplay(), 0, false);
        } else {
            panel.buttons = std::make_unique<ButtonView>(parent);
            panel.buttons->setKeypad(show.mirror()->keypad(), 0, false);
        }
        return panel;
    }
    // A new object on the back end with a custom display name; its uuid.
    static QUuid addOnBackEnd(int kind, LogicShow &show, const QString &name)
    {
        // Setting a display name is not enough: it has to be enabled too, or the object goes on
        // showing its automatic name. The uuid is returned instead of the pointer because the
        // mirror holds a different object under the same uuid.
        if (kind == IndicatorKind) {
            Indicator *indicator = show.backEnd()->panelDisplay()->newIndicator(false);
            indicator->setDisplayName(name, false);
            indicator->setEnableDisplayName(true, false);
            return indicator->getUuid();
        }
        Button *button = show.backEnd()->keypad()->newButton(false);
        button->setDisplayName(name, false);
        button->setEnableDisplayName(true, false);
        return button->getUuid();
    }
    // The uuid must belong to an object that still exists on the back end, since the lookup result
    // is passed on unchecked. The mirror and its tiles follow later, so callers have to wait for
    // them.
    static void removeOnBackEnd(int kind, LogicShow &show, const QUuid &uuid)
    {
        if (kind == IndicatorKind)
            show.backEnd()->panelDisplay()->removeIndicator(
                show.backEnd()->panelDisplay()->getIndicator(uuid), false);
        else
            show.backEnd()->keypad()->removeButton(show.backEnd()->keypad()->getButton(uuid), false);
    }
    // Changes the text alone; that the custom name is in use was already settled by addOnBackEnd.
    // The uuid must be known to the back end, because the object found is used at once.
    static void renameOnBackEnd(int kind, LogicShow &show, const QUuid &uuid, const QString &name)
    {
        if (kind == IndicatorKind)
            show.backEnd()->panelDisplay()->getIndicator(uuid)->setDisplayName(name, false);
        else
            show.backEnd()->keypad()->getButton(uuid)->setDisplayName(name, false);
    }
    // Shared by data functions and kept outside the slots section, so QtTest does not run it as a
    // test. The enum travels as int, which QFETCH can read without a metatype of its own.
    void kindColumn()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("indicators") << int(IndicatorKind);
        QTest::newRow("buttons") << int(ButtonKind);
    }

    // A button whose effect plays playback 1 (a move of Hoist 1) while it
    // is on and stops it when it goes off; its mirror; the keypad view.
    struct Keypad1
    {
        // One button as two objects with the same uuid: a toggle takes effect on back first, and
        // mirror changes when the back end's news arrives. Neither is owned here. The tile pointer
        // belongs to the view and dangles once the view is reset.
        Button *back = nullptr;
        Button *mirror = nullptr;
        std::unique_ptr<ButtonView> view;
        ButtonTile *tile = nullptr;
    };
    // Expects a show whose keypad is still empty, because the tile is taken from the first
    // position. With a parent the view is not shown here; the caller lays it out and shows the
    // window. Returns false when the mirror does not catch up within 5 s or no tile appears.
    static bool makeKeypad(LogicShow &show, Keypad1 *k, QWidget *parent = nullptr)
    {
        show.loadMove(1, show.device(0), 500);
        k->back = show.backEnd()->keypad()->newButton(false);
        k->back->getOutput()->setType(Output::TypePlayback, false);
        // The last field is the playback's index, so this 1 names the playback loaded above.
        k->back->getOutput()->setId({QUuid(), -1, QUuid(), 1}, false);
        k->back->getOutput()->setVariable(Output::PlayAndStop, false);
        const QUuid uuid = k->back->getUuid();
        // The button can reach the mirror before its settings do. The variable is set last on the
        // back end, so waiting for it means the type and the id were sent before it. The lookup is
        // repeated in each round because it returns null at first.
        if (!QTest::qWaitFor(
                [&] {
                    Button *m = show.mirror()->keypad()->getButton(uuid);
                    return m && m->getOutput()->getVariable() == Output::PlayAndStop;
                },
                5000))
            return false;
        k->mirror = show.mirror()->keypad()->getButton(uuid);
        k->view = std::make_unique<ButtonView>(parent);
        // Bound only after the mirror has the button, so its tile exists as soon as the call
        // returns. value(0) below gives null instead of asserting if the list is empty.
        k->view->setKeypad(show.mirror()->keypad(), 0, false);
        if (!parent)
            k->view->show();
        k->tile = k->view->tiles().value(0);
        show.pair().clearRecord();
        return k->tile != nullptr;
    }

private slots:
    // QtTest calls this once before the first test, so the static setting is in place before any
    // LogicShow is built.
    void initTestCase() { Action::setArmingDelayForTests(3600000); }

    // Tiles: the first at (2, 5), new ones after the existing ones, a
    // removal takes only its tile (an unknown uuid none), a rename shows.
    void tilesFollowTheContainer_data() { kindColumn(); }
    void tilesFollowTheContainer()
    {
        QFETCH(int, kind);
        LogicShow show(1);
        Panel panel = makePanel(kind, show, nullptr);
        // The width decides the wrapping checked below. Tiles are 186 wide and start at x = 2, so
        // the second begins at 188 and ends at 374; a third would end at 560, beyond 420, and goes
        // to the next row.
        panel.view()->resize(420, 300);
        panel.view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.view()));
        QCOMPARE(panel.tiles().size(), 0);

        QList<QUuid> uuids;
        for (const char *name : {"Door", "Gate", "Lift"})
            uuids << addOnBackEnd(kind, show, QString::fromLatin1(name));
        QTRY_COMPARE_WITH_TIMEOUT(panel.names(), (QStringList{"Door", "Gate", "Lift"}), 5000);
        // Tiles may exist before the layout has placed them, so positions are polled. Indexing is
        // allowed here because the names just compared show that there are three tiles.
        QTRY_COMPARE_WITH_TIMEOUT(panel.tiles().at(0)->pos(), QPoint(2, 5), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(panel.tiles().at(1)->pos(), QPoint(188, 5), 5000);
        QCOMPARE(panel.tiles().at(0)->width(), 186);
        QTRY_COMPARE_WITH_TIMEOUT(panel.tiles().at(2)->pos(), QPoint(2, 5 + panel.tiles().at(0)->height()),
                                  5000);

        // QPointer turns null when its widget is deleted. That proves gate's tile is really
        // destroyed and not just hidden, and that lift's tile is the same widget moved up to x =
        // 188, not one built anew.
        QPointer<QWidget> gate = panel.tiles().at(1);
        QPointer<QWidget> lift = panel.tiles().at(2);
        removeOnBackEnd(kind, show, uuids.at(1));
        QTRY_COMPARE_WITH_TIMEOUT(panel.names(), (QStringList{"Door", "Lift"}), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(gate.isNull(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(lift->pos(), QPoint(188, 5), 5000);
        // A uuid no tile shows changes nothing.
        if (kind == IndicatorKind)
            panel.indicators->indicatorRemoved(QUuid::createUuid());
        else
            panel.buttons->buttonRemoved(QUuid::createUuid());
        QCOMPARE(panel.tiles().size(), 2);

        renameOnBackEnd(kind, show, uuids.at(2), QStringLiteral("Lift Renamed"));
        QTRY_COMPARE_WITH_TIMEOUT(panel.names(), (QStringList{"Door", "Lift Renamed"}), 5000);
        // Added after a removal and a rename, it must still come last: neither change may disturb
        // the order.
        uuids << addOnBackEnd(kind, show, QStringLiteral("Last"));
        QTRY_COMPARE_WITH_TIMEOUT(panel.names(), (QStringList{"Door", "Lift Renamed", "Last"}), 5000);
    }

    // Key presses and releases over the view, its scroll area and a tile
    // reach the enclosing window.
    void keysReachTheWindow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("target"); // 0 view, 1 scroll area, 2 tile
        for (int kind : {int(IndicatorKind), int(ButtonKind)}) {
            const char *k = kind == IndicatorKind ? "indicators" : "buttons";
            QTest::addRow("%s, view", k) << kind << 0;
            QTest::addRow("%s, scroll area", k) << kind << 1;
            QTest::addRow("%s, tile", k) << kind << 2;
        }
    }
    void keysReachTheWindow()
    {
        QFETCH(int, kind);
        QFETCH(int, target);
        LogicShow show(1);
        // Added before the view exists, so the object may be in the mirror at binding time or
        // arrive afterwards. Both are covered by the wait for one tile below.
        addOnBackEnd(kind, show, QStringLiteral("Door"));
        KeyRecorder window;
        Panel panel = makePanel(kind, show, &window);
        window.layout()->addWidget(panel.view());
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(panel.tiles().size(), 1, 5000);
        QWidget *receiver = target == 0 ? panel.view() : target == 1 ? panel.scroll() : panel.tiles().first();
        QTest::keyPress(receiver, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyRelease(receiver, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
        // QTest presses and releases the modifiers around the key.
        QCOMPARE(window.events.filter(QString::number(Qt::Key_F5)),
                 (QStringList{QStringLiteral("press %1").arg(Qt::Key_F5),
                              QStringLiteral("release %1").arg(Qt::Key_F5)}));
        // Shift, Control and F5 each give one press and one release, six events together. A larger
        // number would mean that some event reached the window twice, a smaller one that the view
        // kept it.
        QCOMPARE(window.events.size(), 6);
        // The window is the view's parent while the Panel holds it in a unique_ptr. Detaching it
        // leaves a single owner before both go out of scope.
        panel.view()->setParent(nullptr);
    }

    // An indicator tile lit while its indicator is active; a press on it
    // does nothing.
    void indicatorTile()
    {
        LogicShow show(1);
        Indicator *back = show.backEnd()->panelDisplay()->newIndicator(false);
        // The condition is "position of the first device greater than 10", which is false at the
        // start, so the tile must begin unlit and can light only through movement.
        back->getInput()->setType(Input::TypeDevice, false);
        back->getInput()->setId({show.device(0)->uuid(), -1, QUuid(), 0}, false);
        back->getInput()->setVariable(Input::Position, false);
        back->getInput()->setActiveWhen(Input::Greater, false);
        back->getInput()->setValue(10, false);
        Panel panel = makePanel(IndicatorKind, show, nullptr);
        panel.view()->show();
        QTRY_COMPARE_WITH_TIMEOUT(panel.tiles().size(), 1, 5000);
        auto *tile = panel.indicators->tiles().first();
        QVERIFY(!tile->showsActive());
        show.pair().clearRecord();
        QTest::mouseClick(tile, Qt::LeftButton);
        settle();
        QCOMPARE(show.pair().toBackEnd().size(), 0);
        // The simulated hoist moves past 10 mm: the condition comes true on
        // the back end and the status delta lights the tile.
        show.loadMove(1, show.device(0), 5000);
        show.playback(1)->play(false);
        // The comma expression advances the simulation by one step in each polling round and then
        // yields the tile's state, so the hoist moves on while the test waits. Without step() in
        // the condition, the wait would not drive the motion.
        QTRY_VERIFY_WITH_TIMEOUT((show.step(), tile->showsActive()), 20000);
        QVERIFY(back->isActive());
        // Counts stylings, not updates: however many steps the wait above took, the tile may have
        // been restyled only twice in all.
        QCOMPARE(tile->restyleCount(), 2);
        addOnBackEnd(IndicatorKind, show, QStringLiteral("Idle"));
        QTRY_COMPARE_WITH_TIMEOUT(panel.tiles().size(), 2, 5000);
        panel.view()->resize(400, 160);
        saveScreenshot(panel.view(), QStringLiteral("logic_indicatorview"));
    }

    // Held 1 s: on after the press, off after the release; the back end
    // really plays and stops the playback, and the tile shows the state.
    void heldTilePlaysThePlayback()
    {
        LogicShow show(1);
        Keypad1 k;
        QVERIFY(makeKeypad(show, &k));
        addOnBackEnd(ButtonKind, show, QStringLiteral("Spare"));
        QTest::mousePress(k.tile, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(toggleValues(show), QList<bool>{true}, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(k.back->isActive(), 5000);
        // Checked without waiting: by the time the back-end button reports active, its effect must
        // already have started the playback. The same holds for the stop after the release.
        QCOMPARE(show.playback(1)->status(), int(Utils::PlaybackPlaying));
        QTRY_VERIFY_WITH_TIMEOUT(k.tile->showsActive(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(k.view->tiles().size(), 2, 5000);
        k.view->resize(400, 120);
        saveScreenshot(k.view.get(), QStringLiteral("logic_buttonview"));
        QTest::mouseRelease(k.tile, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(toggleValues(show), (QList<bool>{true, false}), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!k.back->isActive(), 5000);
        QCOMPARE(show.playback(1)->status(), int(Utils::PlaybackStopped));
        QTRY_VERIFY_WITH_TIMEOUT(!k.tile->showsActive(), 5000);
        settle();
        // The tile has by now been told of both state changes. Neither may come back as a command
        // of its own, so the count stays at the press and the release.
        QCOMPARE(toggles(show).size(), 2);
    }

    // A double click sends one toggle, the inverse of the mirrored state,
    // also when its release comes before the 5 ms timer.
    void doubleClick_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("quickRelease");
        QTest::newRow("off, release after the timer") << false << false;
        QTest::newRow("off, release at once") << false << true;
        QTest::newRow("on, release after the timer") << true << false;
        QTest::newRow("on, release at once") << true << true;
    }
    void doubleClick()
    {
        QFETCH(bool, on);
        QFETCH(bool, quickRelease);
        LogicShow show(1);
        Keypad1 k;
        QVERIFY(makeKeypad(show, &k));
        // A double click inverts the state the mirror holds, so the mirror must have heard of the
        // activation first. Otherwise the tile would still see "off" and send true where this row
        // expects false.
        if (on) {
            k.back->toggle(true, false);
            QTRY_VERIFY_WITH_TIMEOUT(k.mirror->isActive(), 5000);
        }
        show.pair().clearRecord();
        QTest::mouseDClick(k.tile, Qt::LeftButton);
        // Waiting for the toggle lets the timer fire before the release. Without the wait no event
        // loop runs between the two calls, so the release is certain to arrive while the timer is
        // still pending.
        if (!quickRelease)
            QTRY_COMPARE_WITH_TIMEOUT(toggles(show).size(), 1, 5000);
        QTest::mouseRelease(k.tile, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(toggleValues(show), QList<bool>{!on}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(k.back->isActive(), !on, 5000);
        // Nothing follows (the press and release timers of the first click
        // were replaced by the double click's).
        QTest::qWait(3 * ButtonTile::GestureDelayMs);
        QCOMPARE(toggles(show).size(), 1);
    }

    // A hold whose release never comes ends as a release does, with one
    // false; the late release sends nothing more.
    void lostReleaseEndsTheHold_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("afterOn"); // the press's "on" went out first
        for (const char *how :
             {"hide view", "close window", "deactivate window", "modal box", "view deleted"}) {
            // Five ways of losing the release, each before and after the "on" went out, make ten
            // rows.
            QTest::addRow("%s, held", how) << QString::fromLatin1(how) << true;
            QTest::addRow("%s, just pressed", how) << QString::fromLatin1(how) << false;
        }
    }
    void lostReleaseEndsTheHold()
    {
        QFETCH(QString, how);
        QFETCH(bool, afterOn);
        LogicShow show(1);
        QWidget window;
        new QVBoxLayout(&window);
        Keypad1 k;
        QVERIFY(makeKeypad(show, &k, &window));
        window.layout()->addWidget(k.view.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The "view deleted" rows destroy the tile, which would leave k.tile dangling. The
        // QPointer becomes null instead and is tested before the late release.
        QPointer<ButtonTile> tile = k.tile;
        QTest::mousePress(tile, Qt::LeftButton);
        // The press itself marks the tile as held, before any timer has fired; the "just pressed"
        // rows rely on that, since they interrupt the hold without returning to the event loop.
        QVERIFY(tile->isHeld());
        if (afterOn) {
            QTRY_COMPARE_WITH_TIMEOUT(toggleValues(show), QList<bool>{true}, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(k.back->isActive(), 5000);
        }
        // Declared outside the branch so that the modal box stays open during the checks below;
        // inside it the dialog would be destroyed at the closing brace.
        std::unique_ptr<QDialog> box;
        if (how == "hide view") {
            k.view->hide();
        } else if (how == "close window") {
            window.close();
        } else if (how == "deactivate window") {
            // Sent by hand and handled before sendEvent returns, so the result does not depend on
            // how the platform passes activation around.
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(&window, &deactivate);
        } else if (how == "modal box") {
            box = std::make_unique<QDialog>(&window);
            box->setModal(true);
            box->show();
        } else {
            k.view.reset();
        }
        // After an "on" the end of the hold adds its false: {true, false}. When the hold ends
        // first, the pending "on" is dropped and the false goes out alone: {false}.
        const QList<bool> expected = afterOn ? QList<bool>{true, false} : QList<bool>{false};
        QTRY_COMPARE_WITH_TIMEOUT(toggleValues(show), expected, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!k.back->isActive(), 5000);
        if (tile) {
            QVERIFY(!tile->isHeld());
            QTest::mouseRelease(tile, Qt::LeftButton);
        }
        QTest::qWait(3 * ButtonTile::GestureDelayMs);
        QCOMPARE(toggleValues(show), expected);
        if (k.view)
            k.view->setParent(nullptr);
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(LogicPanelsTest)
#include "tst_logicpanels.moc"
