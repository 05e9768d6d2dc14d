// test-labels: gui
// test-libs: tarvel_core_ui
#include <QtTest>

#include "core/ui/qkeypushbutton.h"
#include "core/ui/widgetkeyboard.h"
#include "framework/screenshot.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// A keyboard that records the key events its keys hand to it.
class RecordingKeyBoard : public widgetKeyBoard
{
public:
    using widgetKeyBoard::widgetKeyBoard;

    struct Sent
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    void receiveKey(QKeyEvent *event, QLineEdit *wanted, bool targetMode) override
    {
        if (!targetMode && event)
            sent.append({event->key(), event->modifiers(), event->text()});
        widgetKeyBoard::receiveKey(event, wanted, targetMode);
    }
    QList<Sent> sent;
};

// An operator's form: three line edits in focus order with a button
// between the first two, shown.
class Form : public QWidget
{
public:
    Form()
    {
        auto *layout = new QVBoxLayout(this);
        for (int i = 0; i < 3; ++i) {
            auto *edit = new QLineEdit(this);
            edit->setObjectName(QStringLiteral("edit%1").arg(i));
            layout->addWidget(edit);
            edits << edit;
            if (i == 0)
                layout->addWidget(new QPushButton(QStringLiteral("Apply"), this));
        }
        show();
    }
    QList<QLineEdit *> edits;
};

enum Mode { Full, Small, Numeric };

// Maps the keyboard's texts to test translations.
class KeyTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (QLatin1String(context) != QLatin1String("widgetKeyBoard"))
            return {};
        return table.value(QString::fromUtf8(source));
    }
    bool isEmpty() const override { return false; }
    QHash<QString, QString> table;
};

const QString keyFrame = QStringLiteral("color:white;border: 1px solid #000000;border-radius:6px;");
const QString keyNormal = keyFrame + QStringLiteral("background-color: qlineargradient(x1: 0, y1: 0, x2: 0, "
                                                    "y2: 1,stop: 0 #8C8F8C, stop: 1 #000000);");
const QString keyPressed = keyFrame + QStringLiteral("background:lightgray;color:darkred;");

} // namespace

// The on-screen keyboard driven by clicks on its real keys: the shared
// CAPS state, typing and edit keys on the target, the target search along
// the focus chain, clipboard and echo keys, looks and sizes of the three
// variants, zoom, retranslation, standalone showing and the ignored close.
class WidgetKeyBoardTest : public QObject
{
    Q_OBJECT

    static RecordingKeyBoard *makeKeyboard(int mode, QWidget *form = nullptr)
    {
        auto *keyboard = new RecordingKeyBoard(mode == Small, form, mode == Numeric);
        keyboard->createKeyboard();
        keyboard->QWidget::show();
        return keyboard;
    }
    // Clicks the key created with `source`; false when there is none.
    static bool click(widgetKeyBoard *keyboard, const QString &source)
    {
        QKeyPushButton *key = keyboard->key(source);
        if (!key)
            return false;
        QTest::mouseClick(key, Qt::LeftButton);
        return true;
    }
    // Sets the shared CAPS state through a CAPS key (of another keyboard
    // for the numeric keypad, which has none).
    static bool setCaps(widgetKeyBoard *keyboard, bool on)
    {
        if (QKeyPushButton::capsOn() == on)
            return true;
        if (keyboard->key(QStringLiteral("CAPS")))
            return click(keyboard, QStringLiteral("CAPS"));
        QScopedPointer<RecordingKeyBoard> full(makeKeyboard(Full));
        return click(full.data(), QStringLiteral("CAPS")) && QKeyPushButton::capsOn() == on;
    }

private slots:
    // First: the process starts with CAPS on.
    void capsIsOnAtStart()
    {
        Form form;
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(Full, &form));
        keyboard->init(&form, form.edits[0]);
        QKeyPushButton *caps = keyboard->key(QStringLiteral("CAPS"));
        QKeyPushButton *q = keyboard->key(QStringLiteral("Q"));
        QVERIFY(caps && q);
        QVERIFY(QKeyPushButton::capsOn());
        QCOMPARE(caps->styleSheet(), keyPressed);

        QSignalSpy pressed(q, &QKeyPushButton::pressedKey);
        QTest::mouseClick(q, Qt::LeftButton);
        QCOMPARE(form.edits[0]->text(), QStringLiteral("Q"));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toBool(), true);
        QCOMPARE(keyboard->sent.size(), 1);
        QCOMPARE(keyboard->sent.at(0).key, int('Q'));
        QCOMPARE(keyboard->sent.at(0).modifiers, Qt::KeyboardModifiers(Qt::ShiftModifier));

        QSignalSpy capsPressed(caps, &QKeyPushButton::pressedKey);
        QTest::mouseClick(caps, Qt::LeftButton);
        QVERIFY(!QKeyPushButton::capsOn());
        QCOMPARE(caps->styleSheet(), keyNormal);
        QCOMPARE(capsPressed.count(), 0);
        QCOMPARE(keyboard->sent.size(), 1);

        form.edits[0]->clear();
        QTest::mouseClick(q, Qt::LeftButton);
        QCOMPARE(form.edits[0]->text(), QStringLiteral("q"));
        QCOMPARE(keyboard->sent.at(1).key, int('Q'));
        QCOMPARE(keyboard->sent.at(1).modifiers, Qt::KeyboardModifiers(Qt::NoModifier));

        // Shared by every keyboard: a new one shows the state it finds.
        QScopedPointer<RecordingKeyBoard> other(makeKeyboard(Full));
        QCOMPARE(other->key(QStringLiteral("CAPS"))->styleSheet(), keyNormal);
        QTest::mouseClick(other->key(QStringLiteral("CAPS")), Qt::LeftButton);
        QVERIFY(QKeyPushButton::capsOn());
    }

    void typing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("caps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCursor");
        QTest::addColumn<QString>("selected");

        QTest::newRow("letter between two") << int(Full) << false << "bc" << 1 << "A"
                                            << "bac" << 2 << "a";
        QTest::newRow("letter with CAPS") << int(Full) << true << "" << 0 << "Q"
                                          << "Q" << 1 << "Q";
        QTest::newRow("accented keeps its case")
            << int(Full) << true << "x" << 1 << QString::fromUtf8("\u00f2") << QString::fromUtf8("x\u00f2")
            << 2 << QString::fromUtf8("\u00f2");
        QTest::newRow("space") << int(Full) << false << "ab" << 1 << " "
                               << "a b" << 2 << " ";
        QTest::newRow("symbol") << int(Full) << false << "" << 0 << "@"
                                << "@" << 1 << "@";
        QTest::newRow("backspace at start") << int(Full) << false << "bc" << 0 << "BACKSPACE"
                                            << "bc" << 0 << "";
        QTest::newRow("backspace selects before") << int(Full) << false << "abc" << 2 << "BACKSPACE"
                                                  << "ac" << 1 << "a";
        QTest::newRow("backspace of the first") << int(Full) << false << "abc" << 1 << "BACKSPACE"
                                                << "bc" << 0 << "";
        QTest::newRow("DEL at end") << int(Full) << false << "abc" << 3 << "DEL"
                                    << "abc" << 3 << "";
        QTest::newRow("DEL inside") << int(Full) << false << "abc" << 1 << "DEL"
                                    << "ac" << 1 << "a";
        QTest::newRow("DEL at start") << int(Full) << false << "abc" << 0 << "DEL"
                                      << "bc" << 0 << "";
        QTest::newRow("small del deletes") << int(Small) << false << "abc" << 1 << "del"
                                           << "ac" << 1 << "a";
        QTest::newRow("small backspace") << int(Small) << false << "abc" << 2 << "<---"
                                         << "ac" << 1 << "a";
        QTest::newRow("numeric point") << int(Numeric) << false << "12" << 2 << " . "
                                       << "12." << 3 << ".";
        QTest::newRow("numeric comma") << int(Numeric) << true << "12" << 2 << " , "
                                       << "12," << 3 << ",";
        QTest::newRow("numeric digit") << int(Numeric) << false << "12" << 0 << "7"
                                       << "712" << 1 << "7";
        QTest::newRow("numeric backspace") << int(Numeric) << false << "12" << 2 << "BACKSPACE"
                                           << "1" << 1 << "1";
        QTest::newRow("ALT types nothing") << int(Full) << false << "abc" << 1 << "ALT"
                                           << "abc" << 1 << "";
        QTest::newRow("CTRL types nothing") << int(Full) << false << "abc" << 1 << "CTRL"
                                            << "abc" << 1 << "";
    }
    void typing()
    {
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
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QLineEdit *target = form.edits[1];
        target->setText(QStringLiteral("abc"));
        target->setReadOnly(true);
        keyboard->focusThis(target); // no form yet: nothing
        QVERIFY(!keyboard->target());
        keyboard->init(&form, target);
        keyboard->focusThis(target);
        QCOMPARE(keyboard->target(), target);
        target->setCursorPosition(1);
        QVERIFY(click(keyboard.data(), key));
        QCOMPARE(target->text(), QStringLiteral("abc"));
        QVERIFY(click(keyboard.data(), QStringLiteral("copy")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));
    }

    void clipboardKeys()
    {
        QApplication::clipboard()->setText(QStringLiteral("before"));
        Form form;
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(Full, &form));
        QVERIFY(QApplication::clipboard()->text().isEmpty()); // cleared by the keyboard
        QKeyPushButton *paste = keyboard->key(QStringLiteral("paste"));
        QVERIFY(paste);
        QVERIFY(!paste->isEnabled());
        QCOMPARE(keyboard->findChild<QKeyPushButton *>(QStringLiteral("paste")), paste);

        // "copy" on an empty target disables paste and keeps the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        keyboard->init(&form, form.edits[0]);
        keyboard->focusThis(form.edits[0]);
        QVERIFY(paste->isEnabled());
        QVERIFY(click(keyboard.data(), QStringLiteral("copy")));
        QVERIFY(!paste->isEnabled());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));

        // "cut" takes the whole text, whatever the selection.
        form.edits[0]->setText(QStringLiteral("abc"));
        form.edits[0]->setSelection(1, 1);
        QVERIFY(click(keyboard.data(), QStringLiteral("cut")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));
        QVERIFY(form.edits[0]->text().isEmpty());
        QVERIFY(paste->isEnabled());

        // "paste" replaces the whole text, not only the selection.
        keyboard->focusThis(form.edits[2]);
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
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<int>("target"); // -1 none, else QLineEdit::EchoMode
        QTest::addColumn<bool>("pressedAfter");
        QTest::addColumn<int>("echoAfter");
        QTest::addColumn<bool>("clipboardKeys");

        QTest::newRow("no target, toggle off") << false << -1 << false << -1 << true;
        QTest::newRow("no target, toggle on") << true << -1 << true << -1 << true;
        QTest::newRow("normal target, toggle off")
            << false << int(QLineEdit::Normal) << false << int(QLineEdit::Normal) << true;
        QTest::newRow("password target, toggle off")
            << false << int(QLineEdit::Password) << true << int(QLineEdit::Password) << false;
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
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        QLineEdit *edit = form.edits[0];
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
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("middle"); // how edits[1] is made unusable
        QTest::addColumn<int>("expected");

        QTest::newRow("RETURN to the next") << "RETURN" << 0 << "" << 1;
        QTest::newRow("TAB to the next") << "TAB" << 1 << "" << 2;
        QTest::newRow("RETURN on the last goes to the first") << "RETURN" << 2 << "" << 0;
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
        if (middle == QLatin1String("hidden"))
            form.edits[1]->hide();
        else if (middle == QLatin1String("disabled"))
            form.edits[1]->setEnabled(false);
        else if (middle == QLatin1String("read-only"))
            form.edits[1]->setReadOnly(true);
        keyboard->init(&form, form.edits[from]);
        form.edits[from]->setSelection(0, 2);
        QVERIFY(click(keyboard.data(), key));
        QLineEdit *next = form.edits[expected];
        QCOMPARE(keyboard->target(), next);
        QCOMPARE(keyboard->searchPosition(), static_cast<QWidget *>(next));
        QCOMPARE(form.focusWidget(), static_cast<QWidget *>(next));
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
        QCOMPARE(keyboard->activeForm(), static_cast<QWidget *>(&form));
        QCOMPARE(keyboard->target(), form.edits[0]);

        // A named one; one the form does not hold leaves no target.
        keyboard->init(&form, form.edits[2]);
        QCOMPARE(keyboard->target(), form.edits[2]);
        QLineEdit stranger;
        stranger.setObjectName(QStringLiteral("stranger"));
        keyboard->focusThis(&stranger);
        QVERIFY(!keyboard->target());
        QVERIFY(click(keyboard.data(), QStringLiteral("A")));
        QVERIFY(stranger.text().isEmpty());

        // A form without line edits.
        QWidget empty;
        new QPushButton(QStringLiteral("only"), &empty);
        empty.show();
        keyboard->init(&empty, nullptr);
        QVERIFY(!keyboard->target());

        // Editing finished on the target: the form's focus widget follows.
        keyboard->init(&form, form.edits[0]);
        form.edits[2]->setFocus();
        emit form.edits[0]->editingFinished();
        QCOMPARE(keyboard->target(), form.edits[2]);
        // The old target no longer drives the keyboard.
        form.edits[1]->setFocus();
        emit form.edits[0]->editingFinished();
        QCOMPARE(keyboard->target(), form.edits[2]);

        // hide drops form and target.
        keyboard->hide(true);
        QVERIFY(!keyboard->target());
        QVERIFY(!keyboard->activeForm());
        QVERIFY(keyboard->isHidden());
        keyboard->focusThis(form.edits[1]);
        QVERIFY(!keyboard->target());

        // A destroyed target is dropped.
        auto *gone = new QLineEdit(&form);
        gone->show();
        keyboard->init(&form, gone);
        QCOMPARE(keyboard->target(), gone);
        delete gone;
        QVERIFY(!keyboard->target());
        QVERIFY(click(keyboard.data(), QStringLiteral("A")));
    }

    void keySizes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QSize>("size");
        QTest::newRow("letter") << int(Full) << "Q" << QSize(54, 40);
        QTest::newRow("backspace") << int(Full) << "BACKSPACE" << QSize(108, 40);
        QTest::newRow("DEL") << int(Full) << "DEL" << QSize(54, 40);
        QTest::newRow("TAB") << int(Full) << "TAB" << QSize(103, 40);
        QTest::newRow("CAPS") << int(Full) << "CAPS" << QSize(113, 40);
        QTest::newRow("RETURN") << int(Full) << "RETURN" << QSize(108, 80);
        QTest::newRow("cut") << int(Full) << "cut" << QSize(108, 40);
        QTest::newRow("CTRL") << int(Full) << "CTRL" << QSize(167, 40);
        QTest::newRow("space") << int(Full) << " " << QSize(540, 40);
        QTest::newRow("paste") << int(Full) << "paste" << QSize(108, 40);
        QTest::newRow("small letter") << int(Small) << "Q" << QSize(26, 22);
        QTest::newRow("small backspace") << int(Small) << "<---" << QSize(52, 22);
        QTest::newRow("small RETURN") << int(Small) << "RETURN" << QSize(52, 44);
        QTest::newRow("small space") << int(Small) << " " << QSize(260, 22);
        QTest::newRow("numeric digit") << int(Numeric) << "5" << QSize(54, 40);
        QTest::newRow("numeric zero") << int(Numeric) << "0" << QSize(108, 40);
        QTest::newRow("numeric backspace") << int(Numeric) << "BACKSPACE" << QSize(108, 40);
    }
    void keySizes()
    {
        QFETCH(int, mode);
        QFETCH(QString, key);
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(mode));
        QKeyPushButton *button = keyboard->key(key);
        QVERIFY(button);
        QTEST(button->size(), "size");
        QCOMPARE(button->objectName(), button->text());
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QCOMPARE(keyboard->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(keyboard->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        // Full layout only: the numeric keypad has no letters, the full one
        // no " . ".
        QCOMPARE(keyboard->key(QStringLiteral("Q")) == nullptr, mode == Numeric);
        QCOMPARE(keyboard->key(QStringLiteral(" . ")) == nullptr, mode != Numeric);
    }

    void keyLooks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("extra");
        QTest::newRow("full") << int(Full) << "";
        QTest::newRow("small") << int(Small) << "font-size:9px";
    }
    void keyLooks()
    {
        QFETCH(int, mode);
        QFETCH(QString, extra);
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(mode));
        QKeyPushButton *key = keyboard->key(QStringLiteral("W"));
        QSignalSpy clicked(key, &QPushButton::clicked);
        QCOMPARE(key->styleSheet(), keyNormal + extra);
        QCOMPARE(key->iconSize(), mode == Small ? QSize(16, 16) : QSize(32, 32));
        QTest::mousePress(key, Qt::LeftButton);
        QCOMPARE(key->styleSheet(), keyPressed + extra);
        QVERIFY(!key->isDown());
        QTest::mouseRelease(key, Qt::LeftButton);
        QCOMPARE(key->styleSheet(), keyNormal + extra);
        QCOMPARE(clicked.count(), 0);
        // Our own icons on the clipboard and echo keys.
        for (const char *name : {"echo", "paste", "copy", "cut"})
            QVERIFY2(!keyboard->key(QLatin1String(name))->icon().isNull(), name);
        QVERIFY(!keyboard->windowIcon().isNull());
    }

    void zoomInSmallMode()
    {
        QScopedPointer<RecordingKeyBoard> keyboard(new RecordingKeyBoard(true, nullptr, false));
        keyboard->setZoomFacility(true);
        keyboard->createKeyboard();
        keyboard->QWidget::show();
        QLabel *zoom = keyboard->zoomLabel();
        QVERIFY(zoom);
        QCOMPARE(zoom->size(), QSize(35, 35));
        QVERIFY(zoom->isHidden());
        QKeyPushButton *key = keyboard->key(QStringLiteral("H"));
        QTest::mousePress(key, Qt::LeftButton);
        QVERIFY(zoom->isVisible());
        QCOMPARE(zoom->text(), QStringLiteral("H"));
        QCOMPARE(zoom->pos(), key->pos() - QPoint(5, 20));
        QCOMPARE(keyboard->cursor().shape(), Qt::BlankCursor);
        QTest::mouseRelease(key, Qt::LeftButton);
        QVERIFY(zoom->isHidden());
        QCOMPARE(keyboard->cursor().shape(), Qt::ArrowCursor);
        // Words and blanks do not zoom.
        QTest::mousePress(keyboard->key(QStringLiteral(" ")), Qt::LeftButton);
        QVERIFY(zoom->isHidden());
        QTest::mouseRelease(keyboard->key(QStringLiteral(" ")), Qt::LeftButton);
        keyboard->setZoomFacility(false);
        QVERIFY(!keyboard->zoomLabel());
        QTest::mouseClick(key, Qt::LeftButton);

        // Full-size keys never zoom.
        QScopedPointer<RecordingKeyBoard> full(new RecordingKeyBoard(false, nullptr, false));
        full->setZoomFacility(true);
        full->createKeyboard();
        full->QWidget::show();
        QTest::mousePress(full->key(QStringLiteral("H")), Qt::LeftButton);
        QVERIFY(full->zoomLabel()->isHidden());
        QTest::mouseRelease(full->key(QStringLiteral("H")), Qt::LeftButton);
    }

    void retranslation()
    {
        KeyTranslator translator;
        translator.table.insert(QStringLiteral("copy"), QStringLiteral("copia"));
        translator.table.insert(QStringLiteral("RETURN"), QStringLiteral("RETURN \u21b5"));
        Form form;
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(Full, &form));
        QScopedPointer<RecordingKeyBoard> numeric(makeKeyboard(Numeric, &form));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QTRY_COMPARE_WITH_TIMEOUT(keyboard->key(QStringLiteral("copy"))->text(), QStringLiteral("copia"),
                                  10000);
        QCOMPARE(keyboard->key(QStringLiteral("RETURN"))->text(), QStringLiteral("RETURN \u21b5"));
        QCOMPARE(keyboard->key(QStringLiteral("Q"))->text(), QStringLiteral("Q"));
        // Still acting after the change.
        keyboard->init(&form, form.edits[0]);
        QVERIFY(click(keyboard.data(), QStringLiteral("RETURN")));
        QCOMPARE(keyboard->target(), form.edits[1]);
        numeric->init(&form, form.edits[1]);
        QVERIFY(click(numeric.data(), QStringLiteral(" . ")));
        QCOMPARE(form.edits[1]->text(), QStringLiteral("."));
        // A keyboard built meanwhile starts translated.
        QScopedPointer<RecordingKeyBoard> later(makeKeyboard(Full));
        QCOMPARE(later->key(QStringLiteral("copy"))->text(), QStringLiteral("copia"));

        QVERIFY(QCoreApplication::removeTranslator(&translator));
        QTRY_COMPARE_WITH_TIMEOUT(keyboard->key(QStringLiteral("copy"))->text(), QStringLiteral("copy"),
                                  10000);
    }

    void standaloneShow_data()
    {
        QTest::addColumn<bool>("frameless");
        QTest::addColumn<int>("flags");
        QTest::newRow("dialog") << true
                                << int(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                       Qt::WindowStaysOnTopHint);
        QTest::newRow("frameless window") << false << int(Qt::Window | Qt::FramelessWindowHint);
    }
    void standaloneShow()
    {
        QFETCH(bool, frameless);
        QFETCH(int, flags);
        Form form;
        QScopedPointer<RecordingKeyBoard> keyboard(new RecordingKeyBoard(false, nullptr, false));
        keyboard->createKeyboard();
        QApplication::clipboard()->setText(QStringLiteral("old"));
        keyboard->show(&form, nullptr, frameless);
        QVERIFY(keyboard->isVisible());
        QCOMPARE(keyboard->target(), form.edits[0]);
        QVERIFY((int(keyboard->windowFlags()) & flags) == flags);
        const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
        QCOMPARE(keyboard->pos(), QPoint(20, screenHeight - keyboard->height() - 200));
        QVERIFY(QApplication::clipboard()->text().isEmpty());
        QVERIFY(!keyboard->echoState());

        // The close request is ignored.
        QVERIFY(!keyboard->close());
        QVERIFY(keyboard->isVisible());
        keyboard->hide(false);
        QVERIFY(keyboard->isHidden());

        // With a parent, show only makes the parent visible.
        QWidget holder;
        auto *child = new widgetKeyBoard(false, nullptr, false, &holder);
        child->createKeyboard();
        child->show(&form, form.edits[1], frameless);
        QVERIFY(holder.isVisible());
        QCOMPARE(child->target(), form.edits[1]);
        QCOMPARE(child->windowFlags() & Qt::WindowStaysOnTopHint, Qt::WindowFlags());
        child->hide(false);
        QVERIFY(holder.isHidden());
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("keyboard-full") << int(Full);
        QTest::newRow("keyboard-small") << int(Small);
        QTest::newRow("keyboard-numeric") << int(Numeric);
    }
    void screenshots()
    {
        QFETCH(int, mode);
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(mode));
        QVERIFY(saveScreenshot(keyboard.data(), QString::fromLatin1(QTest::currentDataTag())));
    }
};

QTEST_MAIN(WidgetKeyBoardTest)
#include "tst_widgetkeyboard.moc"
