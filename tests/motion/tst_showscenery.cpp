// test-labels: integration
// test-libs: tarvel_motion_visualiser
#include "core/showsettings.h"
#include "core/utils.h"
#include "framework/mirrorpair.h"
#include "framework/testenv.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/curve.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/interpoint.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "motion/link.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/scenicobject.h"
#include "motion/visualiser/linedraw.h"
#include "motion/visualiser/linkwire.h"
#include "motion/visualiser/movingobject.h"
#include "motion/visualiser/showscenery.h"
#include "motion/visualiser/staticobject.h"
#include "motion/visualiser/virtualcluster.h"
#include "motion/visualiser/virtualentity.h"
#include "show/showdata.h"

#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DRender/QBuffer>

#include <QPointer>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>

// The show scenery: one moving object per construct (meshes posed by its
// axes, wires for its links, lines for its circuit path) and one static
// object per scenic object, following the show as it changes; across a
// back end and its mirror as the show server joins them.
class TestShowScenery : public QObject
{
    Q_OBJECT

    ShowSettings m_settings;
    // Made new for each test by init() and dropped by cleanup(). Each scenery gets only the raw
    // pointer, and as a local of its test function it is destroyed before cleanup() resets the
    // library.
    std::unique_ptr<Library> m_library;

    // Counts direct children of the scenery that are still enabled. An entity that is switched off
    // while it waits for its deletion drops out here, although nodeCount() could still see it.
    static QList<VirtualEntity *> entitiesOf(Qt3DCore::QNode *scenery)
    {
        QList<VirtualEntity *> live;
        for (VirtualEntity *entity :
             scenery->findChildren<VirtualEntity *>(QString(), Qt::FindDirectChildrenOnly))
            if (entity->isEnabled())
                live << entity;
        return live;
    }
    // Every node of the scenery that is still there after the deferred
    // deletions ran.
    static int nodeCount(Qt3DCore::QNode *scenery)
    {
        // Objects given to deleteLater() stay children until their DeferredDelete event is
        // delivered, so those events are flushed first, for every receiver in this thread. The
        // search below is recursive and takes in every QObject, so components and buffers count as
        // well as entities.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return scenery->findChildren<QObject *>().size();
    }
    // Maps the local origin through the entity's own matrix, which leaves just the translation:
    // rotation and scale about the origin don't change the result, and parent transforms are not
    // applied.
    static QVector3D positionOf(VirtualEntity *entity)
    {
        return entity->transform()->matrix().map(QVector3D());
    }

    // The construct belongs to the show, so callers get a plain pointer that is dead once
    // removeConstruct() or clear() has run. With meshes at 0 the cluster gets no mesh here, which
    // lets circuitPath() count nodes without them.
    static Construct *constructWithMeshes(Items &items, int meshes)
    {
        Construct *construct = items.addConstruct(false);
        for (int i = 0; i < meshes; ++i)
            construct->meshCluster()->newMeshObject(false);
        return construct;
    }

private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        // A pointer type must be known to the meta-type system before queued signals can carry it
        // as an argument.
        qRegisterMetaType<VirtualEntity *>();
        // This setting and the two after it are static, so they hold for every Items and Device in
        // the process and have to be in place before the first test builds one.
        Engine::setStartDelayForTests(Engine::StepByHand);
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
        // Only the objects the tests make: the default scenery would come
        // by a timer at a moment of its own.
        Items::setDefaultSceneryDelayForTests(-1);
    }
    // The factory is static state of Device, so it is put back to null once the last test has run.
    void cleanupTestCase() { Device::setDriverFactory(nullptr); }
    void init() { m_library = std::make_unique<Library>(); }
    void cleanup() { m_library.reset(); }

    // The entity counts follow from the meshes: 2 + 1 for the constructs and 1 for the scenic
    // object make 4, the third construct makes 5, removing the first leaves 3 and removing the
    // scenic object leaves 2.
    void followsTheShow()
    {
        Items items(true, &m_settings, nullptr);
        Construct *first = constructWithMeshes(items, 2);
        Construct *second = constructWithMeshes(items, 1);
        ScenicObject *scenic = items.addScenicObject(false);
        scenic->meshCluster()->newMeshObject(false);

        // Built after the first objects and before the third construct, so the test covers both
        // ways in: what the show already holds at construction, and what is added to it later.
        ShowScenery scenery(&items, m_library.get());
        QCOMPARE(scenery.movingObjects().size(), 2);
        QCOMPARE(scenery.movingObjects().at(0)->construct(), first);
        QCOMPARE(scenery.movingObjects().at(1)->construct(), second);
        QCOMPARE(scenery.staticObjects().size(), 1);
        QCOMPARE(scenery.staticObjects().at(0)->scenicObject(), scenic);
        QCOMPARE(entitiesOf(&scenery).size(), 4);
        QCOMPARE(scenery.movingObjects().at(0)->cluster()->virtualEntities().size(), 2);
        QCOMPARE(scenery.movingObjects().at(0)->cluster()->uuid(), first->uuid());

        Construct *third = constructWithMeshes(items, 1);
        QCOMPARE(scenery.movingObjects().size(), 3);
        QCOMPARE(scenery.movingObjects().last()->construct(), third);
        QCOMPARE(entitiesOf(&scenery).size(), 5);

        // An unknown uuid changes nothing.
        scenery.constructRemoved(QUuid::createUuid());
        scenery.scenicObjectRemoved(QUuid::createUuid());
        QCOMPARE(scenery.movingObjects().size(), 3);
        QCOMPARE(scenery.staticObjects().size(), 1);

        // Removing a construct takes exactly its entities away.
        const int before = nodeCount(&scenery);
        // Keeps the pointers of the second construct's entities. Comparing them after the removal
        // shows that the survivor's entities are the same objects and were not rebuilt, although
        // its index moves from 1 to 0.
        const auto secondEntities = scenery.movingObjects().at(1)->cluster()->virtualEntities();
        items.removeConstruct(first, false);
        QCOMPARE(scenery.movingObjects().size(), 2);
        QCOMPARE(scenery.movingObjects().at(0)->construct(), second);
        // The list of moving objects is right at once, but the nodes may go only when the event
        // loop runs, so entity counts after a removal are polled.
        QTRY_COMPARE_WITH_TIMEOUT(entitiesOf(&scenery).size(), 3, 5000);
        QCOMPARE(scenery.movingObjects().at(0)->cluster()->virtualEntities(), secondEntities);
        QVERIFY(nodeCount(&scenery) < before);

        items.removeScenicObject(scenic, false);
        QVERIFY(scenery.staticObjects().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(entitiesOf(&scenery).size(), 2, 5000);

        // A cleared show tears everything down.
        items.clear();
        QVERIFY(scenery.movingObjects().isEmpty());
        // Zero counts every descendant, so the scenery may not keep any helper node of its own as
        // a child once the show is empty.
        QTRY_COMPARE_WITH_TIMEOUT(nodeCount(&scenery), 0, 5000);
    }

    // Only wire links are drawn; their colour is their status colour.
    void linkWires()
    {
        Items items(true, &m_settings, nullptr);
        Construct *construct = constructWithMeshes(items, 1);
        QVERIFY(construct->addNewLink(false));
        QVERIFY(construct->addNewLink(false));
        Link *wire = construct->links().at(0);
        Link *direct = construct->links().at(1);
        construct->setLinkType(direct, Link::typeFromText("direct-x"), false);
        // Pins the number behind the text: 1 is a direct link, and the 0 set further down is the
        // wire type that gets drawn.
        QCOMPARE(direct->linkType(), 1);

        ShowScenery scenery(&items, m_library.get());
        MovingObject *moving = scenery.movingObjects().first();
        // A copy of the list, in link order. Both links have a LinkWire whatever their type; the
        // type only decides whether it is visible, so changing it needs no new wire.
        const auto wires = moving->linkWires();
        QCOMPARE(wires.size(), 2);
        QCOMPARE(wires.at(0)->link(), wire);
        QVERIFY(wires.at(0)->isVisible());
        QVERIFY(!wires.at(1)->isVisible());
        QCOMPARE(wires.at(0)->line()->material()->ambient(), Utils::statusColour(wire->statusLevel(), 1));

        construct->setLinkType(direct, 0, false);
        QVERIFY(wires.at(1)->isVisible());

        // A removed link takes its wire's line away.
        QPointer<Qt3DCore::QEntity> line = wires.at(1)->line()->lineEntity();
        // The guarded pointers are taken before removeLink(), because the plain pointers in the
        // copied list dangle once the wire is deleted.
        QPointer<LinkWire> removedWire = wires.at(1);
        construct->removeLink(direct, false);
        // Asks the moving object again, since the copy in wires still holds two entries.
        QCOMPARE(moving->linkWires().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(line.isNull() && removedWire.isNull(), 5000);
    }

    // Levels travel as int because that is what statusColour() is given in the test.
    void statusColours_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("ok") << int(Utils::StatusOK);
        QTest::newRow("error") << int(Utils::StatusError);
        QTest::newRow("warning") << int(Utils::StatusWarning);
        QTest::newRow("offline") << int(Utils::StatusOffline);
    }
    // Fixed colours are checked for OK and offline only. For error and warning the test just shows
    // that LineDraw passes the colour on to its material's ambient unchanged.
    void statusColours()
    {
        QFETCH(int, level);
        const QColor colour = Utils::statusColour(level, 1);
        // The palette of the scene: OK dark grey, offline white.
        if (level == Utils::StatusOK)
            QCOMPARE(colour, QColor("#353535"));
        if (level == Utils::StatusOffline)
            QCOMPARE(colour, QColor(Qt::white));
        Qt3DCore::QEntity root;
        auto *line = new LineDraw(&root);
        line->setColor(colour);
        QCOMPARE(line->material()->ambient(), colour);
    }

    // A three-point path: two segments of 100 lines each; an edit redraws
    // them all and leaves none of the old lines.
    void circuitPath()
    {
        Items items(true, &m_settings, nullptr);
        Construct *construct = constructWithMeshes(items, 0);
        Curve *curve = construct->getAxis(Axis::Circuit)->curve();
        QVERIFY(curve);
        ShowScenery scenery(&items, m_library.get());
        MovingObject *moving = scenery.movingObjects().first();
        // Lines come per segment, so a path of n points has (n - 1) * 100 of them: none for no
        // points, 100 for two and 200 for three.
        QVERIFY(moving->pathLines().isEmpty());

        curve->appendPoint(new InterPoint(nullptr, 0, 0, 0));
        curve->appendPoint(new InterPoint(nullptr, 1000, 0, 0));
        QCOMPARE(moving->pathLines().size(), 100);
        InterPoint *last = curve->appendPoint(new InterPoint(nullptr, 1000, 1000, 0));
        QCOMPARE(moving->pathLines().size(), 200);
        // In scene coordinates, metres.
        LineDraw *firstLine = moving->pathLines().first();
        // The buffer holds raw bytes; the first three floats are the x, y and z of the line's
        // start.
        QByteArray data = firstLine->vertexBuffer()->data();
        float start[3];
        // Copying the bytes out avoids reading char storage through a float pointer.
        std::memcpy(start, data.constData(), sizeof(start));
        QCOMPARE(QVector3D(start[0], start[1], start[2]), QVector3D(0, 0, 0));

        QList<QPointer<Qt3DCore::QEntity>> old;
        for (LineDraw *line : moving->pathLines())
            old << QPointer<Qt3DCore::QEntity>(line->lineEntity());
        // Taken before the edit and compared after the old lines have gone: an equal count means
        // that the redraw replaced the nodes one for one and left no stray component behind.
        const int nodes = nodeCount(&scenery);
        last->setZ(500, false);
        QCOMPARE(moving->pathLines().size(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(old.begin(), old.end(), [](const auto &e) { return e.isNull(); }), 5000);
        QCOMPARE(nodeCount(&scenery), nodes);

        // The path is back to two points, so one segment of 100 lines remains.
        curve->removePoint(last, false);
        QCOMPARE(moving->pathLines().size(), 100);
        // nodeCount() flushes the deletions of the dropped segment first, so this is the size of
        // one clean drawing and a fair baseline for the redraws.
        const int oneDrawing = nodeCount(&scenery);

        // Ten redraws leave one drawing; the construct's removal and a show
        // clear leave nothing (the sanitizer build checks for leaks).
        for (int i = 0; i < 10; ++i)
            curve->redrawSegments();
        QCOMPARE(moving->pathLines().size(), 100);
        // No polling is needed, because nodeCount() delivers the pending deletions of all ten
        // redraws before it counts.
        QCOMPARE(nodeCount(&scenery), oneDrawing);
        // The construct with a path goes by removal and its successor by clear(), so both ways of
        // tearing down must end at zero nodes.
        items.removeConstruct(construct, false);
        constructWithMeshes(items, 1);
        items.clear();
        QTRY_COMPARE_WITH_TIMEOUT(nodeCount(&scenery), 0, 5000);
    }

    // Settings are in millimetres and the scene in metres, so PositionX 1000 gives x = 1. A
    // tracked position is added to the setting and does not replace it: x is (1000 + 500) / 1000 =
    // 1.5 and z is 2000 / 1000 = 2. The pose is compared without a wait, so it must change within
    // the call.
    void trackedScenicObject()
    {
        Items items(true, &m_settings, nullptr);
        ScenicObject *scenic = items.addScenicObject(false);
        scenic->meshCluster()->newMeshObject(false);
        scenic->setSetting(ScenicObject::PositionX, 1000.0, false);
        ShowScenery scenery(&items, m_library.get());
        VirtualEntity *entity = scenery.staticObjects().first()->cluster()->virtualEntities().first();
        QCOMPARE(positionOf(entity), QVector3D(1, 0, 0));
        scenic->setTrackedPosition(500, 0, 2000, 0, 0, 0);
        QCOMPARE(positionOf(entity), QVector3D(1.5f, 0, 2));
    }

    // The road from the back end to the mirror's scene.
    void mirrorFollowsTheBackEnd()
    {
        MirrorPair pair;
        // Joined while both shows are still without the test's objects, so the constructs below
        // have to reach the mirror as changes.
        pair.connectMirror();
        Items *back = pair.backEnd()->items();
        Items *mirror = pair.mirror()->items();
        // The scenery watches the mirror's items alone. From here on the test changes only the
        // back end and reads only the mirror, polling because the changes need the event loop to
        // cross.
        ShowScenery scenery(mirror, m_library.get());

        Device *device = back->addDevice(false);
        Construct *moved = constructWithMeshes(*back, 2);
        Construct *other = constructWithMeshes(*back, 1);
        QVERIFY(moved->addNewLink(false));
        // Constructs, meshes and links are waited for one by one, as the arrival of a construct
        // does not promise that its parts are there yet. Three entities are expected: 2 + 1
        // meshes.
        QTRY_COMPARE_WITH_TIMEOUT(scenery.movingObjects().size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(entitiesOf(&scenery).size(), 3, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(scenery.movingObjects().first()->linkWires().size(), 1, 5000);
        MovingObject *mirrorMoved = scenery.movingObjects().first();
        MovingObject *mirrorOther = scenery.movingObjects().last();
        QCOMPARE(mirrorMoved->construct()->uuid(), moved->uuid());

        // The back end moves the x axis; the delta re-poses the mirror's
        // entities of that construct only.
        moved->getAxis(Axis::X)->setPosition(2000);
        QTRY_COMPARE_WITH_TIMEOUT(positionOf(mirrorMoved->cluster()->virtualEntities().first()),
                                  QVector3D(2, 0, 0), 5000);
        // Compared without polling: once the first mesh has moved, the second must have moved in
        // the same update.
        QCOMPARE(positionOf(mirrorMoved->cluster()->virtualEntities().last()), QVector3D(2, 0, 0));
        QCOMPARE(positionOf(mirrorOther->cluster()->virtualEntities().first()), QVector3D(0, 0, 0));

        // A link whose status the back end changes recolours its wire.
        LinkWire *wire = mirrorMoved->linkWires().first();
        Link *backLink = moved->links().first();
        // The link will name the device, so the mirror has to know that device before the link is
        // pointed at it.
        QTRY_VERIFY_WITH_TIMEOUT(mirror->findDevice(device->uuid()), 5000);
        moved->setLinkMotion(backLink, device, false);
        // An offline device puts the link in error, so the wire takes the StatusError colour and
        // not the StatusOffline one.
        device->deviceIsOffline();
        QTRY_COMPARE_WITH_TIMEOUT(wire->line()->material()->ambient(),
                                  Utils::statusColour(Utils::StatusError, 1), 5000);

        // Path points made on the back end draw the mirror's path.
        Curve *backCurve = moved->getAxis(Axis::Circuit)->curve();
        backCurve->addPoint(false);
        // The middle point is kept because both segments meet in it: moving it must replace all
        // 200 lines, not only half of them.
        InterPoint *second = backCurve->addPoint(false);
        backCurve->addPoint(false);
        QTRY_COMPARE_WITH_TIMEOUT(mirrorMoved->pathLines().size(), 200, 5000);
        QList<QPointer<LineDraw>> old;
        for (LineDraw *line : mirrorMoved->pathLines())
            old << line;
        second->setX(1000, false);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(old.begin(), old.end(), [](const auto &l) { return l.isNull(); }), 5000);
        QCOMPARE(mirrorMoved->pathLines().size(), 200);

        // Removing the construct on the back end removes exactly its
        // entities, wire and lines on the mirror.
        QPointer<Qt3DCore::QEntity> wireLine = wire->line()->lineEntity();
        // The entity of the wire's line was guarded just before, since wire itself may not be
        // followed once this removal has reached the mirror.
        back->removeConstruct(moved, false);
        QTRY_COMPARE_WITH_TIMEOUT(scenery.movingObjects().size(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(entitiesOf(&scenery).size(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(wireLine.isNull(), 5000);
        // Not a single LineDraw may be left, as the remaining construct has neither links nor path
        // points.
        QTRY_COMPARE_WITH_TIMEOUT(scenery.findChildren<LineDraw *>().size(), 0, 5000);
        // Pointer equality: the neighbour keeps its moving object through the removal.
        QCOMPARE(scenery.movingObjects().first(), mirrorOther);

        // A cleared show leaves an empty scene.
        QVERIFY(pair.backEnd()->openShowObject({{"show", QJsonObject()}}, false));
        // The wait is on the mirror's own list. Once that is empty the scenery must have dropped
        // its moving objects too, so the next check does not poll, while the nodes may still need
        // the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(mirror->constructs()->isEmpty(), 5000);
        QVERIFY(scenery.movingObjects().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(nodeCount(&scenery), 0, 5000);
        // The second construct serves only as the neighbour that must stay untouched; the checks
        // reach it through mirrorOther.
        Q_UNUSED(other)
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below or the
// meta-object would be missing at link time.
QTEST_MAIN(TestShowScenery)
#include "tst_showscenery.moc"
