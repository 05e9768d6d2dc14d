// test-display: xvfb
// test-labels: gui
// test-timeout: 300
#include <QtTest>

#include "framework/logicshow.h"
#include "framework/screenshot.h"
#include "logic/action.h"
#include "logic/button.h"
#include "logic/keypad.h"
#include "logic/ui/buttonsettings.h"
#include "logic/ui/buttontile.h"
#include "logic/ui/buttonview.h"
#include "show/showdata.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace {
constexpr int kX11Wait = 30000; // ms; generous bound on a loaded machine

// Records the keys of the key presses that reach a widget.
class LogicX11KeyLog : public QObject
{
public:
    QList<int> keys;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent *>(event)->key();
        return false;
    }
};

bool runXdotool(const QStringList &args)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    return xdotool.waitForFinished(kX11Wait) && xdotool.exitCode() == 0;
}

QStringList logicX11Point(const QPoint &p)
{
    return {QString::number(p.x()), QString::number(p.y())};
}
} // namespace

// The button settings window and the keypad with real X input (XTEST,
// from xdotool) on the test's own X display: keys typed with Ctrl+Shift
// are captured as the hotkey form makes them of X11's keys, and a tile held
// with the real pointer ends its hold when its window is hidden or another
// window takes the focus.
class LogicX11Test : public QObject
{
    Q_OBJECT

    static QVector<MirrorPair::Message> sent(LogicShow &show, const QString &command)
    {
        QVector<MirrorPair::Message> list;
        for (const MirrorPair::Message &m : show.pair().toBackEnd()) {
            if (m.command == command)
                list << m;
        }
        return list;
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (the registration runs this test on Xvfb)");
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            QFAIL("xdotool is missing (scripts/install-deps.sh installs it)");
        Action::setArmingDelayForTests(3600000);
    }

    void realKeysAreCaptured_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("ctrl+shift+F5") << "ctrl+shift+F5"
                                       << "logic_x11_hotkey_f5";
        QTest::newRow("ctrl+shift+1") << "ctrl+shift+1"
                                      << "logic_x11_hotkey_1";
    }
    void realKeysAreCaptured()
    {
        QFETCH(QString, keys);
        QFETCH(QString, screenshot);
        LogicShow show(1);
        Button *back = show.backEnd()->keypad()->newButton(false);
        QTRY_VERIFY_WITH_TIMEOUT(show.mirror()->keypad()->getButton(back->getUuid()), kX11Wait);
        Button *mirror = show.mirror()->keypad()->getButton(back->getUuid());

        ButtonSettings editor;
        LogicX11KeyLog log;
        editor.installEventFilter(&log);
        editor.move(100, 100);
        editor.setButton(mirror);
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor, kX11Wait));
        auto *capture = editor.findChild<QPushButton *>("captureNewHotKeyPushButton");
        auto *label = editor.findChild<QLabel *>("hotKeyLabel");
        QTest::mouseClick(capture, Qt::LeftButton);
        QVERIFY(editor.isCapturing());
        show.pair().clearRecord();

        QVERIFY(runXdotool({"key", "--delay", "50", keys}));
        QTRY_COMPARE_WITH_TIMEOUT(sent(show, "button-set-hotkey").size(), 1, kX11Wait);
        QVERIFY(!log.keys.isEmpty());
        const int captured = log.keys.last();
        const QString hotkey = sent(show, "button-set-hotkey").first().data.value("hotkey").toString();
        // What the hotkey form makes of the key X11 reported.
        QCOMPARE(hotkey, Button::hotkeyForKey(captured));
        if (keys.endsWith("F5"))
            QCOMPARE(hotkey, QStringLiteral("f5"));
        qInfo().noquote() << keys << "is captured as key" << QString::number(captured, 16) << "hotkey"
                          << hotkey;
        QTRY_COMPARE_WITH_TIMEOUT(back->getHotkey(), hotkey, kX11Wait);
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), mirror->getHotkeyText(), kX11Wait);
        QVERIFY(label->text().startsWith("Ctrl+Shift+"));
        QTest::qWait(300); // the window manager's paint before the grab
        QProcess grabber;
        grabber.start(QCoreApplication::applicationDirPath() + "/tarvel_grab",
                      {screenshotFolder() + QLatin1Char('/') + screenshot + QStringLiteral(".png")});
        QVERIFY(grabber.waitForFinished(kX11Wait));
        // Nothing else was sent: the keys toggled nothing.
        QCOMPARE(show.pair().toBackEnd().size(), 1);
    }

    // A tile held with the real pointer: hiding its window or giving the
    // focus to another window ends the hold with one "off".
    void realHoldEndsWhenTheWindowGoes_data()
    {
        QTest::addColumn<bool>("hide");
        QTest::newRow("window hidden") << true;
        QTest::newRow("another window takes the focus") << false;
    }
    void realHoldEndsWhenTheWindowGoes()
    {
        QFETCH(bool, hide);
        LogicShow show(1);
        Button *back = show.backEnd()->keypad()->newButton(false);
        QTRY_VERIFY_WITH_TIMEOUT(show.mirror()->keypad()->getButton(back->getUuid()), kX11Wait);
        ButtonView view;
        view.setKeypad(show.mirror()->keypad(), 0, false);
        view.setGeometry(200, 200, 400, 200);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view, kX11Wait));
        ButtonTile *tile = view.tiles().value(0);
        QVERIFY(tile);
        QTRY_VERIFY_WITH_TIMEOUT(tile->isVisible() && !tile->geometry().isEmpty(), kX11Wait);
        show.pair().clearRecord();

        const QPoint at = tile->mapToGlobal(tile->rect().center());
        QVERIFY(runXdotool({"mousemove", logicX11Point(at).at(0), logicX11Point(at).at(1), "sleep", "0.2",
                            "mousedown", "1"}));
        QTRY_COMPARE_WITH_TIMEOUT(sent(show, "button-toggle").size(), 1, kX11Wait);
        QTRY_VERIFY_WITH_TIMEOUT(back->isActive(), kX11Wait);
        QVERIFY(tile->isHeld());

        QWidget other;
        if (hide) {
            view.hide();
        } else {
            other.setWindowTitle("Other window");
            other.setGeometry(700, 200, 200, 100);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other, kX11Wait));
        }
        QTRY_COMPARE_WITH_TIMEOUT(sent(show, "button-toggle").size(), 2, kX11Wait);
        QCOMPARE(sent(show, "button-toggle").at(1).data.value("active").toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(!back->isActive(), kX11Wait);
        QVERIFY(runXdotool({"mouseup", "1"}));
        QTest::qWait(3 * ButtonTile::GestureDelayMs);
        QCOMPARE(sent(show, "button-toggle").size(), 2);
    }
};

QTEST_MAIN(LogicX11Test)
#include "tst_logicx11.moc"
