#include <QtTest>

#include "core/utils.h"
#include "io/iocommon.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"

#include <QJsonArray>
#include <QSignalSpy>

// The IO device entry of the library: its three settings with their
// checks, its datablocks, and its JSON form in and out of the library.
class IOLibTest : public QObject
{
    Q_OBJECT

private slots:
    void libraryMakesIoEntries()
    {
        Library library;
        auto *entry = qobject_cast<IOLib *>(library.createOneLib(OneLib::IOLib));
        QVERIFY(entry);
        QCOMPARE(entry->getSetting(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(entry->getSetting(1).toInt(), 502);
        QCOMPARE(entry->getSetting(2).toString(), QStringLiteral("modbus"));
        QCOMPARE(entry->getSetting(7).toString(), QStringLiteral("modbus"));
        QVERIFY(entry->datablocks().isEmpty());
    }

    void settingsRefuseWhatIsNoSetting_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("shown");
        QTest::newRow("host") << 0 << QVariant("127.0.0.7") << true << "127.0.0.7";
        QTest::newRow("empty host") << 0 << QVariant("  ") << false << "127.0.0.1";
        QTest::newRow("port") << 1 << QVariant(1883) << true << "1883";
        QTest::newRow("port as text") << 1 << QVariant("1884") << true << "1884";
        QTest::newRow("port zero") << 1 << QVariant(0) << false << "502";
        QTest::newRow("port too large") << 1 << QVariant(65536) << false << "502";
        QTest::newRow("port letters") << 1 << QVariant("abc") << false << "502";
        QTest::newRow("protocol") << 2 << QVariant("mpr-dk") << true << "mpr-dk";
        QTest::newRow("unknown protocol") << 2 << QVariant("modbus-x") << false << "modbus";
        QTest::newRow("other index") << 3 << QVariant("x") << false << "";
    }
    void settingsRefuseWhatIsNoSetting()
    {
        QFETCH(int, index);
        QFETCH(QVariant, value);
        QFETCH(bool, taken);
        QFETCH(QString, shown);
        Library library;
        auto *entry = static_cast<IOLib *>(library.createOneLib(OneLib::IOLib));
        QSignalSpy changed(entry, &OneLib::settingsChanged);
        QCOMPARE(entry->setSetting(index, value), taken);
        // A change is reported once, after the entry's short change delay.
        if (taken) {
            QVERIFY(changed.wait(5000));
        } else {
            QTest::qWait(150);
        }
        QCOMPARE(changed.count(), taken ? 1 : 0);
        if (index <= 2)
            QCOMPARE(entry->getSetting(index).toString(), shown);
    }

    void jsonRoundTripKeepsDatablocksAndCells()
    {
        Library library;
        auto *source = static_cast<IOLib *>(library.createOneLib(OneLib::IOLib));
        source->setSetting(0, QStringLiteral("127.0.0.9"));
        source->setSetting(1, 1502);
        source->setSetting(2, QStringLiteral("mqtt"));
        auto *datablock = new IOCommon::Datablock;
        datablock->topic = QStringLiteral("rig/#");
        auto *cell = new IOCommon::Cell;
        cell->name = QStringLiteral("load");
        cell->format = IOCommon::Array3;
        datablock->cells << cell;
        QVERIFY(source->appendDatablock(datablock));
        // The same datablock twice is refused.
        auto *twin = IOCommon::datablockFromJson(IOCommon::datablockToJson(datablock, false));
        QVERIFY(!source->appendDatablock(twin));
        QCOMPARE(source->datablocks().size(), 1);

        const QJsonObject json = source->toJson();
        QCOMPARE(json.value("libtype").toString(), QStringLiteral("iolib"));
        QJsonObject other = json;
        other.insert("uuid", Utils::uuidToText(QUuid::createUuid()));
        other.insert("version", 3); // an entry that was saved
        Library second;
        QCOMPARE(second.importJsonArray(QJsonArray{other}), 1);
        auto *copy = qobject_cast<IOLib *>(second.libsOfType(OneLib::IOLib).value(0));
        QVERIFY(copy);
        QCOMPARE(copy->getSetting(0).toString(), QStringLiteral("127.0.0.9"));
        QCOMPARE(copy->getSetting(1).toInt(), 1502);
        QCOMPARE(copy->getSetting(2).toString(), QStringLiteral("mqtt"));
        QCOMPARE(copy->datablocks().size(), 1);
        QCOMPARE(copy->datablocks().first()->uuid, datablock->uuid);
        QCOMPARE(copy->datablocks().first()->topic, QStringLiteral("rig/#"));
        QCOMPARE(copy->datablocks().first()->cells.first()->uuid, cell->uuid);
        QCOMPARE(copy->datablocks().first()->cells.first()->format, IOCommon::Array3);
    }

    void badKeysLeaveTheirFields_data()
    {
        QTest::addColumn<QJsonObject>("keys");
        QTest::newRow("port text") << QJsonObject{{"port", "1883"}};
        QTest::newRow("port out of range") << QJsonObject{{"port", 70000}};
        QTest::newRow("port fraction") << QJsonObject{{"port", 1883.5}};
        QTest::newRow("ip number") << QJsonObject{{"ip", 12}};
        QTest::newRow("protocol unknown") << QJsonObject{{"protocol", "serial"}};
        QTest::newRow("datablocks object") << QJsonObject{{"datablocks", QJsonObject()}};
        QTest::newRow("datablock without uuid")
            << QJsonObject{{"datablocks", QJsonArray{QJsonObject{{"topic", "x"}}, 5}}};
    }
    void badKeysLeaveTheirFields()
    {
        QFETCH(QJsonObject, keys);
        Library library;
        auto *entry = static_cast<IOLib *>(library.createOneLib(OneLib::IOLib));
        entry->setSetting(1, 1502);
        auto *datablock = new IOCommon::Datablock;
        entry->appendDatablock(datablock);
        const bool replacesBlocks = keys.value("datablocks").isArray();
        QJsonObject json = entry->toJson();
        for (auto it = keys.begin(); it != keys.end(); ++it)
            json.insert(it.key(), it.value());
        QVERIFY(entry->fromJson(json));
        QCOMPARE(entry->getSetting(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(entry->getSetting(1).toInt(), 1502);
        QCOMPARE(entry->getSetting(2).toString(), QStringLiteral("modbus"));
        QCOMPARE(entry->datablocks().size(), replacesBlocks ? 0 : 1);
    }
};

QTEST_MAIN(IOLibTest)
#include "tst_iolib.moc"
