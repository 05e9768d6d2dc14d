// test-labels: unit
#include <QtTest>

#include "core/utils.h"
#include "motion/axis.h"
#include "motion/library/axislib.h"
#include "motion/library/curvelib.h"
#include "motion/library/library.h"
#include "motion/library/linklib.h"
#include "motion/library/objectlib.h"
#include "motion/meshcluster.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

// The object entry of the library (kind 1) and its axis and link
// templates: what the construct editor reads when it applies an entry.
class ObjectLibTest : public QObject
{
    Q_OBJECT

private slots:
    // The library makes object entries of their own class, with a mesh
    // cluster; imported entries take their delays.
    void libraryMakesObjectEntries()
    {
        Library library;
        auto *entry = qobject_cast<ObjectLib *>(library.createOneLib(OneLib::ObjectLib));
        QVERIFY(entry);
        QVERIFY(entry->meshCluster());
        QCOMPARE(entry->getSetting(0).toDouble(), 500.0);
        QCOMPARE(entry->getSetting(1).toDouble(), 5000.0);
        QVERIFY(!entry->getSetting(2).isValid());
        QVERIFY(!qobject_cast<ObjectLib *>(library.createOneLib(OneLib::ConfigLib)));

        const QString uuid = Utils::uuidToText(QUuid::createUuid());
        QCOMPARE(library.importJsonArray(QJsonArray{QJsonObject{{"uuid", uuid},
                                                                {"libtype", "objectlib"},
                                                                {"version", 3},
                                                                {"name", "Wagon"},
                                                                {"premove", 120},
                                                                {"postmove", "soon"}}}),
                 1);
        auto *imported =
            qobject_cast<ObjectLib *>(library.findOneLib(OneLib::ObjectLib, Utils::textToUuid(uuid)));
        QVERIFY(imported);
        QCOMPARE(imported->getSetting(0).toDouble(), 120.0);
        QCOMPARE(imported->getSetting(1).toDouble(), 5000.0); // no number: kept
        QCOMPARE(imported->toJson().value("premove").toDouble(), 120.0);
    }

    void refusedValues_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("no number") << 0 << QVariant(QStringLiteral("abc"));
        QTest::newRow("infinite") << 1 << QVariant(std::numeric_limits<double>::infinity());
        QTest::newRow("not a number") << 0 << QVariant(std::nan(""));
        QTest::newRow("index outside") << 2 << QVariant(5.0);
    }
    // An entry, an axis template and a link template keep their values
    // when given one they cannot hold.
    void refusedValues()
    {
        QFETCH(int, index);
        QFETCH(QVariant, value);
        Library library;
        auto *entry = qobject_cast<ObjectLib *>(library.createOneLib(OneLib::ObjectLib));
        QSignalSpy changed(entry, &OneLib::settingsChanged);
        QVERIFY(!entry->setSetting(index, value));
        QCOMPARE(changed.size(), 0);
        AxisLib *axis = entry->addAxisLib(Axis::Z);
        if (index < 2) {
            QVERIFY(!axis->setSetting(index + 1, value));
            QCOMPARE(axis->getSetting(index + 1).toDouble(), 0.0);
        }
        LinkLib *link = entry->addLinkLib();
        bool isNumber = false;
        const double number = value.toDouble(&isNumber);
        if (isNumber && index < 2) {
            QVERIFY(!link->setSetting(index, number));
            QCOMPARE(link->getSetting(index), 0.0);
        }
        QVERIFY(!link->setSetting(LinkLib::SettingCount, 1.0));
        QVERIFY(!axis->setSetting(AxisLib::SettingCount, 1.0));
    }

    // The first template of a type counts; none for a type without one.
    void findAxisLibTakesTheFirst()
    {
        Library library;
        auto *entry = qobject_cast<ObjectLib *>(library.createOneLib(OneLib::ObjectLib));
        AxisLib *first = entry->addAxisLib(Axis::Circuit);
        entry->addAxisLib(Axis::Circuit);
        entry->addAxisLib(Axis::X)->setSetting(Axis::Active, true);
        QCOMPARE(entry->findAxisLib(Axis::Circuit), first);
        QVERIFY(!entry->findAxisLib(Axis::Pitch));
        QCOMPARE(entry->findAxisLib(Axis::X)->getSetting(Axis::Active).toBool(), true);
        QVERIFY(first->curveLib());
        QVERIFY(first->curveLib()->points().isEmpty());
    }

    void linkTypeKeys_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("key");
        const char *keys[] = {"wire-link",    "direct-x",    "direct-y",      "direct-z",
                              "direct-pitch", "direct-tilt", "direct-rotate", "direct-circuit"};
        for (int type = 0; type < 8; ++type)
            QTest::newRow(keys[type]) << type << keys[type];
        QTest::newRow("outside") << 8 << "wire-link";
    }
    void linkTypeKeys()
    {
        QFETCH(int, type);
        QFETCH(QString, key);
        QCOMPARE(LinkLib::linkTypeKey(type), key);
    }

    // The template's JSON is what a link reads: seven numbers and the type
    // key, the uuid only when asked for.
    void linkJson()
    {
        LinkLib link(nullptr);
        link.setLinkType(6);
        for (int i = 0; i < LinkLib::SettingCount; ++i)
            QVERIFY(link.setSetting(i, i * 1.5));
        const QJsonObject with = LinkLib::toJson(&link, false);
        QCOMPARE(with.value("link_uuid").toString(), Utils::uuidToText(link.uuid()));
        QCOMPARE(with.value("directMotion").toString(), QStringLiteral("direct-rotate"));
        QCOMPARE(with.value("childLocationX").toDouble(), 4.5);
        QCOMPARE(with.value("offset").toDouble(), 9.0);
        QCOMPARE(with.size(), 9);
        const QJsonObject without = LinkLib::toJson(&link, true);
        QVERIFY(!without.contains("link_uuid"));
        QCOMPARE(without.size(), 8);
        QVERIFY(LinkLib::toJson(nullptr, false).isEmpty());
        link.setLinkType(12);
        QCOMPARE(link.linkType(), 0);
    }
};

QTEST_MAIN(ObjectLibTest)
#include "tst_objectlib.moc"
