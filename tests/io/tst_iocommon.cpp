/*
 * Checks the conversions and lookups that work without a device: enum values to keys, labels and
 * back, datablocks and cells to and from JSON, and searches over a plain list of datablock
 * pointers. No IO object is built; only its static functions for output modes are called. A theme
 * runs through the tests: bad input raises no error but gives a fixed default, so the expected
 * values document those defaults. Functions ending in _data supply the rows for the function of
 * the same name, which Qt Test runs once per row.
 */
#include <QtTest>

#include "core/utils.h"
#include "io/io.h"
#include "io/iocommon.h"

#include <memory>

// The IO vocabulary: names, JSON reading and the lookups over a datablock list.
class IOCommonTest : public QObject
{
    Q_OBJECT

    using Datablock = IOCommon::Datablock;
    using Cell = IOCommon::Cell;

    static QString text(const QUuid &uuid) { return Utils::uuidToText(uuid); }

    // Allocates a cell for the caller to put into a datablock's cell list. The uuid is not set
    // here: a new Cell brings its own, which the tests read back.
    static Cell *cell(IOCommon::CellFormat format, const QString &name)
    {
        auto *c = new Cell;
        c->format = format;
        c->name = name;
        return c;
    }

private slots:
    void names()
    {
        QCOMPARE(IOCommon::protocolToString(IOCommon::ModbusControlTechniques), QStringLiteral("modbus-ct"));
        QCOMPARE(IOCommon::protocolLabel(IOCommon::MprK), QStringLiteral("Media Position Receiver - K"));
        QCOMPARE(IOCommon::protocolFromString("mpr-dk"), IOCommon::MprDk);
        QCOMPARE(IOCommon::protocolFromString("modbus-reg-correction"), IOCommon::ModbusRegCorrection);
        // Labels and keys in capitals are no keys.
        QCOMPARE(IOCommon::protocolFromString("Modbus"), IOCommon::Modbus);
        // The "Modbus" check above cannot tell a match from the fallback, as both give Modbus.
        // This one can, because a match without regard to case would give MQTT.
        QCOMPARE(IOCommon::protocolFromString("MQTT"), IOCommon::Modbus);
        // Numbers outside the known range, here 8 and -1, are treated as Modbus.
        QCOMPARE(IOCommon::protocolToString(8), QStringLiteral("modbus"));
        QCOMPARE(IOCommon::protocolLabel(-1), QStringLiteral("Modbus"));
        // The checks sit at the edges of the protocol groups: 2 is still Modbus, 3 is MQTT, and 4
        // and 7 are both tracking. Renumbering the protocols would break them.
        QVERIFY(IOCommon::isModbus(2) && !IOCommon::isModbus(3));
        QVERIFY(IOCommon::isMqtt(3) && IOCommon::isTracking(4) && IOCommon::isTracking(7));

        // Numbers and texts fall back differently: the out-of-range number 7 reads as an input
        // register, while an unknown text, such as the label below, gives a holding register.
        QCOMPARE(IOCommon::registerTypeToString(7), QStringLiteral("input-register"));
        QCOMPARE(IOCommon::registerTypeLabel(0), QStringLiteral("Holding Register"));
        QCOMPARE(IOCommon::registerTypeFromString("Input Register"), IOCommon::HoldingRegister);

        QCOMPARE(IOCommon::cellFormatToString(IOCommon::Array6), QStringLiteral("array6-32"));
        QCOMPARE(IOCommon::cellFormatLabel(IOCommon::Bool), QStringLiteral("Boolean (Bit)"));
        // Formats can be joined with |, as lookups() does, and 3 has two bits set. As it is no
        // single format, the label falls back to the 16-bit integer, like the unknown key "float"
        // below.
        QCOMPARE(IOCommon::cellFormatLabel(3), QStringLiteral("Integer 16 bits"));
        QCOMPARE(IOCommon::cellFormatFromString("array3-32"), IOCommon::Array3);
        QCOMPARE(IOCommon::cellFormatFromString("float"), IOCommon::Int16);
    }

    void digitalOutputModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("index");
        // The index is the mode plus one, except that "not used" comes first: modes 0, 3 and 4
        // give 1, 4 and 5, while mode 5 gives 0.
        QTest::newRow("on") << 0 << "on"
                            << "On" << 1;
        QTest::newRow("momentary off") << 3 << "t-off"
                                       << "Momentary Off" << 4;
        QTest::newRow("pulse") << 4 << "t-pulse"
                               << "Pulse" << 5;
        QTest::newRow("not used") << 5 << "not-used"
                                  << "Not Used" << 0;
    }

    void digitalOutputModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(int, index);
        // Checks both directions for the row, so a key or index that maps one way but not back is
        // caught. The casts are needed because QCOMPARE wants the same type on both sides.
        QCOMPARE(IO::digitalOutputModeToString(mode), key);
        QCOMPARE(IO::digitalOutputModeLabel(mode), label);
        QCOMPARE(int(IO::digitalOutputModeFromString(key)), mode);
        QCOMPARE(IO::indexFromDigitalOutputMode(mode), index);
        QCOMPARE(int(IO::digitalOutputModeFromIndex(index)), mode);
    }

    void digitalOutputModeFallbacks()
    {
        // Index 6 is one past "Pulse", the highest index at 5. Unknown indexes, keys and modes end
        // up as "not used", so bad input does not select an active mode.
        QCOMPARE(IO::digitalOutputModeFromIndex(6), IO::NotUsed);
        QCOMPARE(IO::digitalOutputModeFromString("On"), IO::NotUsed);
        QCOMPARE(IO::indexFromDigitalOutputMode(9), 0);
        QCOMPARE(IO::digitalOutputModeToString(-1), QStringLiteral("not-used"));
    }

    // Each key is taken only with its own JSON type; anything else keeps the default.
    void readDatablock_data()
    {
        // The values in the rows below are streamed in this column order, and their types must
        // match the ones declared here.
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("doWrite");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("modbusRegister");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<int>("cells");

        QTest::newRow("empty object: defaults") << QJsonObject() << false << 0 << 1 << 1 << "#" << 0;
        QTest::newRow("every key")
            << QJsonObject{{"type", "input-register"},
                           {"do-write", true},
                           {"modbus-register", 40},
                           {"address", 3},
                           {"topic", "plant/pumps"},
                           {"cells", QJsonArray{QJsonObject{{"cell-uuid", text(QUuid::createUuid())}}}}}
            << true << 1 << 40 << 3 << "plant/pumps" << 1;
        // Quoted numbers and bools are not converted, and an object in place of the cell array
        // gives no cells.
        QTest::newRow("wrong types keep the defaults")
            << QJsonObject{{"type", 1},      {"do-write", "true"}, {"modbus-register", "7"},
                           {"address", "2"}, {"topic", 5},         {"cells", QJsonObject()}}
            << false << 0 << 1 << 1 << "#" << 0;
        // The values are JSON numbers, so they pass the type check and the default of 1 does not
        // apply. The conversion to int then gives 0 because neither is whole.
        QTest::newRow("a fraction reads as 0")
            << QJsonObject{{"modbus-register", 2.5}, {"address", -1.5}} << false << 0 << 0 << 0 << "#" << 0;
        QTest::newRow("an unknown register type is holding")
            << QJsonObject{{"type", "Input-Register"}} << false << 0 << 1 << 1 << "#" << 0;
        // Of the four entries only the last qualifies: a bare number, an object without a uuid and
        // one with a numeric uuid are skipped.
        QTest::newRow("only objects with a string cell-uuid become cells")
            << QJsonObject{{"cells",
                            QJsonArray{7, QJsonObject{{"name", "no uuid"}}, QJsonObject{{"cell-uuid", 12}},
                                       QJsonObject{{"cell-uuid", text(QUuid::createUuid())}}}}}
            << false << 0 << 1 << 1 << "#" << 1;
    }

    void readDatablock()
    {
        QFETCH(QJsonObject, json);
        // The reader returns a new object that the caller owns.
        std::unique_ptr<Datablock> datablock(IOCommon::datablockFromJson(json));
        // No row carries a datablock-uuid, so this checks that a missing identity is replaced by a
        // generated one.
        QVERIFY(!datablock->uuid.isNull());
        // QTEST compares with the current row's value in the named column, so the names must match
        // those added in readDatablock_data.
        QTEST(datablock->doWrite, "doWrite");
        QTEST(int(datablock->type), "type");
        QTEST(int(datablock->modbusRegister), "modbusRegister");
        QTEST(int(datablock->address), "address");
        QTEST(datablock->topic, "topic");
        QTEST(datablock->cells.size(), "cells");
    }

    void readCell()
    {
        const QUuid uuid = QUuid::createUuid();
        std::unique_ptr<Cell> full(IOCommon::cellFromJson(QJsonObject{{"cell-uuid", text(uuid)},
                                                                      {"name", "Level"},
                                                                      {"unit", "%"},
                                                                      {"filter", "0x6a2b"},
                                                                      {"format", "bool"}}));
        QCOMPARE(full->uuid, uuid);
        QCOMPARE(full->name, QStringLiteral("Level"));
        QCOMPARE(full->unit, QStringLiteral("%"));
        // The filter stays the text it was sent as; it is not turned into a number here.
        QCOMPARE(full->filter, QStringLiteral("0x6a2b"));
        QCOMPARE(full->format, IOCommon::Bool);

        // Read on its own, a cell without a uuid gets a generated one, whereas inside a
        // datablock's cell array such an entry is skipped. The unknown format becomes int16 and
        // the numeric name is ignored.
        std::unique_ptr<Cell> bare(IOCommon::cellFromJson(QJsonObject{{"format", "int64"}, {"name", 3}}));
        QVERIFY(!bare->uuid.isNull());
        QCOMPARE(bare->format, IOCommon::Int16);
        QVERIFY(bare->name.isEmpty());
    }

    // Without its identity a datablock reads back as a new one each time;
    // its cells keep their uuids.
    void copyWithoutIdentity()
    {
        Datablock source;
        source.type = IOCommon::InputRegister;
        source.modbusRegister = 12;
        source.cells = {cell(IOCommon::Int32, "Flow"), cell(IOCommon::Bool, "Run")};

        const QJsonObject withIdentity = IOCommon::datablockToJson(&source, false);
        QCOMPARE(withIdentity.value("datablock-uuid").toString(), text(source.uuid));
        const QJsonObject cellJson = withIdentity.value("cells").toArray().at(0).toObject();
        // A cell's JSON also names the datablock it belongs to.
        QCOMPARE(cellJson.value("datablock-uuid").toString(), text(source.uuid));
        QCOMPARE(cellJson.value("format").toString(), QStringLiteral("int32"));

        // Passing true leaves out the datablock's uuid, so reading the same JSON twice gives two
        // different datablocks.
        const QJsonObject anonymous = IOCommon::datablockToJson(&source, true);
        QVERIFY(!anonymous.contains("datablock-uuid"));
        std::unique_ptr<Datablock> first(IOCommon::datablockFromJson(anonymous));
        std::unique_ptr<Datablock> second(IOCommon::datablockFromJson(anonymous));
        QVERIFY(first->uuid != second->uuid && first->uuid != source.uuid);
        QCOMPARE(first->cells.size(), 2);
        // Both copies and the source now hold cells with equal uuids. A lookup by cell uuid over a
        // list holding more than one of them would be ambiguous.
        QCOMPARE(first->cells.at(1)->uuid, source.cells.at(1)->uuid);
        QCOMPARE(second->cells.at(1)->uuid, source.cells.at(1)->uuid);
        QCOMPARE(first->type, IOCommon::InputRegister);
        QCOMPARE(first->modbusRegister, 12);
        QCOMPARE(first->cells.at(0)->name, QStringLiteral("Flow"));
    }

    void lookups()
    {
        // The two datablocks share the write flag and a cell name but differ in register type, so
        // the checks below can tell which of these decides a result.
        Datablock inputs;
        inputs.type = IOCommon::InputRegister;
        inputs.doWrite = true;
        inputs.cells = {cell(IOCommon::Array3, "Tag"), cell(IOCommon::Int16, "Speed")};
        Datablock outputs;
        outputs.doWrite = true;
        outputs.cells = {cell(IOCommon::Bool, "Lamp"), cell(IOCommon::Array6, "Tag")};
        outputs.cells.at(0)->unit = QStringLiteral("on/off");
        // The list holds plain pointers to these local objects, and the lookups return the same
        // pointers, not copies.
        const IOCommon::DatablockList list{&inputs, &outputs};
        const QUuid lamp = outputs.cells.at(0)->uuid;

        QCOMPARE(IOCommon::getDatablocks(list), (QList<QUuid>{inputs.uuid, outputs.uuid}));
        QCOMPARE(IOCommon::getCells(outputs.uuid, list).size(), 2);
        QVERIFY(IOCommon::getCells(QUuid::createUuid(), list).isEmpty());
        QCOMPARE(IOCommon::findDatablockOfCell(lamp, list), &outputs);
        QCOMPARE(IOCommon::findCellByUuid(lamp, list), outputs.cells.at(0));
        // The search stays inside the given datablock: the lamp exists, but in the other one, so
        // the result is null.
        QCOMPARE(IOCommon::findCell(inputs.uuid, lamp, list), nullptr);
        QCOMPARE(IOCommon::getCellInformation(IOCommon::ColUnit, outputs.uuid, lamp, list).toString(),
                 QStringLiteral("on/off"));
        QCOMPARE(IOCommon::getCellInformationByUuid(IOCommon::ColFormat, lamp, list).toString(),
                 QStringLiteral("bool"));
        QCOMPARE(IOCommon::getCellInformationByUuid(IOCommon::ColName, QUuid::createUuid(), list).toString(),
                 QString());
        QCOMPARE(IOCommon::getDatablockInformation(IOCommon::ColType, inputs.uuid, list).toString(),
                 QStringLiteral("input-register"));

        // Input registers are never written, whatever their flag says.
        QVERIFY(!IOCommon::isDatablockWritable(inputs.uuid, list));
        // A cell has no write flag of its own; the answer comes from its datablock, which is why
        // "Speed" is refused along with the input registers. An unknown cell counts as not
        // writable.
        QVERIFY(IOCommon::isCellWritable(lamp, list));
        QVERIFY(!IOCommon::isCellWritable(inputs.cells.at(1)->uuid, list));
        QVERIFY(!IOCommon::isCellWritable(QUuid::createUuid(), list));

        // The hash is added to, not cleared first. The mask picks the two cells named "Tag" and
        // leaves out "Speed" and "Lamp"; sharing one name, they fill one entry, which makes 2 with
        // "Kept".
        QHash<QString, QUuid> names{{QStringLiteral("Kept"), QUuid()}};
        IOCommon::getCellNames(IOCommon::Array3 | IOCommon::Array6, &names, list);
        QCOMPARE(names.size(), 2);
        QVERIFY(names.contains("Kept"));
        QCOMPARE(names.value("Tag"), outputs.cells.at(1)->uuid); // the later one of the same name
    }

    void defaultsOfAMissingDatablock()
    {
        // A lookup that finds no datablock answers with the same defaults as reading an empty JSON
        // object, not with an invalid value. A caller therefore cannot tell a missing datablock
        // from a default one by this call.
        const IOCommon::DatablockList empty;
        const QVariantList expected{false, QStringLiteral("holding-register"), 1, 1, QStringLiteral("#")};
        for (int column = 0; column < 5; ++column)
            QCOMPARE(IOCommon::getDatablockInformation(column, QUuid::createUuid(), empty),
                     expected.at(column));
    }
};

// A QCoreApplication is enough, as nothing here needs a display. The moc include has to follow the
// class, which is declared in this source file.
QTEST_GUILESS_MAIN(IOCommonTest)
#include "tst_iocommon.moc"
