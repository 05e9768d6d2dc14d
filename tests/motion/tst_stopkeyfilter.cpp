// test-labels: unit gui
#include "motion/ui/stopkeyfilter.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// A window that counts the Space presses and releases it handles (as the
// manual control window's stop does), passing them on unaccepted.
class SpaceCounter : public QWidget
{
public:
    int presses = 0;
    int repeats = 0;
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space)
            ++(event->isAutoRepeat() ? repeats : presses);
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
    qt_handleKeyEvent(window->windowHandle(), type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                      autoRepeat);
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
            for (QWidget *widget :
                 {static_cast<QWidget *>(button), static_cast<QWidget *>(edit), static_cast<QWidget *>(combo),
                  static_cast<QWidget *>(check), static_cast<QWidget *>(inner)})
                layout->addWidget(widget);
            inner->setFocusPolicy(Qt::StrongFocus);
            // An application shortcut on Space, which would take the key
            // before any widget sees it.
            shortcut = new QShortcut(QKeySequence(Qt::Key_Space), &window);
            window.resize(300, 300);
            window.show();
            window.activateWindow();
        }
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
        new StopKeyFilter(&w.window);
        QVERIFY(QTest::qWaitForWindowActive(&w.window, 10000));
        QWidget *target = w.widget(focus);
        target->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), target, 10000);
        QSignalSpy clicked(w.button, &QPushButton::clicked);
        QSignalSpy pressed(w.button, &QPushButton::pressed);
        QSignalSpy shortcut(w.shortcut, &QShortcut::activated);
        QSignalSpy ambiguous(w.shortcut, &QShortcut::activatedAmbiguously);

        space(&w.window, QEvent::KeyPress);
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
        QCOMPARE(w.window.presses, 1);
        QCOMPARE(clicked.count(), 0);
    }

    // The window's message boxes are windows of their own: Space presses
    // their focused button.
    void messageBoxKeepsItsSpace()
    {
        Window w;
        new StopKeyFilter(&w.window);
        QVERIFY(QTest::qWaitForWindowActive(&w.window, 10000));
        QMessageBox box(QMessageBox::Question, QStringLiteral("Remove"), QStringLiteral("Sure?"),
                        QMessageBox::Yes | QMessageBox::No, &w.window);
        box.show();
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box, 10000));
        QAbstractButton *no = box.button(QMessageBox::No);
        no->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(no), 10000);
        QSignalSpy clicked(no, &QAbstractButton::clicked);
        space(&box, QEvent::KeyPress);
        space(&box, QEvent::KeyRelease);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(w.window.presses, 0);
    }
};

QTEST_MAIN(StopKeyFilterTest)
#include "tst_stopkeyfilter.moc"
