// test-labels: gui
#include <QtTest>

#include "core/showsettings.h"
#include "core/ui/showproperties.h"
#include "desktop/showwizzard.h"
#include "formsworld.h"
#include "show/area.h"
#include "show/ui/aboutwidget.h"
#include "show/ui/zonesettings.h"
#include "show/ui/zonesetup.h"
#include "show/ui/zonetable.h"
#include "show/zone.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

// The content factory's rows of the show's forms, opened through the window
// manager of a front end that mirrors a back end with the zones A, B and C.
class FormContentsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FormsWorld> m_world;

    // The front end's copy of the zones, which the forms show. Tests change the zones through
    // backArea() and let the change travel here.
    Area *area() const { return m_world->pair->mirror()->area(); }
    Area *backArea() const { return m_world->pair->backEnd()->area(); }
    FloatingWindow *editorWindow() const { return m_world->first(FloatingWindow::WidgetZoneSettings); }
    // Null when the window has no content or content of another class, so callers check it before
    // use.
    ZoneSettings *editor() const { return qobject_cast<ZoneSettings *>(editorWindow()->content()); }
    void removeOnBackEnd(const QUuid &zone)
    {
        // Looked up before the removal, since the uuid no longer finds the zone afterwards. The
        // QPointer turns null when the mirror deletes its copy.
        QPointer<Zone> mirrorZone = area()->zoneByUuid(zone);
        backArea()->removeZone(backArea()->zoneByUuid(zone), false);
        // The removal has to travel from the back end to the mirror, hence the wait. On a timeout
        // the macro returns only from this helper, and the calling test goes on.
        QTRY_VERIFY_WITH_TIMEOUT(mirrorZone.isNull(), 10000);
    }

private slots:
    // Held for the whole run and released in cleanupTestCase(); the two calls belong together.
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }
    void init()
    {
        // The zones are created on the back end before the mirror connects, so they arrive with
        // the connection. The count is compared without waiting, so connectMirror() has to return
        // with the zones already in place.
        m_world = std::make_unique<FormsWorld>(QList<int>{}, false);
        for (const char *name : {"A", "B", "C"})
            backArea()->newZone(false)->setName(QString::fromLatin1(name), false);
        m_world->pair->connectMirror();
        QCOMPARE(area()->zones().size(), 3);
    }
    void cleanup() { m_world.reset(); }

    void fixedViewRows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("title");
        QTest::newRow("26") << int(FloatingWindow::WidgetAbout) << "AboutWidget"
                            << "About";
        QTest::newRow("30") << int(FloatingWindow::WidgetShowWizzard) << "ShowWizzard"
                            << "Tarvel Show Wizard";
        QTest::newRow("31") << int(FloatingWindow::WidgetShowProperties) << "ShowProperties"
                            << "Show Setup";
        QTest::newRow("35") << int(FloatingWindow::WidgetZoneSetup) << "ZoneSetup"
                            << "Zones Setup";
    }
    void fixedViewRows()
    {
        QFETCH(int, kind);
        QFETCH(QString, className);
        QFETCH(QString, title);
        const auto type = static_cast<FloatingWindow::WidgetType>(kind);
        m_world->open(type);
        FloatingWindow *window = m_world->first(type);
        QVERIFY(window->isVisible());
        QVERIFY(window->content());
        // Compares the actual class of the content, so a wrong factory row fails even if the title
        // happens to match.
        QCOMPARE(QString::fromLatin1(window->content()->metaObject()->className()), className);
        QCOMPARE(window->content()->windowTitle(), title);
    }

    // The list opens the editor of a row's zone; Previous and Next rebind
    // that same editor; removing the zone shown before leaves it open,
    // removing its own zone closes the window.
    void zoneEditorWindow()
    {
        m_world->open(FloatingWindow::WidgetZoneSetup);
        auto *setup = qobject_cast<ZoneSetup *>(m_world->first(FloatingWindow::WidgetZoneSetup)->content());
        QVERIFY(setup);
        // Calls the header's handler directly with row 1, the second zone. The zones keep the
        // order of their creation, so this is B.
        setup->table()->verticalZoneHeaderDoubleClicked(1);
        const QUuid b = area()->zones().at(1)->uuid();
        const QUuid c = area()->zones().at(2)->uuid();
        QVERIFY(editorWindow()->isVisible());
        QCOMPARE(editorWindow()->uuid(), b);
        ZoneSettings *content = editor();
        QVERIFY(content);
        QCOMPARE(content->windowTitle(), QStringLiteral("Modify zone B"));

        // Clicks the real button, found by its object name, so its connection to the window is
        // tested too. Next moves from B at index 1 to C at index 2.
        QTest::mouseClick(content->findChild<QPushButton *>(QStringLiteral("pushButtonNext")),
                          Qt::LeftButton);
        QCOMPARE(editor(), content);
        QCOMPARE(editorWindow()->uuid(), c);
        QCOMPARE(content->zone()->uuid(), c);
        QCOMPARE(content->findChild<QLineEdit *>(QStringLiteral("zoneName"))->text(), QStringLiteral("C"));
        // C is the last of three zones, so Next wraps round to A.
        QTest::mouseClick(content->findChild<QPushButton *>(QStringLiteral("pushButtonNext")),
                          Qt::LeftButton);
        QCOMPARE(content->zone()->name(), QStringLiteral("A"));
        // Previous from A wraps back to C, and the second click reaches B. The editor has then
        // shown both B and C, as the removals below need.
        QTest::mouseClick(content->findChild<QPushButton *>(QStringLiteral("pushButtonPrevious")),
                          Qt::LeftButton);
        QTest::mouseClick(content->findChild<QPushButton *>(QStringLiteral("pushButtonPrevious")),
                          Qt::LeftButton);
        QCOMPARE(content->zone()->uuid(), b);
        QTest::mouseClick(content->findChild<QPushButton *>(QStringLiteral("pushButtonNext")),
                          Qt::LeftButton);
        QCOMPARE(content->zone()->uuid(), c);

        // B was shown just before but is not the current zone. An editor still tied to it would
        // close here.
        removeOnBackEnd(b);
        // Lets pending events run first; without this a wrong close that arrives late would go
        // unnoticed by the checks below.
        FormsWorld::settle();
        QVERIFY(editorWindow()->isVisible());
        QVERIFY(content->isVisible());
        // Now the zone on display goes. The window closes as a result of the mirrored removal, so
        // its visibility is polled.
        removeOnBackEnd(c);
        QTRY_VERIFY_WITH_TIMEOUT(!editorWindow()->isVisible(), 10000);

        // Opened again on another zone, the same content shows it.
        m_world->open(FloatingWindow::WidgetZoneSettings, area()->zones().at(0)->uuid());
        QVERIFY(editorWindow()->isVisible());
        // Closing hid the editor without destroying it. A is the only zone left, and the same
        // content is bound to it.
        QCOMPARE(editor(), content);
        QVERIFY(content->isVisible());
        QCOMPARE(content->zone()->name(), QStringLiteral("A"));
    }
};

QTEST_MAIN(FormContentsTest)
#include "tst_formcontents.moc"
