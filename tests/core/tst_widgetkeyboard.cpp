// test-labels: gui
// test-libs: tarvel_core_ui
#include <QtTest>

#include "keyboardfixture.h"

#include <QApplication>
#include <QClipboard>

using namespace KeyboardFixture;

// The on-screen keyboard driven by clicks on its real keys: the shared
// CAPS state, typing and edit keys on the target, the target search along
// the focus chain, clipboard and echo keys, and following the focus.
class WidgetKeyBoardTest : public QObject
{
    Q_OBJECT
private slots:
    // First: the process starts with CAPS on.
    void capsIsOnAtStart()
    {
        // Qt Test runs the slots in the order they are declared, and the CAPS state belongs to the
        // class and not to a keyboard. This slot must stay at the top, since a slot run before it
        // could already have turned CAPS off.
        Form form;
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(Full, &form));
        keyboard->init(&form, form.edits[0]);
        QKeyPushButton *caps = keyboard->key(QStringLiteral("CAPS"));
        QKeyPushButton *q = keyboard->key(QStringLiteral("Q"));
        QVERIFY(caps && q);
        QVERIFY(QKeyPushButton::capsOn());
        QCOMPARE(caps->styleSheet(), keyPressed);

        // With CAPS on, one click must give one signal carrying true and one sent key. The key
        // code is that of the capital letter, and the Shift modifier carries the case.
        QSignalSpy pressed(q, &QKeyPushButton::pressedKey);
        QTest::mouseClick(q, Qt::LeftButton);
        QCOMPARE(form.edits[0]->text(), QStringLiteral("Q"));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toBool(), true);
        QCOMPARE(keyboard->sent.size(), 1);
        QCOMPARE(keyboard->sent.at(0).key, int('Q'));
        QCOMPARE(keyboard->sent.at(0).modifiers, Qt::KeyboardModifiers(Qt::ShiftModifier));

        // CAPS only switches the state. It emits no pressedKey and sends nothing to the target, so
        // the count of sent keys stays at the 1 left by the click on Q.
        QSignalSpy capsPressed(caps, &QKeyPushButton::pressedKey);
        QTest::mouseClick(caps, Qt::LeftButton);
        QVERIFY(!QKeyPushButton::capsOn());
        QCOMPARE(caps->styleSheet(), keyNormal);
        QCOMPARE(capsPressed.count(), 0);
        QCOMPARE(keyboard->sent.size(), 1);

        // Without clearing, the field would read "Qq". The second sent key has the same code as
        // the first, 'Q', and differs only in having no Shift.
        form.edits[0]->clear();
        QTest::mouseClick(q, Qt::LeftButton);
        QCOMPARE(form.edits[0]->text(), QStringLiteral("q"));
        QCOMPARE(keyboard->sent.at(1).key, int('Q'));
        QCOMPARE(keyboard->sent.at(1).modifiers, Qt::KeyboardModifiers(Qt::NoModifier));

        // Shared by every keyboard: a new one shows the state it finds.
        QScopedPointer<RecordingKeyBoard> other(makeKeyboard(Full));
        // The new keyboard was built while CAPS was off, so its key starts with the normal look.
        // The click that follows proves that either keyboard can switch the state, and it puts
        // CAPS back on as it was at the start.
        QCOMPARE(other->key(QStringLiteral("CAPS"))->styleSheet(), keyNormal);
        QTest::mouseClick(other->key(QStringLiteral("CAPS")), Qt::LeftButton);
        QVERIFY(QKeyPushButton::capsOn());
    }

    void typing_data()
    {
        // "cursor" is the position before the key, "expectedCursor" the one after it. "selected"
        // follows one rule in all the rows: after an edit the character left of the cursor is
        // selected, and nothing is selected when the cursor ends at 0 or the key changed nothing.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("caps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCursor");
        QTest::addColumn<QString>("selected");

        // The letter goes in at the cursor: "bc" at 1 becomes "bac", the cursor moves to 2 and the
        // new "a" is selected. The key is named "A" but types a small letter because CAPS is off.
        QTest::newRow("letter between two") << int(Full) << false << "bc" << 1 << "A"
                                            << "bac" << 2 << "a";
        QTest::newRow("letter with CAPS") << int(Full) << true << "" << 0 << "Q"
                                          << "Q" << 1 << "Q";
        // CAPS is on here, and the accented letter is still typed in lower case, unlike the "Q" of
        // the row above.
        QTest::newRow("accented keeps its case")
            << int(Full) << true << "x" << 1 << QString::fromUtf8("\u00f2") << QString::fromUtf8("x\u00f2")
            << 2 << QString::fromUtf8("\u00f2");
        QTest::newRow("space") << int(Full) << false << "ab" << 1 << " "
                               << "a b" << 2 << " ";
        QTest::newRow("symbol") << int(Full) << false << "" << 0 << "@"
                                << "@" << 1 << "@";
        // There is nothing before position 0, so text and cursor stay and no selection appears.
        QTest::newRow("backspace at start") << int(Full) << false << "bc" << 0 << "BACKSPACE"
                                            << "bc" << 0 << "";
        // Backspace removes the "b" left of the cursor, which steps from 2 to 1. The selection
        // then falls on the "a", the character now before the cursor.
        QTest::newRow("backspace selects before") << int(Full) << false << "abc" << 2 << "BACKSPACE"
                                                  << "ac" << 1 << "a";
        // Removing the first character leaves the cursor at 0 with nothing before it to select.
        QTest::newRow("backspace of the first") << int(Full) << false << "abc" << 1 << "BACKSPACE"
                                                << "bc" << 0 << "";
        QTest::newRow("DEL at end") << int(Full) << false << "abc" << 3 << "DEL"
                                    << "abc" << 3 << "";
        // DEL removes the character right of the cursor, here "b", and the cursor stays at 1. The
        // "a" before it is selected just as after a backspace.
        QTest::newRow("DEL inside") << int(Full) << false << "abc" << 1 << "DEL"
                                    << "ac" << 1 << "a";
        QTest::newRow("DEL at start") << int(Full) << false << "abc" << 0 << "DEL"
                                      << "bc" << 0 << "";
        // The small layout has other names for the same two keys, "del" and "<---". The results
        // must match those of the full layout.
        QTest::newRow("small del deletes") << int(Small) << false << "abc" << 1 << "del"
                                           << "ac" << 1 << "a";
        QTest::newRow("small backspace") << int(Small) << false << "abc" << 2 << "<---"
                                         << "ac" << 1 << "a";
        // The names of the point and comma keys have a blank on each side. Just the sign is typed,
        // so "12" grows by one character and the cursor goes from 2 to 3.
        QTest::newRow("numeric point") << int(Numeric) << false << "12" << 2 << " . "
                                       << "12." << 3 << ".";
        QTest::newRow("numeric comma") << int(Numeric) << true << "12" << 2 << " , "
                                       << "12," << 3 << ",";
        QTest::newRow("numeric digit") << int(Numeric) << false << "12" << 0 << "7"
                                       << "712" << 1 << "7";
        QTest::newRow("numeric backspace") << int(Numeric) << false << "12" << 2 << "BACKSPACE"
                                           << "1" << 1 << "1";
        // ALT and CTRL must leave the text, the cursor and the selection as they were.
        QTest::newRow("ALT types nothing") << int(Full) << false << "abc" << 1 << "ALT"
                                           << "abc" << 1 << "";
        QTest::newRow("CTRL types nothing") << int(Full) << false << "abc" << 1 << "CTRL"
                                            << "abc" << 1 << "";
    }
    void typing()
    {
        // Each row sets the shared CAPS state itself, so a row does not depend on what the one
        // before it left behind. The target is the middle of the three fields, which lets the last
        // two checks catch typing that lands in a neighbour on either side.
        QFETCH(int, mode);
        QFETCH(bool, caps);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, key);
        Form form;
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(mode, &form));
        QVERIFY(setCaps(keyboard.data(), caps));
        keyboard->init(&form, form.edits[1]);
        QLineEdit *target = form.edits[1];
        QCOMPARE(keyboard->target(), target);
        // setText moves the cursor to the end of the text, so the starting position has to be set
        // after it.
        target->setText(text);
        target->setCursorPosition(cursor);
        QVERIFY2(click(keyboard.data(), key), qPrintable(key));
        QTEST(target->text(), "expected");
        QTEST(target->cursorPosition(), "expectedCursor");
        QTEST(target->selectedText(), "selected");
        QVERIFY(form.edits[0]->text().isEmpty());
        QVERIFY(form.edits[2]->text().isEmpty());
    }

    // A read-only field is never changed; copying from it still works.
    void readOnlyTargetKeepsItsText_data()
    {
        // Each row is a key that would change a writable field. "copy" is no row of its own
        // because the test clicks it after each of these keys.
        QTest::addColumn<QString>("key");
        QTest::newRow("letter") << "A";
        QTest::newRow("backspace") << "BACKSPACE";
        QTest::newRow("DEL") << "DEL";
        QTest::newRow("cut") << "cut";
        QTest::newRow("paste") << "paste";
    }
    void readOnlyTargetKeepsItsText()
    {
        QFETCH(QString, key);
        Form form;
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(Full));
        // The clipboard is filled after the keyboard is made, because making one clears it, as
        // clipboardKeys shows. With nothing to paste, the paste row would prove little.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QLineEdit *target = form.edits[1];
        target->setText(QStringLiteral("abc"));
        target->setReadOnly(true);
        keyboard->focusThis(target); // no form yet: nothing
        QVERIFY(!keyboard->target());
        keyboard->init(&form, target);
        keyboard->focusThis(target);
        QCOMPARE(keyboard->target(), target);
        // Position 1 of "abc" has a character on both sides, so backspace and DEL would each have
        // something to remove.
        target->setCursorPosition(1);
        QVERIFY(click(keyboard.data(), key));
        QCOMPARE(target->text(), QStringLiteral("abc"));
        QVERIFY(click(keyboard.data(), QStringLiteral("copy")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));
    }

    void clipboardKeys()
    {
        // The clipboard needs some text first, or the check that the keyboard empties it would
        // pass without any clearing.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        Form form;
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(Full, &form));
        QVERIFY(QApplication::clipboard()->text().isEmpty()); // cleared by the keyboard
        QKeyPushButton *paste = keyboard->key(QStringLiteral("paste"));
        QVERIFY(paste);
        // The clipboard is empty at this point, and the paste key starts out disabled.
        QVERIFY(!paste->isEnabled());
        QCOMPARE(keyboard->findChild<QKeyPushButton *>(QStringLiteral("paste")), paste);

        // "copy" on an empty target disables paste and keeps the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        // Once a target is set with text on the clipboard, paste is enabled again. The click on
        // copy below then has an enabled key to turn off.
        keyboard->init(&form, form.edits[0]);
        keyboard->focusThis(form.edits[0]);
        QVERIFY(paste->isEnabled());
        QVERIFY(click(keyboard.data(), QStringLiteral("copy")));
        QVERIFY(!paste->isEnabled());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));

        // "cut" takes the whole text, whatever the selection.
        form.edits[0]->setText(QStringLiteral("abc"));
        // The selection covers just the "b". The clipboard must still get "abc" and the field must
        // end empty, and with text to paste the paste key comes back.
        form.edits[0]->setSelection(1, 1);
        QVERIFY(click(keyboard.data(), QStringLiteral("cut")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));
        QVERIFY(form.edits[0]->text().isEmpty());
        QVERIFY(paste->isEnabled());

        // "paste" replaces the whole text, not only the selection.
        keyboard->focusThis(form.edits[2]);
        // The selection covers just the "y". Replacing the selection alone would give "xabcz",
        // while the whole text has to become "abc".
        form.edits[2]->setText(QStringLiteral("xyz"));
        form.edits[2]->setSelection(1, 1);
        QVERIFY(click(keyboard.data(), QStringLiteral("paste")));
        QCOMPARE(form.edits[2]->text(), QStringLiteral("abc"));

        // "copy" leaves the text.
        form.edits[2]->setText(QStringLiteral("copied"));
        QVERIFY(click(keyboard.data(), QStringLiteral("copy")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copied"));
        QCOMPARE(form.edits[2]->text(), QStringLiteral("copied"));
    }

    // Echo looks and the clipboard keys by the target's echo mode.
    void echoKey_data()
    {
        // "toggle" is passed to setEchoToggle before the click. "echoAfter" is -1 when there is no
        // target and is then not compared. "clipboardKeys" tells whether copy, cut and paste are
        // enabled afterwards, and is read only when there is a target.
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<int>("target"); // -1 none, else QLineEdit::EchoMode
        QTest::addColumn<bool>("pressedAfter");
        QTest::addColumn<int>("echoAfter");
        QTest::addColumn<bool>("clipboardKeys");

        // Without a target the look of the echo key follows the toggle alone. The last value of
        // these two rows is a filler.
        QTest::newRow("no target, toggle off") << false << -1 << false << -1 << true;
        QTest::newRow("no target, toggle on") << true << -1 << true << -1 << true;
        QTest::newRow("normal target, toggle off")
            << false << int(QLineEdit::Normal) << false << int(QLineEdit::Normal) << true;
        // A password target makes the key look pressed even with the toggle off, and it disables
        // the clipboard keys.
        QTest::newRow("password target, toggle off")
            << false << int(QLineEdit::Password) << true << int(QLineEdit::Password) << false;
        // With the toggle on, a normal field ends in password mode and loses the clipboard keys. A
        // field already in password mode, in the next row, stays there.
        QTest::newRow("normal target, toggle on")
            << true << int(QLineEdit::Normal) << true << int(QLineEdit::Password) << false;
        QTest::newRow("password target, toggle on")
            << true << int(QLineEdit::Password) << true << int(QLineEdit::Password) << false;
    }
    void echoKey()
    {
        QFETCH(bool, toggle);
        QFETCH(int, target);
        Form form;
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(Full, &form));
        keyboard->setEchoToggle(toggle);
        // Paste is also disabled when the clipboard is empty, so there must be text on it for the
        // final check to depend on the echo mode alone.
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        QLineEdit *edit = form.edits[0];
        // With -1 neither init nor focusThis is called, and the keyboard meets the click without a
        // form or a target.
        if (target >= 0) {
            edit->setEchoMode(QLineEdit::EchoMode(target));
            keyboard->init(&form, edit);
            keyboard->focusThis(edit);
        }
        QKeyPushButton *echo = keyboard->key(QStringLiteral("echo"));
        QVERIFY(echo);
        QVERIFY(click(keyboard.data(), QStringLiteral("echo")));
        QFETCH(bool, pressedAfter);
        QCOMPARE(echo->styleSheet(), pressedAfter ? keyPressed : keyNormal);
        // The echo key must not type anything into the field.
        QVERIFY(edit->text().isEmpty());
        QFETCH(int, echoAfter);
        if (echoAfter >= 0)
            QCOMPARE(int(edit->echoMode()), echoAfter);
        if (target >= 0) {
            QFETCH(bool, clipboardKeys);
            for (const char *name : {"copy", "cut", "paste"})
                QVERIFY2(keyboard->key(QLatin1String(name))->isEnabled() == clipboardKeys, name);
        }
    }

    void returnMovesAlong_data()
    {
        // "from" and "expected" are indexes into the form's three fields. An empty "middle" leaves
        // the second field usable.
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("middle"); // how edits[1] is made unusable
        QTest::addColumn<int>("expected");

        QTest::newRow("RETURN to the next") << "RETURN" << 0 << "" << 1;
        QTest::newRow("TAB to the next") << "TAB" << 1 << "" << 2;
        // The search wraps around: from index 2 it goes on to index 0.
        QTest::newRow("RETURN on the last goes to the first") << "RETURN" << 2 << "" << 0;
        // In these three rows the search starts at 0, passes over the unusable field at 1 and ends
        // at 2. A read-only field is skipped here although init accepts it as a target when it is
        // named, as readOnlyTargetKeepsItsText shows.
        QTest::newRow("hidden field skipped") << "RETURN" << 0 << "hidden" << 2;
        QTest::newRow("disabled field skipped") << "TAB" << 0 << "disabled" << 2;
        QTest::newRow("read-only field skipped") << "RETURN" << 0 << "read-only" << 2;
    }
    void returnMovesAlong()
    {
        QFETCH(QString, key);
        QFETCH(int, from);
        QFETCH(QString, middle);
        QFETCH(int, expected);
        Form form;
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(Full, &form));
        for (QLineEdit *edit : qAsConst(form.edits))
            edit->setText(QStringLiteral("text"));
        // The field is made unusable before init and before the key is clicked, so the search
        // meets it in that state.
        if (middle == QLatin1String("hidden"))
            form.edits[1]->hide();
        else if (middle == QLatin1String("disabled"))
            form.edits[1]->setEnabled(false);
        else if (middle == QLatin1String("read-only"))
            form.edits[1]->setReadOnly(true);
        keyboard->init(&form, form.edits[from]);
        // Selecting "te" in the field being left makes it possible to check that moving on removes
        // the selection.
        form.edits[from]->setSelection(0, 2);
        QVERIFY(click(keyboard.data(), key));
        QLineEdit *next = form.edits[expected];
        QCOMPARE(keyboard->target(), next);
        QCOMPARE(keyboard->searchPosition(), static_cast<QWidget *>(next));
        // This asks the form for its own focus widget, which is known even when the window is not
        // the active one. The test therefore needs no window activation.
        QCOMPARE(form.focusWidget(), static_cast<QWidget *>(next));
        // The cursor goes to the end of the next field, which is 4 for "text". That is why the
        // point typed below gives "text.".
        QCOMPARE(next->cursorPosition(), 4);
        QVERIFY(!form.edits[from]->hasSelectedText());
        // Typing goes on in the next field.
        QVERIFY(click(keyboard.data(), QStringLiteral(".")));
        QCOMPARE(next->text(), QStringLiteral("text."));
    }

    void targetSearch()
    {
        Form form;
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(Full));
        QVERIFY(!keyboard->target());

        // Without a named line edit, the first along the focus chain.
        keyboard->init(&form, nullptr);
        // init records the form and looks for the target in one step. With no line edit named, the
        // search finds the field at index 0.
        QCOMPARE(keyboard->activeForm(), static_cast<QWidget *>(&form));
        QCOMPARE(keyboard->target(), form.edits[0]);

        // A named one; one the form does not hold leaves no target.
        keyboard->init(&form, form.edits[2]);
        QCOMPARE(keyboard->target(), form.edits[2]);
        // This field has an object name but does not belong to the form. The old target must be
        // dropped and not kept, so the letter clicked next goes nowhere.
        QLineEdit stranger;
        stranger.setObjectName(QStringLiteral("stranger"));
        keyboard->focusThis(&stranger);
        QVERIFY(!keyboard->target());
        QVERIFY(click(keyboard.data(), QStringLiteral("A")));
        QVERIFY(stranger.text().isEmpty());

        // A form without line edits.
        QWidget empty;
        // The focus chain of this window holds a button and no line edit. The search has to end
        // without a target after going round it.
        new QPushButton(QStringLiteral("only"), &empty);
        empty.show();
        keyboard->init(&empty, nullptr);
        QVERIFY(!keyboard->target());

        // Editing finished on the target: the form's focus widget follows.
        keyboard->init(&form, form.edits[0]);
        // The signal is emitted by hand, so the test does not wait for a real loss of focus. The
        // form's focus is already on the third field at that moment, and the keyboard takes its
        // new target from there.
        form.edits[2]->setFocus();
        emit form.edits[0]->editingFinished();
        QCOMPARE(keyboard->target(), form.edits[2]);
        // The old target no longer drives the keyboard.
        form.edits[1]->setFocus();
        // The target is now the third field. If the first were still connected, this signal would
        // move the target to the second, which has the form's focus.
        emit form.edits[0]->editingFinished();
        QCOMPARE(keyboard->target(), form.edits[2]);

        // hide drops form and target.
        keyboard->hide(true);
        QVERIFY(!keyboard->target());
        QVERIFY(!keyboard->activeForm());
        QVERIFY(keyboard->isHidden());
        // With the form gone, focusThis has nowhere to look, as before the first init.
        keyboard->focusThis(form.edits[1]);
        QVERIFY(!keyboard->target());

        // A destroyed target is dropped.
        auto *gone = new QLineEdit(&form);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        gone->show();
        keyboard->init(&form, gone);
        QCOMPARE(keyboard->target(), gone);
        // The keyboard must not keep a dangling pointer: target() has to be null at once, and the
        // click on a key that follows must cope with having no target.
        delete gone;
        QVERIFY(!keyboard->target());
        QVERIFY(click(keyboard.data(), QStringLiteral("A")));
    }

    // Following the focus: a line edit of another window that takes the
    // focus becomes the target, its window the active form; one of the
    // keyboard's own window does not.
    void focusFollowing()
    {
        // The keyboard shares this window with a line edit of its own, which is the case that must
        // be ignored. Both are children of the holder and are deleted with it, so no scoped
        // pointer is used.
        QWidget holder;
        auto *own = new QLineEdit(&holder);
        auto *keyboard = new RecordingKeyBoard(false, nullptr, false, &holder);
        keyboard->createKeyboard();
        holder.move(0, 400);
        holder.show();
        Form form;
        QVERIFY(!keyboard->isFocusFollowing());
        keyboard->setFocusFollowing(true);
        QVERIFY(keyboard->isFocusFollowing());

        // Focus changes take effect only in an active window, and activation may come later
        // through the event loop. The target is therefore polled for up to ten seconds and not
        // compared at once.
        QApplication::setActiveWindow(&form);
        form.edits[2]->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(keyboard->target(), form.edits[2], 10000);
        QCOMPARE(keyboard->activeForm(), static_cast<QWidget *>(&form));
        QVERIFY(click(keyboard, QStringLiteral("1")));
        QCOMPARE(form.edits[2]->text(), QStringLiteral("1"));
        // Clicking a key must not take the focus away from the field being typed into.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.edits[2]));

        QApplication::setActiveWindow(&holder);
        own->setFocus();
        // Waiting until the focus has arrived gives the next check its meaning. Compared earlier,
        // the target could be unchanged simply because nothing had happened yet.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(own), 10000);
        QCOMPARE(keyboard->target(), form.edits[2]);

        // With following off, the first field takes the focus and the target stays on the third.
        // The wait for the focus serves the same purpose as above.
        keyboard->setFocusFollowing(false);
        QApplication::setActiveWindow(&form);
        form.edits[0]->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(form.edits[0]), 10000);
        QCOMPARE(keyboard->target(), form.edits[2]);
    }
};

// The macro supplies main with a QApplication, which widgets need. The class is declared in a
// source file, so the moc output has to be included below it for its slots to be found.
QTEST_MAIN(WidgetKeyBoardTest)
#include "tst_widgetkeyboard.moc"
