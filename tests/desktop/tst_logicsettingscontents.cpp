// test-labels: gui
#include <QtTest>

#include "core/showsettings.h"
#include "formsworld.h"
#include "logic/action.h"
#include "logic/button.h"
#include "logic/indicator.h"
#include "logic/keypad.h"
#include "logic/paneldisplay.h"
#include "logic/rules.h"
#include "logic/ui/actionsettings.h"
#include "logic/ui/buttonsettings.h"
#include "logic/ui/buttontile.h"
#include "logic/ui/buttonview.h"
#include "logic/ui/indicatorsettings.h"
#include "logic/ui/indicatorview.h"

#include <QPushButton>

// The content factory's rows of the logic windows, opened through the
// window manager of a front end that mirrors a back-end show: the settings
// windows find their object, step through their container with wrapping
// and close with the object shown; the panels show the containers' tiles.
class LogicSettingsContentsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FormsWorld> m_world;

    // Three objects of the window kind on the back end, named One, Two,
    // Three; their uuids once the mirror holds them.
    QList<QUuid> addThree(int windowKind)
    {
        // Filled in creation order, so first() is One and last() is Three. The uuids come from the
        // back end but also serve to open windows on the mirroring front end.
        QList<QUuid> uuids;
        ShowData *back = m_world->pair->backEnd();
        for (const char *name : {"One", "Two", "Three"}) {
            const QString text = QString::fromLatin1(name);
            if (windowKind == FloatingWindow::WidgetActionSettings) {
                Action *action = back->rules()->newAction(false);
                action->setName(text, false);
                uuids << action->getUuid();
            } else if (windowKind == FloatingWindow::WidgetIndicatorSettings) {
                Indicator *indicator = back->panelDisplay()->newIndicator(false);
                indicator->setName(text, false);
                indicator->setEnableName(true, false);
                uuids << indicator->getUuid();
            } else {
                // Any window kind other than the action and indicator settings ends up here as a
                // button.
                Button *button = back->keypad()->newButton(false);
                button->setName(text, false);
                button->setEnableName(true, false);
                uuids << button->getUuid();
            }
        }
        ShowData *mirror = m_world->pair->mirror();
        // Adding up the three containers saves a branch per kind: for buttons the sum is 0 + 0 +
        // 3. It works only because init() gives each data row a new world; one extra object of any
        // kind would make the sum miss 3.
        const bool mirrored = QTest::qWaitFor(
            [&] {
                return mirror->rules()->getActions().size() + mirror->panelDisplay()->getIndicators().size() +
                           mirror->keypad()->getButtons().size() ==
                       3;
            },
            5000);
        // An empty list is how a timeout is reported. The caller compares the size with 3 and
        // stops there, before it calls last() on the list.
        if (!mirrored)
            uuids.clear();
        // The wait above proves only the number of objects on the mirror, not that the names set
        // after their creation have arrived too.
        FormsWorld::settle();
        return uuids;
    }
    void removeOnBackEnd(int windowKind, const QUuid &uuid)
    {
        // The removal is made on the back end, so a front-end window can learn of it only through
        // the mirror. Callers therefore have to wait before they look at the window.
        ShowData *back = m_world->pair->backEnd();
        if (windowKind == FloatingWindow::WidgetActionSettings)
            back->rules()->removeAction(back->rules()->getAction(uuid), false);
        else if (windowKind == FloatingWindow::WidgetIndicatorSettings)
            back->panelDisplay()->removeIndicator(back->panelDisplay()->getIndicator(uuid), false);
        else
            back->keypad()->removeButton(back->keypad()->getButton(uuid), false);
    }

private slots:
    void initTestCase()
    {
        // Set once, before init() builds the first world. The hold on the devices lasts over all
        // rows until cleanupTestCase() releases it.
        MirrorPair::holdDevicesIdle();
        Action::setArmingDelayForTests(3600000);
    }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }
    void init()
    {
        // QtTest calls init() before each data row, so the containers start empty, which the
        // counts in addThree() and panelRows() rely on.
        m_world = std::make_unique<FormsWorld>();
        // Logic objects live in shows with the logic module on.
        m_world->pair->backEnd()->showSettings()->setLogicModule(true, false);
        // The flag has to reach the mirror before a test creates logic objects. If this times out,
        // QtTest skips the test function for that row.
        QTRY_VERIFY(m_world->pair->mirror()->showSettings()->logicModule());
    }
    // Runs after a failed row as well, so the next init() never finds an old world.
    void cleanup() { m_world.reset(); }

    void settingsRows_data()
    {
        // The kind travels as an int and is cast back to WidgetType in the test. The prefix ends
        // in a space because the object's name is appended, as in "Modify button Three", and its
        // capitals are compared exactly.
        QTest::addColumn<int>("windowKind");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("action") << int(FloatingWindow::WidgetActionSettings) << "Modify Action ";
        QTest::newRow("indicator") << int(FloatingWindow::WidgetIndicatorSettings) << "Modify indicator ";
        QTest::newRow("button") << int(FloatingWindow::WidgetButtonSettings) << "Modify button ";
    }
    void settingsRows()
    {
        QFETCH(int, windowKind);
        QFETCH(QString, prefix);
        const auto type = static_cast<FloatingWindow::WidgetType>(windowKind);
        const QList<QUuid> uuids = addThree(windowKind);
        QCOMPARE(uuids.size(), 3);

        // An unknown uuid builds nothing.
        m_world->open(type, QUuid::createUuid());
        FloatingWindow *window = m_world->first(type);
        // Both outcomes are accepted: no window at all, or a window left without content.
        QVERIFY(!window || !window->content());

        // Opening the last object makes the very first Next a wrap.
        m_world->open(type, uuids.last());
        window = m_world->first(type);
        QVERIFY(window && window->content());
        // Kept to prove later that stepping rebinds this widget instead of building another one.
        QWidget *editor = window->content();
        QCOMPARE(editor->windowTitle(), prefix + QStringLiteral("Three"));
        auto *next = editor->findChild<QPushButton *>(QStringLiteral("pushButtonNext"));
        auto *previous = editor->findChild<QPushButton *>(QStringLiteral("pushButtonPrevious"));

        // Next on the last shows the first, in the same editor.
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(window->uuid(), uuids.first());
        QCOMPARE(window->content(), editor);
        QCOMPARE(editor->windowTitle(), prefix + QStringLiteral("One"));
        // The steps run Three, Next to One, Previous back to Three, Previous to Two. Both
        // directions of the wrap are covered, and the window ends on the middle object with Three
        // as one shown before.
        QTest::mouseClick(previous, Qt::LeftButton);
        QCOMPARE(window->uuid(), uuids.last());
        QTest::mouseClick(previous, Qt::LeftButton);
        QCOMPARE(window->uuid(), uuids.at(1));
        QCOMPARE(editor->windowTitle(), prefix + QStringLiteral("Two"));

        // The object shown before goes: the window stays.
        removeOnBackEnd(windowKind, uuids.last());
        // That a window stays open cannot be polled for, so a fixed wait gives the removal time to
        // reach the mirror and close the window wrongly.
        QTest::qWait(300);
        QVERIFY(window->isVisible());
        // The object shown goes: the window closes.
        removeOnBackEnd(windowKind, uuids.at(1));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    }

    // The panels show one tile per object; the keypad's held tile ends
    // its hold before the login details change.
    void panelRows()
    {
        ShowData *back = m_world->pair->backEnd();
        back->panelDisplay()->newIndicator(false);
        back->panelDisplay()->newIndicator(false);
        Button *button = back->keypad()->newButton(false);
        // Both counts are awaited before a panel opens, so the tile counts below do not depend on
        // objects arriving late.
        QTRY_COMPARE_WITH_TIMEOUT(m_world->pair->mirror()->keypad()->getButtons().size(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_world->pair->mirror()->panelDisplay()->getIndicators().size(), 2, 5000);

        m_world->open(FloatingWindow::WidgetIndicatorView);
        auto *indicators =
            qobject_cast<IndicatorView *>(m_world->first(FloatingWindow::WidgetIndicatorView)->content());
        QVERIFY(indicators);
        QCOMPARE(indicators->windowTitle(), QStringLiteral("Panel"));
        QCOMPARE(indicators->tiles().size(), 2);

        m_world->open(FloatingWindow::WidgetButtonView);
        auto *buttons =
            qobject_cast<ButtonView *>(m_world->first(FloatingWindow::WidgetButtonView)->content());
        QVERIFY(buttons);
        QCOMPARE(buttons->windowTitle(), QStringLiteral("Keypad"));
        QCOMPARE(buttons->tiles().size(), 1);
        ButtonTile *tile = buttons->tiles().first();
        // Empties the record of commands, so the counts below start at the press.
        m_world->pair->clearRecord();
        QTest::mousePress(tile, Qt::LeftButton);
        // The press has no release yet, so the tile is still held when the login changes.
        QVERIFY(tile->isHeld());
        m_world->access->logIn(QStringLiteral("someone"), QStringLiteral("else"));
        // Checked right after logIn() without running the event loop, so the hold has to end
        // within that call.
        QVERIFY(!tile->isHeld());
        // Exactly one command is expected, a toggle with active false. Neither the press nor the
        // login may have added another to the record by then.
        QTRY_COMPARE_WITH_TIMEOUT(m_world->pair->toBackEnd().size(), 1, 5000);
        QCOMPARE(m_world->pair->toBackEnd().first().command, QStringLiteral("button-toggle"));
        QCOMPARE(m_world->pair->toBackEnd().first().data.value("active").toBool(), false);
        // The hold is already over, so this late release must not send a second toggle.
        QTest::mouseRelease(tile, Qt::LeftButton);
        // Three gesture delays leave time for a toggle that was merely postponed to show up in the
        // count.
        QTest::qWait(3 * ButtonTile::GestureDelayMs);
        QCOMPARE(m_world->pair->commandsToBackEnd().count(QStringLiteral("button-toggle")), 1);
        // This is the back end's own button, not its mirrored copy.
        QVERIFY(!button->isActive());
    }
};

QTEST_MAIN(LogicSettingsContentsTest)
#include "tst_logicsettingscontents.moc"
