// test-labels: gui
// test-libs: tarvel_motion_visualiser
#include "motion/visualiser/overlay.h"
#include "motion/visualiser/overlays.h"
#include "motion/visualiser/viewpointpresets.h"
#include "motion/visualiser/visualisersettings.h"

#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

// The view overlays of a visualiser: frame and button geometry per view
// count and width, which overlay shows, and the settings menu with its
// bold marks acting on real settings (in the test's private store).
class TestOverlays : public QObject
{
    Q_OBJECT

    ViewpointPresets m_presets;
    // Owner of the whole fixture: the settings and the overlays are built with this widget as
    // their last argument, and cleanup() resets nothing else.
    std::unique_ptr<QWidget> m_widget;
    // Like m_overlays, a plain pointer that init() sets anew before each test function or data
    // row. It is not cleared in cleanup(), so it must not be read between the two.
    VisualiserSettings *m_settings = nullptr;
    Overlays *m_overlays = nullptr;

    // Searches the direct actions of the menu only, by exact title, and gives null when nothing
    // matches. The callers use the result unchecked, so a renamed submenu ends the test program
    // rather than failing one comparison.
    static QMenu *submenu(QMenu *menu, const QString &title)
    {
        for (QAction *a : menu->actions()) {
            // An action counts only if it opens a menu, so a plain entry with the same text is
            // passed over.
            if (a->menu() && a->text() == title)
                return a->menu();
        }
        return nullptr;
    }
    // First direct action with exactly this text, or null. Unlike submenu() it also accepts an
    // action that opens a menu.
    static QAction *entry(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
    // 75 is QFont::Bold on the 0 to 99 weight scale of Qt 5. Equality is meant: a demi-bold font,
    // 63 on that scale, does not count as marked.
    static bool bold(QAction *a) { return a->font().weight() == 75; }

    // Answers the colour dialog that the next action opens.
    static void answerColourDialog(bool accept, QColor colour)
    {
        // Must be started before the menu action is triggered: the modal dialog runs its own event
        // loop inside trigger(), and only a timer that is already running can reach it there.
        auto *timer = new QTimer;
        timer->setInterval(50);
        QObject::connect(timer, &QTimer::timeout, [timer, accept, colour] {
            auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            // The dialog may not be up at the first tick, so the timer keeps asking every 50 ms
            // until a colour dialog is the active modal widget.
            if (!dialog)
                return;
            // Stopped before the dialog is answered, so no further tick can answer another dialog.
            timer->stop();
            // A direct delete would destroy the timer, and this lambda with its captured values,
            // while its own signal is still being delivered.
            timer->deleteLater();
            if (accept) {
                // The order matters: accept() takes the colour that is current at that moment as
                // the chosen one.
                dialog->setCurrentColor(colour);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        timer->start();
    }

private slots:
    void initTestCase()
    {
        // A QSettings made without arguments finds its store by these two names, so they are set
        // once, before init() first opens it.
        QCoreApplication::setOrganizationName(QStringLiteral("TarvelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("overlays"));
    }
    void init()
    {
        // Emptied before the settings object is built. Otherwise values saved by an earlier
        // function, such as the 9 views of menuActions(), could become the starting state of the
        // next.
        QSettings().clear();
        m_widget.reset(new QWidget);
        m_widget->resize(1000, 600);
        m_settings = new VisualiserSettings(2, &m_presets, m_widget.get());
        m_overlays = new Overlays(m_settings, m_widget.get());
    }
    void cleanup() { m_widget.reset(); }

    void buttonSize_data();
    void buttonSize();
    void sixViewLayout();
    void frameAndButtonVisibility();
    void menuEntries();
    void menuActions();
    void colourChoice_data();
    void colourChoice();
};

// The rows follow side = width / 15, held between 30 and 50: 300 / 15 = 20 becomes 30, 600 / 15 =
// 40 stays, 900 / 15 = 60 becomes 50. The 450 row meets the minimum exactly and 465 is one step
// above it.
void TestOverlays::buttonSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("side");
    QTest::newRow("300 px raised to the minimum") << 300 << 30;
    QTest::newRow("600 px") << 600 << 40;
    QTest::newRow("900 px capped") << 900 << 50;
    QTest::newRow("450 px at the minimum") << 450 << 30;
    QTest::newRow("465 px") << 465 << 31;
}

void TestOverlays::buttonSize()
{
    QFETCH(int, width);
    QFETCH(int, side);
    Overlay *overlay = m_overlays->items().at(0);
    overlay->setGeometry(20, 30, width, 400);
    // The button sits 10 px inside the overlay's top left corner, here (20 + 10, 30 + 10). The
    // height of 400 has no part in its size.
    QCOMPARE(overlay->settingsButton()->geometry(), QRect(30, 40, side, side));
    QCOMPARE(overlay->settingsButton()->iconSize(), QSize(side, side));
}

void TestOverlays::sixViewLayout()
{
    m_overlays->setSize(1000, 600);
    m_overlays->setViewCount(6);
    // Three columns in 1000 px give 333 each by whole division, so the last column ends at 999 and
    // the remaining pixel stays unused.
    const int xs[] = {0, 333, 666};
    const int ys[] = {0, 300};
    for (int i = 0; i < 6; ++i) {
        const QList<QLabel *> b = m_overlays->items().at(i)->borders();
        // Views are numbered along the rows: view 4 is column 4 % 3 = 1 and row 4 / 3 = 1, so its
        // corner is (333, 300).
        const int x = xs[i % 3], y = ys[i / 3];
        QCOMPARE(b.at(0)->geometry(), QRect(x, y, 333, 2));       // top
        QCOMPARE(b.at(1)->geometry(), QRect(x, y, 2, 300));       // left
        // The bottom and right lines start at the far edge of the view, not 2 px inside it, so
        // between neighbours they fall on the next view's top or left line.
        QCOMPARE(b.at(2)->geometry(), QRect(x, y + 300, 333, 2)); // bottom
        QCOMPARE(b.at(3)->geometry(), QRect(x + 333, y, 2, 300)); // right
        QCOMPARE(m_overlays->items().at(i)->settingsButton()->pos(), QPoint(x + 10, y + 10));
    }
    // Nine views in the same widget: thirds both ways.
    m_overlays->setViewCount(9);
    // View 8 is column 2, row 2: x = 2 * 333 and y = 2 * 200. The size set earlier still holds, as
    // only the count was changed.
    QCOMPARE(m_overlays->items().at(8)->borders().at(0)->geometry(), QRect(666, 400, 333, 2));
    // Two views side by side.
    m_overlays->setViewCount(2);
    // Two views split the width alone, 1000 / 2 = 500, and each keeps the full height of 600.
    QCOMPARE(m_overlays->items().at(1)->borders().at(1)->geometry(), QRect(500, 0, 2, 600));
}

void TestOverlays::frameAndButtonVisibility()
{
    // Asks isHidden() instead of isVisible(): the parent widget is never shown in this test, so
    // isVisible() would be false for every child whatever the overlays did.
    auto shown = [this](int i) {
        Overlay *o = m_overlays->items().at(i);
        int borders = 0;
        for (QLabel *b : o->borders())
            borders += b->isHidden() ? 0 : 1;
        return QPair<int, bool>(borders, !o->settingsButton()->isHidden());
    };
    // All nine overlays exist from construction, whatever the current number of views is.
    for (int i = 0; i < 9; ++i)
        QCOMPARE(shown(i), qMakePair(0, false)); // all hidden at first

    m_overlays->setViewCount(1);
    QCOMPARE(shown(0), qMakePair(0, true)); // no frame with one view
    m_overlays->highlight(0);
    QCOMPARE(shown(0), qMakePair(0, true));

    m_overlays->setViewCount(4);
    // Changing the count is enough to bring the frame: view 0, highlighted while it was alone, now
    // has all four lines without a new highlight() call.
    QCOMPARE(shown(0), qMakePair(4, true));
    m_overlays->highlight(3);
    // Highlighting is exclusive, and the loop runs past the four views in use to catch a frame
    // left on an unused overlay.
    for (int i = 0; i < 9; ++i)
        QCOMPARE(shown(i), i == 3 ? qMakePair(4, true) : qMakePair(0, false));
    m_overlays->hideAll();
    QCOMPARE(shown(3), qMakePair(0, false));
}

void TestOverlays::menuEntries()
{
    Overlay *overlay = m_overlays->items().at(0);
    // Built without a parent, so the test has to delete the menu itself.
    std::unique_ptr<QMenu> menu(overlay->buildMenu(nullptr));
    QStringList titles;
    for (QAction *a : menu->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(titles, (QStringList{"Set view", "Reset view(s) to default", "Change number of views", "-",
                                  "Change Background Colour", "-", "Camera mode", "Object Hit to Centre"}));

    QMenu *views = submenu(menu.get(), QStringLiteral("Set view"));
    QCOMPARE(views->actions().size(), 9);
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(views->actions().at(i)->text(), m_presets.find(i)->name);
        // View 0 of the four-view default shows "Top (Orthographic)".
        QCOMPARE(bold(views->actions().at(i)), i == 4);
    }

    QMenu *counts = submenu(menu.get(), QStringLiteral("Change number of views"));
    QStringList texts;
    // The mark follows the current number of views, so exactly one of these entries may be bold.
    for (QAction *a : counts->actions()) {
        texts << a->text();
        QCOMPARE(bold(a), a->text() == QLatin1String("Change to 4 views"));
    }
    QCOMPARE(texts, (QStringList{"Change to 1 view", "Change to 2 views", "Change to 4 views",
                                 "Change to 6 views", "Change to 9 views"}));

    QMenu *mode = submenu(menu.get(), QStringLiteral("Camera mode"));
    QVERIFY(bold(entry(mode, QStringLiteral("Free"))));
    QVERIFY(!bold(entry(mode, QStringLiteral("Orbit"))));
    QMenu *hit = submenu(menu.get(), QStringLiteral("Object Hit to Centre"));
    // One entry names the step that a click would take, not the present state: "Enable" while the
    // option is off, "Disable" once it is on, as menuActions() shows.
    QCOMPARE(hit->actions().size(), 1);
    QCOMPARE(hit->actions().at(0)->text(), QStringLiteral("Enable"));
    QVERIFY(!bold(entry(menu.get(), QStringLiteral("Reset view(s) to default"))));
}

void TestOverlays::menuActions()
{
    // View 2 is both the selected view and the owner of the overlay used below, so each view
    // change has to show under index 2.
    m_settings->setSelectedView(2);
    Overlay *overlay = m_overlays->items().at(2);
    {
        // Each step builds a new menu, because the marks and the Enable or Disable text are
        // expected to be right in a menu built after the change.
        std::unique_ptr<QMenu> menu(overlay->buildMenu(nullptr));
        entry(submenu(menu.get(), QStringLiteral("Set view")), QStringLiteral("Top (Orthographic)"))
            ->trigger();
    }
    // 4 is the place of "Top (Orthographic)" in the preset list, the same index that menuEntries()
    // finds bold for view 0.
    QCOMPARE(m_settings->viewpointFor(2), 4);
    QVERIFY(m_settings->viewpointChanged().at(2));
    {
        std::unique_ptr<QMenu> menu(overlay->buildMenu(nullptr));
        QVERIFY(bold(
            entry(submenu(menu.get(), QStringLiteral("Set view")), QStringLiteral("Top (Orthographic)"))));
        QVERIFY(!bold(
            entry(submenu(menu.get(), QStringLiteral("Set view")), QStringLiteral("Front (Orthographic)"))));
        entry(submenu(menu.get(), QStringLiteral("Camera mode")), QStringLiteral("Orbit"))->trigger();
        entry(submenu(menu.get(), QStringLiteral("Object Hit to Centre")), QStringLiteral("Enable"))
            ->trigger();
    }
    QCOMPARE(m_settings->cameraMode(), 1);
    QVERIFY(m_settings->moveViewCenterEnabled());
    {
        std::unique_ptr<QMenu> menu(overlay->buildMenu(nullptr));
        QVERIFY(bold(entry(submenu(menu.get(), QStringLiteral("Camera mode")), QStringLiteral("Orbit"))));
        QCOMPARE(submenu(menu.get(), QStringLiteral("Object Hit to Centre"))->actions().at(0)->text(),
                 QStringLiteral("Disable"));
        entry(menu.get(), QStringLiteral("Reset view(s) to default"))->trigger();
    }
    // 5 is the default preset of view 2, so the reset has undone the 4 chosen above.
    QCOMPARE(m_settings->viewpointFor(2), 5);
    {
        std::unique_ptr<QMenu> menu(overlay->buildMenu(nullptr));
        entry(submenu(menu.get(), QStringLiteral("Change number of views")),
              QStringLiteral("Change to 9 views"))
            ->trigger();
    }
    QCOMPARE(m_settings->numberOfViewports(), 9);
    QVERIFY(m_settings->numberOfViewportsChanged());
}

void TestOverlays::colourChoice_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QColor>("expected");
    // The grey is the background of an emptied store, so a cancelled dialog must leave it
    // untouched.
    QTest::newRow("cancelled") << false << QColor(53, 53, 53);
    QTest::newRow("chosen") << true << QColor(10, 120, 200);
}

void TestOverlays::colourChoice()
{
    QFETCH(bool, accept);
    QFETCH(QColor, expected);
    // Attached after construction, so only signals caused by the menu action are counted.
    QSignalSpy saved(m_settings, &VisualiserSettings::settingsChanged);
    std::unique_ptr<QMenu> menu(m_overlays->items().at(0)->buildMenu(nullptr));
    answerColourDialog(accept, QColor(10, 120, 200));
    entry(menu.get(), QStringLiteral("Change Background Colour"))->trigger();
    QCOMPARE(m_settings->backgroundColor(), expected);
    QCOMPARE(saved.count(), accept ? 1 : 0);
    // A choice flags the colour alone; a cancel leaves the flags of
    // construction (all set) as they were.
    QVERIFY(m_settings->backgroundColorChanged());
    QCOMPARE(m_settings->numberOfViewportsChanged(), !accept);
}

// The widgets and menus above need a QApplication, which this macro creates when the widgets
// module is in use. The moc file is included after it because the Q_OBJECT class lives in a source
// file.
QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
