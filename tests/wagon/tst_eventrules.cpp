/*
 * Feeds the generated event classes through merging, oneof selection, wire round trips, enum
 * helpers and text checks, and compares the outcome with literal text, bytes or numbers. A slot
 * ending in _data fills a table, and the slot of the same name without the suffix runs once per
 * row, so column names have to match the QFETCH names. Rows carry functions instead of messages,
 * which lets a test build a message at the moment it needs one. Where a row gives the type as a
 * name, the message is created and inspected through descriptors and reflection. The slots share
 * no data members and do not depend on each other's order.
 */
#include <QtTest>

#include "wagon/eventdecodeexamples.h"
#include "wagon/eventexamples.h"
#include "wagon/schematools.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.pb.h>

using namespace dornbeck::protobuf;
using SchemaTools::build;
using SchemaTools::Builder;

using Validity = std::function<bool(int)>;
// A test table can hold a type only if Qt's meta-type system knows it. The macro has to stand
// outside any namespace and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Validity)
using ClearType = std::function<void(google::protobuf::Message &)>;
// The parameter is the common base class, so that clearers for unrelated event classes fit one
// column type.
Q_DECLARE_METATYPE(ClearType)

// Oneof, merge, presence, enum and UTF-8 rules of the generated wagon error
// event classes.
class EventRulesTest : public QObject
{
    Q_OBJECT

    static const google::protobuf::Descriptor *message(const std::string &name)
    {
        // The pool wants the full name: "AxisError" is looked up as "dornbeck.protobuf.AxisError".
        // An unknown name gives null.
        return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
            "dornbeck.protobuf." + name);
    }

    // Creates an empty message for a type known only by name. The factory's prototype is a shared
    // default instance, so New() makes a separate object, which the caller owns. An unknown name
    // gives null, and callers check for that before use.
    static std::unique_ptr<google::protobuf::Message> newMessage(const std::string &name)
    {
        const google::protobuf::Descriptor *descriptor = message(name);
        if (!descriptor)
            return nullptr;
        return std::unique_ptr<google::protobuf::Message>(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
    }

    // clear_type() is generated per class and cannot be reached through Message, hence the cast.
    // static_cast checks nothing at run time, so M has to be the class that the row's type name
    // creates; a mismatch would be undefined behaviour.
    template <typename M> static ClearType clearer()
    {
        return [](google::protobuf::Message &m) { static_cast<M &>(m).clear_type(); };
    }

private slots:
    // The expected column is DebugString output: fields in number order, two spaces per level, and
    // a message that is present but empty shown as a block without content. A zero scalar is not
    // printed, so a value missing from the text was zero.
    void merge_data()
    {
        QTest::addColumn<Builder>("destination");
        QTest::addColumn<Builder>("source");
        QTest::addColumn<QByteArray>("merged");

        // The source's case wins: underload_detected goes together with its index 1, and the empty
        // drive_error takes its place.
        QTest::newRow("axis: another member replaces")
            << build<AxisError>([](AxisError &e) { e.mutable_underload_detected()->add_load_cell_index(1); })
            << build<AxisError>([](AxisError &e) { e.mutable_drive_error(); })
            << QByteArray("drive_error {\n}\n");
        // Lists are joined, destination first, with duplicates kept: 4, 2 and 4 give 4, 2, 4.
        QTest::newRow("axis: index lists append in order")
            << build<AxisError>([](AxisError &e) {
                   e.mutable_overload_detected()->add_load_cell_index(4);
                   e.mutable_overload_detected()->add_load_cell_index(2);
               })
            << build<AxisError>([](AxisError &e) { e.mutable_overload_detected()->add_load_cell_index(4); })
            << QByteArray("overload_detected {\n  load_cell_index: 4\n  load_cell_index: 2\n  "
                          "load_cell_index: 4\n}\n");
        // A scalar without presence counts as set only when it is non-zero. The scale goes from 1
        // to 2, while the source's difference of 0 is not merged and 3 stays.
        QTest::newRow("axis: a later non-zero position overwrites, zero leaves")
            << build<AxisError>([](AxisError &e) {
                   e.mutable_unsynchronized_encoders()->set_encoderpositioninaxisscale(1.0f);
                   e.mutable_unsynchronized_encoders()->set_positiondifference(3.0f);
               })
            << build<AxisError>([](AxisError &e) {
                   e.mutable_unsynchronized_encoders()->set_encoderpositioninaxisscale(2.0f);
                   e.mutable_unsynchronized_encoders()->set_positiondifference(0.0f);
               })
            << QByteArray("unsynchronized_encoders {\n  encoderPositionInAxisScale: 2\n  positionDifference: "
                          "3\n}\n");
        // As the expected text shows, the four numbers stand for gap 1, gap 2, relay 1 and relay
        // 2, with 0 for absent, 1 for false and 2 for true. Gap 1 stays true because the false
        // inside the source's wrapper is not merged. Gap 2 appears as an empty block, since its
        // wrapper is present, and relay 1 is absent on both sides.
        QTest::newRow("axis: a later false reading leaves true, adds absent ones")
            << build<AxisError>([](AxisError &e) {
                   EventExamples::setBrakes(*e.mutable_brakes_open_while_disabled(), 2, 0, 0, 0);
               })
            << build<AxisError>([](AxisError &e) {
                   EventExamples::setBrakes(*e.mutable_brakes_open_while_disabled(), 1, 1, 0, 2);
               })
            << QByteArray("brakes_open_while_disabled {\n  brake_gap_1_open {\n    value: true\n  }\n"
                          "  brake_gap_2_open {\n  }\n  brake_relay_2_open {\n    value: true\n  }\n}\n");
        // Both sides select the same member, so the merge goes inside it, where the source's zero
        // limit_type counts as unset.
        QTest::newRow("axis: a later zero limit leaves the type") << build<AxisError>([](AxisError &e) {
            e.mutable_limit_reached()->set_limit_type(LimitReached::UPPER_HARDWARE_LIMIT);
        }) << build<AxisError>([](AxisError &e) {
            e.mutable_limit_reached();
        }) << QByteArray("limit_reached {\n  limit_type: UPPER_HARDWARE_LIMIT\n}\n");
        QTest::newRow("controller: another member replaces")
            << build<ControllerSystemError>([](ControllerSystemError &e) { e.mutable_under_temperature(); })
            << build<ControllerSystemError>([](ControllerSystemError &e) { e.mutable_charger_error(); })
            << QByteArray("charger_error {\n}\n");
        // An empty source has no case set, so the destination's oneof is not touched.
        QTest::newRow("controller: no member leaves the member")
            << build<ControllerSystemError>(
                   [](ControllerSystemError &e) { e.mutable_battery_shutdown_imminent(); })
            << build<ControllerSystemError>([](ControllerSystemError &) {})
            << QByteArray("battery_shutdown_imminent {\n}\n");
        QTest::newRow("lock: a later zero reason leaves the reason")
            << build<LockError>([](LockError &e) { e.mutable_lock_busy()->set_reason(LockBusy::OPENING); })
            << build<LockError>([](LockError &e) { e.mutable_lock_busy(); })
            << QByteArray("lock_busy {\n  reason: OPENING\n}\n");
        // Strings follow the rule for numbers: an empty one counts as unset and does not erase
        // "jammed".
        QTest::newRow("lift: empty description leaves the text") << build<LiftError>([](LiftError &e) {
            e.mutable_lift_general_error()->set_description("jammed");
        }) << build<LiftError>([](LiftError &e) {
            e.mutable_lift_general_error();
        }) << QByteArray("lift_general_error {\n  description: \"jammed\"\n}\n");
        // Both sides take the same path through two oneofs, so the merge recurses down to the
        // single registers. The flags of ports 1 and 2 end up side by side, the counter is
        // overwritten from 5 to 6 and not summed, and the empty lost_link_counter is added as a
        // present block.
        QTest::newRow("master: diagnostics merge port by port")
            << build<MasterError>([](MasterError &e) {
                   e.set_master_name("m1");
                   ESCDiagnostics *d = e.mutable_ethercat_error()->mutable_esc_diagnostics();
                   d->mutable_dl_status()->set_physicallinkport1(true);
                   d->mutable_rx_error_counter()->set_crcerrorcounterport0(5);
               })
            << build<MasterError>([](MasterError &e) {
                   ESCDiagnostics *d = e.mutable_ethercat_error()->mutable_esc_diagnostics();
                   d->mutable_dl_status()->set_loopclosedport2(true);
                   d->mutable_rx_error_counter()->set_crcerrorcounterport0(6);
                   d->mutable_lost_link_counter();
               })
            << QByteArray("master_name: \"m1\"\nethercat_error {\n  esc_diagnostics {\n    dl_status {\n"
                          "      physicalLinkPort1: true\n      loopClosedPort2: true\n    }\n"
                          "    rx_error_counter {\n      crcErrorCounterPort0: 6\n    }\n"
                          "    lost_link_counter {\n    }\n  }\n}\n");
        QTest::newRow("object: both lists of the same member append")
            << build<ObjectError>([](ObjectError &e) {
                   e.mutable_du_lift_error()->add_drive_units(1);
                   e.mutable_du_lift_error()->add_drive_units_name("a");
               })
            << build<ObjectError>([](ObjectError &e) {
                   e.mutable_du_lift_error()->add_drive_units(2);
                   e.mutable_du_lift_error()->add_drive_units_name("b");
                   e.mutable_du_lift_error()->add_drive_units_name("c");
               })
            << QByteArray("du_lift_error {\n  drive_units: 1\n  drive_units: 2\n  drive_units_name: \"a\"\n"
                          "  drive_units_name: \"b\"\n  drive_units_name: \"c\"\n}\n");
        // Equal names are not collapsed: "x" and "x" stay two entries.
        QTest::newRow("object: homing names append")
            << build<ObjectError>([](ObjectError &e) { e.mutable_homing_failed()->add_drive_units("x"); })
            << build<ObjectError>([](ObjectError &e) { e.mutable_homing_failed()->add_drive_units("x"); })
            << QByteArray("homing_failed {\n  drive_units: \"x\"\n  drive_units: \"x\"\n}\n");
        // A negative number is non-zero too, so -3 replaces 1. The source leaves current_value at
        // 0, so 1.5 stays.
        QTest::newRow("object: a later non-zero drive unit overwrites")
            << build<ObjectError>([](ObjectError &e) {
                   e.mutable_drive_unit_encoder_calibration_recommended()->set_drive_unit(1);
                   e.mutable_drive_unit_encoder_calibration_recommended()->set_current_value(1.5f);
               })
            << build<ObjectError>([](ObjectError &e) {
                   e.mutable_drive_unit_encoder_calibration_recommended()->set_drive_unit(-3);
               })
            << QByteArray("drive_unit_encoder_calibration_recommended {\n  drive_unit: -3\n  current_value: "
                          "1.5\n}\n");
        // RESTORED replaces ALARM because its number is not zero; a zero state would have left
        // ALARM in place.
        QTest::newRow("server: a later state overwrites") << build<ServerError>([](ServerError &e) {
            e.mutable_psu_monitor_triggered()->set_state(PSUMonitorTriggered::ALARM);
        }) << build<ServerError>([](ServerError &e) {
            e.mutable_psu_monitor_triggered()->set_state(PSUMonitorTriggered::RESTORED);
        }) << QByteArray("psu_monitor_triggered {\n  state: RESTORED\n}\n");
    }

    // MergeFrom and a parse of the concatenated bytes give the same result.
    void merge()
    {
        QFETCH(Builder, destination);
        QFETCH(Builder, source);
        QFETCH(QByteArray, merged);

        const std::shared_ptr<google::protobuf::Message> into = destination();
        const std::shared_ptr<google::protobuf::Message> from = source();
        // Both rows' builders have to produce the same class, as MergeFrom treats a type mismatch
        // as a fatal error.
        into->MergeFrom(*from);
        QCOMPARE(QByteArray::fromStdString(into->DebugString()), merged);

        std::unique_ptr<google::protobuf::Message> parsed(into->New());
        // The destination is built afresh because into already holds the merged content. The order
        // of the two strings matters: a parser handles later fields as a merge onto earlier ones,
        // so the source bytes have to come second. Swapped, the index list 4, 2, 4 would come out
        // as 4, 4, 2.
        QVERIFY(parsed->ParseFromString(destination()->SerializeAsString() + from->SerializeAsString()));
        QCOMPARE(QByteArray::fromStdString(parsed->DebugString()), merged);
    }

    // The type name and the clearer's template argument must name the same class. The last column
    // is the number of oneof members, so it changes with any member added to or removed from a
    // schema.
    void clearType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<ClearType>("clear");
        QTest::addColumn<int>("members");

        QTest::newRow("axis") << "AxisError" << clearer<AxisError>() << 13;
        // The highest member number is 19, but 15 is not in use, which leaves 18.
        QTest::newRow("controller system")
            << "ControllerSystemError" << clearer<ControllerSystemError>() << 18;
        QTest::newRow("lock") << "LockError" << clearer<LockError>() << 4;
        QTest::newRow("lift") << "LiftError" << clearer<LiftError>() << 4;
        // master_name lies outside the oneof, so ethercat_error is the one member.
        QTest::newRow("master") << "MasterError" << clearer<MasterError>() << 1;
        QTest::newRow("EtherCAT") << "EtherCATError" << clearer<EtherCATError>() << 3;
        QTest::newRow("object") << "ObjectError" << clearer<ObjectError>() << 44;
        QTest::newRow("server") << "ServerError" << clearer<ServerError>() << 5;
    }

    // Each member selected in turn leaves only itself set with its number
    // as the case, is written even when empty, and clear_type leaves case
    // 0 and no bytes; on the heap and on an arena.
    void clearType()
    {
        QFETCH(QString, type);
        QFETCH(ClearType, clear);
        QFETCH(int, members);

        // The arena owns the second message, which must therefore not be deleted, and it has to
        // outlive the loop. The first message belongs to the unique_ptr.
        google::protobuf::Arena arena;
        const std::unique_ptr<google::protobuf::Message> heap = newMessage(type.toStdString());
        QVERIFY(heap);
        for (google::protobuf::Message *event : {heap.get(), heap->New(&arena)}) {
            const google::protobuf::Reflection *reflection = event->GetReflection();
            const google::protobuf::OneofDescriptor *oneof = event->GetDescriptor()->FindOneofByName("type");
            QVERIFY(oneof);
            QCOMPARE(oneof->field_count(), members);
            QCOMPARE(event->SerializeAsString().size(), std::size_t(0));
            QVERIFY(!reflection->HasOneof(*event, oneof));
            for (int i = 0; i < oneof->field_count(); ++i) {
                const google::protobuf::FieldDescriptor *member = oneof->field(i);
                // Selecting a member drops the one from the previous round, so the loop needs no
                // clearing in between. This is the replacement that the inner loop then checks.
                reflection->MutableMessage(event, member);
                QCOMPARE(reflection->GetOneofFieldDescriptor(*event, oneof), member);
                for (int j = 0; j < oneof->field_count(); ++j)
                    QCOMPARE(reflection->HasField(*event, oneof->field(j)), i == j);
                // An empty member still costs a tag and a zero length; member 1, for example, is
                // written as 0A 00.
                QVERIFY(!event->SerializeAsString().empty());
            }
            // The last member is still selected here, so the clearer has something to remove.
            clear(*event);
            QVERIFY(!reflection->HasOneof(*event, oneof));
            for (int j = 0; j < oneof->field_count(); ++j)
                QVERIFY(!reflection->HasField(*event, oneof->field(j)));
            QCOMPARE(event->SerializeAsString().size(), std::size_t(0));
        }
    }

    // The generated case accessors report the member's number; handing
    // over nothing only clears.
    void caseNumbers()
    {
        ObjectError object;
        object.mutable_set_mode_invalid_current_position();
        QCOMPARE(int(object.type_case()), 26);
        object.mutable_invalid_move_pre_condition()->set_source(InvalidMovePreCondition::END_POSITION);
        QCOMPARE(object.type_case(), ObjectError::kInvalidMovePreCondition);
        QVERIFY(!object.has_set_mode_invalid_current_position());
        // The selected member is invalid_move_pre_condition, not du_parked. The null still empties
        // the whole oneof, because set_allocated clears the current case first.
        object.set_allocated_du_parked(nullptr);
        QCOMPARE(object.type_case(), ObjectError::TYPE_NOT_SET);

        ControllerSystemError controller;
        controller.mutable_battery_shutdown_scheduled();
        // The case is the field number and not the position: this is the fifteenth member, but it
        // has number 16.
        QCOMPARE(int(controller.type_case()), 16);
        AxisError axis;
        axis.mutable_forbidden_target_velocity();
        QCOMPARE(int(axis.type_case()), 13);
        MasterError master;
        // The message takes ownership of the new object, so nothing is deleted here. The inner
        // oneof has a case of its own, which is still 0.
        master.set_allocated_ethercat_error(new EtherCATError);
        QCOMPARE(int(master.type_case()), 3);
        QCOMPARE(int(master.ethercat_error().type_case()), 0);
        ServerError server;
        server.set_allocated_psu_monitor_triggered(new PSUMonitorTriggered);
        QCOMPARE(server.type_case(), ServerError::kPsuMonitorTriggered);
        // The tag is field 5 with wire type 2, 5 * 8 + 2 = 42 = 0x2A, followed by the length 0 of
        // the empty member.
        QCOMPARE(server.SerializeAsString(), SchemaTools::bytes("2A 00"));
    }

    void brakePresence_data()
    {
        QTest::addColumn<int>("member");
        QTest::addColumn<QString>("field");
        const char *const fields[] = {"brake_gap_1_open", "brake_gap_2_open", "brake_relay_1_open",
                                      "brake_relay_2_open"};
        // Members 8 to 12 are the five brake events, which share the four reading names. That
        // gives 5 * 4 = 20 rows; a brake event with a number outside this range would not be
        // covered.
        for (int member = 8; member <= 12; ++member) {
            const std::string name = AxisError::descriptor()->FindFieldByNumber(member)->name();
            for (const char *field : fields)
                QTest::addRow("%s %s", name.c_str(), field) << member << QString::fromLatin1(field);
        }
    }

    // Absent, present and false, present and true: each survives a trip
    // through the bytes of an axis error, the other readings stay absent.
    void brakePresence()
    {
        QFETCH(int, member);
        QFETCH(QString, field);
        for (int state = 0; state < 3; ++state) {
            AxisError event;
            const google::protobuf::FieldDescriptor *memberField =
                AxisError::descriptor()->FindFieldByNumber(member);
            // This selects the member even in state 0, so the event is on the wire although it
            // holds no reading.
            google::protobuf::Message *brake = event.GetReflection()->MutableMessage(&event, memberField);
            const google::protobuf::FieldDescriptor *reading =
                brake->GetDescriptor()->FindFieldByName(field.toStdString());
            QVERIFY(reading);
            if (state > 0) {
                auto *value = static_cast<google::protobuf::BoolValue *>(
                    brake->GetReflection()->MutableMessage(brake, reading));
                // State 1 stores false, which leaves the wrapper without content but present. That
                // presence is what tells it from state 0.
                value->set_value(state == 2);
            }

            AxisError read;
            QVERIFY(read.ParseFromString(event.SerializeAsString()));
            QCOMPARE(int(read.type_case()), member);
            const google::protobuf::Message &readBrake = read.GetReflection()->GetMessage(read, memberField);
            const google::protobuf::Reflection *reflection = readBrake.GetReflection();
            for (int i = 0; i < readBrake.GetDescriptor()->field_count(); ++i) {
                const google::protobuf::FieldDescriptor *other = readBrake.GetDescriptor()->field(i);
                QCOMPARE(reflection->HasField(readBrake, other), other == reading && state > 0);
            }
            // For an absent reading GetMessage returns the default instance, whose value is false,
            // so the comparison also holds in state 0.
            QCOMPARE(
                static_cast<const google::protobuf::BoolValue &>(reflection->GetMessage(readBrake, reading))
                    .value(),
                state == 2);
        }
    }

    // A register block present with all values zero stays present; an
    // absent one stays absent.
    void diagnosticsPresence()
    {
        for (int number = 3; number <= 6; ++number) {
            ESCDiagnostics diagnostics;
            const google::protobuf::FieldDescriptor *block =
                ESCDiagnostics::descriptor()->FindFieldByNumber(number);
            diagnostics.GetReflection()->MutableMessage(&diagnostics, block);
            // One byte of tag and one of length: block 3 is written as 1A 00.
            QCOMPARE(diagnostics.SerializeAsString().size(), std::size_t(2));
            ESCDiagnostics read;
            QVERIFY(read.ParseFromString(diagnostics.SerializeAsString()));
            for (int other = 3; other <= 6; ++other)
                QCOMPARE(read.GetReflection()->HasField(
                             read, ESCDiagnostics::descriptor()->FindFieldByNumber(other)),
                         other == number);
        }
        ESCDiagnostics none;
        // The address is a plain scalar without presence, so setting it to 0 is the same as not
        // setting it.
        none.set_station_address(0);
        QVERIFY(none.SerializeAsString().empty());
        QVERIFY(!none.has_dl_status());
    }

    // The explicit Validity(...) is needed because a streamed value must have exactly the column's
    // type, and a bare function pointer would not match.
    void validity_data()
    {
        QTest::addColumn<Validity>("isValid");
        QTest::addColumn<int>("highest");

        QTest::newRow("limit type") << Validity(LimitReached_LimitType_IsValid) << 4;
        QTest::newRow("forbidden velocity state") << Validity(ForbiddenTargetVelocity_State_IsValid) << 4;
        QTest::newRow("lock busy reason") << Validity(LockBusy_Reason_IsValid) << 2;
        QTest::newRow("lift busy reason") << Validity(LiftBusy_Reason_IsValid) << 2;
        QTest::newRow("precondition source") << Validity(InvalidMovePreCondition_Source_IsValid) << 2;
        QTest::newRow("PSU monitor state") << Validity(PSUMonitorTriggered_State_IsValid) << 2;
    }

    // True for exactly the declared numbers 0 to highest.
    void validity()
    {
        QFETCH(Validity, isValid);
        QFETCH(int, highest);
        // The range goes three past either end; for a highest of 2 it runs from -3 to 5. The check
        // expects the declared numbers to have no gaps.
        for (int value = -3; value <= highest + 3; ++value)
            QCOMPARE(isValid(value), value >= 0 && value <= highest);
        QVERIFY(!isValid(std::numeric_limits<int>::min()));
        QVERIFY(!isValid(std::numeric_limits<int>::max()));
    }

    // Constants, bounds and names both ways, misspellings included.
    void enumHelpers()
    {
        QCOMPARE(int(LimitReached::UNKOWN_LIMIT), 0);
        QCOMPARE(LimitReached::LimitType_Name(LimitReached::UNKOWN_LIMIT), std::string("UNKOWN_LIMIT"));
        QCOMPARE(int(LimitReached::LimitType_MIN), 0);
        QCOMPARE(int(LimitReached::LimitType_MAX), 4);
        QCOMPARE(LimitReached::LimitType_ARRAYSIZE, 5);
        QCOMPARE(int(ForbiddenTargetVelocity::State_MAX), 4);
        QCOMPARE(ForbiddenTargetVelocity::State_ARRAYSIZE, 5);
        QCOMPARE(int(PSUMonitorTriggered::State_MIN), 0);
        QCOMPARE(int(PSUMonitorTriggered::State_MAX), 2);
        QCOMPARE(PSUMonitorTriggered::State_ARRAYSIZE, 3);
        LimitReached_LimitType limit{};
        QVERIFY(LimitReached_LimitType_Parse("SLACKWIRE_LIMIT", &limit));
        QCOMPARE(int(limit), 4);
        // The correct spelling has to be refused, since the schema declares UNKOWN_LIMIT.
        // Correcting the schema's spelling would change the text form of the enum.
        QVERIFY(!LimitReached_LimitType_Parse("UNKNOWN_LIMIT", &limit));
        QCOMPARE(LiftBusy_Reason_Name(LiftBusy::LOWERING), std::string("LOWERING"));
        QCOMPARE(LockBusy_Reason_descriptor()->FindValueByNumber(1)->name(), std::string("OPENING"));
        QCOMPARE(InvalidMovePreCondition_Source_descriptor()->FindValueByNumber(0)->name(),
                 std::string("UNKNOWN"));
        QCOMPARE(ForbiddenTargetVelocity_State_descriptor()->value_count(), 5);
        QCOMPARE(PSUMonitorTriggered_State_descriptor()->full_name(),
                 std::string("dornbeck.protobuf.PSUMonitorTriggered.State"));
    }

    void invalidUtf8OnTheWire_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("input");
        // The input is hex text such as "2A 00", which the test turns into bytes.
        for (const EventExamples::Refused &example : EventExamples::invalidUtf8Examples())
            QTest::newRow(example.name) << QString::fromLatin1(example.type) << example.input;
    }

    // Invalid UTF-8 in any string field fails the parse of the whole
    // event; the same field with valid text parses.
    void invalidUtf8OnTheWire()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, input);
        std::unique_ptr<google::protobuf::Message> parsed = newMessage(type.toStdString());
        QVERIFY(parsed);
        SchemaTools::LogCapture log;
        QVERIFY(!parsed->ParseFromString(SchemaTools::bytes(input.constData())));
        // The same bytes with every byte from 0x80 replaced by 'a' parse.
        std::string fixed = SchemaTools::bytes(input.constData());
        for (char &byte : fixed) {
            // One byte replaces one byte, so the length prefixes still fit. Tags and lengths are
            // not told apart from text, so the examples need those below 0x80. The cast matters
            // where char is signed, as such bytes would compare as negative.
            if (static_cast<unsigned char>(byte) >= 0x80)
                byte = 'a';
        }
        std::unique_ptr<google::protobuf::Message> valid(parsed->New());
        QVERIFY2(valid->ParseFromString(fixed), SchemaTools::hex(fixed).constData());
    }

    // The expected bytes show the invalid text unchanged behind its tag and length. The field
    // column is the full name looked for in the log; for a nested field it names the inner message
    // and not the outer event.
    void invalidUtf8Written_data()
    {
        QTest::addColumn<Builder>("message");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("lock description")
            << build<LockGeneralError>([](LockGeneralError &e) { e.set_description("\xFF"); })
            << QByteArray("dornbeck.protobuf.LockGeneralError.description") << QByteArray("0A 01 FF");
        // The outer member has length 3, made up of the inner tag, the inner length 1 and the byte
        // C3.
        QTest::newRow("lift description")
            << build<LiftError>([](LiftError &e) { e.mutable_lift_general_error()->set_description("\xC3"); })
            << QByteArray("dornbeck.protobuf.LiftGeneralError.description") << QByteArray("0A 03 0A 01 C3");
        QTest::newRow("master name") << build<MasterError>([](MasterError &e) { e.set_master_name("m\x80"); })
                                     << QByteArray("dornbeck.protobuf.MasterError.master_name")
                                     << QByteArray("12 02 6D 80");
        QTest::newRow("CoE node name")
            << build<CoEEmergency>([](CoEEmergency &e) { e.set_node_name("\xE9"); })
            << QByteArray("dornbeck.protobuf.CoEEmergency.node_name") << QByteArray("0A 01 E9");
        // This field is a string and not bytes in the schema, so it is checked as text too.
        QTest::newRow("CoE data") << build<CoEEmergency>([](CoEEmergency &e) { e.set_data("\xFF\xFE"); })
                                  << QByteArray("dornbeck.protobuf.CoEEmergency.data")
                                  << QByteArray("2A 02 FF FE");
        QTest::newRow("ESC node name")
            << build<ESCDiagnostics>([](ESCDiagnostics &e) { e.set_node_name("\xC0\x80"); })
            << QByteArray("dornbeck.protobuf.ESCDiagnostics.node_name") << QByteArray("0A 02 C0 80");
        // Member 10 gives the tag 10 * 8 + 2 = 82 = 0x52, and the name list is field 2 inside it,
        // tag 0x12.
        QTest::newRow("parked drive unit name")
            << build<ObjectError>([](ObjectError &e) { e.mutable_du_parked()->add_drive_units_name("\xFE"); })
            << QByteArray("dornbeck.protobuf.DuParked.drive_units_name") << QByteArray("52 03 12 01 FE");
        QTest::newRow("homing drive units")
            << build<HomingFailed>([](HomingFailed &e) { e.add_drive_units("\xED\xA0\x80"); })
            << QByteArray("dornbeck.protobuf.HomingFailed.drive_units") << QByteArray("0A 03 ED A0 80");
        QTest::newRow("standstill drive unit name")
            << build<StandstillMonitorDUAxisMoved>([](auto &e) { e.set_drive_unit_name("\xFF"); })
            << QByteArray("dornbeck.protobuf.StandstillMonitorDUAxisMoved.drive_unit_name")
            << QByteArray("1A 01 FF");
    }

    // Serialising invalid UTF-8 logs the field's full name and writes the
    // bytes all the same.
    void invalidUtf8Written()
    {
        QFETCH(Builder, message);
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, expected);
        // The capture has to exist before the message is serialised, or the logged line would be
        // missed.
        SchemaTools::LogCapture log;
        const std::string written = message()->SerializeAsString();
        QCOMPARE(SchemaTools::hex(written), SchemaTools::hex(SchemaTools::bytes(expected.constData())));
        // The empty log is handled separately because front() needs at least one line.
        QVERIFY2(SchemaTools::LogCapture::contains(field.toStdString()),
                 SchemaTools::LogCapture::lines().empty() ? "nothing logged"
                                                          : SchemaTools::LogCapture::lines().front().c_str());
    }
};

// The class is defined in a source file, so the moc output has to be included after it. The
// guiless main creates a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(EventRulesTest)
#include "tst_eventrules.moc"
