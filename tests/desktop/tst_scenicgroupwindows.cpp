// test-display: xvfb
// test-labels: gui
// test-timeout: 180
#include <QtTest>

#include "core/utils.h"
#include "desktop/floatingapp.h"
#include "desktopworld.h"
#include "framework/screenshot.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/scenicobject.h"
#include "motion/ui/groupsettings.h"
#include "motion/ui/scenicobjectsettings.h"

#include <QJsonArray>
#include <QProcess>
#include <QPushButton>

// The scenic object editor (kind 11) and the group editor (kind 69) opened
// through the window manager in floating windows on a real X display: each
// shows its object, and Next rebinds the same editor in the same window.
class ScenicGroupWindowsTest : public QObject
{
    Q_OBJECT

    static QJsonObject showJson(QList<QUuid> *scenic, QList<QUuid> *groups)
    {
        // Stays empty: the editors under test need no devices, and the groups below list none
        // either.
        QJsonArray devices;
        QJsonArray scenicObjects;
        QJsonArray groupArray;
        for (int i = 0; i < 2; ++i) {
            scenic->append(QUuid::createUuid());
            scenicObjects.append(QJsonObject{{"name", QStringLiteral("Flat %1").arg(i + 1)},
                                             {"uuid", Utils::uuidToText(scenic->last())},
                                             {"positionx", 100.0 * (i + 1)},
                                             {"rotationz", 4500.0}});
            groups->append(QUuid::createUuid());
            groupArray.append(QJsonObject{{"name", QStringLiteral("Line %1").arg(i + 1)},
                                          {"uuid", Utils::uuidToText(groups->last())},
                                          {"tolerance", 100},
                                          {"overload", 9999},
                                          {"underload", 0},
                                          {"active", true},
                                          {"devices", QJsonArray()}});
        }
        return QJsonObject{
            {"items",
             QJsonObject{{"devices", devices}, {"scenicobjects", scenicObjects}, {"groups", groupArray}}}};
    }

    template <typename Editor> static Editor *editorOf(FloatingWindow *window)
    {
        // Null for a missing window as well as for content of another type, so a single check of
        // the result covers both cases.
        return window ? qobject_cast<Editor *>(window->content()) : nullptr;
    }

private slots:
    void editorsInFloatingWindows()
    {
        DesktopWorld world(AppProperties::Floating);
        world.skin->resize(800, 600);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();
        QList<QUuid> scenic;
        QList<QUuid> groups;
        // Fills both id lists while building the JSON; the ids used to open the editors below
        // exist only after this line.
        world.show->fromJson(showJson(&scenic, &groups));
        Items *items = world.show->items();
        QCOMPARE(items->scenicObjects()->size(), 2);
        QCOMPARE(items->groups()->size(), 2);

        world.manager->openUuid(FloatingWindow::WidgetScenicObjectSettings, scenic.first());
        FloatingWindow *scenicWindow = world.first(FloatingWindow::WidgetScenicObjectSettings);
        auto *scenicEditor = editorOf<ScenicObjectSettings>(scenicWindow);
        QVERIFY(scenicEditor);
        // Compares pointers: the editor must hold the show's own object, not a copy with the same
        // values.
        QCOMPARE(scenicEditor->scenicObject(), items->findScenicObject(scenic.first()));
        // Checked first because the following lines call through this pointer.
        QVERIFY(scenicWindow->floatingApp());
        QVERIFY(QTest::qWaitForWindowExposed(scenicWindow->floatingApp()));
        QCOMPARE(scenicWindow->floatingApp()->windowTitle(), QStringLiteral("Modify Scenic Object Flat 1"));

        world.manager->openUuid(FloatingWindow::WidgetGroupSettings, groups.first());
        FloatingWindow *groupWindow = world.first(FloatingWindow::WidgetGroupSettings);
        auto *groupEditor = editorOf<GroupSettings>(groupWindow);
        QVERIFY(groupEditor);
        QCOMPARE(groupEditor->group(), items->findGroup(groups.first()));
        QVERIFY(QTest::qWaitForWindowExposed(groupWindow->floatingApp()));
        // Sets the two windows 700 pixels apart at the same height, to show them next to each
        // other in the picture.
        scenicWindow->floatingApp()->move(40, 120);
        groupWindow->floatingApp()->move(740, 120);

        // The click is delivered synchronously, so its effect is checked straight away without
        // waiting. The window must now carry the second id while its content is still the same
        // editor pointer: a newly created editor would fail the comparison even if it showed the
        // right object.
        QTest::mouseClick(scenicEditor->findChild<QPushButton *>("pushButtonNext"), Qt::LeftButton);
        QCOMPARE(scenicWindow->uuid(), scenic.at(1));
        QCOMPARE(editorOf<ScenicObjectSettings>(scenicWindow), scenicEditor);
        QCOMPARE(scenicEditor->scenicObject(), items->findScenicObject(scenic.at(1)));
        QTest::mouseClick(groupEditor->findChild<QPushButton *>("pushButtonNext"), Qt::LeftButton);
        QCOMPARE(groupWindow->uuid(), groups.at(1));
        QCOMPARE(editorOf<GroupSettings>(groupWindow), groupEditor);
        QCOMPARE(groupEditor->group(), items->findGroup(groups.at(1)));
        // With two groups the editor stands on index 1 after the first click, so this second click
        // has to lead back to index 0.
        QTest::mouseClick(groupEditor->findChild<QPushButton *>("pushButtonNext"), Qt::LeftButton);
        QCOMPARE(groupEditor->group(), items->findGroup(groups.first())); // wrapped

        QTest::qWait(300); // let the window manager paint before the grab
        QProcess grabber;
        // The picture is taken by a separate program that lies next to the test's executable and
        // gets the target path as its only argument.
        grabber.start(QCoreApplication::applicationDirPath() + "/tarvel_grab",
                      {screenshotFolder() + QStringLiteral("/scenicgroupwindows.png")});
        // This wait blocks the test's own event loop, so the windows can't repaint during the
        // grab; painting has to be finished before it. It also returns false if the helper could
        // not be started, which fails the test here.
        QVERIFY(grabber.waitForFinished(60000));
        QCOMPARE(grabber.exitCode(), 0);
    }
};

QTEST_MAIN(ScenicGroupWindowsTest)
#include "tst_scenicgroupwindows.moc"
