// test-labels: gui
// test-libs: tarvel_core_ui
#include <QtTest>

#include "framework/screenshot.h"
#include "keyboardfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

using namespace KeyboardFixture;

// The on-screen keyboard's variants: key sizes, looks and icons of the
// full, small and numeric layouts, zoom, retranslation, standalone
// showing, the ignored close, and screenshots.
class WidgetKeyBoardLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void keySizes_data()
    {
        // Most sizes are multiples of a letter key. In the full layout that is 54 by 40, so
        // backspace takes two columns (108), the space bar ten (540) and RETURN two columns and
        // two rows (108 by 80). TAB and CAPS differ, but 103 and 113 together make 216, four
        // columns.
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
        // The small layout keeps the same proportions on a base of 26 by 22: RETURN is 52 by 44
        // and the space bar 260 wide.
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
        // The object name equals the text as long as no translator is installed. Without a focus
        // policy the key leaves the focus in the field being edited.
        QCOMPARE(button->objectName(), button->text());
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QCOMPARE(keyboard->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(keyboard->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        // Full layout only: the numeric keypad has no letters, the full one
        // no " . ".
        QCOMPARE(keyboard->key(QStringLiteral("Q")) == nullptr, mode == Numeric);
        // Comparing two conditions checks both directions at once. For the small layout "Q" must
        // exist and " . " must not, and for the numeric one it is the other way round.
        QCOMPARE(keyboard->key(QStringLiteral(" . ")) == nullptr, mode != Numeric);
    }

    void keyLooks_data()
    {
        // "extra" is the style text that follows the normal or pressed look. It is empty for the
        // full layout.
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
        // The key acts on the press and not through the button's own click. This spy has to stay
        // at 0 after a full press and release.
        QSignalSpy clicked(key, &QPushButton::clicked);
        QCOMPARE(key->styleSheet(), keyNormal + extra);
        QCOMPARE(key->iconSize(), mode == Small ? QSize(16, 16) : QSize(32, 32));
        QTest::mousePress(key, Qt::LeftButton);
        QCOMPARE(key->styleSheet(), keyPressed + extra);
        // The pressed look comes from the style sheet alone, and the button's own down state stays
        // off.
        QVERIFY(!key->isDown());
        // The pressed look shows before the key's edit is applied.
        QCOMPARE(keyboard->sent.size(), 1);
        QCOMPARE(keyboard->sent.at(0).pressedKeys, QStringList{QStringLiteral("W")});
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
        // The keyboard is built by hand because the zoom is switched on between the constructor
        // and createKeyboard. The first argument, true, selects the small layout.
        QScopedPointer<RecordingKeyBoard> keyboard(new RecordingKeyBoard(true, nullptr, false));
        keyboard->setZoomFacility(true);
        keyboard->createKeyboard();
        // The keyboard has its own show, which takes a form and a line edit. The qualified call
        // just makes the widget visible, and without it the zoom label could not count as visible
        // either.
        keyboard->QWidget::show();
        QLabel *zoom = keyboard->zoomLabel();
        QVERIFY(zoom);
        QCOMPARE(zoom->size(), QSize(35, 35));
        QVERIFY(zoom->isHidden());
        QKeyPushButton *key = keyboard->key(QStringLiteral("H"));
        QTest::mousePress(key, Qt::LeftButton);
        QVERIFY(zoom->isVisible());
        QCOMPARE(zoom->text(), QStringLiteral("H"));
        // The label sits 5 pixels to the left of the key and 20 above it: a key at (30, 50) puts
        // it at (25, 30). It is 35 wide over a key of 26, so it sticks out on both sides.
        QCOMPARE(zoom->pos(), key->pos() - QPoint(5, 20));
        // The mouse cursor is hidden while the letter is enlarged and comes back on release,
        // together with the hiding of the label.
        QCOMPARE(keyboard->cursor().shape(), Qt::BlankCursor);
        QTest::mouseRelease(key, Qt::LeftButton);
        QVERIFY(zoom->isHidden());
        QCOMPARE(keyboard->cursor().shape(), Qt::ArrowCursor);
        // Words and blanks do not zoom.
        QTest::mousePress(keyboard->key(QStringLiteral(" ")), Qt::LeftButton);
        QVERIFY(zoom->isHidden());
        QTest::mouseRelease(keyboard->key(QStringLiteral(" ")), Qt::LeftButton);
        // Switching the zoom off removes the label, even after the keys were created. The click
        // that follows checks that a key still works without it.
        keyboard->setZoomFacility(false);
        QVERIFY(!keyboard->zoomLabel());
        QTest::mouseClick(key, Qt::LeftButton);

        // Full-size keys never zoom.
        QScopedPointer<RecordingKeyBoard> full(new RecordingKeyBoard(false, nullptr, false));
        full->setZoomFacility(true);
        full->createKeyboard();
        full->QWidget::show();
        QTest::mousePress(full->key(QStringLiteral("H")), Qt::LeftButton);
        // The label exists here because the zoom is on, but pressing a key of the full layout must
        // not show it.
        QVERIFY(full->zoomLabel()->isHidden());
        QTest::mouseRelease(full->key(QStringLiteral("H")), Qt::LeftButton);
    }

    void retranslation()
    {
        // The translator is declared before the keyboards, so it outlives them. Should a check
        // fail midway, its destructor uninstalls it and later tests see the plain texts again.
        KeyTranslator translator;
        translator.table.insert(QStringLiteral("copy"), QStringLiteral("copia"));
        translator.table.insert(QStringLiteral("RETURN"), QStringLiteral("RETURN \u21b5"));
        Form form;
        QScopedPointer<RecordingKeyBoard> keyboard(makeKeyboard(Full, &form));
        QScopedPointer<RecordingKeyBoard> numeric(makeKeyboard(Numeric, &form));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // Widgets learn of the new language through a posted event, so the text is polled. The key
        // is still found as "copy" while it shows "copia": the lookup does not depend on the shown
        // text.
        QTRY_COMPARE_WITH_TIMEOUT(keyboard->key(QStringLiteral("copy"))->text(), QStringLiteral("copia"),
                                  10000);
        QCOMPARE(keyboard->key(QStringLiteral("RETURN"))->text(), QStringLiteral("RETURN \u21b5"));
        // A key without an entry in the table keeps its text.
        QCOMPARE(keyboard->key(QStringLiteral("Q"))->text(), QStringLiteral("Q"));
        // Still acting after the change.
        keyboard->init(&form, form.edits[0]);
        // The label now reads differently from "RETURN", yet the key must still move the target
        // from the first field to the second. What a key does may not hang on its translated text.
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
        // The flag picks one of two window kinds: true gives a dialog that stays on top, false a
        // window without a frame.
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
        // The text is set after the keyboard is built, so the empty clipboard checked below is the
        // work of show.
        QApplication::clipboard()->setText(QStringLiteral("old"));
        keyboard->show(&form, nullptr, frameless);
        QVERIFY(keyboard->isVisible());
        QCOMPARE(keyboard->target(), form.edits[0]);
        // Masking checks that the expected flags are all set and lets the platform or Qt add
        // others.
        QVERIFY((int(keyboard->windowFlags()) & flags) == flags);
        // The window is placed from the bottom of the primary screen. With a screen height of 1080
        // and a keyboard 240 high, the top edge lies at 1080 - 240 - 200 = 640.
        const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
        QCOMPARE(keyboard->pos(), QPoint(20, screenHeight - keyboard->height() - 200));
        QVERIFY(QApplication::clipboard()->text().isEmpty());
        QVERIFY(!keyboard->echoState());

        // The close request is ignored.
        QVERIFY(!keyboard->close());
        // close() returns false when the close event is not accepted, and the window stays. It
        // goes away through hide.
        QVERIFY(keyboard->isVisible());
        keyboard->hide(false);
        QVERIFY(keyboard->isHidden());

        // With a parent, show only makes the parent visible.
        QWidget holder;
        // The keyboard belongs to the holder, which deletes it.
        auto *child = new widgetKeyBoard(false, nullptr, false, &holder);
        child->createKeyboard();
        child->show(&form, form.edits[1], frameless);
        QVERIFY(holder.isVisible());
        QCOMPARE(child->target(), form.edits[1]);
        // An embedded keyboard gets no window flags of its own, whichever value the row passes.
        QCOMPARE(child->windowFlags() & Qt::WindowStaysOnTopHint, Qt::WindowFlags());
        child->hide(false);
        // hide works on the parent just as show does: the whole holder disappears, not only the
        // keyboard inside it.
        QVERIFY(holder.isHidden());
    }

    void screenshots_data()
    {
        // The row names are also the names handed to saveScreenshot, so renaming a row renames its
        // picture.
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

// As in the other test program, the moc include must follow the class, since the class is declared
// in this source file.
QTEST_MAIN(WidgetKeyBoardLayoutTest)
#include "tst_widgetkeyboard_layout.moc"
