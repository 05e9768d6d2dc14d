// test-labels: unit
#include <QtTest>

#include "core/utils.h"
#include "motion/axis.h"
#include "motion/interpoint.h"
#include "motion/library/axislib.h"
#include "motion/library/curvelib.h"
#include "motion/library/library.h"
#include "motion/library/linklib.h"
#include "motion/library/objectlib.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace {

// Takes object entries from a Library, changes them through setters, JSON and copying, and
// compares the stored values, the contained axes, points, links and meshes, and the signals they
// emit. The helpers at the top create an entry, null if the cast does not fit, and the JSON that
// is fed to it. Axis, curve and link templates are also tested alone, without a library. An
// entry's settingsChanged is awaited through the event loop, while the signals of axis and link
// templates are counted straight after the call. Tests share no objects, since each one creates
// its own.
ObjectLib *newEntry(Library &library)
{
    return qobject_cast<ObjectLib *>(library.createOneLib(OneLib::ObjectLib));
}

// The seven numbers count up from the base, so a value found in a setting tells which key it came
// from. With base 10 the parent gets 10 to 12, the child 13 to 15 and the offset 16, in the order
// of setting indices 0 to 6. Leaving out the uuid produces an element whose contents are not taken
// over.
QJsonObject linkJson(const QString &type, double base, bool withUuid = true)
{
    QJsonObject json{{"parentLocationX", base},     {"parentLocationY", base + 1},
                     {"parentLocationZ", base + 2}, {"childLocationX", base + 3},
                     {"childLocationY", base + 4},  {"childLocationZ", base + 5},
                     {"offset", base + 6},          {"directMotion", type}};
    if (withUuid)
        json.insert("link_uuid", Utils::uuidToText(QUuid::createUuid()));
    return json;
}

// The smallest common part that an entry accepts. Tests add their own keys to it, and
// refusedJsonKeepsEverything() removes the name to have it rejected. The uuid is new on each call.
QJsonObject entryJson(const QString &name)
{
    return QJsonObject{
        {"uuid", Utils::uuidToText(QUuid::createUuid())}, {"name", name}, {"libtype", "objectlib"}};
}

} // namespace

// The object entry of the library (kind 1) with its axis templates, path
// points and link templates: its values, JSON, copies and signals.
class ObjectLibTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots. Signal spies store arguments as variants, so
    // the pointer types must be known to the meta-type system before the first spy records one of
    // them.
    void initTestCase()
    {
        qRegisterMetaType<InterPoint *>();
        qRegisterMetaType<LinkLib *>();
        qRegisterMetaType<ObjectLib *>();
        qRegisterMetaType<AxisLib *>();
        qRegisterMetaType<OneLib *>();
    }

    void newEntryValues()
    {
        Library library;
        ObjectLib *entry = newEntry(library);
        QVERIFY(entry);
        QVERIFY(entry->meshCluster());
        QCOMPARE(entry->getSetting(0).toDouble(), 250.0);
        QCOMPARE(entry->getSetting(1).toDouble(), 500.0);
        QCOMPARE(entry->getSetting(2).toUuid(), QUuid());
        QCOMPARE(entry->getSetting(3).toString(), QStringLiteral("#000000"));
        QCOMPARE(entry->getSetting(4).toBool(), false);
        for (int i = 5; i < 8; ++i)
            QCOMPARE(entry->getSetting(i).toDouble(), 1.0);
        for (int i = 8; i < 14; ++i)
            QCOMPARE(entry->getSetting(i).toDouble(), 0.0);
        QCOMPARE(entry->axisLibs().size(), 7);
        // The position in the list equals the axis type. Other tests rely on this when they take
        // element 6 of the written array as the circuit axis.
        for (int type = 0; type < 7; ++type) {
            QCOMPARE(entry->axisLibs().at(type)->type(), type);
            QCOMPARE(entry->findAxisLib(type), entry->axisLibs().at(type));
        }
        // Type 7 is the first one past the end and must give null, not the last axis.
        QVERIFY(!entry->findAxisLib(7));
        QVERIFY(entry->linkLibs().isEmpty());

        const QJsonObject json = entry->toJson();
        // The order of the array is part of what is checked: it must follow the type numbers from
        // 0 to 6.
        QStringList types;
        for (const QJsonValue &axis : json.value("axis-lib").toArray())
            types << axis.toObject().value("type").toString();
        QCOMPARE(types, QStringList({"x", "y", "z", "pitch", "tilt", "rotate", "circuit"}));
        // toArray() also returns an empty array for an absent key, so the emptiness check alone
        // would pass without the key. isArray() proves that it was written.
        QVERIFY(json.value("links-lib").isArray());
        QVERIFY(json.value("links-lib").toArray().isEmpty());
        QVERIFY(json.value("meshobject").isArray());
        QVERIFY(json.value("meshobject").toArray().isEmpty());
        QCOMPARE(json.value("premove").toDouble(), 250.0);
        // An entry without a mesh still writes the key, with the text of the null uuid.
        QCOMPARE(json.value("object").toString(), Utils::uuidToText(QUuid()));
        QCOMPARE(json.value("object-colour").toString(), QStringLiteral("#000000"));
        QCOMPARE(json.value("libtype").toString(), QStringLiteral("objectlib"));
    }

    void settingRules_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("reported");
        // In hundredths both values are 25000, so the call succeeds but stores nothing and reports
        // nothing. The next row, with 25001, is the smallest difference that counts.
        QTest::newRow("same hundredths") << 0 << QVariant(250.004) << true << QVariant(250.0) << false;
        QTest::newRow("one hundredth") << 0 << QVariant(250.01) << true << QVariant(250.01) << true;
        // Blanks around the number are tolerated, and the text is stored as the number 12.5. A
        // decimal comma is refused two rows further on, so the reading does not accept that form
        // of a number.
        QTest::newRow("number text") << 1 << QVariant(" 12.5 ") << true << QVariant(12.5) << true;
        QTest::newRow("no number") << 0 << QVariant("abc") << false << QVariant(250.0) << false;
        QTest::newRow("comma") << 1 << QVariant("1,5") << false << QVariant(500.0) << false;
        // Infinity is a valid double but is not accepted as a setting, so the default of 1.0
        // stays.
        QTest::newRow("infinite") << 5 << QVariant(std::numeric_limits<double>::infinity()) << false
                                  << QVariant(1.0) << false;
        // The valid indices end at 13. For 14 the setter returns false and the getter returns an
        // invalid variant.
        QTest::newRow("index outside") << 14 << QVariant(5.0) << false << QVariant() << false;
        QTest::newRow("colour") << 3 << QVariant("#ff0000") << true << QVariant("#ff0000") << true;
        QTest::newRow("material") << 4 << QVariant(true) << true << QVariant(true) << true;
        // An integer is accepted and comes back as a double. The sign is kept too, so this setting
        // is not limited to positive values.
        QTest::newRow("rotation") << 13 << QVariant(-90) << true << QVariant(-90.0) << true;
    }
    // Doubles by hundredths; text that is no number is refused and keeps
    // the stored value; each stored change reports once.
    void settingRules()
    {
        QFETCH(int, index);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(QVariant, stored);
        QFETCH(bool, reported);
        Library library;
        ObjectLib *entry = newEntry(library);
        QSignalSpy changed(entry, &OneLib::settingsChanged);
        QCOMPARE(entry->setSetting(index, value), accepted);
        QCOMPARE(entry->getSetting(index), stored);
        // A report may arrive after the setter has returned, so the test waits for it. When none
        // is expected, the loop runs for 200 ms to give an unwanted one time to appear before the
        // count is compared.
        if (reported)
            QVERIFY(changed.wait(5000));
        else
            QTest::qWait(200);
        QCOMPARE(changed.size(), reported ? 1 : 0);
    }

    // The single-mesh form of older entries gives one mesh object with its
    // keys, only when no mesh object came and "object" is a string.
    void legacyMesh_data()
    {
        QTest::addColumn<QJsonValue>("meshobject");
        QTest::addColumn<QJsonValue>("object");
        QTest::addColumn<int>("meshes");
        QTest::addColumn<bool>("legacy");
        const QJsonArray one{QJsonObject{{"name", "Body"}}};
        const QString mesh = Utils::uuidToText(QUuid::createUuid());
        // Either form of "no mesh object", an absent key or an empty array, must lead to the older
        // keys being used.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QJsonValue(mesh) << 1 << true;
        QTest::newRow("empty") << QJsonValue(QJsonArray()) << QJsonValue(mesh) << 1 << true;
        // A listed mesh object takes precedence: the count stays at one and the older "object" key
        // adds no second mesh.
        QTest::newRow("listed") << QJsonValue(one) << QJsonValue(mesh) << 1 << false;
        QTest::newRow("no object") << QJsonValue(QJsonArray()) << QJsonValue(QJsonValue::Undefined) << 0
                                   << false;
        // A number in place of the uuid text does not qualify, so no mesh object is created at
        // all.
        QTest::newRow("object no string") << QJsonValue(QJsonValue::Undefined) << QJsonValue(7) << 0 << false;
    }
    void legacyMesh()
    {
        QFETCH(QJsonValue, meshobject);
        QFETCH(QJsonValue, object);
        QFETCH(int, meshes);
        QFETCH(bool, legacy);
        Library library;
        ObjectLib *entry = newEntry(library);
        QJsonObject json = entryJson("Old");
        // Undefined stands for an absent key, so nothing is inserted for it. The same holds for
        // "object" below.
        if (!meshobject.isUndefined())
            json.insert("meshobject", meshobject);
        if (!object.isUndefined())
            json.insert("object", object);
        // The Y factor is deliberately absent from the JSON. The mesh object must then have 1.0
        // for it, next to 2.0 for X and 3.0 for Z.
        json.insert("deformx", 2.0);
        json.insert("deformz", 3.0);
        json.insert("object-colour", "#123456");
        json.insert("mesh-positiony", 40.0);
        json.insert("mesh-rotationz", 90.0);
        json.insert("use-material", true);
        json.insert("gravity-compensation", true);
        QVERIFY(entry->fromJson(json));
        const QList<MeshObject *> objects = entry->meshCluster()->meshObjects();
        QCOMPARE(objects.size(), meshes);
        // The single-mesh fields are not read back into the entry.
        QCOMPARE(entry->getSetting(5).toDouble(), 1.0);
        QCOMPARE(entry->getSetting(3).toString(), QStringLiteral("#000000"));
        // The remaining checks apply to the mesh made from the older keys. In the other rows the
        // list may be empty, so first() must not be reached.
        if (!legacy)
            return;
        MeshObject *m = objects.first();
        QCOMPARE(m->value(MeshObject::Name).toString(), QStringLiteral("Imported Mesh (Legacy)"));
        QCOMPARE(m->value(MeshObject::DeformX).toDouble(), 2.0);
        QCOMPARE(m->value(MeshObject::DeformY).toDouble(), 1.0);
        QCOMPARE(m->value(MeshObject::DeformZ).toDouble(), 3.0);
        QCOMPARE(m->value(MeshObject::MaterialDiffuseColour).toString(), QStringLiteral("#123456"));
        QCOMPARE(m->value(MeshObject::Mesh).toUuid(), Utils::textToUuid(object.toString()));
        // The six position and rotation values are addressed by their distance from MeshPositionX.
        // Offset 1 receives "mesh-positiony" and offset 5 receives "mesh-rotationz", so these
        // enumerators have to remain consecutive and in this order.
        QCOMPARE(m->value(MeshObject::MeshPositionX + 1).toDouble(), 40.0);
        QCOMPARE(m->value(MeshObject::MeshPositionX + 5).toDouble(), 90.0);
        // The expected value is read from a newly made mesh object instead of being written out,
        // so the check follows that default if it changes.
        MeshObject fresh(nullptr, "x", false, QString());
        QCOMPARE(m->value(MeshObject::GravityCompensation), fresh.value(MeshObject::GravityCompensation));
    }

    // Three "links-lib" elements give three templates with new uuids, the
    // one without "link_uuid" a wire link of zeros; "axis-lib" elements are
    // applied by type, unknown types skipped.
    void readLinksAndAxes()
    {
        Library library;
        ObjectLib *entry = newEntry(library);
        QJsonObject json = entryJson("Read");
        // Kept in a variable because its uuid is compared later with the one the created template
        // received.
        const QJsonObject first = linkJson("direct-z", 10);
        json.insert("links-lib",
                    QJsonArray{first, linkJson("direct-x", 20, false), linkJson("wire-link", 30)});
        // The array holds two elements for "y" and two that must be skipped, "notset" and the
        // capital "Y". Elements are applied one after the other, so the last one adds to the first
        // instead of replacing it.
        json.insert("axis-lib", QJsonArray{QJsonObject{{"type", "y"}, {"active", true}, {"maxspeed", 300}},
                                           QJsonObject{{"type", "notset"}, {"maxspeed", 1}},
                                           QJsonObject{{"type", "Y"}, {"maxspeed", 2}},
                                           QJsonObject{{"type", "y"}, {"minspeed", 5}, {"maxspeed", "9"}}});
        QSignalSpy added(entry, &ObjectLib::linkAdded);
        QVERIFY(entry->fromJson(json));
        QCOMPARE(added.size(), 3);
        const QList<LinkLib *> links = entry->linkLibs();
        QCOMPARE(links.size(), 3);
        // The uuid in the JSON is not adopted. Reading the same entry into two objects therefore
        // does not give two links with one identity.
        QVERIFY(links.at(0)->uuid() != Utils::textToUuid(first.value("link_uuid").toString()));
        QCOMPARE(links.at(0)->linkType(), 3);
        // The offset is the seventh number of the element: 10 + 6 = 16.
        QCOMPARE(links.at(0)->getSetting(6), 16.0);
        // The element without a uuid keeps its place in the list, but neither its type "direct-x"
        // nor its numbers 20 to 26 are taken over. The third element is still read after it.
        QCOMPARE(links.at(1)->linkType(), 0);
        for (int i = 0; i < LinkLib::SettingCount; ++i)
            QCOMPARE(links.at(1)->getSetting(i), 0.0);
        QCOMPARE(links.at(2)->getSetting(0), 30.0);
        AxisLib *y = entry->findAxisLib(1);
        // The second "y" element has no "active" key and gives "maxspeed" as text. Both leave the
        // values of the first element in place, true and 300, while the number for "minspeed" is
        // applied.
        QCOMPARE(y->getSetting(0).toBool(), true);
        QCOMPARE(y->getSetting(2).toDouble(), 300.0);
        QCOMPARE(y->getSetting(6).toDouble(), 5.0);
        // The skipped elements carried speeds of 1 and 2. Zero on all other axes proves that
        // neither of them ended up on a wrong axis.
        for (int type : {0, 2, 3, 4, 5, 6})
            QCOMPARE(entry->findAxisLib(type)->getSetting(2).toDouble(), 0.0);
    }

    // A written entry read into a new one keeps points, links and meshes;
    // the same newer version read twice holds each of them once.
    void writeAndReadKeepsContents()
    {
        Library library;
        ObjectLib *source = newEntry(library);
        source->setSetting(0, 300);
        source->setSetting(6, 4.0);
        // Type 6 is the circuit axis. Its curve is owned by the axis template, so the pointer is
        // only borrowed.
        CurveLib *path = source->findAxisLib(6)->curveLib();
        // The points get 100, 200 and 300. With distinct values the later check of the last point
        // also covers their order.
        for (int i = 0; i < 3; ++i)
            path->newPoint()->setX(100.0 * (i + 1), false);
        source->findAxisLib(0)->setSetting(1, 5000);
        // The first link gets 7.5 in setting 0 and the second in setting 1. Finding it in setting
        // 1 of the second link shows that the order survived writing and reading.
        for (int i = 0; i < 2; ++i)
            source->newLink()->setSetting(i, 7.5);
        source->meshCluster()->newMeshObject(false);
        source->meshCluster()->newMeshObject(false);
        const QJsonObject json = source->toJson();
        QCOMPARE(json.value("axis-lib").toArray().at(6).toObject().value("points").toArray().size(), 3);

        ObjectLib *target = newEntry(library);
        // The second round reads the same JSON into the filled entry. Contents are replaced and
        // not appended, so there are still 2 links and not 4, and 3 points and not 6.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(target->fromJson(json));
            QCOMPARE(target->linkLibs().size(), 2);
            QCOMPARE(target->meshCluster()->meshObjects().size(), 2);
            const QList<InterPoint *> points = target->findAxisLib(6)->curveLib()->points();
            QCOMPARE(points.size(), 3);
            QCOMPARE(points.at(2)->x(), 300.0);
            // Path points keep their uuid through JSON, unlike links, which get a new one each
            // time they are read.
            QCOMPARE(points.at(0)->uuid(), path->points().at(0)->uuid());
        }
        QCOMPARE(target->getSetting(0).toDouble(), 300.0);
        QCOMPARE(target->getSetting(6).toDouble(), 1.0); // single-mesh keys are not read
        QCOMPARE(target->findAxisLib(0)->getSetting(1).toDouble(), 5000.0);
        QCOMPARE(target->linkLibs().at(1)->getSetting(1), 7.5);
        QVERIFY(target->linkLibs().at(0)->uuid() != source->linkLibs().at(0)->uuid());

        // An older entry without points loads, and leaves no points.
        QJsonObject older = json;
        QJsonArray axes = older.value("axis-lib").toArray();
        QJsonObject circuit = axes.at(6).toObject();
        circuit.remove("points");
        // Qt's JSON values are copied on access, so the changed axis has to be put back into the
        // array and the array back into the entry. Without these steps the points would still be
        // in the JSON.
        axes[6] = circuit;
        older.insert("axis-lib", axes);
        QVERIFY(target->fromJson(older));
        // The three points left by the earlier rounds must go, although the JSON does not mention
        // points. Absence is treated as an empty path here, not as "leave unchanged".
        QVERIFY(target->findAxisLib(6)->curveLib()->points().isEmpty());
        QCOMPARE(target->findAxisLib(0)->getSetting(1).toDouble(), 5000.0);
    }

    // A refused common part reads nothing and removes nothing.
    void refusedJsonKeepsEverything()
    {
        Library library;
        ObjectLib *entry = newEntry(library);
        // The link and the point are there to be lost: if reading cleared the contents before
        // checking the name, the counts below would be zero.
        entry->newLink();
        entry->findAxisLib(6)->curveLib()->newPoint();
        QJsonObject json = entryJson("x");
        json.remove("name");
        // A value that differs from the default of 250 reveals whether settings were applied
        // before the refusal.
        json.insert("premove", 1);
        QVERIFY(!entry->fromJson(json));
        QCOMPARE(entry->linkLibs().size(), 1);
        QCOMPARE(entry->findAxisLib(6)->curveLib()->points().size(), 1);
        QCOMPARE(entry->getSetting(0).toDouble(), 250.0);
    }

    void copyFromCopiesAll()
    {
        Library library;
        ObjectLib *source = newEntry(library);
        // Each part of the entry gets one value that differs from its default, so a part left out
        // of the copy shows up in the matching comparison below.
        source->setName("Truss");
        source->setSetting(1, 800);
        source->setSetting(3, "#00ff00");
        source->findAxisLib(3)->setSetting(2, 45);
        source->findAxisLib(6)->curveLib()->newPoint()->setY(12, false);
        LinkLib *link = source->newLink();
        link->setLinkType(5);
        link->setSetting(3, 2.5);
        source->meshCluster()->newMeshObject(false);
        ObjectLib *copy = newEntry(library);
        copy->copyFrom(source);
        QCOMPARE(copy->name(), QStringLiteral("Copy of Truss"));
        QCOMPARE(copy->getSetting(1).toDouble(), 800.0);
        QCOMPARE(copy->getSetting(3).toString(), QStringLiteral("#00ff00"));
        QCOMPARE(copy->findAxisLib(3)->getSetting(2).toDouble(), 45.0);
        QCOMPARE(copy->linkLibs().size(), 1);
        QCOMPARE(copy->linkLibs().at(0)->linkType(), 5);
        QCOMPARE(copy->linkLibs().at(0)->getSetting(3), 2.5);
        // The copy gets new uuids for its links, meshes and points, so the parts of both entries
        // can exist side by side and still be told apart. For points this differs from reading
        // JSON, which keeps them.
        QVERIFY(copy->linkLibs().at(0)->uuid() != link->uuid());
        QCOMPARE(copy->meshCluster()->meshObjects().size(), 1);
        QVERIFY(copy->meshCluster()->meshObjects().at(0)->uuid() !=
                source->meshCluster()->meshObjects().at(0)->uuid());
        const QList<InterPoint *> points = copy->findAxisLib(6)->curveLib()->points();
        QCOMPARE(points.size(), 1);
        QCOMPARE(points.at(0)->y(), 12.0);
        QVERIFY(points.at(0)->uuid() != source->findAxisLib(6)->curveLib()->points().at(0)->uuid());
    }

    // Removing a foreign template emits nothing; removing an own one emits
    // linkRemoved and deletes it only through the event loop.
    void removeLink()
    {
        Library library;
        ObjectLib *entry = newEntry(library);
        ObjectLib *other = newEntry(library);
        LinkLib *foreign = other->newLink();
        LinkLib *own = entry->newLink();
        QSignalSpy removed(entry, &ObjectLib::linkRemoved);
        QVERIFY(!entry->removeLink(foreign));
        QCOMPARE(removed.size(), 0);
        // A QPointer turns null when its object is deleted, so it can tell a link that was only
        // taken out of the list from one that is gone.
        QPointer<LinkLib> guard(own);
        // The uuid is read before the removal because the link must not be used once the event
        // loop has run.
        const QUuid uuid = own->uuid();
        QVERIFY(entry->removeLink(own));
        QCOMPARE(removed.size(), 1);
        // The second argument of the signal is the uuid, which receivers can still use after the
        // link has been deleted.
        QCOMPARE(removed.at(0).at(1).toUuid(), uuid);
        // The link still exists at this point but can no longer be found in the entry. Receivers
        // of the signal may thus use the pointer during the call, but must not keep it.
        QVERIFY(guard);
        QVERIFY(!entry->findLink(uuid));
        // The polling macro runs the event loop, and that is where the deferred deletion takes
        // place.
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 5000);
    }

    // Link lookups and the copy of a link.
    void linkLookups()
    {
        Library library;
        ObjectLib *entry = newEntry(library);
        LinkLib *a = entry->newLink();
        LinkLib *b = entry->newLink();
        b->setLinkType(2);
        QCOMPARE(entry->findLink(b->uuid()), b);
        QCOMPARE(entry->linkIndex(b->uuid()), 1);
        // An unknown uuid gives -1, which callers have to check before they use the result as a
        // list position.
        QCOMPARE(entry->linkIndex(QUuid::createUuid()), -1);
        QVERIFY(entry->containsLink(a));
        QCOMPARE(entry->indexOfLink(a), 0);
        QVERIFY(entry->copyLink(b));
        QCOMPARE(entry->linkLibs().size(), 3);
        // The copy is appended at the end and takes over the link type. Existing links keep their
        // positions.
        QCOMPARE(entry->linkLibs().at(2)->linkType(), 2);
        QSignalSpy modified(entry, &ObjectLib::linkModified);
        // The change is made on the link and observed on the entry, so the entry passes on the
        // changes of its links. The count is compared at once, without waiting.
        a->setSetting(0, 1.0);
        QCOMPARE(modified.size(), 1);
    }

    // Mesh object and path point edits report a change of the entry.
    void meshAndPointEditsReport_data()
    {
        QTest::addColumn<int>("what");
        QTest::newRow("point added") << 0;
        QTest::newRow("point moved") << 1;
        QTest::newRow("mesh added") << 2;
        QTest::newRow("mesh edited") << 3;
    }
    void meshAndPointEditsReport()
    {
        QFETCH(int, what);
        Library library;
        ObjectLib *entry = newEntry(library);
        InterPoint *point = entry->findAxisLib(6)->curveLib()->newPoint();
        MeshObject *mesh = entry->meshCluster()->newMeshObject(false);
        QSignalSpy changed(entry, &OneLib::settingsChanged);
        // The two additions above are changes too. Their report is awaited and cleared first, or
        // it would be mistaken for the one caused by the edit. The spy was created after the
        // additions and still must receive it, so it has to come through the event loop.
        QVERIFY(changed.wait(5000));
        changed.clear();
        const int version = entry->version();
        if (what == 0)
            entry->findAxisLib(6)->curveLib()->newPoint();
        else if (what == 1)
            point->setZ(40, false);
        else if (what == 2)
            entry->meshCluster()->newMeshObject(false);
        else
            mesh->setValue(MeshObject::DeformX, 3.0, false);
        QVERIFY(changed.wait(5000));
        // A single edit must raise the version by exactly one, even when several objects inside
        // the entry were involved in passing it on.
        QCOMPARE(entry->version(), version + 1);
    }

    void axisTypeKeys_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("back");
        const char *keys[] = {"x", "y", "z", "pitch", "tilt", "rotate", "circuit"};
        for (int type = 0; type < 7; ++type)
            QTest::newRow(keys[type]) << type << keys[type] << type;
        // Numbers outside 0 to 6 are written as "notset", and that key reads back as -1. Neither 7
        // nor -1 thus survives as a usable type.
        QTest::newRow("below") << -1 << "notset" << -1;
        QTest::newRow("above") << 7 << "notset" << -1;
    }
    void axisTypeKeys()
    {
        QFETCH(int, type);
        QFETCH(QString, key);
        QFETCH(int, back);
        QCOMPARE(AxisLib::typeKey(type), key);
        QCOMPARE(AxisLib::typeFromKey(key), back);
        // Keys are case-sensitive. No key in the table equals its upper-case form, so "X" or
        // "PITCH" is expected to give -1.
        QCOMPARE(AxisLib::typeFromKey(key.toUpper()), key == key.toUpper() ? back : -1);
        QCOMPARE(AxisLib::typeFromKey(QString()), -1);
    }

    void axisSettings_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("after");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same value") << 2 << QVariant(100.0) << QVariant(100.0) << QVariant(100.0) << true;
        // 10.004 equals 10.0 in hundredths, so the call is accepted and the old value stays.
        QTest::newRow("same hundredths") << 1 << QVariant(10.0) << QVariant(10.004) << QVariant(10.0) << true;
        QTest::newRow("no number") << 1 << QVariant(10.0) << QVariant("abc") << QVariant(10.0) << false;
        QTest::newRow("comma") << 3 << QVariant(2.0) << QVariant("1,5") << QVariant(2.0) << false;
        QTest::newRow("text number") << 3 << QVariant(2.0) << QVariant("1.5") << QVariant(1.5) << true;
        QTest::newRow("active") << 0 << QVariant(false) << QVariant(true) << QVariant(true) << true;
        // Index 15 is the first one outside. There is no earlier value to set, which the invalid
        // variant in "before" expresses.
        QTest::newRow("outside") << 15 << QVariant() << QVariant(5) << QVariant() << false;
    }
    // settingsChanged in every case, also when nothing was stored.
    void axisSettings()
    {
        QFETCH(int, index);
        QFETCH(QVariant, before);
        QFETCH(QVariant, value);
        QFETCH(QVariant, after);
        QFETCH(bool, accepted);
        AxisLib axis(3, nullptr);
        // The starting value is set before the spy exists, so its signal is not counted.
        if (before.isValid())
            axis.setSetting(index, before);
        QSignalSpy changed(&axis, &AxisLib::settingsChanged);
        QCOMPARE(axis.setSetting(index, value), accepted);
        // An axis template reports even a refused value, unlike the entry itself in
        // settingRules(). The signal is already there when the setter returns.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(axis.getSetting(index), after);
    }

    void axisJson()
    {
        AxisLib axis(3, nullptr);
        QJsonObject json = axis.toJson();
        QCOMPARE(json.value("type").toString(), QStringLiteral("pitch"));
        // The fallback is true, so an absent key would fail the comparison instead of passing as
        // false.
        QCOMPARE(json.value("active").toBool(true), false);
        QCOMPARE(json.size(), 17); // type, active, fourteen numbers, points
        for (const char *key : {"maxposition", "maxspeed", "maxaccel", "maxweight", "minposition", "minspeed",
                                "minaccel", "minweight", "estopdecel", "deadmandecel", "errordecel",
                                "manualspeed", "manualaccel", "manualdecel"}) {
            QVERIFY2(json.value(key).isDouble(), key);
            QCOMPARE(json.value(key).toDouble(), 0.0);
        }
        QSignalSpy changed(&axis, &AxisLib::settingsChanged);
        // Values of the wrong JSON type are ignored one by one: the text "100" and the number 1
        // for "active" change nothing, while 70 is stored in setting 11. The type in the JSON does
        // not change that of the axis.
        axis.fromJson(QJsonObject{{"maxspeed", "100"}, {"active", 1}, {"deadmandecel", 70}, {"type", "x"}});
        // Reading JSON emits no settingsChanged although a value was stored, so a receiver of that
        // signal does not learn of it from the axis.
        QCOMPARE(changed.size(), 0);
        QCOMPARE(axis.getSetting(2).toDouble(), 0.0);
        QCOMPARE(axis.getSetting(0).toBool(), false);
        QCOMPARE(axis.getSetting(11).toDouble(), 70.0);
        QCOMPARE(axis.type(), 3);
    }

    void axisCopy()
    {
        AxisLib source(0, nullptr);
        AxisLib target(5, nullptr);
        // Settings 1 to 14 become 10 to 140, so each has its own value and a swapped pair would be
        // noticed.
        for (int i = 1; i < AxisLib::SettingCount; ++i)
            source.setSetting(i, i * 10);
        source.curveLib()->newPoint();
        QSignalSpy changed(&target, &AxisLib::settingsChanged);
        target.copyFrom(&source);
        // One signal for each of the 15 settings, including "active", which is false on both
        // sides. This follows from the setter reporting unchanged values too.
        QCOMPARE(changed.size(), 15);
        QCOMPARE(target.type(), 5);
        // Copying an axis leaves out its path points and its type. ObjectLib::copyFrom() does
        // bring the points over, as copyFromCopiesAll() shows.
        QVERIFY(target.curveLib()->points().isEmpty());
        for (int i = 1; i < AxisLib::SettingCount; ++i)
            QCOMPARE(target.getSetting(i).toDouble(), i * 10.0);
    }

    void curvePoints()
    {
        CurveLib curve;
        QSignalSpy added(&curve, &CurveLib::pointAdded);
        QSignalSpy reordered(&curve, &CurveLib::pointReordered);
        InterPoint *p = curve.newPoint();
        InterPoint *q = curve.newPoint();
        InterPoint *r = curve.newPoint();
        QCOMPARE(added.size(), 3);
        QVERIFY(p->uuid() != q->uuid());
        QCOMPARE(p->x(), 0.0);
        QCOMPARE(curve.findPoint(q->uuid()), q);
        // The target is the position in the finished list: moving the first of p, q, r from 0 to 2
        // gives q, r, p. The signal carries the point and both positions.
        curve.movePoint(p, 0, 2);
        QCOMPARE(curve.points(), QList<InterPoint *>({q, r, p}));
        QCOMPARE(reordered.size(), 1);
        QCOMPARE(reordered.at(0).at(0).value<InterPoint *>(), p);
        QCOMPARE(reordered.at(0).at(1).toInt(), 0);
        QCOMPARE(reordered.at(0).at(2).toInt(), 2);

        bool listedWhenRemoved = false;
        const QUuid uuid = r->uuid();
        // The lambda looks the point up while the signal is being emitted. Receivers can therefore
        // still get at the point by its uuid, because it leaves the list only afterwards.
        connect(&curve, &CurveLib::pointRemoved, this,
                [&](QUuid removed) { listedWhenRemoved = removed == uuid && curve.findPoint(uuid); });
        QPointer<InterPoint> guard(r);
        curve.removePoint(r);
        QVERIFY(listedWhenRemoved);
        // A removed point is deleted before removePoint() returns, not later as a link is. The
        // pointer r must not be used from here on.
        QVERIFY(!guard);
        QCOMPARE(curve.points(), QList<InterPoint *>({q, p}));

        CurveLib read;
        // The middle element has no uuid and is skipped, and the valid one after it is still read.
        read.fromJson(QJsonObject{{"points", QJsonArray{q->toJson(), QJsonObject{{"x", 1}}, p->toJson()}}});
        QCOMPARE(read.points().size(), 2);
        // Equal JSON means that uuids, coordinates and order all came through the reading
        // unchanged.
        QCOMPARE(read.toJson(), curve.toJson());
    }

    void linkTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        const char *keys[] = {"wire-link",    "direct-x",    "direct-y",      "direct-z",
                              "direct-pitch", "direct-tilt", "direct-rotate", "direct-circuit"};
        const char *labels[] = {"Wire Link",          "Direct from X",      "Direct from Y",
                                "Direct from Z",      "Direct from Pitch",  "Direct from Tilt",
                                "Direct from Rotate", "Direct from Circuit"};
        // The index in both tables is the link type, so the tables must keep the same order, with
        // the wire link at 0.
        for (int type = 0; type < 8; ++type)
            QTest::newRow(keys[type]) << type << keys[type] << labels[type];
    }
    void linkTypes()
    {
        QFETCH(int, type);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QCOMPARE(LinkLib::linkTypeKey(type), key);
        QCOMPARE(LinkLib::linkTypeFromKey(key), type);
        QCOMPARE(LinkLib::linkTypeLabel(type), label);
        QCOMPARE(LinkLib::linkTypeFromIndex(type), type);
    }

    void linkEdges_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("key outside") << "key";
        QTest::newRow("capital key") << "capital";
        QTest::newRow("index outside") << "index";
        QTest::newRow("setting twice") << "twice";
        QTest::newRow("setting outside") << "outside";
        QTest::newRow("same type") << "type";
        QTest::newRow("string value") << "string";
        QTest::newRow("unknown type key") << "unknown";
        QTest::newRow("copy of equal") << "copy";
    }
    void linkEdges()
    {
        QFETCH(QString, what);
        LinkLib link(nullptr);
        // The spy is created before the branches, so each one counts the signals from a fresh
        // link.
        QSignalSpy changed(&link, &LinkLib::settingsChanged);
        if (what == "key") {
            // Zero is both the wire link and the answer to anything unknown: key, capital letter
            // or index. A caller cannot tell the two cases apart from the result.
            QCOMPARE(LinkLib::linkTypeKey(9), QStringLiteral("wire-link"));
        } else if (what == "capital") {
            QCOMPARE(LinkLib::linkTypeFromKey("Direct-x"), 0);
        } else if (what == "index") {
            QCOMPARE(LinkLib::linkTypeFromIndex(-1), 0);
            QCOMPARE(LinkLib::linkTypeFromIndex(8), 0);
        } else if (what == "twice") {
            QVERIFY(link.setSetting(6, 2.5));
            // The second call succeeds without a signal because the value is already stored. An
            // axis template would report both calls.
            QVERIFY(link.setSetting(6, 2.5));
            QCOMPARE(changed.size(), 1);
        } else if (what == "outside") {
            QVERIFY(!link.setSetting(7, 1.0));
            QCOMPARE(link.getSetting(7), 0.0);
            QCOMPARE(changed.size(), 0);
        } else if (what == "type") {
            link.setLinkType(0);
            // Unlike setSetting(), setLinkType() reports even when the type stays the same.
            QCOMPARE(changed.size(), 1);
        } else if (what == "string") {
            QJsonObject json = linkJson("direct-y", 4);
            // One number given as text rejects the whole element. The valid 4 for setting 0 and
            // the type "direct-y" are not stored either, so a link is not left half read.
            json.insert("offset", "5");
            QVERIFY(!link.fromJson(json));
            QCOMPARE(changed.size(), 0);
            QCOMPARE(link.getSetting(0), 0.0);
            QCOMPARE(link.linkType(), 0);
        } else if (what == "unknown") {
            // The type is set to 3 beforehand so that the 0 found afterwards must come from the
            // unknown key. The numbers are still read: 4 + 2 = 6 in setting 2.
            link.setLinkType(3);
            QVERIFY(link.fromJson(linkJson("sideways", 4)));
            QCOMPARE(link.linkType(), 0);
            QCOMPARE(link.getSetting(2), 6.0);
        } else if (what == "copy") {
            LinkLib other(nullptr);
            // Both links hold the same values, yet the copy is reported, and once for the whole
            // copy instead of once per setting.
            link.copyFrom(&other);
            QCOMPARE(changed.size(), 1);
        }
    }

    void linkJsonForms()
    {
        LinkLib link(nullptr);
        QJsonObject json = link.toJson(false);
        QCOMPARE(json.value("directMotion").toString(), QStringLiteral("wire-link"));
        QCOMPARE(json.value("link_uuid").toString(), Utils::uuidToText(link.uuid()));
        // Seven numbers, the type key and the uuid. With the argument true the uuid is left out.
        QCOMPARE(json.size(), 9);
        QVERIFY(!link.toJson(true).contains("link_uuid"));
        link.setLinkType(6);
        for (int i = 0; i < LinkLib::SettingCount; ++i)
            link.setSetting(i, i * 1.5);
        LinkLib other(nullptr);
        QVERIFY(other.fromJson(link.toJson(false)));
        // The forms without the uuid are compared, since reading leaves the other link with its
        // own uuid and the full forms would differ.
        QCOMPARE(other.toJson(true), link.toJson(true));
        QVERIFY(other.uuid() != link.uuid());
        // "childLocationX" is setting 3, so it holds 3 * 1.5 = 4.5.
        QCOMPARE(link.toJson(false).value("childLocationX").toDouble(), 4.5);
        // The wanted link is placed second, so the search has to pass over one that does not
        // match.
        QList<LinkLib *> list{&other, &link};
        QCOMPARE(LinkLib::findByUuid(link.uuid(), list), &link);
        QVERIFY(!LinkLib::findByUuid(QUuid::createUuid(), list));
    }
};

// Provides the application object whose event loop the waiting tests need. The include below
// brings in the meta-object code for the test class defined in this source file.
QTEST_MAIN(ObjectLibTest)
#include "tst_objectlib.moc"
