// test-display: xvfb
// test-labels: gui
#include <QtTest>

#include "core/ui/qkeypushbutton.h"
#include "core/ui/widgetkeyboard.h"
#include "desktopworld.h"
#include "framework/screenshot.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// An operator's form: three line edits in focus order.
class KeyboardForm : public QWidget
{
public:
    explicit KeyboardForm(QWidget *parent = nullptr) : QWidget(parent)
    {
        setWindowTitle(QStringLiteral("Form"));
        auto *layout = new QVBoxLayout(this);
        for (int i = 0; i < 3; ++i) {
            auto *edit = new QLineEdit(this);
            edit->setObjectName(QStringLiteral("field%1").arg(i));
            layout->addWidget(edit);
            edits << edit;
        }
        resize(300, 200);
    }
    QList<QLineEdit *> edits;
};

// A click on a key through its window, as the display server delivers it
// (so Qt gives the focus by the widgets' focus policies as for a real
// click).
bool clickKey(widgetKeyBoard *keyboard, const QString &source)
{
    QKeyPushButton *key = keyboard->key(source);
    QWidget *top = keyboard->window();
    if (!key || !top->windowHandle())
        return false;
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      key->mapTo(top, key->rect().center()));
    return true;
}
} // namespace

// The keyboard window (kind 64) on a real display: its content as the
// window kind builds it, and typing by clicks on its keys into the line
// edit that has the focus in another window, the focus staying there. In
// floating mode the keyboard is a top-level window of its own; in desktop
// mode a sub-window of the skin, serving another top-level form or a
// line edit of another sub-window.
class KeyboardWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void typesIntoTheFocusedLineEdit_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("subWindow"); // the form is another sub-window of the skin
        QTest::newRow("floating") << int(AppProperties::Floating) << false;
        QTest::newRow("desktop, top-level form") << int(AppProperties::Desktop) << false;
        QTest::newRow("desktop, sub-window form") << int(AppProperties::Desktop) << true;
    }
    void typesIntoTheFocusedLineEdit()
    {
        QFETCH(int, mode);
        QFETCH(bool, subWindow);
        DesktopWorld world{AppProperties::WindowMode(mode)};
        world.skin->resize(1600, 1000);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data(), 30000));
        KeyboardForm *sub = nullptr;
        if (subWindow) {
            ContentFactory::registerKind(FloatingWindow::WidgetTimerView,
                                         [&sub](FloatingWindow *window, void *) -> QWidget * {
                                             sub = new KeyboardForm(window);
                                             return sub;
                                         });
        }
        world.init();

        world.manager->openKeyboard();
        FloatingWindow *window = world.first(FloatingWindow::WidgetKeyboard);
        QVERIFY(window);
        auto *keyboard = qobject_cast<widgetKeyBoard *>(window->content());
        QVERIFY(keyboard);
        QVERIFY(!keyboard->isSmallMode());
        QVERIFY(!keyboard->isNumericMode());
        QVERIFY(keyboard->isZoomOn());
        QVERIFY(!keyboard->isEchoToggleOn());
        QVERIFY(!keyboard->activeForm());
        QVERIFY(keyboard->key(QStringLiteral("RETURN")));
        QWidget *frame = window->floatingApp() ? static_cast<QWidget *>(window->floatingApp()) : window;
        QVERIFY(frame->isVisible());
        QVERIFY(saveScreenshot(frame, mode == AppProperties::Floating
                                          ? QStringLiteral("keyboard-window")
                                          : QStringLiteral("keyboard-window-desktop")));

        KeyboardForm topLevel;
        KeyboardForm *form = &topLevel;
        QWidget *formWindow = &topLevel;
        if (subWindow) {
            world.manager->openTimerView();
            form = sub;
            QVERIFY(form);
            // Beside the keyboard, not over it.
            world.first(FloatingWindow::WidgetTimerView)->move(0, 0);
            formWindow = world.skin.data();
            topLevel.hide();
        } else {
            topLevel.move(200, 100);
            topLevel.show();
        }
        formWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(formWindow, 30000));

        // The operator puts the cursor into the second field.
        QLineEdit *field = form->edits[1];
        field->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(keyboard->target(), field, 30000);
        QCOMPARE(keyboard->activeForm(), formWindow);

        if (!QKeyPushButton::capsOn())
            QVERIFY(clickKey(keyboard, QStringLiteral("CAPS")));
        QVERIFY(clickKey(keyboard, QStringLiteral("H")));
        QVERIFY(clickKey(keyboard, QStringLiteral("CAPS")));
        QVERIFY(clickKey(keyboard, QStringLiteral("I")));
        QVERIFY(clickKey(keyboard, QStringLiteral("CAPS")));
        QCOMPARE(field->text(), QStringLiteral("Hi"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QCOMPARE(QApplication::activeWindow(), formWindow);

        // RETURN moves on to the next field, which takes the focus.
        QVERIFY(clickKey(keyboard, QStringLiteral("RETURN")));
        QCOMPARE(keyboard->target(), form->edits[2]);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(form->edits[2]), 30000);
        QVERIFY(clickKey(keyboard, QStringLiteral("7")));
        QCOMPARE(form->edits[2]->text(), QStringLiteral("7"));

        // A field the operator focuses directly; a read-only one is served
        // but never changed.
        form->edits[0]->setText(QStringLiteral("fixed"));
        form->edits[0]->setReadOnly(true);
        form->edits[0]->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(keyboard->target(), form->edits[0], 30000);
        QVERIFY(clickKey(keyboard, QStringLiteral("X")));
        QVERIFY(clickKey(keyboard, QStringLiteral("BACKSPACE")));
        QCOMPARE(form->edits[0]->text(), QStringLiteral("fixed"));
        field->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(keyboard->target(), field, 30000);
        QVERIFY(clickKey(keyboard, QStringLiteral("DEL")));
        QVERIFY(clickKey(keyboard, QStringLiteral("BACKSPACE")));
        QCOMPARE(field->text(), QStringLiteral("H"));

        // The echo key only changes its look here (the echo toggle is off).
        QVERIFY(clickKey(keyboard, QStringLiteral("echo")));
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QCOMPARE(QApplication::activeWindow(), formWindow);

        if (subWindow)
            ContentFactory::unregisterKind(FloatingWindow::WidgetTimerView);
    }
};

QTEST_MAIN(KeyboardWindowTest)
#include "tst_keyboardwindow.moc"
