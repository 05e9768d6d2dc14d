/*
 * Pins down the protobuf wire format of the messages in three data-driven tests, each fed by the
 * function of the same name with _data added. encode() goes from a message built by setters to
 * bytes and back, decode() from hand-written bytes to text and bytes again, and rawTags() shows
 * field numbers without a schema. protoc takes part in all three, so an expected value of the
 * first two has to satisfy both the generated classes and protoc. Wire bytes stand in the tables
 * as hex text and pass through SchemaTools::bytes() before use.
 */
#include <QtTest>

#include "wagon/schematools.h"

#include "ReflectorMap.pb.h"
#include "WagonConfiguration.pb.h"

#include <limits>

using namespace dornbeck::protobuf;
using SchemaTools::build;
using SchemaTools::Builder;

// The wire bytes of the configuration and reflector map messages: what our
// classes write for a message, what they read back, and that Debian's
// protoc, given the same message as text, writes the same bytes and reads
// ours to the same text.
class SchemaBytesTest : public QObject
{
    Q_OBJECT

    static void compareWithProtocEncode(const google::protobuf::Message &message, const QByteArray &text,
                                        const std::string &expected)
    {
        // The schema file is taken from the message's own descriptor, so the helper serves both
        // schemas. A failed check returns only from this helper, not from encode(), so the call
        // must stay the last step there.
        bool ok = false;
        const QByteArray encoded =
            SchemaTools::protoc(QStringLiteral("--encode"), QString::fromStdString(message.GetTypeName()),
                                QString::fromStdString(message.GetDescriptor()->file()->name()), text, &ok);
        QVERIFY(ok);
        QCOMPARE(SchemaTools::hex(encoded.toStdString()), SchemaTools::hex(expected));
    }

private slots:
    void encode_data()
    {
        // A Builder is a callable, so a row stores how to make its message, and encode() makes it
        // when the row runs. The text column is the same message in text format, and the expected
        // column is hex; an empty one means that no bytes are written.
        QTest::addColumn<Builder>("message");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");

        // Control cabinet.
        QTest::newRow("control cabinet with nothing set")
            << build<ControlCabinet>([](ControlCabinet &) {}) << QByteArray() << QByteArray();
        // A tag is the field number times 8 plus the wire type, written as a varint. For field 20
        // with type 0 that is 160, which needs two bytes: A0 01. The field records whether it was
        // set, so false goes out as 00.
        QTest::newRow("plain cabinet false is sent")
            << build<ControlCabinet>([](ControlCabinet &c) { c.set_plain_cabinet(false); })
            << QByteArray("plain_cabinet: false") << QByteArray("A0 01 00");
        // simulate_bus, field 1, has no such record: a false that was set cannot be told from the
        // default, and nothing is written.
        QTest::newRow("simulate_bus false is not sent")
            << build<ControlCabinet>([](ControlCabinet &c) { c.set_simulate_bus(false); }) << QByteArray()
            << QByteArray();
        // Calling the mutable accessor is enough to make a submessage present, even with nothing
        // set in it: tag 1A for field 3, length 0.
        QTest::newRow("present empty navigator configuration")
            << build<ControlCabinet>([](ControlCabinet &c) { c.mutable_kelo_navigator_configuration(); })
            << QByteArray("kelo_navigator_configuration {}") << QByteArray("1A 00");
        QTest::newRow("master with no slaves") << build<ControlCabinet>([](ControlCabinet &c) {
            c.mutable_master_slave_configuration()->mutable_master();
        }) << QByteArray("master_slave_configuration { master {} }")
                                               << QByteArray("12 02 0A 00");
        QTest::newRow("fields 1, 2, 3, then the model")
            << build<ControlCabinet>([](ControlCabinet &c) {
                   // The setters run in the reverse of field order, yet the bytes come out by
                   // field number: 1, 2, 3, 22. The varint AC 02 is 300: the low part 2C is 44,
                   // plus 2 times 128.
                   c.mutable_dk832_4410_velmar_control_cabinet()->mutable_standard_wagon();
                   c.mutable_kelo_navigator_configuration()->set_stop_on_navigation_lost_time(300);
                   c.mutable_master_slave_configuration()->mutable_slave()->set_name_int("A");
                   c.set_simulate_bus(true);
               })
            << QByteArray("simulate_bus: true master_slave_configuration { slave { name_int: 'A' } }"
                          " kelo_navigator_configuration { stop_on_navigation_lost_time: 300 }"
                          " dk832_4410_velmar_control_cabinet { standard_wagon {} }")
            << QByteArray("08 01 12 05 12 03 12 01 41 1A 03 18 AC 02 B2 01 02 6A 00");
        // An int32 is sign-extended to 64 bits before it is written, and a varint holds 7 bits a
        // byte, so each negative value takes ten bytes.
        QTest::newRow("negative offset takes ten bytes, zero phi is not sent")
            << build<ControlCabinet_Offset>([](ControlCabinet_Offset &o) {
                   o.set_x_offset(-1);
                   o.set_phi_offset(0);
               })
            << QByteArray("x_offset: -1") << QByteArray("08 FF FF FF FF FF FF FF FF FF 01");
        // The runtime of protobuf 3.21 tests a float's bits, not its value:
        // minus zero is sent (releases up to 3.12 left it out) and reads
        // back as minus zero, equal to 0.
        QTest::newRow("minus zero is sent")
            << build<ControlCabinet_KeloNavigatorConfiguration_Scanner>(
                   [](ControlCabinet_KeloNavigatorConfiguration_Scanner &s) { s.set_x_position_mm(-0.0f); })
            << QByteArray("x_position_mm: -0") << QByteArray("0D 00 00 00 80");
        QTest::newRow("plus zero is not sent")
            << build<ControlCabinet_KeloNavigatorConfiguration_Scanner>(
                   [](ControlCabinet_KeloNavigatorConfiguration_Scanner &s) { s.set_x_position_mm(0.0f); })
            << QByteArray() << QByteArray();
        QTest::newRow("NaN is sent") << build<ControlCabinet_KeloNavigatorConfiguration_Scanner>(
                                            [](ControlCabinet_KeloNavigatorConfiguration_Scanner &s) {
                                                // quiet_NaN() has the bits 7FC00000, written low
                                                // byte first. protoc must turn the text nan into the
                                                // same bits, as the comparison is on bytes.
                                                s.set_x_position_mm(std::numeric_limits<float>::quiet_NaN());
                                            })
                                     << QByteArray("x_position_mm: nan") << QByteArray("0D 00 00 C0 7F");

        // Installation configurations.
        QTest::newRow("Harlind NOT_SET selected") << build<ControlCabinet>([](ControlCabinet &c) {
            c.mutable_dk807_4410_harlind_control_cabinet();
        }) << QByteArray("dk807_4410_harlind_control_cabinet {}")
                                                  << QByteArray("AA 01 00");
        QTest::newRow("Harlind SIMULATE_BR_IO_NO_ANYBUSES")
            << build<ControlCabinet_HarlindConfiguration>([](ControlCabinet_HarlindConfiguration &h) {
                   h.set_type(ControlCabinet_HarlindConfiguration::SIMULATE_BR_IO_NO_ANYBUSES);
               })
            << QByteArray("type: SIMULATE_BR_IO_NO_ANYBUSES") << QByteArray("08 03");
        QTest::newRow("revolve disc selected")
            << build<ControlCabinet_VelmarConfiguration>(
                   [](ControlCabinet_VelmarConfiguration &v) { v.mutable_velmar_revolve_disc(); })
            << QByteArray("velmar_revolve_disc {}") << QByteArray("52 00");
        QTest::newRow("standard wagon selected")
            << build<ControlCabinet_VelmarConfiguration>(
                   [](ControlCabinet_VelmarConfiguration &v) { v.mutable_standard_wagon(); })
            << QByteArray("standard_wagon {}") << QByteArray("6A 00");
        // With no member chosen the message is empty. That differs from the two rows above, where
        // an empty member still leaves its tag: 52 for field 10, 6A for field 13.
        QTest::newRow("Velmar with no member")
            << build<ControlCabinet_VelmarConfiguration>([](ControlCabinet_VelmarConfiguration &) {})
            << QByteArray() << QByteArray();
        // A map entry writes its key and its value even when both are defaults, so the entry has
        // four bytes rather than none.
        QTest::newRow("sibling with key 0 and empty value")
            << build<ControlCabinet_VelmarConfiguration_VelmarRevolveStage>(
                   [](ControlCabinet_VelmarConfiguration_VelmarRevolveStage &s) {
                       (*s.mutable_sibling())[0] = "";
                   })
            << QByteArray("sibling { key: 0 value: '' }") << QByteArray("12 04 08 00 12 00");
        // Keys go in as 5, 1, 3 and are expected as 1, 3, 5. protobuf promises no order for map
        // entries in its default output, so this row depends on how SchemaTools::serialize() and
        // SchemaTools::protoc() write maps.
        QTest::newRow("siblings in key order")
            << build<ControlCabinet_VelmarConfiguration_VelmarRevolveStage>(
                   [](ControlCabinet_VelmarConfiguration_VelmarRevolveStage &s) {
                       (*s.mutable_sibling())[5] = "E";
                       (*s.mutable_sibling())[1] = "A";
                       (*s.mutable_sibling())[3] = "C";
                   })
            << QByteArray("sibling { key: 5 value: 'E' } sibling { key: 1 value: 'A' } sibling { key: 3 "
                          "value: 'C' }")
            << QByteArray("12 05 08 01 12 01 41 12 05 08 03 12 01 43 12 05 08 05 12 01 45");
        QTest::newRow("revolve stage in field order")
            << build<ControlCabinet_VelmarConfiguration_VelmarRevolveStage>(
                   [](ControlCabinet_VelmarConfiguration_VelmarRevolveStage &s) {
                       s.mutable_multi_handcontrol_offsets()->set_phi_offset(2);
                       s.mutable_single_handcontrol_positions();
                       (*s.mutable_sibling())[9] = "\xC3\xBC";
                       s.set_own_id(4);
                   })
            << QByteArray("own_id: 4 sibling { key: 9 value: '\\303\\274' } single_handcontrol_positions {}"
                          " multi_handcontrol_offsets { phi_offset: 2 }")
            << QByteArray("08 04 12 06 08 09 12 02 C3 BC 1A 00 2A 02 18 02");
        QTest::newRow("basement_wagon false is not sent")
            << build<ControlCabinet_VelmarConfiguration_VelmarSideStage>(
                   [](ControlCabinet_VelmarConfiguration_VelmarSideStage &s) { s.set_basement_wagon(false); })
            << QByteArray() << QByteArray();
        QTest::newRow("negative hand-control position takes ten bytes")
            << build<ControlCabinet_VelmarConfiguration_HandcontrolPositions>(
                   [](ControlCabinet_VelmarConfiguration_HandcontrolPositions &p) {
                       // In 64 bits -5 is FFFFFFFFFFFFFFFB. Its low seven bits, 7B, with the
                       // continuation bit give FB, eight FF bytes follow, and the one bit left
                       // makes the final 01.
                       p.set_x_start_position(-5);
                   })
            << QByteArray("x_start_position: -5") << QByteArray("08 FB FF FF FF FF FF FF FF FF 01");

        // Drive units and amplifier cabinet.
        QTest::newRow("empty drive unit")
            << build<DriveUnit>([](DriveUnit &) {}) << QByteArray() << QByteArray();
        QTest::newRow("du_61_12 with default settings") << build<DriveUnit>([](DriveUnit &d) {
            d.set_du_id(3);
            d.mutable_du_61_12();
        }) << QByteArray("du_id: 3 du_61_12 {}") << QByteArray("08 03 A2 01 00");
        QTest::newRow("du_47_12") << build<DriveUnit>([](DriveUnit &d) {
            d.mutable_du_47_12()->set_x_position(1.0f);
            d.mutable_du_47_12()->set_amplifier_id(2);
            d.mutable_du_47_12()->set_channel_id(1);
        }) << QByteArray("du_47_12 { x_position: 1 amplifier_id: 2 channel_id: 1 }")
                                  << QByteArray("C2 01 09 0D 00 00 80 3F 20 02 28 01");
        QTest::newRow("du_832_4130") << build<DriveUnit>([](DriveUnit &d) {
            d.mutable_du_832_4130()->set_radius(0.5f);
            d.mutable_du_832_4130()->set_drive2_missing(true);
        }) << QByteArray("du_832_4130 { radius: 0.5 drive2_missing: true }")
                                     << QByteArray("B2 01 07 0D 00 00 00 3F 30 01");
        QTest::newRow("du_73_14") << build<DriveUnit>([](DriveUnit &d) {
            d.mutable_du_73_14()->set_encoder_missing(true);
        }) << QByteArray("du_73_14 { encoder_missing: true }")
                                  << QByteArray("BA 01 02 38 01");
        QTest::newRow("negative du_id")
            << build<DriveUnit>([](DriveUnit &d) { d.set_du_id(-1); }) << QByteArray("du_id: -1")
            << QByteArray("08 FF FF FF FF FF FF FF FF FF 01");
        QTest::newRow("amplifier cabinet") << build<AmplifierCabinet>([](AmplifierCabinet &a) {
            a.set_amplifier_id(1);
            a.set_channel_2_offline(true);
        }) << QByteArray("amplifier_id: 1 channel_2_offline: true")
                                           << QByteArray("08 01 20 01");
        QTest::newRow("amplifier cabinet with false flags")
            << build<AmplifierCabinet>([](AmplifierCabinet &a) {
                   a.set_beckhoff_offline(false);
                   a.set_channel_1_offline(false);
               })
            << QByteArray() << QByteArray();

        // Sensor, encoder, charger and lock cabinets.
        QTest::newRow("line sensor L1 magnetic") << build<LineSensor>([](LineSensor &s) {
            s.set_name("L1");
            s.mutable_dk832_4170_magnetic()->set_skip_in_navigation(true);
        }) << QByteArray("name: 'L1' dk832_4170_magnetic { skip_in_navigation: true }")
                                                 << QByteArray("0A 02 4C 31 AA 01 02 28 01");
        QTest::newRow("line sensor inductive with defaults")
            << build<LineSensor>([](LineSensor &s) { s.mutable_dk807_4920_inductive(); })
            << QByteArray("dk807_4920_inductive {}") << QByteArray("A2 01 00");
        QTest::newRow("translation encoder 4630")
            << build<TranslationEncoderCabinet>([](TranslationEncoderCabinet &t) {
                   t.mutable_dk807_4630_friction_encoder_system()->set_x_encoder(
                       TranslationEncoderCabinet_StandardConfiguration::ENCODER_2);
                   t.mutable_dk807_4630_friction_encoder_system()->set_y_encoder_reversed(true);
               })
            << QByteArray(
                   "dk807_4630_friction_encoder_system { x_encoder: ENCODER_2 y_encoder_reversed: true }")
            << QByteArray("A2 01 04 08 02 28 01");
        QTest::newRow("translation encoder 4150")
            << build<TranslationEncoderCabinet>([](TranslationEncoderCabinet &t) {
                   // Tag 1D is field 3 with wire type 5, a fixed four-byte value: 3 times 8 plus 5
                   // is 29. 0.5 has the bits 3F000000, written low byte first.
                   t.mutable_dk832_4150_friction_encoder_system()->set_x_wheel_diameter(0.5f);
               })
            << QByteArray("dk832_4150_friction_encoder_system { x_wheel_diameter: 0.5 }")
            << QByteArray("AA 01 05 1D 00 00 00 3F");
        QTest::newRow("rotation encoder reversed")
            << build<RotationEncoderCabinet>([](RotationEncoderCabinet &r) {
                   r.mutable_dk832_xxxx_hollow_encoder_system()->set_reversed(true);
               })
            << QByteArray("dk832_xxxx_hollow_encoder_system { reversed: true }") << QByteArray("0A 02 08 01");
        QTest::newRow("rotation encoder with defaults")
            << build<RotationEncoderCabinet>(
                   [](RotationEncoderCabinet &r) { r.mutable_dk832_xxxx_hollow_encoder_system(); })
            << QByteArray("dk832_xxxx_hollow_encoder_system {}") << QByteArray("0A 00");
        QTest::newRow("rotation encoder with no model")
            << build<RotationEncoderCabinet>([](RotationEncoderCabinet &) {}) << QByteArray() << QByteArray();
        // Which charger field is set carries the choice, so false is written too; dropping it
        // would make the cabinet read back as one with no member.
        QTest::newRow("charger 4190 false")
            << build<ChargerCabinet>([](ChargerCabinet &c) { c.set_dk832_4190_charger(false); })
            << QByteArray("dk832_4190_charger: false") << QByteArray("A8 01 00");
        QTest::newRow("charger 4580 true")
            << build<ChargerCabinet>([](ChargerCabinet &c) { c.set_dk807_4580_charger(true); })
            << QByteArray("dk807_4580_charger: true") << QByteArray("A0 01 01");
        QTest::newRow("charger with no member")
            << build<ChargerCabinet>([](ChargerCabinet &) {}) << QByteArray() << QByteArray();
        QTest::newRow("lock cabinet REVOLVE_DISC") << build<LockCabinet>([](LockCabinet &l) {
            l.mutable_dk832_4260_velmar_lock_cabinet()->set_type(
                LockCabinet_VelmarConfiguration::REVOLVE_DISC);
        }) << QByteArray("dk832_4260_velmar_lock_cabinet { type: REVOLVE_DISC }")
                                                   << QByteArray("A2 01 02 08 03");
        // The text names NOT_SET explicitly, yet protoc must write length 0 as well, because a
        // default value in a field without presence is dropped.
        QTest::newRow("lock cabinet NOT_SET")
            << build<LockCabinet>([](LockCabinet &l) { l.mutable_dk832_4260_velmar_lock_cabinet(); })
            << QByteArray("dk832_4260_velmar_lock_cabinet { type: NOT_SET }") << QByteArray("A2 01 00");

        // Line map, cabinets and the configuration.
        QTest::newRow("empty line map") << build<LineMap>([](LineMap &) {}) << QByteArray() << QByteArray();
        QTest::newRow("empty line map set in a configuration")
            << build<Configuration>([](Configuration &c) { c.mutable_line_map(); })
            << QByteArray("line_map {}") << QByteArray("12 00");
        QTest::newRow("tracks packed in order with duplicates")
            << build<LineMap>([](LineMap &m) {
                   // Repeated floats are packed: one tag, the byte length 0C for three values of
                   // four bytes, then the values themselves. Order and duplicates are kept.
                   for (float v : {1.0f, 1.0f, 0.5f})
                       m.add_virtual_x_track(v);
                   m.add_virtual_y_track(-2.0f);
               })
            << QByteArray("virtual_x_track: [1, 1, 0.5] virtual_y_track: -2")
            << QByteArray("12 0C 00 00 80 3F 00 00 80 3F 00 00 00 3F 1A 04 00 00 00 C0");
        QTest::newRow("line with no points in a group")
            << build<LineMap>([](LineMap &m) {
                   LineMap_LineGroup *g = m.add_group();
                   g->set_name("G");
                   g->add_line();
                   m.mutable_line_offset()->set_x(1.0f);
               })
            << QByteArray("group { name: 'G' line {} } line_offset { x: 1 }")
            << QByteArray("0A 05 0A 01 47 12 00 22 05 0D 00 00 80 3F");
        // Field 999 with wire type 2 gives 7994, that is 62 times 128 plus 58. The low part 3A
        // gets the continuation bit and becomes BA, followed by 3E.
        QTest::newRow("cabinet comment") << build<Cabinet>([](Cabinet &c) { c.set_cabinet_comment("x"); })
                                         << QByteArray("cabinet_comment: 'x'") << QByteArray("BA 3E 01 78");
        // The comment keeps track of being set, so an empty string is written with length 0
        // instead of vanishing.
        QTest::newRow("empty comment is still sent")
            << build<Cabinet>([](Cabinet &c) { c.set_cabinet_comment(""); })
            << QByteArray("cabinet_comment: ''") << QByteArray("BA 3E 00");
        QTest::newRow("configuration of an empty control cabinet and an empty entry")
            << build<Configuration>([](Configuration &c) {
                   c.add_cabinet()->mutable_control_cabinet();
                   // The second cabinet has no member at all, yet its 0A 00 stays, so both the
                   // count and the order of the cabinets survive.
                   c.add_cabinet();
               })
            << QByteArray("cabinet { control_cabinet {} } cabinet {}") << QByteArray("0A 02 0A 00 0A 00");

        // Reflector map.
        QTest::newRow("reflector") << build<Reflector>([](Reflector &r) {
            r.set_orientation(90.0f);
            r.set_x(1.0f);
            r.set_status(Reflector::ENABLED);
            r.set_type(Reflector::FLAT);
        }) << QByteArray("orientation: 90 x: 1 status: ENABLED type: FLAT")
                                   << QByteArray("0D 00 00 B4 42 15 00 00 80 3F 28 03 30 01");
        QTest::newRow("all-zero reflector keeps its place")
            << build<Reflectors>([](Reflectors &m) {
                   m.set_version("v1");
                   // A reflector's place is its index in the list: dropping the zero one would
                   // move the next from 1 to 0. It is written as 12 00.
                   m.add_reflector();
                   m.add_reflector()->set_width(2.0f);
               })
            << QByteArray("version: 'v1' reflector {} reflector { width: 2 }")
            << QByteArray("0A 02 76 31 12 00 12 05 25 00 00 00 40");
    }

    // Our bytes are the expected ones and read back to the same message;
    // protoc encodes the same message, given as text, to the same bytes.
    void encode()
    {
        QFETCH(Builder, message);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);

        const std::shared_ptr<google::protobuf::Message> built = message();
        const std::string wanted = SchemaTools::bytes(expected.constData());
        QCOMPARE(SchemaTools::hex(SchemaTools::serialize(*built)), SchemaTools::hex(wanted));

        // New() makes an empty message of the same concrete type as built, so one test body serves
        // every row. The expected bytes are parsed here, not built's own output.
        std::unique_ptr<google::protobuf::Message> parsed(built->New());
        QVERIFY(parsed->ParseFromString(wanted));
        // Comparing the printed text also works for the NaN row, as NaN is not equal to itself,
        // and it tells minus zero from zero.
        QCOMPARE(QString::fromStdString(parsed->DebugString()), QString::fromStdString(built->DebugString()));
        QCOMPARE(SchemaTools::hex(SchemaTools::serialize(*parsed)), SchemaTools::hex(wanted));

        compareWithProtocEncode(*built, text, wanted);
    }

    void decode_data()
    {
        // The type is the name below dornbeck.protobuf, with dots for nested types; decode() adds
        // the package. The written column is separate from input since reading may merge, replace
        // or reorder fields.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("peerText"); // protoc's text where it differs
        // A null peerText, the default, means that protoc must print the same text as
        // DebugString().
        const auto row = [](const char *name, const char *type, const QByteArray &input,
                            const QByteArray &text, const QByteArray &written,
                            const QByteArray &peerText = QByteArray()) {
            QTest::newRow(name) << QString::fromLatin1(type) << input << text << written << peerText;
        };

        // The two chargers exclude each other, so the later one on the wire wins, and its false
        // does not bring the earlier true back. Only field 21 is written.
        row("a later charger replaces, false included", "ChargerCabinet", QByteArray("A0 01 01 A8 01 00"),
            QByteArray("dk832_4190_charger: false\n"), QByteArray("A8 01 00"));
        row("plain cabinet takes the last value", "ControlCabinet", QByteArray("A0 01 01 A0 01 00"),
            QByteArray("plain_cabinet: false\n"), QByteArray("A0 01 00"));
        row("a later drive-unit model replaces", "DriveUnit", QByteArray("A2 01 00 C2 01 00"),
            QByteArray("du_47_12 {\n}\n"), QByteArray("C2 01 00"));
        // Unlike a different model, which replaces the earlier one, the same field twice merges:
        // x_position from the first and beckhoff_missing from the second end up in one submessage
        // of 5 + 2 = 7 bytes.
        row("the same drive-unit model merges", "DriveUnit",
            QByteArray("A2 01 05 0D 00 00 80 3F A2 01 02 20 01"),
            QByteArray("du_61_12 {\n  x_position: 1\n  beckhoff_missing: true\n}\n"),
            QByteArray("A2 01 07 0D 00 00 80 3F 20 01"));
        row("field 22 after field 21", "ControlCabinet", QByteArray("AA 01 02 08 01 B2 01 02 6A 00"),
            QByteArray("dk832_4410_velmar_control_cabinet {\n  standard_wagon {\n  }\n}\n"),
            QByteArray("B2 01 02 6A 00"));
        // Three pieces of one submessage: type 1, nothing, then type 2. The empty piece does not
        // reset the type, and the last value wins.
        row("field 21 twice merges", "ControlCabinet", QByteArray("AA 01 02 08 01 AA 01 00 AA 01 02 08 02"),
            QByteArray("dk807_4410_harlind_control_cabinet {\n  type: SIMULATE_BR_IO\n}\n"),
            QByteArray("AA 01 02 08 02"));
        // protoc's schema-driven reader keeps map entries as a list.
        row("a sibling key again replaces its value", "ControlCabinet.VelmarConfiguration.VelmarRevolveStage",
            QByteArray("12 05 08 07 12 01 41 12 05 08 07 12 01 42"),
            QByteArray("sibling {\n  key: 7\n  value: \"B\"\n}\n"), QByteArray("12 05 08 07 12 01 42"),
            QByteArray("sibling {\n  key: 7\n  value: \"A\"\n}\nsibling {\n  key: 7\n  value: \"B\"\n}\n"));
        // An entry of length 0 stands for key 0 and an empty string. Writing spells both out, so
        // two bytes become six.
        row("a sibling entry without key or value", "ControlCabinet.VelmarConfiguration.VelmarRevolveStage",
            QByteArray("12 00"), QByteArray("sibling {\n  key: 0\n  value: \"\"\n}\n"),
            QByteArray("12 04 08 00 12 00"));
        // 7 has no name in this enum. The field keeps the number, prints it as a number and writes
        // it back, instead of treating it as unknown.
        row("open enum keeps 7", "LockCabinet", QByteArray("A2 01 02 08 07"),
            QByteArray("dk832_4260_velmar_lock_cabinet {\n  type: 7\n}\n"), QByteArray("A2 01 02 08 07"));
        row("reflector status 7", "Reflector", QByteArray("28 07"), QByteArray("status: 7\n"),
            QByteArray("28 07"));
        row("negative Harlind type", "ControlCabinet.HarlindConfiguration",
            QByteArray("08 FE FF FF FF FF FF FF FF FF 01"), QByteArray("type: -2\n"),
            QByteArray("08 FE FF FF FF FF FF FF FF FF 01"));
        // The schema has no fields 2 and 3 in this message, so they are kept as unknown fields,
        // printed by number, and written after the known radius. The fixed four-byte value prints
        // in hex, the varint in decimal.
        row("fields 2 and 3 of the rotation drive unit survive", "DriveUnit",
            QByteArray("B2 01 0C 0D 00 00 00 3F 15 00 00 80 3F 18 05"),
            QByteArray("du_832_4130 {\n  radius: 0.5\n  2: 0x3f800000\n  3: 5\n}\n"),
            QByteArray("B2 01 0C 0D 00 00 00 3F 15 00 00 80 3F 18 05"));
        // Tag 15 is field 2 as a single float, tag 12 the packed form. The reader takes both and
        // joins them in wire order; the writer uses one packed block of 12 bytes.
        row("unpacked tracks are read and written packed", "LineMap",
            QByteArray("15 00 00 80 3F 15 00 00 00 40 12 04 00 00 40 40"),
            QByteArray("virtual_x_track: 1\nvirtual_x_track: 2\nvirtual_x_track: 3\n"),
            QByteArray("12 0C 00 00 80 3F 00 00 00 40 00 00 40 40"));
        row("a cabinet member after a comment replaces it", "Cabinet", QByteArray("BA 3E 01 78 12 00"),
            QByteArray("drive_unit {\n}\n"), QByteArray("12 00"));
        // Tag 0D is field 1 as a fixed four-byte value, where amplifier_id is a varint. It is not
        // converted; as an unknown field it moves behind the known one, so written differs in
        // order from input.
        row("a known field with another wire type is kept unknown", "AmplifierCabinet",
            QByteArray("0D 01 00 00 00 18 01"), QByteArray("channel_1_offline: true\n1: 0x00000001\n"),
            QByteArray("18 01 0D 01 00 00 00"));
        // Only the flag in field 3 is there. Reading must not bring the points into being, or they
        // would show in the text and in the bytes.
        row("line points stay absent", "LineMap.LineConfiguration", QByteArray("18 01"),
            QByteArray("use_line_overlap: true\n"), QByteArray("18 01"));
    }

    // Our reading of the bytes is the one protoc prints, and we write back
    // what our classes hold.
    void decode()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, peerText);

        const QString fullName = QStringLiteral("dornbeck.protobuf.") + type;
        const google::protobuf::Descriptor *descriptor =
            google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(fullName.toStdString());
        QVERIFY(descriptor);
        // GetPrototype() returns the factory's shared default instance, which must not be changed;
        // New() makes the message that this test owns.
        std::unique_ptr<google::protobuf::Message> parsed(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
        const std::string bytes = SchemaTools::bytes(input.constData());
        QVERIFY(parsed->ParseFromString(bytes));
        QCOMPARE(QByteArray::fromStdString(parsed->DebugString()), text);
        QCOMPARE(SchemaTools::hex(SchemaTools::serialize(*parsed)),
                 SchemaTools::hex(SchemaTools::bytes(written.constData())));

        bool ok = false;
        // protoc gets the original input, not our output, so both readers start from the same
        // bytes.
        const QByteArray decoded = SchemaTools::protoc(QStringLiteral("--decode"), fullName,
                                                       QString::fromStdString(descriptor->file()->name()),
                                                       QByteArray::fromStdString(bytes), &ok);
        QVERIFY(ok);
        // The condition is for null, not for empty: a row that passed an empty, non-null peerText
        // would demand that protoc print nothing.
        QCOMPARE(decoded, peerText.isNull() ? text : peerText);
    }

    // The numbering quirks as protoc shows the raw tags.
    void rawTags_data()
    {
        QTest::addColumn<Builder>("message");
        QTest::addColumn<QByteArray>("raw");

        // du_47_05 is field 26, and channel_id is field 5 in it. Without a schema protoc prints
        // numbers and no names, so a changed field number shows here directly.
        QTest::newRow("drive-unit models from 20")
            << build<DriveUnit>([](DriveUnit &d) { d.mutable_du_47_05()->set_channel_id(2); })
            << QByteArray("26 {\n  5: 2\n}\n");
        QTest::newRow("rotation encoder model is field 1")
            << build<RotationEncoderCabinet>([](RotationEncoderCabinet &r) {
                   r.mutable_dk832_xxxx_hollow_encoder_system()->set_reversed(true);
               })
            << QByteArray("1 {\n  1: 1\n}\n");
        // protoc guesses whether a length-delimited field is a message. The first byte of "note",
        // 6E, would be a tag with wire type 6, which does not exist, so the content is printed as
        // a string.
        QTest::newRow("cabinet comment is field 999")
            << build<Cabinet>([](Cabinet &c) { c.set_cabinet_comment("note"); })
            << QByteArray("999: \"note\"\n");
        QTest::newRow("control-cabinet models from 20")
            << build<ControlCabinet>([](ControlCabinet &c) { c.set_plain_cabinet(true); })
            << QByteArray("20: 1\n");
        QTest::newRow("Velmar members from 10")
            << build<ControlCabinet_VelmarConfiguration>([](ControlCabinet_VelmarConfiguration &v) {
                   v.mutable_velmar_side_stage()->set_basement_wagon(true);
               })
            << QByteArray("12 {\n  2: 1\n}\n");
    }

    void rawTags()
    {
        QFETCH(Builder, message);
        QFETCH(QByteArray, raw);
        bool ok = false;
        // The empty type and file names go with --decode_raw, which needs no schema. The plain
        // SerializeAsString() is enough, as no row here fills a map.
        const QByteArray decoded =
            SchemaTools::protoc(QStringLiteral("--decode_raw"), QString(), QString(),
                                QByteArray::fromStdString(message()->SerializeAsString()), &ok);
        QVERIFY(ok);
        QCOMPARE(decoded, raw);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file, not
// in a header.
QTEST_GUILESS_MAIN(SchemaBytesTest)
#include "tst_schemabytes.moc"
