/*
 * Runs the generated dornbeck.protobuf classes through merging, parsing and serialising, and reads
 * their descriptors to pin down the names and options other code relies on. Qt Test calls the
 * private slots, and a slot with a partner ending in _data runs once per row of that partner.
 * Message rows carry builders rather than messages, so the test slot makes its own objects when it
 * runs. For the wire tests, SchemaTools turns hex text into bytes and back, and a LogCapture is
 * created before protobuf gets a chance to log. The class has no data members, so no slot depends
 * on what another left behind.
 */
#include <QtTest>

#include "wagon/schematools.h"

#include "ReflectorMap.pb.h"
#include "WagonConfiguration.pb.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.pb.h>

using namespace dornbeck::protobuf;
using SchemaTools::build;
using SchemaTools::Builder;

using Validity = std::function<bool(int)>;
// QTest columns and QFETCH move values through Qt's meta-type system, which has to know this
// std::function type. The macro must stand at namespace scope, before the first use of Validity as
// a column type.
Q_DECLARE_METATYPE(Validity)

// Merge, oneof, presence, enum and UTF-8 rules of the generated
// configuration and reflector map classes, and the schema as reflection
// shows it.
class SchemaRulesTest : public QObject
{
    Q_OBJECT

    static QStringList nestedNames(const google::protobuf::Descriptor *descriptor)
    {
        // Goes one level deep and collects short names in descriptor order. For a map field the
        // list also contains the entry message protobuf generates, which is why SiblingEntry turns
        // up in declarationOrder.
        QStringList names;
        for (int i = 0; i < descriptor->nested_type_count(); ++i)
            names << QString::fromStdString(descriptor->nested_type(i)->name());
        return names;
    }

    // Takes the name relative to the package, with dots between nesting levels, not the
    // underscores of the C++ class names: "ControlCabinet.VelmarConfiguration", for example. The
    // result is null for an unknown name, so callers check it before use. The pool owns the
    // descriptor, and it must not be deleted.
    static const google::protobuf::Descriptor *message(const std::string &name)
    {
        return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
            "dornbeck.protobuf." + name);
    }

private slots:
    // The expected text is what DebugString prints after the merge, so fields appear in field
    // number order, not in the order they were set. Proto3 scalars outside a oneof are left out
    // when they hold their default, which makes a missing line in the text part of the
    // expectation.
    void merge_data()
    {
        QTest::addColumn<Builder>("destination");
        QTest::addColumn<Builder>("source");
        QTest::addColumn<QByteArray>("merged");

        // A plain proto3 bool has no presence: false in the source looks the same as unset and is
        // neither merged nor serialised, so the destination's true survives. plain_cabinet belongs
        // to the oneof, which records that it was chosen, so its false does travel and is printed.
        QTest::newRow("simulate_bus is never merged off")
            << build<ControlCabinet>([](ControlCabinet &c) { c.set_simulate_bus(true); })
            << build<ControlCabinet>([](ControlCabinet &c) { c.set_plain_cabinet(false); })
            << QByteArray("simulate_bus: true\nplain_cabinet: false\n");
        // Both models sit in the same oneof, so taking over the source's model discards the
        // destination's together with its type NORMAL. Nothing of the Harlind settings may remain
        // in the text.
        QTest::newRow("another control-cabinet model replaces")
            << build<ControlCabinet>([](ControlCabinet &c) {
                   c.mutable_dk807_4410_harlind_control_cabinet()->set_type(
                       ControlCabinet_HarlindConfiguration::NORMAL);
               })
            << build<ControlCabinet>([](ControlCabinet &c) {
                   // Calling the mutable accessor is enough to select the disc. It stays empty,
                   // yet it prints as a block, because presence does not depend on content.
                   c.mutable_dk832_4410_velmar_control_cabinet()->mutable_velmar_revolve_disc();
               })
            << QByteArray("dk832_4410_velmar_control_cabinet {\n  velmar_revolve_disc {\n  }\n}\n");
        // Both sides hold the same oneof member, so the stages merge field by field. Key 1 changes
        // from "B" to "A", key 2 keeps "C", and own_id stays 1 because the source has it at 0. The
        // positions also merge, giving start 3 from one side and end 4 from the other.
        QTest::newRow("the same revolve stage merges, later keys replace")
            << build<ControlCabinet_VelmarConfiguration>([](ControlCabinet_VelmarConfiguration &v) {
                   auto *stage = v.mutable_velmar_revolve_stage();
                   stage->set_own_id(1);
                   (*stage->mutable_sibling())[1] = "B";
                   (*stage->mutable_sibling())[2] = "C";
                   stage->mutable_single_handcontrol_positions()->set_x_start_position(3);
               })
            << build<ControlCabinet_VelmarConfiguration>([](ControlCabinet_VelmarConfiguration &v) {
                   auto *stage = v.mutable_velmar_revolve_stage();
                   (*stage->mutable_sibling())[1] = "A";
                   stage->mutable_single_handcontrol_positions()->set_x_end_position(4);
               })
            << QByteArray(
                   "velmar_revolve_stage {\n  own_id: 1\n  sibling {\n    key: 1\n    value: \"A\"\n  }\n"
                   "  sibling {\n    key: 2\n    value: \"C\"\n  }\n  single_handcontrol_positions {\n"
                   "    x_start_position: 3\n    x_end_position: 4\n  }\n}\n");
        // Repeated messages are joined end to end, not matched by index: one scanner on each side
        // gives two, the destination's first. The singular fields around them still merge, so the
        // angle offset of 2 survives a source that leaves it at 0.
        QTest::newRow("scanners and slaves append")
            << build<ControlCabinet>([](ControlCabinet &c) {
                   auto *kelo = c.mutable_kelo_navigator_configuration();
                   kelo->add_scanner()->set_x_position_mm(1.0f);
                   kelo->set_angle_offset_deg(2.0f);
                   c.mutable_master_slave_configuration()->mutable_master()->add_slave()->set_name_int("a");
               })
            << build<ControlCabinet>([](ControlCabinet &c) {
                   auto *kelo = c.mutable_kelo_navigator_configuration();
                   kelo->add_scanner()->set_y_position_mm(3.0f);
                   kelo->set_stop_on_navigation_lost_time(7);
                   c.mutable_master_slave_configuration()->mutable_master()->add_slave()->set_name_int("b");
               })
            << QByteArray(
                   "master_slave_configuration {\n  master {\n    slave {\n      name_int: \"a\"\n    }\n"
                   "    slave {\n      name_int: \"b\"\n    }\n  }\n}\nkelo_navigator_configuration {\n"
                   "  scanner {\n    x_position_mm: 1\n  }\n  scanner {\n    y_position_mm: 3\n  }\n"
                   "  angle_offset_deg: 2\n  stop_on_navigation_lost_time: 7\n}\n");
        // The slave chosen here is the oneof's own empty message, not an element of the master's
        // list. Selecting it drops the master along with the slave already added to it.
        QTest::newRow("master replaced by slave")
            << build<ControlCabinet_MasterSlaveConfiguration>(
                   [](ControlCabinet_MasterSlaveConfiguration &m) { m.mutable_master()->add_slave(); })
            << build<ControlCabinet_MasterSlaveConfiguration>(
                   [](ControlCabinet_MasterSlaveConfiguration &m) { m.mutable_slave(); })
            << QByteArray("slave {\n}\n");
        // NOT_SET is the enum's zero value and therefore its proto3 default. A source holding it
        // transfers nothing, so a merge cannot reset the type; that takes an explicit set or clear
        // on the destination.
        QTest::newRow("Harlind NOT_SET keeps the type")
            << build<ControlCabinet_HarlindConfiguration>([](ControlCabinet_HarlindConfiguration &h) {
                   h.set_type(ControlCabinet_HarlindConfiguration::SIMULATE_BR_IO);
               })
            << build<ControlCabinet_HarlindConfiguration>([](ControlCabinet_HarlindConfiguration &) {})
            << QByteArray("type: SIMULATE_BR_IO\n");
        QTest::newRow("basement_wagon is never merged off")
            << build<ControlCabinet_VelmarConfiguration_VelmarSideStage>(
                   [](ControlCabinet_VelmarConfiguration_VelmarSideStage &s) { s.set_basement_wagon(true); })
            << build<ControlCabinet_VelmarConfiguration_VelmarSideStage>(
                   [](ControlCabinet_VelmarConfiguration_VelmarSideStage &s) {
                       s.mutable_single_handcontrol_positions();
                   })
            << QByteArray("single_handcontrol_positions {\n}\nbasement_wagon: true\n");
        // du_id lies outside the oneof and is kept at 4, while the x_position of 1 goes away with
        // the old model. The new model shows just the flag set in the source, because no value is
        // carried from one model to the other.
        QTest::newRow("another drive-unit model starts from defaults") << build<DriveUnit>([](DriveUnit &d) {
            d.set_du_id(4);
            d.mutable_du_61_12()->set_x_position(1.0f);
        }) << build<DriveUnit>([](DriveUnit &d) {
            d.mutable_du_61_08()->set_drive1_missing(true);
        }) << QByteArray("du_id: 4\ndu_61_08 {\n  drive1_missing: true\n}\n");
        // An unset oneof in the source leaves the destination's choice alone. Merging can swap one
        // model for another but cannot bring a message back to having none.
        QTest::newRow("a source without model keeps the model")
            << build<LineSensor>([](LineSensor &s) { s.mutable_dk832_4170_magnetic()->set_x_position(2.0f); })
            << build<LineSensor>([](LineSensor &s) { s.set_name("N"); })
            << QByteArray("name: \"N\"\ndk832_4170_magnetic {\n  x_position: 2\n}\n");
        // These oneof members are bare bools, so the chosen case carries information even when the
        // value is false. The source replaces both the case and the value, and the false is
        // printed.
        QTest::newRow("charger value copied, false included")
            << build<ChargerCabinet>([](ChargerCabinet &c) { c.set_dk807_4580_charger(true); })
            << build<ChargerCabinet>([](ChargerCabinet &c) { c.set_dk832_4190_charger(false); })
            << QByteArray("dk832_4190_charger: false\n");
        // Repeated numbers are appended without removing duplicates, so two equal tracks of 1 stay
        // two entries. line_map is a singular message, so the two sides become one map, whereas
        // the cabinets remain separate elements.
        QTest::newRow("cabinets and tracks append, line map merges")
            << build<Configuration>([](Configuration &c) {
                   c.add_cabinet()->set_cabinet_comment("one");
                   c.mutable_line_map()->add_virtual_x_track(1.0f);
               })
            << build<Configuration>([](Configuration &c) {
                   c.add_cabinet()->mutable_amplifier_cabinet()->set_amplifier_id(2);
                   c.mutable_line_map()->add_virtual_x_track(1.0f);
               })
            << QByteArray("cabinet {\n  cabinet_comment: \"one\"\n}\ncabinet {\n  amplifier_cabinet {\n"
                          "    amplifier_id: 2\n  }\n}\nline_map {\n  virtual_x_track: 1\n  virtual_x_track: "
                          "1\n}\n");
    }

    // MergeFrom and a parse of the concatenated bytes give the same result.
    void merge()
    {
        QFETCH(Builder, destination);
        QFETCH(Builder, source);
        QFETCH(QByteArray, merged);

        // The pointer is to the base class Message, which lets one slot serve all row types.
        // MergeFrom needs both sides to be of the same concrete type, so a row must build its
        // source and destination from the same class.
        const std::shared_ptr<google::protobuf::Message> into = destination();
        const std::shared_ptr<google::protobuf::Message> from = source();
        into->MergeFrom(*from);
        QCOMPARE(QByteArray::fromStdString(into->DebugString()), merged);

        // New() on the merged message gives an empty one of the same concrete type, owned by the
        // caller.
        std::unique_ptr<google::protobuf::Message> parsed(into->New());
        // The destination is built a second time because into already contains the source.
        // Serialising into here would add the source twice, for example three cabinets instead of
        // two in the last row. Destination bytes must come first, since later values win for
        // scalars, map keys and oneofs.
        QVERIFY(
            parsed->ParseFromString(SchemaTools::serialize(*destination()) + SchemaTools::serialize(*from)));
        QCOMPARE(QByteArray::fromStdString(parsed->DebugString()), merged);
    }

    // Selecting a model by any accessor drops the one held before with its
    // settings; handing over nothing only clears.
    void selection()
    {
        DriveUnit unit;
        unit.mutable_du_61_12()->set_x_position(1.0f);
        // The accessor switches the model and returns a fresh message, so x_position reads 0 and
        // not the 1 set on the previous model.
        QCOMPARE(unit.mutable_du_61_08()->x_position(), 0.0f);
        QCOMPARE(unit.Type_case(), DriveUnit::kDu6108);
        // Whatever model is held gets cleared before the pointer is looked at. With null there is
        // nothing to select afterwards, so the case ends as not set and not as the model named in
        // the call.
        unit.set_allocated_du_47_12(nullptr);
        QCOMPARE(unit.Type_case(), DriveUnit::TYPE_NOT_SET);

        ControlCabinet cabinet;
        cabinet.set_plain_cabinet(true);
        // The cabinet takes ownership of the new message, so there is no delete here. The switch
        // to another model two statements later frees it.
        cabinet.set_allocated_dk807_4410_harlind_control_cabinet(new ControlCabinet_HarlindConfiguration);
        QVERIFY(!cabinet.has_plain_cabinet());
        cabinet.mutable_dk832_4410_velmar_control_cabinet()->mutable_standard_wagon();
        QCOMPARE(cabinet.Type_case(), ControlCabinet::kDk8324410VelmarControlCabinet);
        QVERIFY(!cabinet.has_dk807_4410_harlind_control_cabinet());
        cabinet.clear_Type();
        QCOMPARE(cabinet.Type_case(), ControlCabinet::TYPE_NOT_SET);

        ControlCabinet_VelmarConfiguration velmar;
        velmar.mutable_velmar_side_stage();
        velmar.clear_VelmarType();
        QCOMPARE(velmar.VelmarType_case(), ControlCabinet_VelmarConfiguration::VELMARTYPE_NOT_SET);

        LockCabinet lock;
        lock.mutable_dk832_4260_velmar_lock_cabinet();
        lock.clear_type();
        QCOMPARE(lock.type_case(), LockCabinet::TYPE_NOT_SET);

        // On an arena, a handed-over message of the heap is taken over.
        google::protobuf::Arena arena;
        // The arena owns this cabinet, so it must not be deleted and must not be used once the
        // arena is gone.
        auto *onArena = google::protobuf::Arena::CreateMessage<Cabinet>(&arena);
        auto *heap = new ControlCabinet;
        heap->set_simulate_bus(true);
        // From here on the arena is responsible for freeing the heap message, so deleting it in
        // this slot would free it twice. The checks below confirm that its content is readable
        // through the new parent and that the parent still reports its arena.
        onArena->set_allocated_control_cabinet(heap);
        QVERIFY(onArena->control_cabinet().simulate_bus());
        QCOMPARE(onArena->GetArena(), &arena);
    }

    // A present empty sub-message reads back present, an absent one absent.
    void presence()
    {
        ControlCabinet cabinet;
        // Nothing is set inside, so the sub-message is written as a tag with length 0. Those bytes
        // are what tells the reader it was present.
        cabinet.mutable_kelo_navigator_configuration();
        ControlCabinet parsed;
        QVERIFY(parsed.ParseFromString(cabinet.SerializeAsString()));
        QVERIFY(parsed.has_kelo_navigator_configuration());
        QVERIFY(!parsed.has_master_slave_configuration());
        QCOMPARE(parsed.Type_case(), ControlCabinet::TYPE_NOT_SET);

        LineMap map;
        // Sets one flag and leaves both end points alone. Reading an absent end point would yield
        // a default instance rather than an error, so has_start_p and has_end_p are the way to
        // tell missing from all-zero.
        map.add_group()->add_line()->set_use_line_overlap(true);
        LineMap readMap;
        QVERIFY(readMap.ParseFromString(map.SerializeAsString()));
        QVERIFY(!readMap.group(0).line(0).has_start_p());
        QVERIFY(!readMap.group(0).line(0).has_end_p());

        Configuration config;
        // The same rule one level up: a line map without tracks or groups still counts as present
        // after the round trip.
        config.mutable_line_map();
        Configuration readConfig;
        QVERIFY(readConfig.ParseFromString(config.SerializeAsString()));
        QVERIFY(readConfig.has_line_map());
    }

    void validity_data()
    {
        QTest::addColumn<Validity>("isValid");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");

        // The explicit Validity conversion matters: streaming the bare function would store a
        // function pointer, which does not match the column's type. The numbers are the lowest and
        // highest declared values, and the test expects no gaps between them.
        QTest::newRow("Harlind type") << Validity(ControlCabinet_HarlindConfiguration_Type_IsValid) << 0 << 3;
        QTest::newRow("encoder") << Validity(TranslationEncoderCabinet_StandardConfiguration_Encoder_IsValid)
                                 << 0 << 2;
        QTest::newRow("lock type") << Validity(LockCabinet_VelmarConfiguration_Type_IsValid) << 0 << 3;
        QTest::newRow("reflector status") << Validity(Reflector_Status_IsValid) << 0 << 4;
        QTest::newRow("reflector type") << Validity(Reflector_Type_IsValid) << 0 << 2;
    }

    // True for exactly the declared numbers.
    void validity()
    {
        QFETCH(Validity, isValid);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        // Starts at -2, which lies below the lowest value of 0 used by the rows, and runs two past
        // the highest. For the reflector status with 0 to 4 it tries -2 to 6 and expects true for
        // the five in the middle. Proto3 parsing keeps undeclared enum numbers, so code that must
        // reject them needs these functions.
        for (int value = -2; value <= highest + 2; ++value)
            QCOMPARE(isValid(value), value >= lowest && value <= highest);
        QVERIFY(!isValid(999));
    }

    void enumHelpers()
    {
        // The doubled Type comes from the generator, which prefixes the enum's full C++ name to
        // Type_MIN, Type_MAX and Type_ARRAYSIZE. ARRAYSIZE is the highest value plus one, here 3 +
        // 1 = 4, so it fits an array indexed by the enum value.
        QCOMPARE(ControlCabinet_HarlindConfiguration_Type_Type_MIN,
                 ControlCabinet_HarlindConfiguration_Type_NOT_SET);
        QCOMPARE(int(ControlCabinet_HarlindConfiguration_Type_Type_MAX), 3);
        QCOMPARE(ControlCabinet_HarlindConfiguration_Type_Type_ARRAYSIZE, 4);
        QCOMPARE(ControlCabinet_HarlindConfiguration::Type_Name(
                     ControlCabinet_HarlindConfiguration::SIMULATE_BR_IO),
                 std::string("SIMULATE_BR_IO"));
        // Starts at zero, so the 3 checked below can only come from a successful parse. The parser
        // takes the bare value name, without the enum or message in front.
        ControlCabinet_HarlindConfiguration_Type parsed{};
        QVERIFY(ControlCabinet_HarlindConfiguration_Type_Parse("SIMULATE_BR_IO_NO_ANYBUSES", &parsed));
        QCOMPARE(int(parsed), 3);
        QCOMPARE(Reflector_Status_descriptor()->value_count(), 5);
        // FindValueByNumber returns null for an undeclared number. The 2 is within the range
        // validity_data gives for the reflector type.
        QCOMPARE(Reflector_Type_descriptor()->FindValueByNumber(2)->name(), std::string("CYLINDRICAL"));
    }

    void invalidUtf8OnTheWire_data()
    {
        // A bare string literal streamed into a row becomes a QString, which suits this column.
        // The hex input needs the explicit QByteArray, since the stored type must equal the
        // column's type.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("parses");

        QTest::newRow("line sensor name") << "LineSensor" << QByteArray("0A 02 4C E9") << false;
        // The control row: C3 A9 is a complete two-byte UTF-8 sequence, while the E9 in the row
        // above would need two more bytes after it. It shows that the other rows fail because of
        // the text and not because of the message around it.
        QTest::newRow("valid line sensor name") << "LineSensor" << QByteArray("0A 03 4C C3 A9") << true;
        QTest::newRow("reflector map version") << "Reflectors" << QByteArray("0A 01 FF") << false;
        QTest::newRow("sibling value") << "ControlCabinet.VelmarConfiguration.VelmarRevolveStage"
                                       << QByteArray("12 05 08 01 12 01 C0") << false;
        QTest::newRow("slave master address")
            << "ControlCabinet.MasterSlaveConfiguration.Slave" << QByteArray("0A 03 ED A0 80") << false;
        // In this row and the next the bad string sits in a nested message. One such string makes
        // the whole outer parse return false, not just the part that contains it.
        QTest::newRow("group name inside a configuration")
            << "Configuration" << QByteArray("0A 00 12 05 0A 03 0A 01 80") << false;
        QTest::newRow("cabinet comment inside a configuration")
            << "Configuration" << QByteArray("0A 04 BA 3E 01 E9 0A 02 12 00") << false;
    }

    void invalidUtf8OnTheWire()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, input);
        QFETCH(bool, parses);
        const google::protobuf::Descriptor *descriptor = message(type.toStdString());
        // An unknown type name gives null, and GetPrototype must not be called with that.
        QVERIFY(descriptor);
        // The factory keeps ownership of the prototype, which is a shared constant instance. New()
        // makes a separate, writable message that the unique_ptr has to free.
        std::unique_ptr<google::protobuf::Message> parsed(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
        // Declared before the parse because protobuf logs an error when it meets invalid UTF-8.
        SchemaTools::LogCapture log;
        QCOMPARE(parsed->ParseFromString(SchemaTools::bytes(input.constData())), parses);
    }

    void invalidUtf8Written_data()
    {
        QTest::addColumn<Builder>("message");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("line sensor name")
            << build<LineSensor>([](LineSensor &s) { s.set_name("\xE9"); })
            << QByteArray("dornbeck.protobuf.LineSensor.name") << QByteArray("0A 01 E9");
        QTest::newRow("reflector map version")
            << build<Reflectors>([](Reflectors &r) { r.set_version("v\xFF"); })
            << QByteArray("dornbeck.protobuf.Reflectors.version") << QByteArray("0A 02 76 FF");
        // A map value is reported under the generated entry message, so the expected name ends in
        // SiblingEntry.value and not in sibling.
        QTest::newRow("sibling value") << build<ControlCabinet_VelmarConfiguration_VelmarRevolveStage>(
                                              [](ControlCabinet_VelmarConfiguration_VelmarRevolveStage &s) {
                                                  (*s.mutable_sibling())[1] = "\xC0";
                                              })
                                       << QByteArray("dornbeck.protobuf.ControlCabinet.VelmarConfiguration."
                                                     "VelmarRevolveStage.SiblingEntry.value")
                                       << QByteArray("12 05 08 01 12 01 C0");
        QTest::newRow("master address")
            << build<ControlCabinet_MasterSlaveConfiguration_Slave>(
                   [](ControlCabinet_MasterSlaveConfiguration_Slave &s) { s.set_master_address("\x80"); })
            << QByteArray("dornbeck.protobuf.ControlCabinet.MasterSlaveConfiguration.Slave.master_address")
            << QByteArray("0A 01 80");
        // The length in front of the text counts bytes, not characters: E9, 74 and E9 make 03. The
        // invalid bytes go out unchanged, neither replaced nor dropped.
        QTest::newRow("cabinet comment")
            << build<Cabinet>([](Cabinet &c) { c.set_cabinet_comment("\xE9t\xE9"); })
            << QByteArray("dornbeck.protobuf.Cabinet.cabinet_comment") << QByteArray("BA 3E 03 E9 74 E9");
    }

    // Serialising invalid UTF-8 logs the field's full name and writes the
    // bytes all the same.
    void invalidUtf8Written()
    {
        // This local variable hides the static function message(name) of the class, so the call
        // further down runs the row's builder and does not look up a descriptor.
        QFETCH(Builder, message);
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, expected);
        SchemaTools::LogCapture log;
        const std::string written = message()->SerializeAsString();
        QCOMPARE(SchemaTools::hex(written), SchemaTools::hex(SchemaTools::bytes(expected.constData())));
        // The test for an empty log comes first because front() on an empty container is
        // undefined. When something else was logged, its first line becomes the failure text.
        QVERIFY2(SchemaTools::LogCapture::contains(field.toStdString()),
                 SchemaTools::LogCapture::lines().empty() ? "nothing logged"
                                                          : SchemaTools::LogCapture::lines().front().c_str());
    }

    void declarationOrder()
    {
        // Descriptors list messages in the order they are declared in the .proto file, so moving
        // one fails this test even if the wire format stays the same. Adding or renaming a listed
        // message fails it too.
        const google::protobuf::FileDescriptor *file = Configuration::descriptor()->file();
        QStringList topLevel;
        for (int i = 0; i < file->message_type_count(); ++i)
            topLevel << QString::fromStdString(file->message_type(i)->name());
        QCOMPARE(topLevel,
                 QStringList({"ControlCabinet", "AmplifierCabinet", "DriveUnit", "LineSensor",
                              "TranslationEncoderCabinet", "RotationEncoderCabinet", "ChargerCabinet",
                              "LockCabinet", "LineMap", "Cabinet", "Configuration"}));
        QCOMPARE(nestedNames(ControlCabinet::descriptor()),
                 QStringList({"KeloNavigatorConfiguration", "Offset", "MasterSlaveConfiguration",
                              "HarlindConfiguration", "VelmarConfiguration"}));
        // There are two messages called Slave, one beside Master and one inside it. They are
        // separate types with separate C++ classes, so the check on Master that follows is not a
        // repeat of this one.
        QCOMPARE(nestedNames(ControlCabinet_MasterSlaveConfiguration::descriptor()),
                 QStringList({"Master", "Slave"}));
        QCOMPARE(nestedNames(ControlCabinet_MasterSlaveConfiguration_Master::descriptor()),
                 QStringList({"Slave"}));
        QCOMPARE(nestedNames(ControlCabinet_VelmarConfiguration::descriptor()),
                 QStringList({"HandcontrolPositions", "VelmarRevolveDisc", "VelmarRevolveStage",
                              "VelmarSideStage", "StandardWagon"}));
        QCOMPARE(nestedNames(ControlCabinet_VelmarConfiguration_VelmarRevolveStage::descriptor()),
                 QStringList({"SiblingEntry"}));
        QCOMPARE(nestedNames(LineMap::descriptor()),
                 QStringList({"Position", "LineConfiguration", "LineGroup"}));
        // Enums are indexed by declaration order as well, separately from nested messages.
        QCOMPARE(Reflector::descriptor()->enum_type(0)->name(), std::string("Status"));
        QCOMPARE(Reflector::descriptor()->enum_type(1)->name(), std::string("Type"));
        QStringList reflectorMap;
        for (int i = 0; i < Reflectors::descriptor()->file()->message_type_count(); ++i)
            reflectorMap << QString::fromStdString(Reflectors::descriptor()->file()->message_type(i)->name());
        QCOMPARE(reflectorMap, QStringList({"Reflector", "Reflectors"}));
    }

    void oneofNames_data()
    {
        // The spelling matters because the accessors are built from it: "Type" gives Type_case and
        // clear_Type, "type" gives type_case and clear_type. The not-set constant is upper case
        // either way.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("oneof");

        QTest::newRow("control cabinet") << "ControlCabinet"
                                         << "Type";
        QTest::newRow("master or slave") << "ControlCabinet.MasterSlaveConfiguration"
                                         << "Type";
        QTest::newRow("Velmar") << "ControlCabinet.VelmarConfiguration"
                                << "VelmarType";
        QTest::newRow("drive unit") << "DriveUnit"
                                    << "Type";
        QTest::newRow("line sensor") << "LineSensor"
                                     << "Type";
        QTest::newRow("translation encoder") << "TranslationEncoderCabinet"
                                             << "type";
        QTest::newRow("rotation encoder") << "RotationEncoderCabinet"
                                          << "type";
        QTest::newRow("charger") << "ChargerCabinet"
                                 << "type";
        QTest::newRow("lock") << "LockCabinet"
                              << "type";
        QTest::newRow("cabinet") << "Cabinet"
                                 << "type";
    }

    void oneofNames()
    {
        QFETCH(QString, type);
        QFETCH(QString, oneof);
        const google::protobuf::Descriptor *descriptor = message(type.toStdString());
        QVERIFY(descriptor);
        // Proto3 fields marked optional are represented as oneofs of their own and would raise
        // this count. A count of 1 therefore also shows that these messages have no such fields.
        QCOMPARE(descriptor->oneof_decl_count(), 1);
        QCOMPARE(QString::fromStdString(descriptor->oneof_decl(0)->name()), oneof);
    }

    // The generated names that host programs use.
    void generatedNames()
    {
        // The main check happens at compile time: a renamed oneof or a changed signature stops the
        // build here. The QVERIFY afterwards uses the pointers and is not expected to fail at run
        // time.
        void (ControlCabinet::*controlCabinet)() = &ControlCabinet::clear_Type;
        void (DriveUnit::*driveUnit)() = &DriveUnit::clear_Type;
        void (LineSensor::*lineSensor)() = &LineSensor::clear_Type;
        void (TranslationEncoderCabinet::*translation)() = &TranslationEncoderCabinet::clear_type;
        void (Cabinet::*cabinet)() = &Cabinet::clear_type;
        void (ControlCabinet_VelmarConfiguration::*velmar)() =
            &ControlCabinet_VelmarConfiguration::clear_VelmarType;
        QVERIFY(controlCabinet && driveUnit && lineSensor && translation && cabinet && velmar);

        // The map entry has a real C++ class although programs work with the map itself. It is
        // created here just to reach its descriptor and to confirm the map_entry option.
        ControlCabinet_VelmarConfiguration_VelmarRevolveStage_SiblingEntry_DoNotUse entry;
        QCOMPARE(entry.GetDescriptor()->full_name(),
                 std::string(
                     "dornbeck.protobuf.ControlCabinet.VelmarConfiguration.VelmarRevolveStage.SiblingEntry"));
        QVERIFY(entry.GetDescriptor()->options().map_entry());
        QCOMPARE(ControlCabinet_MasterSlaveConfiguration_Master_Slave::descriptor()->full_name(),
                 std::string("dornbeck.protobuf.ControlCabinet.MasterSlaveConfiguration.Master.Slave"));
        // The nested name is an alias of the flat one. Comparing the addresses of the default
        // instances shows that both names lead to the same class, not to two similar ones.
        QCOMPARE(&ControlCabinet::Offset::default_instance(), &ControlCabinet_Offset::default_instance());
        // Proto3 packs repeated numeric fields by default, so this holds without a packed option
        // in the schema, and fileOptions would reject such an option.
        QVERIFY(LineMap::descriptor()->FindFieldByName("virtual_x_track")->is_packed());
        QVERIFY(LineMap::descriptor()->FindFieldByName("virtual_y_track")->is_packed());
    }

    void fileOptions_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("configuration") << "WagonConfiguration.proto";
        QTest::newRow("reflector map") << "ReflectorMap.proto";
    }

    // proto3, package dornbeck.protobuf, no imports, cc_enable_arenas as the
    // only option anywhere (map entries aside), nothing reserved.
    void fileOptions()
    {
        QFETCH(QString, file);
        const google::protobuf::FileDescriptor *descriptor =
            google::protobuf::DescriptorPool::generated_pool()->FindFileByName(file.toStdString());
        QVERIFY(descriptor);
        google::protobuf::FileDescriptorProto proto;
        // Copies the descriptor into its message form, in which options and reserved entries can
        // be counted and printed. The comparison of the printed options is exact, so any further
        // file option changes the text and fails.
        descriptor->CopyTo(&proto);
        QCOMPARE(proto.syntax(), std::string("proto3"));
        QCOMPARE(proto.package(), std::string("dornbeck.protobuf"));
        QCOMPARE(proto.dependency_size(), 0);
        QCOMPARE(QByteArray::fromStdString(proto.options().ShortDebugString()),
                 QByteArray("cc_enable_arenas: true"));
        // Counts enums at file level only; those declared inside messages are covered by the
        // recursive check below.
        QCOMPARE(proto.enum_type_size(), 0);
        QCOMPARE(proto.service_size(), 0);
        QCOMPARE(proto.extension_size(), 0);

        // The lambda calls itself for nested messages, so it needs a named std::function captured
        // by reference; auto would not allow that. QVERIFY2 returns from the lambda alone, so
        // after a failure the loop outside goes on with the next message while the test is already
        // marked as failed.
        std::function<void(const google::protobuf::DescriptorProto &)> check =
            [&check](const google::protobuf::DescriptorProto &message) {
                QVERIFY2(message.reserved_range_size() == 0 && message.reserved_name_size() == 0,
                         message.name().c_str());
                // The one option text let through is the one protobuf sets on generated map
                // entries such as SiblingEntry.
                QVERIFY2(!message.has_options() || message.options().ShortDebugString() == "map_entry: true",
                         message.name().c_str());
                for (const auto &field : message.field())
                    QVERIFY2(!field.has_options(), field.name().c_str());
                for (const auto &enumType : message.enum_type())
                    QVERIFY2(!enumType.has_options() && enumType.reserved_range_size() == 0,
                             enumType.name().c_str());
                for (const auto &nested : message.nested_type())
                    check(nested);
            };
        for (const auto &message : proto.message_type())
            check(message);
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. Since the
// Q_OBJECT class is defined in a .cpp file, the moc output has to be included after it, or the
// meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(SchemaRulesTest)
#include "tst_schemarules.moc"
