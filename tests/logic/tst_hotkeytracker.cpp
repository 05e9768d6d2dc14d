#include <QtTest>

#include "framework/keyeventtext.h"
#include "logic/hotkeytracker.h"
#include "logic/keypad.h"

#include <QSignalSpy>

// Key events of an operator window turned into hotkey checks for the back
// end: press and release with Ctrl+Shift, automatic repeats, letting go of a
// modifier first, the modifier keys as hotkeys of their own, and a window
// that loses the keyboard while keys are held.
class HotkeyTrackerTest : public QObject
{
    Q_OBJECT

private slots:
    // events: "press|release key modifiers [repeat]", modifiers C (Ctrl)
    // and S (Shift) or "-", or "leave" (the window lost the keyboard);
    // checks: "hotkey on|off" in the order sent.
    void checks_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("checks");
        QTest::newRow("press and release")
            << QStringList{"press A CS", "release A CS"} << QStringList{"a on", "a off"};
        QTest::newRow("automatic repeats ignored")
            << QStringList{"press F5 CS", "press F5 CS repeat", "release F5 CS repeat", "release F5 CS"}
            << QStringList{"f5 on", "f5 off"};
        QTest::newRow("ctrl let go first releases all, in order")
            << QStringList{"press A CS", "press 7 CS", "release Control S", "release A -", "release 7 -"}
            << QStringList{"a on", "7 on", "a off", "7 off"};
        QTest::newRow("a released key is not released again")
            << QStringList{"press A CS", "press Space CS", "release A CS", "release Shift C"}
            << QStringList{"a on", "space on", "a off", "space off"};
        QTest::newRow("without both modifiers")
            << QStringList{"press A C", "release A C", "press A S", "release A -"} << QStringList{};
        QTest::newRow("modifier keys reported with both modifiers are hotkeys")
            << QStringList{"press Shift -", "press Control S",    "press A CS",
                           "release A CS",  "release Control CS", "release Shift S"}
            << QStringList{"a on", "a off", "ctrl off"};
        QTest::newRow("a modifier press with both held")
            << QStringList{"press Shift CS", "release Shift C"} << QStringList{"shift on", "shift off"};
        QTest::newRow("leaving releases every held key once")
            << QStringList{"press A CS", "press F5 CS", "leave", "release A CS", "release Shift C"}
            << QStringList{"a on", "f5 on", "a off", "f5 off", "a off"};
        QTest::newRow("leaving with nothing held sends nothing")
            << QStringList{"press A C", "leave", "release A -"} << QStringList{};
    }
    void checks()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, checks);
        Keypad keypad(Logic::Models(), 1, nullptr);
        QSignalSpy client(&keypad, &Keypad::clientRemoteCommand);
        HotkeyTracker tracker;
        for (const QString &event : events) {
            if (event == "leave") {
                tracker.releaseAll(&keypad);
                continue;
            }
            const KeyEventText key = KeyEventText::parse(event);
            if (key.press)
                tracker.keyPressed(&keypad, key.key, key.modifiers, key.repeat);
            else
                tracker.keyReleased(&keypad, key.key, key.modifiers, key.repeat);
        }
        QStringList sent;
        for (const QList<QVariant> &args : client) {
            QCOMPARE(args.at(0).toString(), QStringLiteral("button-check-hotkey"));
            const QJsonObject data = args.at(1).toJsonObject();
            sent << data.value("hotkey").toString() + (data.value("active").toBool() ? " on" : " off");
        }
        QCOMPARE(sent, checks);
        QVERIFY(tracker.heldHotkeys().isEmpty());
    }

    // The windows of a process share one tracker: a key pressed in one is
    // released by letting go of Shift in another.
    void oneTrackerForTheProcess()
    {
        Keypad first(Logic::Models(), 1, nullptr);
        Keypad second(Logic::Models(), 1, nullptr);
        QSignalSpy firstSent(&first, &Keypad::clientRemoteCommand);
        QSignalSpy secondSent(&second, &Keypad::clientRemoteCommand);
        HotkeyTracker &tracker = HotkeyTracker::process();
        QCOMPARE(&tracker, &HotkeyTracker::process());
        tracker.keyPressed(&first, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, false);
        QCOMPARE(tracker.heldHotkeys(), QStringList{"b"});
        tracker.keyReleased(&second, Qt::Key_Shift, Qt::ControlModifier, false);
        QCOMPARE(firstSent.size(), 1);
        QCOMPARE(secondSent.size(), 1);
        QCOMPARE(secondSent.at(0).at(1).toJsonObject(), (QJsonObject{{"hotkey", "b"}, {"active", false}}));
        QVERIFY(!tracker.isActive());
        QVERIFY(tracker.heldHotkeys().isEmpty());
    }
};

QTEST_GUILESS_MAIN(HotkeyTrackerTest)
#include "tst_hotkeytracker.moc"
