/*
 * Drives a library IO entry through its calls and compares what it returns, stores and signals.
 * Before each test, init() makes a new Library with one entry named "Rig" and ties four of its
 * signals to m_events, so a test can check the order of additions and removals as plain text.
 * Settings, datablock fields and cell fields are addressed by number, and values go in as
 * variants, so many checks are about what a wrong type or index does. The tests that check
 * defaults, refused values and JSON transfer make a local Library instead and leave the recorded
 * entry alone.
 */
#include <QtTest>

#include "core/utils.h"
#include "io/iocommon.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <memory>

// The IO device entry of the library: its three settings with their
// checks, its datablocks and cells as the IO entry editor changes them
// (with the signals it follows), and its JSON form in and out of the
// library.
class IOLibTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Library> m_library;
    // Borrowed from m_library and not deleted here: cleanup() resets only the library, so the
    // pointer must not be used after it.
    IOLib *m_entry = nullptr;
    // One line per signal, a sign and D or C followed by the name, in the order of arrival. A test
    // that looks only at later steps clears it first.
    QStringList m_events;

    // The lambdas look up the name when the signal fires, so a label has to be in m_names before
    // the removal it should appear in. An addition is logged before the caller has the new uuid
    // and therefore shows the uuid itself. For cells only the second uuid, the cell's, is logged.
    void record(IOLib *entry)
    {
        connect(entry, &IOLib::datablockAdded, this, [this](const QUuid &d) { m_events << "+D " + name(d); });
        connect(entry, &IOLib::datablockRemoved, this,
                [this](const QUuid &d) { m_events << "-D " + name(d); });
        connect(entry, &IOLib::cellAdded, this,
                [this](const QUuid &, const QUuid &c) { m_events << "+C " + name(c); });
        connect(entry, &IOLib::cellRemoved, this,
                [this](const QUuid &, const QUuid &c) { m_events << "-C " + name(c); });
    }
    // Uuids differ on each run, so tests that compare removal order give them short labels here. A
    // uuid without a label is logged as its own text.
    QMap<QUuid, QString> m_names;
    QString name(const QUuid &uuid) const { return m_names.value(uuid, uuid.toString()); }

private slots:
    void init()
    {
        m_library = std::make_unique<Library>();
        // The cast is unchecked; libraryMakesIoEntries() verifies with qobject_cast that this call
        // gives an IOLib.
        m_entry = static_cast<IOLib *>(m_library->createOneLib(OneLib::IOLib));
        m_entry->setName("Rig");
        m_events.clear();
        m_names.clear();
        // Connected last, so creating and naming the entry leaves no line in the log.
        record(m_entry);
    }
    void cleanup() { m_library.reset(); }

    void newEntryJson()
    {
        const QJsonObject json = m_entry->toJson();
        // The count catches a key that is added or lost even when the values compared below still
        // match.
        QCOMPARE(json.size(), 10);
        QCOMPARE(json.value("ip").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(json.value("port").toDouble(), 502.0);
        QCOMPARE(json.value("protocol").toString(), QStringLiteral("modbus"));
        QCOMPARE(json.value("datablocks").toArray(), QJsonArray());
        QVERIFY(m_entry->isModbus() && !m_entry->isMqtt() && !m_entry->isTracking());
    }

    // Choosing pozyx on an entry without datablocks creates one with fixed starting values. Later
    // switches find that datablock and add no second one, even on the way back from mqtt.
    void pozyxAddsOneDatablock()
    {
        QVERIFY(m_entry->setSetting(2, "pozyx"));
        QCOMPARE(m_entry->datablockUuids().size(), 1);
        const QUuid block = m_entry->datablockUuids().first();
        // The block has no label in m_names, so the expected line holds its uuid text. Comparing
        // the whole list also proves that nothing else was signalled.
        QCOMPARE(m_events, QStringList{"+D " + block.toString()});
        QCOMPARE(m_entry->getDatablockInformation(1, block).toString(), QStringLiteral("holding-register"));
        QCOMPARE(m_entry->getDatablockInformation(2, block).toInt(), 1);
        QCOMPARE(m_entry->getDatablockInformation(3, block).toInt(), 1);
        QCOMPARE(m_entry->getDatablockInformation(4, block).toString(), QStringLiteral("#"));
        QVERIFY(m_entry->isTracking());
        // Setting the value that is already there still returns true.
        QVERIFY(m_entry->setSetting(2, "pozyx"));
        QVERIFY(m_entry->setSetting(2, "mqtt"));
        QVERIFY(m_entry->setSetting(2, "pozyx"));
        QCOMPARE(m_entry->datablockUuids().size(), 1);
        // JSON naming pozyx brings its own datablocks: none is added.
        IOLib *other = static_cast<IOLib *>(m_library->createOneLib(OneLib::IOLib));
        // Starting from the entry's own JSON makes the protocol and the missing datablocks the
        // only differences.
        QJsonObject json = other->toJson();
        json.insert("protocol", "pozyx");
        json.remove("datablocks");
        QVERIFY(other->fromJson(json));
        QCOMPARE(other->getSetting(2).toString(), QStringLiteral("pozyx"));
        QVERIFY(other->datablocks().isEmpty());
    }

    // A new datablock takes over fields 0 and 1 of the last one and continues field 2 by one, here
    // from 7 to 8. Fields 3 and 4 start afresh: 4 becomes 1 and "rig/#" becomes "#".
    void datablockInheritsFromTheLast()
    {
        const QUuid first = m_entry->addDatablock();
        m_entry->setDatablockInformation(0, true, first);
        m_entry->setDatablockInformation(1, "input-register", first);
        // Text that reads as an integer is accepted for this field.
        m_entry->setDatablockInformation(2, "7", first);
        m_entry->setDatablockInformation(3, 4, first);
        m_entry->setDatablockInformation(4, "rig/#", first);
        // The expected message must be announced before the call that logs it, and QtTest fails
        // the test if it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is no integer; kept"));
        m_entry->setDatablockInformation(2, "seven", first);
        QCOMPARE(m_entry->getDatablockInformation(2, first).toInt(), 7);
        const QUuid second = m_entry->addDatablock();
        QCOMPARE(m_entry->getDatablockInformation(0, second).toBool(), true);
        QCOMPARE(m_entry->getDatablockInformation(1, second).toString(), QStringLiteral("input-register"));
        QCOMPARE(m_entry->getDatablockInformation(2, second).toInt(), 8);
        QCOMPARE(m_entry->getDatablockInformation(3, second).toInt(), 1);
        QCOMPARE(m_entry->getDatablockInformation(4, second).toString(), QStringLiteral("#"));
        // An unknown type name does not keep the old value as a bad number does: the inherited
        // "input-register" turns into "holding-register".
        m_entry->setDatablockInformation(1, "coil", second);
        QCOMPARE(m_entry->getDatablockInformation(1, second).toString(), QStringLiteral("holding-register"));
    }

    // Field 1 of a cell is built from the entry's name, the datablock's field 2 and the cell's
    // place, counted from one. A new cell copies the format of the one before it but not its unit.
    void cellsNamedByPosition()
    {
        const QUuid block = m_entry->addDatablock();
        m_entry->setDatablockInformation(2, 7, block);
        const QUuid first = m_entry->addCell(block);
        QCOMPARE(m_entry->getCellInformation(0, block, first).toString(), QStringLiteral("int16"));
        // The wider format shows that the number counts cells: the next cell is still 2.
        m_entry->setCellInformation(0, "array3-32", block, first);
        m_entry->setCellInformation(2, "mm", block, first);
        const QUuid second = m_entry->addCell(block);
        QCOMPARE(m_entry->getCellInformation(1, block, first).toString(), QStringLiteral("Rig - D7 :  1"));
        // This overload finds the cell without being given its datablock.
        QCOMPARE(m_entry->getCellInformation(1, second).toString(), QStringLiteral("Rig - D7 :  2"));
        QCOMPARE(m_entry->getCellInformation(0, block, second).toString(), QStringLiteral("array3-32"));
        QCOMPARE(m_entry->getCellInformation(2, block, second).toString(), QString());
        QCOMPARE(m_entry->cellUuids(block), (QList<QUuid>{first, second}));
        // An unknown datablock gets no cell, and the caller sees a null uuid.
        QCOMPARE(m_entry->addCell(QUuid::createUuid()), QUuid());
    }

    void removalsLastFirst()
    {
        const QUuid block = m_entry->addDatablock();
        m_names[block] = "block";
        // addCell() has to return before its cell can be labelled, so the "+C" lines carry raw
        // uuids; the log is cleared before the removal that is compared.
        for (const char *cell : {"a", "b", "c"})
            m_names[m_entry->addCell(block)] = QLatin1String(cell);
        m_events.clear();
        m_entry->removeDatablock(block);
        // The cells go from the last to the first and the datablock after them, so a listener
        // still knows the datablock while its cells leave.
        QCOMPARE(m_events, (QStringList{"-C c", "-C b", "-C a", "-D block"}));
        QVERIFY(m_entry->datablocks().isEmpty());
        m_events.clear();
        // A second removal of the same datablock is silent, as the log compared below shows.
        // Removing a cell that never existed is still signalled.
        m_entry->removeDatablock(block);
        const QUuid stray = QUuid::createUuid();
        m_names[stray] = "stray";
        m_entry->removeCell(block, stray);
        QCOMPARE(m_events, QStringList{"-C stray"});
    }

    // A newer version of the entry (an online update) replaces the
    // datablocks: each is there once, the old ones signalled out.
    void newerVersionKeepsEachDatablockOnce()
    {
        const QUuid one = m_entry->addDatablock();
        m_entry->addCell(one);
        const QUuid two = m_entry->addDatablock();
        // Gives the delayed change report of the setup time to pass before the JSON and the
        // version are read.
        QTest::qWait(200);
        QJsonObject json = m_entry->toJson();
        // One above the current version, so the import takes the JSON as newer than the entry.
        json.insert("version", m_entry->version() + 1);
        QJsonArray blocks = json.value("datablocks").toArray();
        // A datablock without a uuid is skipped with a warning while the two good ones are still
        // taken.
        blocks.append(QJsonObject{{"topic", "no uuid"}});
        json.insert("datablocks", blocks);
        m_events.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("without \"datablock-uuid\""));
        QCOMPARE(m_library->importJsonArray(QJsonArray{json}), 1);
        QCOMPARE(m_entry->datablockUuids(), (QList<QUuid>{one, two}));
        QCOMPARE(m_entry->cellUuids(one).size(), 1);
        // Both datablocks keep their uuids yet are signalled out and in again. filter() matches
        // anywhere in a line but respects case, and uuid text has lower-case hex digits, so "-D"
        // finds only removals.
        QCOMPARE(m_events.filter("+D").size(), 2);
        QCOMPARE(m_events.filter("-D").size(), 2);
    }

    void copyTakesTheNameOnly()
    {
        // The host and protocol differ from the defaults, so a copied setting would show. The
        // pozyx choice also adds a datablock that must not appear in the copy.
        m_entry->setSetting(0, "127.0.0.5");
        m_entry->setSetting(2, "pozyx");
        auto *copy = static_cast<IOLib *>(m_library->copyOneLib(OneLib::IOLib, m_entry));
        QCOMPARE(copy->name(), QStringLiteral("Copy of Rig"));
        QCOMPARE(copy->getSetting(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(copy->getSetting(1).toInt(), 502);
        QCOMPARE(copy->getSetting(2).toString(), QStringLiteral("modbus"));
        QVERIFY(copy->datablocks().isEmpty());
    }

    void libraryMakesIoEntries()
    {
        Library library;
        auto *entry = qobject_cast<IOLib *>(library.createOneLib(OneLib::IOLib));
        QVERIFY(entry);
        QCOMPARE(entry->getSetting(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(entry->getSetting(1).toInt(), 502);
        QCOMPARE(entry->getSetting(2).toString(), QStringLiteral("modbus"));
        // Reading with an index outside 0 to 2 gives the protocol, although writing with index 3
        // is refused.
        QCOMPARE(entry->getSetting(7).toString(), QStringLiteral("modbus"));
        QVERIFY(entry->datablocks().isEmpty());
    }

    // For a refused value, "shown" is the default that must survive. The last row's "shown" is not
    // compared, because only indexes up to 2 are read back.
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
        // The largest port is 65535, so this is the first value above the range.
        QTest::newRow("port too large") << 1 << QVariant(65536) << false << "502";
        QTest::newRow("port letters") << 1 << QVariant("abc") << false << "502";
        QTest::newRow("port empty") << 1 << QVariant("") << false << "502";
        // A fraction is refused instead of being rounded, while blanks around a whole number, as
        // in the next row, are dropped.
        QTest::newRow("port fraction") << 1 << QVariant("1883.5") << false << "502";
        QTest::newRow("port with blanks") << 1 << QVariant(" 1885 ") << true << "1885";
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
        // A refused value for one of the three settings logs a warning; for another index the test
        // expects none.
        if (!taken && index <= 2)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^IO library entry"));
        QCOMPARE(entry->setSetting(index, value), taken);
        // A change is reported once, after the entry's short change delay.
        if (taken) {
            QVERIFY(changed.wait(5000));
        } else {
            // Time for a report to arrive that should not come, since a count of zero read at once
            // would prove nothing.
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
        // The test keeps this pointer after the entry has taken the datablock and compares the
        // imported uuids with it.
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
        // Only the entry gets a new uuid; the datablock and the cell must arrive with their old
        // ones.
        other.insert("uuid", Utils::uuidToText(QUuid::createUuid()));
        other.insert("version", 3); // an entry that was saved
        Library second;
        QCOMPARE(second.importJsonArray(QJsonArray{other}), 1);
        // value(0) gives null for an empty list, so a failed import ends at the check below and
        // not in a crash.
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

    // Each row puts one unusable key over otherwise good JSON. A port as text is refused here,
    // although setSetting() takes it.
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
        // Differs from the default 502, so a port that was kept can be told from one that was
        // reset.
        entry->setSetting(1, 1502);
        auto *datablock = new IOCommon::Datablock;
        entry->appendDatablock(datablock);
        // An array replaces the datablocks even if none of its items is usable: the object without
        // a uuid and the 5 leave zero. An object in place of the array is ignored and leaves the
        // one.
        const bool replacesBlocks = keys.value("datablocks").isArray();
        QJsonObject json = entry->toJson();
        for (auto it = keys.begin(); it != keys.end(); ++it)
            json.insert(it.key(), it.value());
        // A bad key does not make the whole call fail; the remaining keys are still read.
        QVERIFY(entry->fromJson(json));
        QCOMPARE(entry->getSetting(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(entry->getSetting(1).toInt(), 1502);
        QCOMPARE(entry->getSetting(2).toString(), QStringLiteral("modbus"));
        QCOMPARE(entry->datablocks().size(), replacesBlocks ? 0 : 1);
    }
};

QTEST_MAIN(IOLibTest)
#include "tst_iolib.moc"
