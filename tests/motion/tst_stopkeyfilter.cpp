// test-labels: unit gui
#include "motion/ui/stopkeyfilter.h"

#include "core/ui/freetext.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {
// A window that counts the Space presses and releases it handles (as the
// manual control window's stop does), passing them on unaccepted.
class SpaceCounter : public QWidget
{
public:
    // A held Space counts as one press here; its auto-repeated presses go to repeats, so a test
    // can tell one long hold from several strokes.
    int presses = 0;
    int repeats = 0;
    // Auto-repeated releases are not counted at all, so a key held through three repeats still
    // ends with releases at 1.
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space)
            ++(event->isAutoRepeat() ? repeats : presses);
        // An ignored key event travels on to the parent widget, which lets a counter inside
        // another counter show how often the parent sees the same key.
        event->ignore();
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
            ++releases;
        event->ignore();
    }
};

// A Space as the display delivers it: shortcut override and key event to
// the focus widget of the window.
void space(QWidget *window, QEvent::Type type, bool autoRepeat = false)
{
    // The event enters through the window's QWindow, so shortcuts and event filters get their turn
    // before a widget does. The window must have been shown before, as windowHandle() is null
    // until the native window exists. The text " " is what a line edit would insert if the key got
    // through to it.
    qt_handleKeyEvent(window->windowHandle(), type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                      autoRepeat);
    // Work that the key has queued is handled before the caller compares its counters.
    QCoreApplication::processEvents();
}
} // namespace

// The stop key of the windows that move machinery: a Space reaches the
// window's handler, once per press and release, wherever the focus is
// inside it, and no child reacts to it.
class StopKeyFilterTest : public QObject
{
    Q_OBJECT

    struct Window
    {
        // Held by value, so it goes away with the test's local Window. The widgets below are plain
        // pointers because the layout makes them children of this window, which deletes them.
        SpaceCounter window;
        QPushButton *button = new QPushButton(QStringLiteral("Move"));
        QLineEdit *edit = new QLineEdit;
        QComboBox *combo = new QComboBox;
        QCheckBox *check = new QCheckBox(QStringLiteral("Motion Parameters"));
        SpaceCounter *inner = new SpaceCounter;
        QShortcut *shortcut = nullptr;

        Window()
        {
            auto *layout = new QVBoxLayout(&window);
            combo->addItems({"All", "X", "Y"});
            // The casts give the braced list a single element type; with mixed pointer types the
            // loop would not compile.
            for (QWidget *widget :
                 {static_cast<QWidget *>(button), static_cast<QWidget *>(edit), static_cast<QWidget *>(combo),
                  static_cast<QWidget *>(check), static_cast<QWidget *>(inner)})
                layout->addWidget(widget);
            // A plain QWidget has no focus policy by default, unlike the buttons and fields around
            // it.
            inner->setFocusPolicy(Qt::StrongFocus);
            // An application shortcut on Space, which would take the key
            // before any widget sees it.
            shortcut = new QShortcut(QKeySequence(Qt::Key_Space), &window);
            window.resize(300, 300);
            // Showing creates the native window that space() sends to. Activation is only
            // requested here and may come later, so each test waits for it before relying on
            // focus.
            window.show();
            window.activateWindow();
        }
        // Turns the focus name of a data row into its widget. A name without a branch here ends up
        // as the window itself, so a new kind of widget needs its own branch.
        QWidget *widget(const QString &name)
        {
            if (name == QLatin1String("button"))
                return button;
            if (name == QLatin1String("edit"))
                return edit;
            if (name == QLatin1String("combo"))
                return combo;
            if (name == QLatin1String("check"))
                return check;
            return &window;
        }
    };

private slots:
    void spaceReachesTheWindow_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("held");
        // Five focus places, each tapped and held, give ten rows.
        for (const char *focus : {"button", "edit", "combo", "check", "window"}) {
            QTest::addRow("%s", focus) << QString(focus) << false;
            QTest::addRow("%s, held", focus) << QString(focus) << true;
        }
    }
    void spaceReachesTheWindow()
    {
        QFETCH(QString, focus);
        QFETCH(bool, held);
        Window w;
        // Without a resolver as second argument, the window itself is expected to receive the key.
        new StopKeyFilter(&w.window);
        QVERIFY(QTest::qWaitForWindowActive(&w.window, 10000));
        QWidget *target = w.widget(focus);
        target->setFocus();
        // Focus moves only in an active window and may take a while, so it is polled; a Space sent
        // too early would test another widget than the row names.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), target, 10000);
        QSignalSpy clicked(w.button, &QPushButton::clicked);
        // A button emits pressed on the key press and clicked on the release, so watching both
        // also catches a key of which only one half gets through.
        QSignalSpy pressed(w.button, &QPushButton::pressed);
        QSignalSpy shortcut(w.shortcut, &QShortcut::activated);
        // Qt emits this instead of activated when several shortcuts share a key. The test adds
        // both counts, so a shortcut that took the key shows up either way.
        QSignalSpy ambiguous(w.shortcut, &QShortcut::activatedAmbiguously);

        space(&w.window, QEvent::KeyPress);
        // Auto-repeat is imitated as pairs of release and press, all flagged as repeats. Three
        // rounds between the real press and the real release give presses 1, repeats 3 and
        // releases 1; a tapped key skips the loop.
        for (int i = 0; held && i < 3; ++i) {
            space(&w.window, QEvent::KeyRelease, true);
            space(&w.window, QEvent::KeyPress, true);
        }
        space(&w.window, QEvent::KeyRelease);

        QCOMPARE(w.window.presses, 1);
        QCOMPARE(w.window.repeats, held ? 3 : 0);
        QCOMPARE(w.window.releases, 1);
        QCOMPARE(pressed.count(), 0);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(w.edit->text(), QString());
        // Space on a focused combo box would open its list, and on a check box would toggle it, so
        // the untouched state of both shows that the key never got to them.
        QVERIFY(!w.combo->view()->isVisible());
        QCOMPARE(w.combo->currentIndex(), 0);
        QVERIFY(!w.check->isChecked());
        QCOMPARE(shortcut.count() + ambiguous.count(), 0);
    }

    // An open combo list is part of the window: Space there stops too and
    // picks no entry.
    void spaceInAnOpenComboList()
    {
        Window w;
        new StopKeyFilter(&w.window);
        QVERIFY(QTest::qWaitForWindowActive(&w.window, 10000));
        w.combo->setFocus();
        w.combo->showPopup();
        QTRY_VERIFY_WITH_TIMEOUT(w.combo->view()->isVisible(), 10000);
        // While a popup is open, Qt hands key events to it even though they are addressed to the
        // main window, so the Space below really goes to the list.
        QVERIFY(QApplication::activePopupWidget());
        space(&w.window, QEvent::KeyPress);
        space(&w.window, QEvent::KeyRelease);
        QCOMPARE(w.window.presses, 1);
        QCOMPARE(w.window.releases, 1);
        QCOMPARE(w.combo->currentIndex(), 0);
        w.combo->hidePopup();
    }

    // A target of its own: the window's Space goes there, a Space the
    // target passes on reaches the parents once; with no target, no child
    // takes the key either.
    void resolvedTarget()
    {
        Window w;
        SpaceCounter *inner = w.inner;
        bool hasTarget = true;
        // The resolver reads hasTarget by reference, so the test can take the target away later
        // without installing another filter.
        new StopKeyFilter(&w.window, [&]() -> QWidget * { return hasTarget ? inner : nullptr; });
        QVERIFY(QTest::qWaitForWindowActive(&w.window, 10000));
        w.button->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), w.button, 10000);
        QSignalSpy clicked(w.button, &QPushButton::clicked);
        space(&w.window, QEvent::KeyPress);
        space(&w.window, QEvent::KeyRelease);
        QCOMPARE(inner->presses, 1);
        QCOMPARE(inner->releases, 1);
        // The inner one passed it on: its parent saw it once.
        QCOMPARE(w.window.presses, 1);
        hasTarget = false;
        space(&w.window, QEvent::KeyPress);
        space(&w.window, QEvent::KeyRelease);
        QCOMPARE(inner->presses, 1);
        // Still 1 from the first stroke: with a null target the key is swallowed, and neither the
        // window nor the focused button gets it.
        QCOMPARE(w.window.presses, 1);
        QCOMPARE(clicked.count(), 0);
    }

    // The program's filter: a Space anywhere in the program (no window
    // filter there) calls the program's stop once per press, held or not,
    // and no widget reacts to it.
    void programStopsAnywhere_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("held");
        for (const char *focus : {"button", "edit", "combo", "check", "list", "window"}) {
            QTest::addRow("%s", focus) << QString(focus) << false;
            QTest::addRow("%s, held", focus) << QString(focus) << true;
        }
    }
    void programStopsAnywhere()
    {
        QFETCH(QString, focus);
        QFETCH(bool, held);
        Window w;
        auto *list = new QListWidget;
        list->addItems({"Cue 1", "Cue 2"});
        // Making row 0 current also selects it, so the one selected item checked at the end is the
        // state from before the key.
        list->setCurrentRow(0);
        w.window.layout()->addWidget(list);
        int stops = 0;
        // Declared after the counter, so it is destroyed first, while the variable that the
        // callback refers to still exists.
        QObject owner;
        StopKeyFilter::forApplication(&owner, [&stops] { ++stops; });
        QVERIFY(QTest::qWaitForWindowActive(&w.window, 10000));
        // The list exists only in this test, so its name is resolved here and not in
        // Window::widget().
        QWidget *target = focus == QLatin1String("list") ? list : w.widget(focus);
        target->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), target, 10000);
        QSignalSpy clicked(w.button, &QPushButton::clicked);
        QSignalSpy shortcut(w.shortcut, &QShortcut::activated);
        QSignalSpy ambiguous(w.shortcut, &QShortcut::activatedAmbiguously);

        space(&w.window, QEvent::KeyPress);
        for (int i = 0; held && i < 3; ++i) {
            space(&w.window, QEvent::KeyRelease, true);
            space(&w.window, QEvent::KeyPress, true);
        }
        space(&w.window, QEvent::KeyRelease);

        // One stop for the whole stroke: in the held rows the three repeated presses must not call
        // the callback again.
        QCOMPARE(stops, 1);
        // The program's stop is the callback alone; the window's own key handlers must see no part
        // of the stroke, not even a repeat or the release.
        QCOMPARE(w.window.presses + w.window.repeats + w.window.releases, 0);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(w.edit->text(), QString());
        QVERIFY(!w.combo->view()->isVisible());
        QVERIFY(!w.check->isChecked());
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(shortcut.count() + ambiguous.count(), 0);
    }

    // Message boxes, prompts and menus of the program are inside: a Space
    // there stops, presses no button and triggers no entry; the box stays
    // open. A box of a window with a filter of its own gets the program's
    // stop too.
    void boxesAndMenusStop_data()
    {
        // The test picks its branch by these strings. The suffix "window filter" adds a filter to
        // the main window, and a kind that is neither the combo list, the menu nor the prompt
        // opens a message box.
        QTest::addColumn<QString>("kind");
        QTest::newRow("box of the window") << "box";
        QTest::newRow("box without parent") << "parentless box";
        QTest::newRow("box of a window with its own stop") << "box, window filter";
        QTest::newRow("text prompt") << "prompt";
        QTest::newRow("menu") << "menu";
        QTest::newRow("open combo list") << "combo list";
    }
    void boxesAndMenusStop()
    {
        QFETCH(QString, kind);
        Window w;
        if (kind.endsWith(QLatin1String("window filter")))
            new StopKeyFilter(&w.window);
        int stops = 0;
        QObject owner;
        StopKeyFilter::forApplication(&owner, [&stops] { ++stops; });
        QVERIFY(QTest::qWaitForWindowActive(&w.window, 10000));

        // Except for the parentless box, the popup is also a child of the main window. It is
        // declared after w and so deleted first, which takes it off the window's list of children;
        // in the opposite order it would be deleted twice.
        std::unique_ptr<QWidget> popup;
        QAbstractButton *no = nullptr;
        QAction *action = nullptr;
        // The list belongs to the combo box, so there is no popup to own and no button or action
        // to watch. This case does its own checks and returns early.
        if (kind == QLatin1String("combo list")) {
            w.combo->setFocus();
            w.combo->showPopup();
            QTRY_VERIFY_WITH_TIMEOUT(w.combo->view()->isVisible(), 10000);
            // Picking the entry that is already current would leave currentIndex at 0, so the
            // signal is what shows that no entry was picked.
            QSignalSpy activated(w.combo, qOverload<int>(&QComboBox::activated));
            space(&w.window, QEvent::KeyPress);
            space(&w.window, QEvent::KeyRelease);
            QCOMPARE(stops, 1);
            QCOMPARE(activated.count(), 0);
            QVERIFY(w.combo->view()->isVisible());
            QCOMPARE(w.combo->currentIndex(), 0);
            w.combo->hidePopup();
            return;
        }
        if (kind == QLatin1String("menu")) {
            auto *menu = new QMenu(&w.window);
            action = menu->addAction(QStringLiteral("Remove"));
            // A key can only trigger the menu's active entry. Without one, a trigger count of 0
            // would prove nothing, so the entry is made active here and again once the menu has
            // been popped up.
            menu->setActiveAction(action);
            popup.reset(menu);
            // popup() returns at once, where exec() would block the test in the menu's own event
            // loop; the dialogs below use show() for the same reason.
            menu->popup(w.window.mapToGlobal(QPoint(20, 20)));
            menu->setActiveAction(action);
            QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 10000);
        } else if (kind == QLatin1String("prompt")) {
            auto *dialog = new QInputDialog(&w.window);
            dialog->setInputMode(QInputDialog::IntInput);
            popup.reset(dialog);
            dialog->show();
            // Looked up after show(), when the dialog's layout with its button box is sure to
            // exist.
            no = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel);
        } else {
            auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Remove"),
                                        QStringLiteral("Sure?"), QMessageBox::Yes | QMessageBox::No,
                                        kind == QLatin1String("parentless box") ? nullptr : &w.window);
            popup.reset(box);
            box->show();
            no = box->button(QMessageBox::No);
        }
        // Only one of the two spies is made, depending on whether the popup has a button or an
        // action. The pointers let each be created late and left null otherwise.
        std::unique_ptr<QSignalSpy> clicked;
        std::unique_ptr<QSignalSpy> triggered;
        if (no) {
            popup->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(popup.get(), 10000));
            // Space clicks a focused button, and a click on No or Cancel would close the dialog.
            // Focus is put there so that a key getting through would show up in both the click
            // count and the visibility check.
            no->setFocus();
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(no), 10000);
            clicked.reset(new QSignalSpy(no, &QAbstractButton::clicked));
        } else {
            triggered.reset(new QSignalSpy(action, &QAction::triggered));
        }
        // A dialog is an active window of its own and is addressed directly. For the menu the key
        // is sent to the main window, and Qt passes it to the open popup.
        QWidget *receiver = no ? popup.get() : &w.window;
        space(receiver, QEvent::KeyPress);
        space(receiver, QEvent::KeyRelease);
        QCOMPARE(stops, 1);
        // This also holds for the row where the main window has its own filter: a Space in the box
        // is not turned into that window's stop.
        QCOMPARE(w.window.presses, 0);
        if (clicked)
            QCOMPARE(clicked->count(), 0);
        if (triggered)
            QCOMPARE(triggered->count(), 0);
        QVERIFY(popup->isVisible());
    }

    // A window with a filter of its own keeps its stop: the program's
    // filter leaves it the key, whichever was installed first.
    void windowFilterKeepsItsStop_data()
    {
        QTest::addColumn<bool>("programFirst");
        QTest::newRow("program's filter first") << true;
        QTest::newRow("window's filter first") << false;
    }
    void windowFilterKeepsItsStop()
    {
        QFETCH(bool, programFirst);
        Window w;
        int stops = 0;
        QObject owner;
        // Qt runs the event filters of one object starting with the one installed last, so the
        // order of installing could decide who sees the key first. Both orders must give the same
        // result.
        if (programFirst)
            StopKeyFilter::forApplication(&owner, [&stops] { ++stops; });
        new StopKeyFilter(&w.window);
        if (!programFirst)
            StopKeyFilter::forApplication(&owner, [&stops] { ++stops; });
        QVERIFY(QTest::qWaitForWindowActive(&w.window, 10000));
        w.button->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(w.button), 10000);
        QSignalSpy clicked(w.button, &QPushButton::clicked);
        space(&w.window, QEvent::KeyPress);
        space(&w.window, QEvent::KeyRelease);
        QCOMPARE(w.window.presses, 1);
        QCOMPARE(w.window.releases, 1);
        // The stroke is answered by exactly one of the two stops: the window counts it once and
        // the program's callback is not called.
        QCOMPARE(stops, 0);
        QCOMPARE(clicked.count(), 0);
    }

    // Space types a space in a field where text with spaces is typed, under
    // either filter; in any other field it stops and types nothing.
    void freeTextTypesASpace_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("windowFilter");
        QTest::addColumn<bool>("freeText");
        // Each entry pairs a kind of field with whether Space may type there. The test builds the
        // widget from the words in the name, so renaming an entry can change what is built.
        const struct
        {
            const char *field;
            bool freeText;
        } fields[] = {{"nameEdit", true},
                      {"search placeholder", true},
                      {"note", true},
                      {"password", true},
                      {"marked", true},
                      {"name cell", true},
                      {"positionEdit", false},
                      {"name with a validator", false},
                      {"name marked false", false},
                      {"spin box", false},
                      {"number cell", false},
                      {"read-only note", false}};
        // Twelve fields, each without and with a window filter, give 24 rows; the filter must not
        // change whether a space is typed.
        for (const auto &field : fields) {
            QTest::addRow("%s", field.field) << QString(field.field) << false << field.freeText;
            QTest::addRow("%s, window filter", field.field) << QString(field.field) << true << field.freeText;
        }
    }
    void freeTextTypesASpace()
    {
        QFETCH(QString, field);
        QFETCH(bool, windowFilter);
        QFETCH(bool, freeText);
        Window w;
        int stops = 0;
        QObject owner;
        StopKeyFilter::forApplication(&owner, [&stops] { ++stops; });
        if (windowFilter)
            new StopKeyFilter(&w.window);
        QWidget *focus = nullptr;
        // Captures focus by reference, so it reads whichever widget is set when it is called; for
        // a table cell that is the editor, which does not exist yet at this point.
        const auto text = [&]() -> QString {
            if (auto *edit = qobject_cast<QLineEdit *>(focus))
                return edit->text();
            if (auto *note = qobject_cast<QTextEdit *>(focus))
                return note->toPlainText();
            if (auto *spin = qobject_cast<QSpinBox *>(focus))
                return spin->text();
            return QString();
        };
        QTableWidget *table = nullptr;
        if (field.endsWith(QLatin1String("cell"))) {
            table = new QTableWidget(1, 1);
            // The two cell rows differ only in their content, "Hoist" against "1000"; the table
            // and its editor are set up alike.
            table->setItem(0, 0,
                           new QTableWidgetItem(field.startsWith(QLatin1String("name"))
                                                    ? QStringLiteral("Hoist")
                                                    : QStringLiteral("1000")));
            w.window.layout()->addWidget(table);
        } else if (field == QLatin1String("note") || field == QLatin1String("read-only note")) {
            auto *note = new QTextEdit;
            // Same widget type as the "note" row; only the read-only flag turns the expected
            // result from a typed space into a stop.
            note->setReadOnly(field.startsWith(QLatin1String("read-only")));
            focus = note;
        } else if (field == QLatin1String("spin box")) {
            focus = new QSpinBox;
        } else {
            auto *edit = new QLineEdit;
            // The first word plus "Edit" becomes the object name, so "name with a validator" and
            // "name marked false" both give nameEdit. The search, password and marked fields get
            // an empty name, so only the property set further down sets them apart.
            edit->setObjectName(field.startsWith(QLatin1String("name")) ||
                                        field == QLatin1String("positionEdit")
                                    ? field.section(QLatin1Char(' '), 0, 0) + QStringLiteral("Edit")
                                    : QString());
            // This entry already ends in "Edit" and the expression above has made it
            // positionEditEdit, so the plain name is set again.
            if (field == QLatin1String("positionEdit"))
                edit->setObjectName(field);
            if (field == QLatin1String("search placeholder"))
                edit->setPlaceholderText(QStringLiteral("Search"));
            if (field == QLatin1String("password"))
                edit->setEchoMode(QLineEdit::Password);
            if (field == QLatin1String("marked"))
                FreeText::mark(edit);
            // The name nameEdit stays in place, so this row checks that an explicit false mark
            // outweighs the name.
            if (field == QLatin1String("name marked false"))
                FreeText::mark(edit, false);
            // Only the validator sets this field apart from a free text field with the same name.
            // It is a child of the edit and is deleted with it.
            if (field == QLatin1String("name with a validator"))
                edit->setValidator(new QIntValidator(edit));
            focus = edit;
        }
        // Still null for the cell rows, whose table is already in the layout and whose editor is
        // opened later.
        if (focus)
            w.window.layout()->addWidget(focus);
        QVERIFY(QTest::qWaitForWindowActive(&w.window, 10000));
        if (table) {
            table->setCurrentCell(0, 0);
            table->editItem(table->item(0, 0));
            // The single = is intended: the expression is evaluated again until the table has
            // created its editor, and leaves that editor in focus for the steps below.
            QTRY_VERIFY_WITH_TIMEOUT(focus = table->findChild<QLineEdit *>(), 10000);
        }
        focus->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), focus, 10000);
        // A cell editor opens with its text selected, so a typed space would replace "Hoist".
        // Moving the cursor to the end without selecting makes the expected result "Hoist ".
        if (auto *edit = qobject_cast<QLineEdit *>(focus))
            edit->end(false);
        const QString before = text();

        space(&w.window, QEvent::KeyPress);
        space(&w.window, QEvent::KeyRelease);

        QCOMPARE(text(), freeText ? before + QLatin1Char(' ') : before);
        // Either the space is typed and nothing stops, or exactly one stop happens. The next check
        // tells which: the program's callback without a window filter, the window's own handler
        // with one. For "number cell, window filter" that means stops 0 and presses 1.
        QCOMPARE(stops + w.window.presses, freeText ? 0 : 1);
        QCOMPARE(stops, !freeText && !windowFilter ? 1 : 0);
    }
};

// Provides main() with a QApplication and runs the private slots as tests, taking the rows of each
// from the slot of the same name ending in _data. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(StopKeyFilterTest)
#include "tst_stopkeyfilter.moc"
