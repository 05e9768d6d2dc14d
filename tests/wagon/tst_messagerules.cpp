/*
 * Feeds hand-written wire bytes and freshly built messages to the protobuf classes of the wagon
 * and checks what survives parsing, copying, merging and serialising. QtTest first runs a slot
 * whose name ends in _data to fill a table; the slot of the same base name then runs once per row
 * and fetches its columns by name and type. Rows carry recipes for messages, enum check functions
 * or hex text, so one test body serves many message types through reflection. Messages are created
 * inside the slots, so no message passes from one test to the next.
 */
#include <QtTest>

#include "wagon/messagesamples.h"
#include "wagon/schematools.h"

#include "ClientWagonMessages.pb.h"
#include "CommonTypes.pb.h"
#include "PlaybackWagonMessages.pb.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace kd::dornbeck::client_server_messages;
using SchemaTools::build;
using SchemaTools::Builder;

using Validity = std::function<bool(int)>;
// Table columns travel as QVariant, so this std::function type must be declared to Qt's meta-type
// system before addColumn and QFETCH can use it. The macro has to stay at global scope and above
// the first use.
Q_DECLARE_METATYPE(Validity)

// Presence, wire order, map, bit-mask, open enum and UTF-8 rules of the
// generated client-wagon and playback-wagon classes.
class MessageRulesTest : public QObject
{
    Q_OBJECT

    // Whether the field at `path` ("actual_position.x") is present; every
    // step before the last must be present itself.
    static bool present(const google::protobuf::Message &message, const QString &path)
    {
        // Goes one message deeper per step without knowing the C++ types. Steps must name singular
        // fields, because HasField cannot answer for a repeated or map field, and a step before
        // the last must be a message so that GetMessage applies.
        const google::protobuf::Message *at = &message;
        const QStringList steps = path.split(QLatin1Char('.'));
        for (int i = 0; i < steps.size(); ++i) {
            const google::protobuf::FieldDescriptor *field =
                at->GetDescriptor()->FindFieldByName(steps.at(i).toStdString());
            // A misspelt name stops the whole program. Returning false instead would let a row
            // that expects an absent field pass for the wrong reason.
            if (!field)
                qFatal("no field %s", qPrintable(path));
            // A missing step ends the walk here. GetMessage would hand back a default instance for
            // it, and the search would carry on in a message that was not set.
            if (!at->GetReflection()->HasField(*at, field))
                return false;
            if (i + 1 < steps.size())
                at = &at->GetReflection()->GetMessage(*at, field);
        }
        return true;
    }

    // The field numbers of the top-level records in `bytes`, in wire order.
    static QList<int> wireNumbers(const std::string &bytes)
    {
        QList<int> numbers;
        google::protobuf::io::CodedInputStream input(reinterpret_cast<const quint8 *>(bytes.data()),
                                                     int(bytes.size()));
        // ReadTag gives 0 at the end of the input, which ends the loop. A tag holds the field
        // number above three bits of wire type: 0x6D is 109, so number 13 and wire type 5.
        while (const quint32 tag = input.ReadTag()) {
            numbers << int(google::protobuf::internal::WireFormatLite::GetTagFieldNumber(tag));
            // Skipping the payload puts the next read on a tag again, so nested records are not
            // listed. A broken payload gives an empty list, which the size check in statusOrder
            // turns into a failure.
            if (!google::protobuf::internal::WireFormatLite::SkipField(&input, tag))
                return {};
        }
        return numbers;
    }

    static std::unique_ptr<google::protobuf::Message> newMessage(const QString &type)
    {
        // Lets the tables name a class as text. The pool knows the schema types linked into this
        // program; for another name the result is null, which the callers check with QVERIFY
        // before they parse.
        const google::protobuf::Descriptor *descriptor =
            google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
                "kd.dornbeck.client_server_messages." + type.toStdString());
        if (!descriptor)
            return {};
        // The prototype belongs to the factory. New makes an empty message of the same class, and
        // that one belongs to the caller.
        return std::unique_ptr<google::protobuf::Message>(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
    }

private slots:
    void presence_data()
    {
        QTest::addColumn<Builder>("message");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isPresent");

        // mutable_x creates the wrapper message, and that alone makes x present. The zero inside
        // it is not written, so x goes out as a tag and a length of 0, which keeps it apart from
        // an absent field.
        const Builder zeroX =
            build<PositionCoordinate>([](PositionCoordinate &c) { c.mutable_x()->set_value(0.0f); });
        QTest::newRow("present zero x") << zeroX << "x" << true;
        QTest::newRow("absent y beside it") << zeroX << "y" << false;
        // One recipe serves five rows. No path leads into the axis map, since present cannot enter
        // map fields; its two axes, one with a zero wrapper and one without, are covered by the
        // byte comparison at the end of presence.
        const Builder status = build<WagonStatusCnf>([](WagonStatusCnf &s) {
            s.mutable_actual_position()->mutable_phi()->set_value(0.0f);
            // Asking for the mutable message is enough to make it present, even though nothing is
            // set in it.
            s.mutable_que_status();
            auto &axes = *s.add_drive_unit_status()->mutable_axis_status();
            axes["zero"].mutable_emergency_code()->set_value(0);
            axes["none"].set_voltage(48.0f);
        });
        QTest::newRow("present zero phi of the actual position") << status << "actual_position.phi" << true;
        QTest::newRow("absent x of the actual position") << status << "actual_position.x" << false;
        QTest::newRow("empty queue status") << status << "que_status" << true;
        QTest::newRow("absent navigation status") << status << "navigation_status" << false;
        QTest::newRow("absent velocity") << status << "actual_velocity" << false;
        const Builder axis = build<WagonStatusCnf_DriveUnitStatus_AxisStatus>(
            [](WagonStatusCnf_DriveUnitStatus_AxisStatus &a) { a.mutable_emergency_code()->set_value(0); });
        QTest::newRow("present zero emergency code") << axis << "emergency_code" << true;
        QTest::newRow("absent emergency code")
            << build<WagonStatusCnf_DriveUnitStatus_AxisStatus>(
                   [](WagonStatusCnf_DriveUnitStatus_AxisStatus &a) { a.set_current(1.0f); })
            << "emergency_code" << false;
        const Builder bezier = build<SetQueModeReq_WagonBezierSegment>(
            [](SetQueModeReq_WagonBezierSegment &b) { b.mutable_start_angle()->set_value(0.0f); });
        QTest::newRow("present zero start angle") << bezier << "start_angle" << true;
        QTest::newRow("absent end angle") << bezier << "end_angle" << false;
        // end_position is a wrapper and stays present at zero, while speed is a plain float whose
        // zero adds no bytes.
        const Builder move =
            build<SetQueModeReq_PointToPointSegment>([](SetQueModeReq_PointToPointSegment &p) {
                p.mutable_end_position()->set_value(0.0f);
                p.set_speed(0.0f);
            });
        QTest::newRow("present zero end position") << move << "end_position" << true;
        QTest::newRow("absent start position") << move << "start_position" << false;
        QTest::newRow("absent start angle") << move << "start_angle" << false;
        QTest::newRow("present empty offset")
            << build<SetOffsetReq>([](SetOffsetReq &r) { r.mutable_wagon_offset(); }) << "wagon_offset"
            << true;
        // Nothing is set, so this message serialises to no bytes at all, and parsing the empty
        // input must still succeed.
        QTest::newRow("absent offset")
            << build<SetOffsetReq>([](SetOffsetReq &) {}) << "wagon_offset" << false;
    }

    // An absent wrapper and a present zero stay apart through parse, copy
    // and serialise.
    void presence()
    {
        QFETCH(Builder, message);
        QFETCH(QString, path);
        QFETCH(bool, isPresent);

        // The row holds a function, so the message exists from this call on. New on it gives an
        // empty object of the same class, which keeps the test free of concrete types.
        const std::shared_ptr<google::protobuf::Message> built = message();
        QCOMPARE(present(*built, path), isPresent);
        std::unique_ptr<google::protobuf::Message> copy(built->New());
        copy->CopyFrom(*built);
        QCOMPARE(present(*copy, path), isPresent);
        // The first parse reads what the copy wrote and the second reads what the parsed object
        // wrote. Checking after each step shows where a wrapper got lost.
        std::unique_ptr<google::protobuf::Message> parsed(built->New());
        QVERIFY(parsed->ParseFromString(copy->SerializeAsString()));
        QCOMPARE(present(*parsed, path), isPresent);
        std::unique_ptr<google::protobuf::Message> again(built->New());
        QVERIFY(again->ParseFromString(parsed->SerializeAsString()));
        QCOMPARE(present(*again, path), isPresent);
        // One path says nothing about the rest of the message, so the bytes after all steps are
        // compared with those of the first object.
        QCOMPARE(SchemaTools::hex(SchemaTools::serialize(*again)),
                 SchemaTools::hex(SchemaTools::serialize(*built)));
    }

    // Plain floats have no presence: plus zero is not written, NaN is. The
    // Debian runtime (protobuf 3.21) tests a float's bits, so it writes a
    // minus zero, which reads back equal to 0; the wagon's pose conversion
    // therefore sends only plus zeros.
    void plainFloats()
    {
        SetQueModeReq_WagonBezierSegment segment;
        // The zero time leaves no bytes, so the expected text is the ramp-up time alone: 0x35 is
        // 53, number 6 with wire type 5, followed by the NaN 0x7FC00000 with its lowest byte
        // first.
        segment.set_time(0.0f);
        segment.set_ramp_up_time(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(SchemaTools::hex(segment.SerializeAsString()),
                 SchemaTools::hex(SchemaTools::bytes("35 00 00 C0 7F")));

        // Without this the NaN would still be in the message; now the minus zero is the one value
        // set.
        segment.Clear();
        segment.set_time(-0.0f);
        SetQueModeReq_WagonBezierSegment parsed;
        QVERIFY(parsed.ParseFromString(segment.SerializeAsString()));
        // Minus zero equals plus zero, so this holds whether the runtime writes the value or
        // leaves it out.
        QCOMPARE(parsed.time(), 0.0f);

        WagonStatusCnf status;
        status.set_battery_voltage(0.0f);
        status.set_pressure(std::numeric_limits<float>::quiet_NaN());
        WagonStatusCnf readStatus;
        QVERIFY(readStatus.ParseFromString(status.SerializeAsString()));
        // NaN does not equal itself under ==, so the value is tested with isnan.
        QVERIFY(std::isnan(readStatus.pressure()));
        // 0x6D is number 13 with wire type 5. Nothing stands in front of it, although the battery
        // voltage has the lower number 7, because its zero was not written.
        QCOMPARE(SchemaTools::hex(status.SerializeAsString()),
                 SchemaTools::hex(SchemaTools::bytes("6D 00 00 C0 7F")));
    }

    // A full status confirmation goes out in number order, while reflection
    // lists its fields in declaration order.
    void statusOrder()
    {
        const WagonStatusCnf status = MessageSamples::status();
        const QList<int> numbers = wireNumbers(SchemaTools::serialize(status));
        // Thirteen singular fields, four drive units, four lifts and four locks.
        QCOMPARE(numbers.size(), 13 + 4 + 4 + 4);
        // is_sorted accepts equal neighbours. That is needed here, because a repeated or map field
        // puts several records under one number.
        QVERIFY(std::is_sorted(numbers.begin(), numbers.end()));
        QCOMPARE(numbers.first(), 1);
        QCOMPARE(numbers.last(), 19);

        QStringList names;
        QList<int> declared;
        // field(i) counts by declaration, not by number: index 1 is estop_status with number 11,
        // and actual_position with number 2 comes after it.
        for (int i = 0; i < WagonStatusCnf::descriptor()->field_count(); ++i) {
            names << QString::fromStdString(WagonStatusCnf::descriptor()->field(i)->name());
            declared << WagonStatusCnf::descriptor()->field(i)->number();
        }
        QCOMPARE(names, QStringList({"status", "estop_status", "actual_position", "actual_velocity",
                                     "drive_unit_status", "wagon_offset", "comm_status", "battery_voltage",
                                     "version", "current_owner", "pressure", "following_error", "que_status",
                                     "navigation_status", "lift_states", "lock_states"}));
        QCOMPARE(declared, QList<int>({1, 11, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 9, 10, 18, 19}));
        // The gap between following_error (14) and lift_states (18) must stay without fields.
        for (int number = 15; number <= 17; ++number)
            QVERIFY(!WagonStatusCnf::descriptor()->FindFieldByNumber(number));
    }

    // The navigator triple: the same ten alternatives in the same order,
    // numbered from 1 in the request and the confirmation and from 2 in the
    // rejection, whose reason holds 1 outside the oneof.
    void navigatorNumbering()
    {
        const QStringList alternatives{"getVersion",        "getSerialNumber", "freezeHeadingOffset",
                                       "commitLogs",        "restartLogs",     "recalculatePosition",
                                       "setReflectorCount", "setReflector",    "saveReflectors",
                                       "reloadReflectors"};
        const QStringList nested{"GetVersion",        "GetSerialNumber", "FreezeHeadingOffset",
                                 "CommitLogs",        "RestartLogs",     "RecalculatePosition",
                                 "SetReflectorCount", "SetReflector",    "SaveReflectors",
                                 "ReloadReflectors"};
        // The order matters: the loop below takes index 2 to be the rejection and shifts the
        // expected numbers by one for it.
        const google::protobuf::Descriptor *triple[] = {SendNavigatorCommandReq::descriptor(),
                                                        SendNavigatorCommandCnf::descriptor(),
                                                        SendNavigatorCommandRej::descriptor()};
        for (int m = 0; m < 3; ++m) {
            const google::protobuf::Descriptor *descriptor = triple[m];
            QCOMPARE(descriptor->oneof_decl_count(), 1);
            const google::protobuf::OneofDescriptor *type = descriptor->oneof_decl(0);
            QCOMPARE(type->name(), std::string("type"));
            QCOMPARE(type->field_count(), 10);
            QStringList nestedNames;
            for (int i = 0; i < descriptor->nested_type_count(); ++i)
                nestedNames << QString::fromStdString(descriptor->nested_type(i)->name());
            QCOMPARE(nestedNames, nested);
            for (int i = 0; i < 10; ++i) {
                QCOMPARE(QString::fromStdString(type->field(i)->name()), alternatives.at(i));
                // In the rejection getVersion has number 2 and reloadReflectors 11; in the other
                // two messages they have 1 and 10.
                QCOMPARE(type->field(i)->number(), m == 2 ? i + 2 : i + 1);
                // A pool holds one descriptor per type, so equal pointers prove that the
                // alternative uses the nested type at the same index.
                QCOMPARE(type->field(i)->message_type(), descriptor->nested_type(i));
            }
        }
        const google::protobuf::FieldDescriptor *reason = SendNavigatorCommandRej::descriptor()->field(0);
        QCOMPARE(reason->name(), std::string("reason"));
        QCOMPARE(reason->number(), 1);
        QVERIFY(!reason->containing_oneof());
        // Ten alternatives and the reason make eleven, so no further field stands outside the
        // oneof.
        QCOMPARE(SendNavigatorCommandRej::descriptor()->field_count(), 11);
    }

    // Setting an alternative drops the one set before, with its values.
    void navigatorOneof()
    {
        SendNavigatorCommandReq request;
        // The schema field is setReflector, but its accessors are in lower case. Asking for the
        // mutable message already selects the alternative.
        request.mutable_setreflector()->set_xmm(5);
        // The request takes ownership of the new object, so nothing else may delete it.
        request.set_allocated_getversion(new SendNavigatorCommandReq_GetVersion);
        QCOMPARE(request.type_case(), SendNavigatorCommandReq::kGetVersion);
        // Reading an alternative that is not selected gives its default instance, hence 0, and
        // leaves the selection as it is.
        QCOMPARE(request.setreflector().xmm(), 0);
        request.clear_type();
        QCOMPARE(request.type_case(), SendNavigatorCommandReq::TYPE_NOT_SET);
        QVERIFY(request.SerializeAsString().empty());

        SendNavigatorCommandRej merged;
        // The reason lies outside the oneof, so switching alternatives must not touch it. The
        // source leaves its own reason at the default, and merging skips a plain field that is at
        // its default.
        merged.set_reason(SendNavigatorCommandRej::NOT_CONNECTED);
        merged.mutable_commitlogs();
        SendNavigatorCommandRej source;
        source.mutable_recalculateposition()->set_reason(
            SendNavigatorCommandRej_RecalculatePosition::INDEX_TOO_LARGE);
        merged.MergeFrom(source);
        QCOMPARE(merged.reason(), SendNavigatorCommandRej::NOT_CONNECTED);
        QCOMPARE(merged.type_case(), SendNavigatorCommandRej::kRecalculatePosition);
        QCOMPARE(merged.recalculateposition().reason(),
                 SendNavigatorCommandRej_RecalculatePosition::INDEX_TOO_LARGE);

        SetQueModeReq_Segment segment;
        segment.mutable_point_to_point_segment()->set_speed(1.0f);
        // The setter clears the current alternative before it looks at the pointer, so null leaves
        // nothing selected instead of keeping the point-to-point segment. The oneof is spelt Type
        // with a capital, hence Type_case and clear_Type.
        segment.set_allocated_cause_trigger_segment(nullptr);
        QCOMPARE(segment.Type_case(), SetQueModeReq_Segment::TYPE_NOT_SET);
        segment.mutable_lift_lock_segment();
        segment.clear_Type();
        QCOMPARE(segment.Type_case(), SetQueModeReq_Segment::TYPE_NOT_SET);
    }

    // A repeated key keeps the later value; merging replaces per key;
    // deterministic output is sorted by key.
    void maps()
    {
        WagonStatusCnf status;
        (*status.mutable_lock_states())["front"] = WagonStatusCnf::LOCK_OPEN;
        (*status.mutable_lock_states())["rear"] = WagonStatusCnf::LOCK_OPEN;
        WagonStatusCnf later;
        (*later.mutable_lock_states())["front"] = WagonStatusCnf::LOCK_CLOSED;
        WagonStatusCnf parsed;
        // Parsing two serialised messages joined end to end is the same as merging them. The bytes
        // hold "front" twice; the later entry wins and "rear" stays, which leaves two keys.
        QVERIFY(parsed.ParseFromString(status.SerializeAsString() + later.SerializeAsString()));
        QCOMPARE(parsed.lock_states().size(), 2ul);
        QCOMPARE(parsed.lock_states().at("front"), WagonStatusCnf::LOCK_CLOSED);
        status.MergeFrom(later);
        QCOMPARE(status.lock_states().at("front"), WagonStatusCnf::LOCK_CLOSED);
        QCOMPARE(status.lock_states().at("rear"), WagonStatusCnf::LOCK_OPEN);

        // Keys inserted out of order come out sorted, each entry once.
        SetQueModeReq_LiftLockSegment segment;
        // The keys include an empty one, one that begins another, a capital and a two-byte
        // character. In byte order they are: empty, B, a, aa, b, m, z and last the one that starts
        // with 0xC3.
        const QStringList keys{"m", "b", "z", "a", "\xC3\xA9", "B", "aa", ""};
        for (const QString &key : keys)
            (*segment.mutable_lift_targets())[key.toStdString()] = SetQueModeReq_LiftLockSegment::RAISE;
        const std::string written = SchemaTools::serialize(segment);
        QStringList order;
        google::protobuf::io::CodedInputStream input(reinterpret_cast<const quint8 *>(written.data()),
                                                     int(written.size()));
        // lift_targets is the one field set, so a record is a tag, a length and a map entry.
        // Reading them by hand keeps the wire order, which a parsed map would not show.
        while (input.ReadTag()) {
            std::string entry;
            quint32 length = 0;
            QVERIFY(input.ReadVarint32(&length));
            QVERIFY(input.ReadString(&entry, int(length)));
            // On the wire a map entry is a small message with the key as field 1 and the value as
            // field 2, so the generated entry class can read it.
            SetQueModeReq_LiftLockSegment_LiftTargetsEntry_DoNotUse parsedEntry;
            QVERIFY(parsedEntry.ParseFromString(entry));
            order << QString::fromStdString(parsedEntry.key());
        }
        QStringList sorted = keys;
        // std::string compares unsigned bytes, the order expected of the writer, whereas QString
        // would compare UTF-16 units.
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return a.toStdString() < b.toStdString(); });
        QCOMPARE(order, sorted);
        QCOMPARE(SchemaTools::hex(SchemaTools::serialize(segment)), SchemaTools::hex(written));
    }

    void bitMasks_data()
    {
        QTest::addColumn<Validity>("isValid");
        QTest::addColumn<quint32>("named");

        // The second column is the union of the enum's bits. 0x37133F7 has 17 of them, with gaps
        // at 3, 10, 11, 14, 15, 17 to 19 and 23, and the loop in bitMasks checks that the gaps are
        // rejected.
        QTest::newRow("status") << Validity(WagonStatusCnf_StatusMasks_IsValid) << 0x37133F7u;
        // 0x8F stands for bits 0 to 3 and bit 7.
        QTest::newRow("emergency stop") << Validity(WagonStatusCnf_EstopStatusMasks_IsValid) << 0x8Fu;
        QTest::newRow("confidence") << Validity(SetWagonPositionReq_ConfidenceMask_IsValid) << 0x3u;
    }

    // Each enum names single bits: valid for 0 and for exactly the named
    // bits, never for a combination.
    void bitMasks()
    {
        QFETCH(Validity, isValid);
        QFETCH(quint32, named);
        QVERIFY(isValid(0));
        // Bits 0 to 30 give the positive single-bit values of an int. Bit 31 is the sign, so the
        // negative side is tried with -1 below.
        for (int bit = 0; bit < 31; ++bit)
            QCOMPARE(isValid(1 << bit), (named & (1u << bit)) != 0);
        // The union is a combination in each row, even in the smallest: 3 is 1 and 2 together and
        // must not be a listed value.
        QVERIFY(!isValid(int(named)));
        QVERIFY(!isValid(-1));
    }

    // A combined mask is held in the uint32 field through parse and copy.
    void combinedMasks()
    {
        WagonStatusCnf status;
        status.set_status(WagonStatusCnf::WAGON_OK | WagonStatusCnf::INITIALIZED);
        status.set_estop_status(0x8F);
        WagonStatusCnf parsed;
        QVERIFY(parsed.ParseFromString(status.SerializeAsString()));
        QCOMPARE(parsed.status(), 3u);
        QVERIFY(!WagonStatusCnf_StatusMasks_IsValid(int(parsed.status())));
        // 4096 is bit 12 alone and is listed, unlike the combination 3 above.
        QVERIFY(WagonStatusCnf_StatusMasks_IsValid(4096));
        const WagonStatusCnf copy(parsed);
        QCOMPARE(copy.estop_status(), 0x8Fu);
        // An enum-typed field would have a setter that takes the enum, and a combination such as 3
        // would need a cast.
        QCOMPARE(WagonStatusCnf::descriptor()->FindFieldByName("status")->type(),
                 google::protobuf::FieldDescriptor::TYPE_UINT32);
        QCOMPARE(WagonStatusCnf::descriptor()->FindFieldByName("estop_status")->type(),
                 google::protobuf::FieldDescriptor::TYPE_UINT32);
        QCOMPARE(SetWagonPositionReq::descriptor()->FindFieldByName("confidence")->type(),
                 google::protobuf::FieldDescriptor::TYPE_UINT32);
    }

    // Together with the three masks these 22 rows make 25 enums, as many as the schema test counts
    // in the client-wagon and playback-wagon files (17 and 8). An enum added there needs a row
    // here or in bitMasks_data.
    void validity_data()
    {
        QTest::addColumn<Validity>("isValid");
        QTest::addColumn<int>("highest");

        QTest::newRow("configure reason") << Validity(ConfigureWagonRej_Reason_IsValid) << 7;
        QTest::newRow("download reason") << Validity(DownloadReflectorsRej_Reason_IsValid) << 3;
        QTest::newRow("set position reason") << Validity(SetWagonPositionRej_Reason_IsValid) << 3;
        QTest::newRow("set offset reason") << Validity(SetOffsetRej_Reason_IsValid) << 3;
        QTest::newRow("heading offset action")
            << Validity(SendNavigatorCommandReq_FreezeHeadingOffset_Action_IsValid) << 3;
        QTest::newRow("navigator reason") << Validity(SendNavigatorCommandRej_Reason_IsValid) << 2;
        QTest::newRow("recalculation reason")
            << Validity(SendNavigatorCommandRej_RecalculatePosition_Reason_IsValid) << 1;
        QTest::newRow("lift state") << Validity(WagonStatusCnf_LiftState_IsValid) << 2;
        QTest::newRow("lock state") << Validity(WagonStatusCnf_LockState_IsValid) << 2;
        QTest::newRow("communication level")
            << Validity(WagonStatusCnf_CommunicationStatus_CommunicationLevel_IsValid) << 4;
        QTest::newRow("axis state") << Validity(WagonStatusCnf_DriveUnitStatus_AxisStatus_State_IsValid) << 2;
        QTest::newRow("line navigation") << Validity(WagonStatusCnf_LineNavigationStatus_Status_IsValid) << 4;
        QTest::newRow("reset reason") << Validity(WagonResetRej_Reason_IsValid) << 3;
        QTest::newRow("restart reason") << Validity(WagonRestartRej_Reason_IsValid) << 3;
        QTest::newRow("reserve reason") << Validity(ReserveWagonRej_Reason_IsValid) << 3;
        QTest::newRow("unreserve reason") << Validity(UnreserveWagonRej_Reason_IsValid) << 3;
        QTest::newRow("disable reason") << Validity(DisableWagonRej_Reason_IsValid) << 1;
        QTest::newRow("direction") << Validity(SetQueModeReq_PointToPointSegment_Direction_IsValid) << 3;
        QTest::newRow("lift target") << Validity(SetQueModeReq_LiftLockSegment_LiftTarget_IsValid) << 2;
        QTest::newRow("lock target") << Validity(SetQueModeReq_LiftLockSegment_LockTarget_IsValid) << 2;
        QTest::newRow("queue reason") << Validity(SetQueModeRej_Reason_IsValid) << 15;
        QTest::newRow("free mode reason") << Validity(SetFreeModeRej_Reason_IsValid) << 7;
    }

    // True for exactly 0 to the highest listed number.
    void validity()
    {
        QFETCH(Validity, isValid);
        QFETCH(int, highest);
        // The range goes two past either end: with a highest number of 3 it tries -2 to 5 and
        // expects true for 0 to 3. A gap in the numbering would fail as well.
        for (int value = -2; value <= highest + 2; ++value)
            QCOMPARE(isValid(value), value >= 0 && value <= highest);
        QVERIFY(!isValid(std::numeric_limits<int>::max()));
    }

    // Open enums hold a number outside their list through merge and copy.
    void openEnums()
    {
        SetQueModeReq_PointToPointSegment move;
        // The listed directions end at 3, so 7 can only be made with a cast.
        move.set_direction(SetQueModeReq_PointToPointSegment_Direction(7));
        SetQueModeReq_Segment segment;
        segment.mutable_point_to_point_segment()->MergeFrom(move);
        const SetQueModeReq_Segment copy(segment);
        QCOMPARE(int(copy.point_to_point_segment().direction()), 7);
        // The text form prints the bare number because 7 has no name; a listed direction would
        // appear by name.
        QCOMPARE(QByteArray::fromStdString(copy.ShortDebugString()),
                 QByteArray("point_to_point_segment { direction: 7 }"));

        // The same rule for a map value: 5 is above the highest lift state, 2, and the entry must
        // stay in the map under its key rather than move to the unknown fields.
        WagonStatusCnf status;
        (*status.mutable_lift_states())["a"] = WagonStatusCnf_LiftState(5);
        WagonStatusCnf parsed;
        QVERIFY(parsed.ParseFromString(status.SerializeAsString()));
        QCOMPARE(int(parsed.lift_states().at("a")), 5);
    }

    void malformed_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("input");

        // The outer length 6 is right, but the record inside it asks for 5 bytes where 4 are left,
        // so its float has three of four bytes.
        QTest::newRow("truncated component")
            << "SetWagonPositionReq" << QByteArray("0A 06 0A 05 0D 00 00 80");
        QTest::newRow("length beyond the end") << "SetOffsetReq" << QByteArray("0A 7F 0A 00");
        // 0xFF has its top bit set, which promises another byte, and none follows.
        QTest::newRow("truncated varint") << "WagonStatusCnf" << QByteArray("08 FF");
        QTest::newRow("field number 0") << "SendNavigatorCommandReq" << QByteArray("00 01");
        // 0x0C is number 1 with wire type 4, which closes a group. The next row's 0x0F is number 1
        // with wire type 7, which the format does not define.
        QTest::newRow("end of a group never opened") << "SendNavigatorCommandRej" << QByteArray("0C");
        QTest::newRow("invalid wire type") << "SetQueModeReq" << QByteArray("0F 00");
        // The first segment is complete; the second announces 4 bytes and has 3. A good record in
        // front does not rescue the parse.
        QTest::newRow("truncated segment inside a queue")
            << "SetQueModeCnf" << QByteArray("0A 04 22 02 08 03 0A 04 2A 02 08");
        // The nested lengths 9, 7 and 2 all end one byte past the input, so the break lies at the
        // innermost level and has to be passed outwards.
        QTest::newRow("truncated drive unit inside a status")
            << "WagonStatusCnf" << QByteArray("08 01 22 09 1A 07 0A 01 41 12 02 08");
    }

    // A malformed record fails the parse of the whole message.
    void malformed()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, input);
        std::unique_ptr<google::protobuf::Message> parsed = newMessage(type);
        QVERIFY(parsed);
        SchemaTools::LogCapture log;
        QVERIFY(!parsed->ParseFromString(SchemaTools::bytes(input.constData())));
    }

    void invalidUtf8OnTheWire_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("parses");

        // 0x1A is number 3 with wire type 2. 0xE9 opens a three-byte sequence that never comes,
        // while C3 A9 in the next row is a complete two-byte character.
        QTest::newRow("configure rejection client")
            << "ConfigureWagonRej" << QByteArray("08 01 1A 01 E9") << false;
        QTest::newRow("valid configure rejection client")
            << "ConfigureWagonRej" << QByteArray("08 01 1A 02 C3 A9") << true;
        QTest::newRow("set offset rejection playback") << "SetOffsetRej" << QByteArray("22 01 FF") << false;
        // C0 AF is an overlong form of the slash, which UTF-8 forbids although the bit pattern
        // looks complete.
        QTest::newRow("restart rejection playback")
            << "WagonRestartRej" << QByteArray("22 02 C0 AF") << false;
        // ED A0 80 has the shape of a three-byte character but encodes the surrogate D800, which
        // is not allowed in UTF-8.
        QTest::newRow("reset rejection client") << "WagonResetRej" << QByteArray("1A 03 ED A0 80") << false;
        QTest::newRow("reserve rejection client, field 2")
            << "ReserveWagonRej" << QByteArray("12 01 80") << false;
        QTest::newRow("unreserve rejection playback, field 3")
            << "UnreserveWagonRej" << QByteArray("1A 01 E9") << false;
        QTest::newRow("queue rejection client") << "SetQueModeRej" << QByteArray("1A 01 E9") << false;
        QTest::newRow("free mode rejection playback") << "SetFreeModeRej" << QByteArray("22 01 F8") << false;
        QTest::newRow("status version") << "WagonStatusCnf" << QByteArray("42 01 FF") << false;
        QTest::newRow("status owner") << "WagonStatusCnf" << QByteArray("62 03 12 01 E9") << false;
        // The string sits two messages deep: 0x52 is number 10, 0x12 number 2 and 0x72 number 14,
        // with lengths 5, 3 and 1. A bad string there fails the outermost parse.
        QTest::newRow("laser navigation version")
            << "WagonStatusCnf" << QByteArray("52 05 12 03 72 01 E9") << false;
        // Numbers from 16 up need a two-byte tag: 92 01 is 0x12 plus 128, so 146, which is number
        // 18 with wire type 2. The entry holds the bad key and the value 1.
        QTest::newRow("lift state key") << "WagonStatusCnf" << QByteArray("92 01 05 0A 01 E9 10 01") << false;
        QTest::newRow("axis key") << "WagonStatusCnf" << QByteArray("22 07 1A 05 0A 01 E9 12 00") << false;
        QTest::newRow("valid axis key")
            << "WagonStatusCnf" << QByteArray("22 08 1A 06 0A 02 C3 A9 12 00") << true;
        // Each level costs a tag and a length byte, so the lengths run 9, 7, 5. A longer key means
        // raising all three and its own length.
        QTest::newRow("lock target key")
            << "SetQueModeReq" << QByteArray("0A 09 1A 07 12 05 0A 01 E9 10 01") << false;
        QTest::newRow("serial number") << "SendNavigatorCommandCnf" << QByteArray("12 03 12 01 E9") << false;
        QTest::newRow("navigator version")
            << "SendNavigatorCommandCnf" << QByteArray("0A 03 0A 01 E9") << false;
    }

    void invalidUtf8OnTheWire()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, input);
        QFETCH(bool, parses);
        std::unique_ptr<google::protobuf::Message> parsed = newMessage(type);
        QVERIFY(parsed);
        SchemaTools::LogCapture log;
        QCOMPARE(parsed->ParseFromString(SchemaTools::bytes(input.constData())), parses);
    }

    void invalidUtf8Written_data()
    {
        QTest::addColumn<Builder>("message");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("configure rejection client")
            << build<ConfigureWagonRej>([](ConfigureWagonRej &r) { r.set_client_name("\xE9"); })
            << QByteArray("kd.dornbeck.client_server_messages.ConfigureWagonRej.client_name")
            << QByteArray("1A 01 E9");
        // The good letter in front shows that the string is written whole: 70 is p, then comes FF.
        QTest::newRow("reserve rejection playback")
            << build<ReserveWagonRej>([](ReserveWagonRej &r) { r.set_playback_name("p\xFF"); })
            << QByteArray("kd.dornbeck.client_server_messages.ReserveWagonRej.playback_name")
            << QByteArray("1A 02 70 FF");
        QTest::newRow("status version")
            << build<WagonStatusCnf>([](WagonStatusCnf &s) { s.set_version("\xC0"); })
            << QByteArray("kd.dornbeck.client_server_messages.WagonStatusCnf.version")
            << QByteArray("42 01 C0");
        QTest::newRow("status owner") << build<WagonStatusCnf>([](WagonStatusCnf &s) {
            s.mutable_current_owner()->set_client_name("\x80");
        }) << QByteArray("kd.dornbeck.client_server_messages.WagonStatusCnf.OwnerInfo.client_name")
                                      << QByteArray("62 03 0A 01 80");
        // For a map the logged name is that of the generated entry type and its key field, not
        // lift_states.
        QTest::newRow("lift state key") << build<WagonStatusCnf>([](WagonStatusCnf &s) {
            (*s.mutable_lift_states())["\xE9"] = WagonStatusCnf::LIFT_RAISED;
        }) << QByteArray("kd.dornbeck.client_server_messages.WagonStatusCnf.LiftStatesEntry.key")
                                        << QByteArray("92 01 05 0A 01 E9 10 01");
        QTest::newRow("queue rejection playback")
            << build<SetQueModeRej>([](SetQueModeRej &r) { r.set_playback_name("\xED\xA0\x80"); })
            << QByteArray("kd.dornbeck.client_server_messages.SetQueModeRej.playback_name")
            << QByteArray("22 03 ED A0 80");
        QTest::newRow("free mode rejection client")
            << build<SetFreeModeRej>([](SetFreeModeRej &r) { r.set_client_name("\xF8"); })
            << QByteArray("kd.dornbeck.client_server_messages.SetFreeModeRej.client_name")
            << QByteArray("1A 01 F8");
    }

    // Serialising invalid UTF-8 logs the field's full name and writes the
    // bytes all the same.
    void invalidUtf8Written()
    {
        QFETCH(Builder, message);
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, expected);
        // Has to exist before the serialising, since the text is logged during that call and
        // looked up afterwards.
        SchemaTools::LogCapture log;
        // The object that message() returns lives to the end of this statement, which is long
        // enough for serialize to read it.
        const std::string written = SchemaTools::serialize(*message());
        QCOMPARE(SchemaTools::hex(written), SchemaTools::hex(SchemaTools::bytes(expected.constData())));
        // The failure text shows the first logged line; the test for emptiness keeps front() from
        // being called when there is none.
        QVERIFY2(SchemaTools::LogCapture::contains(field.toStdString()),
                 SchemaTools::LogCapture::lines().empty() ? "nothing logged"
                                                          : SchemaTools::LogCapture::lines().front().c_str());
    }
};

// Provides a main with a QCoreApplication, so no display is needed. The .moc include has to follow
// the class because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(MessageRulesTest)
#include "tst_messagerules.moc"
