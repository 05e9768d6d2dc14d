// test-display: xvfb
// test-labels: gui
#include <QtTest>

#include "desktop/floatingapp.h"
#include "desktopworld.h"
#include "framework/screenshot.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/ui/constructsettings.h"
#include "motion/ui/devicesettings.h"
#include "motion/ui/groupsettings.h"
#include "show/area.h"
#include "show/ui/zonesettings.h"
#include "show/zone.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>

namespace {

// The uuid of the show's item an editor kind shows (the first of its list).
QUuid itemUuid(ShowData *show, int kind)
{
    // The device case takes index 2 of its list, so the show needs at least three devices. With
    // fewer, value(2) gives null and the result is a null uuid, as it is for an empty list or an
    // unknown kind.
    switch (kind) {
    case FloatingWindow::WidgetDeviceSettings:
        return show->items()->devices()->value(2) ? show->items()->devices()->value(2)->uuid() : QUuid();
    case FloatingWindow::WidgetConstructSettings:
        return show->items()->constructs()->isEmpty() ? QUuid()
                                                      : show->items()->constructs()->first()->uuid();
    case FloatingWindow::WidgetGroupSettings:
        return show->items()->groups()->isEmpty() ? QUuid() : show->items()->groups()->first()->uuid();
    case FloatingWindow::WidgetZoneSettings:
        return show->area()->zones().isEmpty() ? QUuid() : show->area()->zones().first()->uuid();
    default:
        return QUuid();
    }
}

// The item the editor content is bound to, as a QObject (null: none).
QObject *boundItem(QWidget *content)
{
    // The casts are tried in turn. Null means either an editor that has let go of its item or a
    // content of some other type, so the test first compares a bound item before it waits for
    // null.
    if (auto *editor = qobject_cast<DeviceSettings *>(content))
        return editor->device();
    if (auto *editor = qobject_cast<ConstructSettings *>(content))
        return editor->construct();
    if (auto *editor = qobject_cast<GroupSettings *>(content))
        return editor->group();
    if (auto *editor = qobject_cast<ZoneSettings *>(content))
        return editor->zone();
    return nullptr;
}

// Finds the object that carries the uuid in the show as it is now. The same call before and after
// a replacement gives different objects, or null once the item is gone, so its result must not be
// kept across applyNewShow.
QObject *itemOf(ShowData *show, int kind, const QUuid &uuid)
{
    switch (kind) {
    case FloatingWindow::WidgetDeviceSettings:
        return show->items()->findDevice(uuid);
    case FloatingWindow::WidgetConstructSettings:
        return show->items()->findConstruct(uuid);
    case FloatingWindow::WidgetGroupSettings:
        // Groups are searched by walking the list. qAsConst keeps the range-for from detaching the
        // shared list, which would copy it.
        for (Group *group : qAsConst(*show->items()->groups()))
            if (group->uuid() == uuid)
                return group;
        return nullptr;
    case FloatingWindow::WidgetZoneSettings:
        return show->area()->zoneByUuid(uuid);
    default:
        return nullptr;
    }
}

} // namespace

// Item editors (device, construct, group, zone) in their windows when the
// show is replaced: each editor closes with its item, and its window with
// it. Opened again for the same uuid, the window shows the new show's item
// (the same uuid, a new object) in a visible, bound editor; when the new
// show has no such item nothing opens. Desktop and floating window modes.
class EditorsAfterShowReplacedTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row is an editor kind, a window mode, whether the editor is on screen during the
    // replacement, and whether the new show still has the item. An open editor is combined only
    // with a kept item.
    void reopenedEditorShowsTheNewShowsItem_data()
    {
        // Kind and mode travel as plain int and are cast back to their enums in the test. The
        // values streamed into a row must follow the order of these columns.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("openDuringReplace");
        QTest::addColumn<bool>("itemKept");
        const QList<QPair<const char *, int>> kinds{{"device", FloatingWindow::WidgetDeviceSettings},
                                                    {"construct", FloatingWindow::WidgetConstructSettings},
                                                    {"group", FloatingWindow::WidgetGroupSettings},
                                                    {"zone", FloatingWindow::WidgetZoneSettings}};
        const QList<QPair<const char *, int>> modes{{"desktop", AppProperties::Desktop},
                                                    {"floating", AppProperties::Floating}};
        // Four kinds by two modes by three rows gives 24 runs, named like "device, desktop, open,
        // kept".
        for (const auto &kind : kinds) {
            for (const auto &mode : modes) {
                QTest::addRow("%s, %s, closed before, kept", kind.first, mode.first)
                    << kind.second << mode.second << false << true;
                QTest::addRow("%s, %s, open, kept", kind.first, mode.first)
                    << kind.second << mode.second << true << true;
                QTest::addRow("%s, %s, closed before, gone", kind.first, mode.first)
                    << kind.second << mode.second << false << false;
            }
        }
    }
    // Opens the editor, closes it again in some rows, replaces the show, then opens the same uuid
    // a second time. The window and content pointers from the first opening are used to the end,
    // because the second one must reuse both objects.
    void reopenedEditorShowsTheNewShowsItem()
    {
        QFETCH(int, kind);
        QFETCH(int, mode);
        QFETCH(bool, openDuringReplace);
        QFETCH(bool, itemKept);

        DesktopWorld world{AppProperties::WindowMode(mode)};
        ShowData *show = world.show.data();
        Items *items = show->items();
        // Three devices, because itemUuid picks the one at index 2; one of each other kind is
        // enough.
        for (int i = 0; i < 3; ++i)
            items->addDevice(false);
        items->addConstruct(false);
        items->addGroup(false);
        show->area()->newZone(false);
        const QUuid uuid = itemUuid(show, kind);
        // With a null uuid the later lookups would prove nothing, so the run stops here.
        QVERIFY(!uuid.isNull());
        world.skin->resize(1200, 900);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();

        const auto type = FloatingWindow::WidgetType(kind);
        world.manager->openUuid(type, uuid);
        FloatingWindow *window = world.first(type);
        QVERIFY(window);
        QWidget *content = window->content();
        QVERIFY(content);
        // The widget whose visibility counts: the floating app in floating mode, otherwise the
        // window itself. It is asked anew at each call, so a floating app that appears later is
        // seen. The cast gives both branches one pointer type.
        const auto frame = [&]() -> QWidget * {
            return mode == AppProperties::Floating ? static_cast<QWidget *>(window->floatingApp()) : window;
        };
        // frame() is tested for null first, as the floating app may not be there yet.
        QTRY_VERIFY_WITH_TIMEOUT(frame() && frame()->isVisible() && content->isVisible(), 10000);
        QCOMPARE(boundItem(content), itemOf(show, kind, uuid));
        // Closing only hides the frame here; the editor inside stays bound to its item and must
        // still release it when the show is replaced.
        if (!openDuringReplace) {
            window->close();
            QTRY_VERIFY_WITH_TIMEOUT(!frame()->isVisible(), 10000);
        }

        // The show is replaced (File > Open of the same show, or of one
        // without that item): every item is a new object.
        const QJsonObject saved = show->toJson();
        // The saved JSON brings the same uuids back in new objects, while an empty show leaves the
        // uuid without an item. The JSON was taken before this call, as the old items do not
        // outlive it.
        show->applyNewShow(QJsonObject{{"show", itemKept ? saved : QJsonObject()}});
        // Holds for the rows closed before as well: a hidden editor must not keep a pointer to an
        // item of the old show.
        QTRY_VERIFY_WITH_TIMEOUT(!boundItem(content), 10000);
        // An editor whose item went does not stay on screen empty.
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->isVisible(), 10000);

        world.manager->openUuid(type, uuid);
        // The window is reused, not made a second time, and this is expected even when the item is
        // gone.
        QCOMPARE(world.first(type), window);
        QObject *item = itemOf(show, kind, uuid);
        if (!itemKept) {
            QVERIFY(!item);
            // The event loop runs for a while, so that a window shown with a delay would be caught
            // by the check that follows.
            QTest::qWait(200);
            QVERIFY(!frame()->isVisible());
            return;
        }
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(frame()->isVisible(), 10000);
        QCOMPARE(window->content(), content);
        // Compared by pointer, since the uuid alone would also match an editor still holding the
        // old object.
        QCOMPARE(boundItem(content), item);
        // The frame being visible does not prove this: the content could have stayed hidden inside
        // it after the earlier close.
        QVERIFY(content->isVisible());
        QVERIFY(!content->isHidden());
        // One row is enough for the picture: device, floating, closed before. The rows without the
        // item have already returned.
        if (kind == FloatingWindow::WidgetDeviceSettings && mode == AppProperties::Floating &&
            !openDuringReplace) {
            QVERIFY(QTest::qWaitForWindowExposed(frame()));
            const QString folder = screenshotFolder();
            QVERIFY(!folder.isEmpty());
            QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
                folder + QStringLiteral("/deviceeditor_after_open.png")));
        }
    }
};

QTEST_MAIN(EditorsAfterShowReplacedTest)
#include "tst_editorsaftershowreplaced.moc"
