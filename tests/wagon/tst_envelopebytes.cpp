/*
 * Pins the wire form of protobuf messages and of the command that KX::wagonJoystickCommand()
 * fills, using data-driven Qt tests. A row of encode_data() pairs a builder with the hex text of
 * its bytes; encode() runs the builder, compares the serialized message with the bytes, then
 * parses the bytes back and has protoc decode them, so one example is the reference for three
 * checks. The joystick tests look closer at the number conversion: speeds become thousandths cut
 * toward zero, a value outside 32 bits is refused, and packed and unpacked lists read alike. The
 * class holds no data, so the tests share no state and can run in any order.
 */
#include <QtTest>

#include "wagon/schematools.h"
#include "wagon/wagonjoystick.h"

#include "ClientServerMessages.pb.h"

using namespace kd::dornbeck::client_server_messages;
using SchemaTools::build;
using SchemaTools::Builder;

// The byte examples of the envelopes, the global and client messages and
// the joystick: our classes write exactly those bytes, read them back to
// the same message, and Debian's protoc, reading the bytes against our
// schema files, prints the same text as our debug string.
class EnvelopeBytesTest : public QObject
{
    Q_OBJECT

    static Request clientRequest(quint32 sequence, const char *client)
    {
        Request request;
        // With 0 the setter is not called, and the rows that pass 0 expect bytes that start
        // directly at the group tag AA 01, with no 08 in front.
        if (sequence)
            request.set_sequence_number(sequence);
        // mutable_client_request() also selects the group in the envelope. Callers add to the same
        // group afterwards, so they must assign the returned Request first and set their member
        // second.
        request.mutable_client_request()->set_client_name(client);
        return request;
    }

    static GetMessagesCnf::Event eventWith(const std::function<void(GetMessagesCnf::Event &)> &fill)
    {
        GetMessagesCnf::Event event;
        fill(event);
        return event;
    }

    // Gives the four speeds the exact std::array type the joystick command is called with, in
    // order, so the first argument is speed_override(0).
    static std::array<double, 4> speeds(double a, double b, double c, double d) { return {a, b, c, d}; }

private slots:
    void encode_data()
    {
        // The column holds a callable rather than a finished message, and encode() calls it. A
        // QVERIFY inside a builder returns from that lambda only, though the failure is still
        // recorded for the row.
        QTest::addColumn<Builder>("message");
        QTest::addColumn<QByteArray>("expected");

        // Requests in their envelopes.
        QTest::newRow("keep-alive true") << build<Request>([](Request &r) {
            // This assignment replaces the whole message, so it has to come before the keep-alive
            // flag is set. Tag AA 01 is field 21 with a length; the length 09 covers 5 bytes of
            // client name and 4 bytes of keep-alive, whose tag F8 F0 04 is field 9999 as a varint.
            r = clientRequest(5, "abc");
            r.mutable_client_request()->set_keep_alive(true);
        }) << QByteArray("08 05 AA 01 09 0A 03 61 62 63 F8 F0 04 01");
        QTest::newRow("keep-alive false is still written") << build<Request>([](Request &r) {
            r = clientRequest(5, "abc");
            // The field tracks presence: setting it to false still writes F8 F0 04 00. A plain
            // proto3 bool would drop the value, and the group length would be 05 instead of 09.
            r.mutable_client_request()->set_keep_alive(false);
        }) << QByteArray("08 05 AA 01 09 0A 03 61 62 63 F8 F0 04 00");
        QTest::newRow("server status, sequence 0") << build<Request>([](Request &r) {
            r = clientRequest(0, "abc");
            // Calling the mutable accessor is enough to select the member, although nothing is set
            // in it. It is written as tag EA 12 (field 301) and length 00.
            r.mutable_client_request()->mutable_server_status_req();
        }) << QByteArray("AA 01 08 0A 03 61 62 63 EA 12 00");
        QTest::newRow("wagon status, flags false") << build<Request>([](Request &r) {
            // 300 needs two varint bytes: AC 02 is 0x2C + 2 * 128 = 44 + 256. Values up to 127
            // take one byte.
            r.set_sequence_number(300);
            Request::ClientWagonRequest *group = r.mutable_client_wagon_request();
            group->set_client_name("abc");
            group->set_wagon_id(7);
            // The group length 0A is 5 bytes of name, 2 of wagon id (10 07) and 3 of the empty
            // member (C2 0C 00). None of the request's flags is set, so none appears.
            group->mutable_wagon_status_req();
        }) << QByteArray("08 AC 02 BA 01 0A 0A 03 61 62 63 10 07 C2 0C 00");
        QTest::newRow("wagon id 0 is not written") << build<Request>([](Request &r) {
            // The wagon id stays at its default here, so 10 00 is absent and the group shrinks
            // from 10 to 8 bytes. A reader gets 0 for the missing field.
            Request::ClientWagonRequest *group = r.mutable_client_wagon_request();
            group->set_client_name("abc");
            group->mutable_wagon_status_req();
        }) << QByteArray("BA 01 08 0A 03 61 62 63 C2 0C 00");
        QTest::newRow("system emergency stop") << build<Request>([](Request &r) {
            r.set_sequence_number(1);
            // C2 0C is field 200 here and in the wagon group above. Member numbers count within
            // their group, so only the outer tag, A2 01 (field 20) against BA 01 (field 23), tells
            // the two apart.
            r.mutable_global_request()->mutable_system_estop_req();
        }) << QByteArray("08 01 A2 01 03 C2 0C 00");
        QTest::newRow("register in its envelope") << build<Request>([](Request &r) {
            r.set_sequence_number(7);
            // The lengths nest: the request body has 5 + 4 + 4 = 13 bytes (0D), and with its own
            // tag and length, A2 06 0D, the global group has 16 (10 in hex).
            RegisterClientReq *req = r.mutable_global_request()->mutable_register_client_req();
            req->set_client_name("abc");
            req->add_playback_name("pb");
            req->set_group_name("DK");
        }) << QByteArray("08 07 A2 01 10 A2 06 0D 0A 03 61 62 63 12 02 70 62 1A 02 44 4B");
        QTest::newRow("virtual mode on") << build<Request>([](Request &r) {
            r = clientRequest(3, "abc");
            r.mutable_client_request()->mutable_setup_server_for_client_req()->set_set_virtual(true);
        }) << QByteArray("08 03 AA 01 0A 0A 03 61 62 63 CA 0C 02 08 01");
        QTest::newRow("virtual mode off is an empty member") << build<Request>([](Request &r) {
            r = clientRequest(3, "abc");
            // False is the default of this field and is left out, unlike keep-alive above. The
            // member itself remains as CA 0C 00, so a reader can still tell a request to switch
            // off from no request.
            r.mutable_client_request()->mutable_setup_server_for_client_req()->set_set_virtual(false);
        }) << QByteArray("08 03 AA 01 08 0A 03 61 62 63 CA 0C 00");
        QTest::newRow("unregister") << build<Request>([](Request &r) {
            r = clientRequest(0, "abc");
            r.mutable_client_request()->mutable_unregister_client_req();
        }) << QByteArray("AA 01 08 0A 03 61 62 63 A2 06 00");
        QTest::newRow("joystick of playback pb")
            << build<Request>([](Request &r) {
                   r.set_sequence_number(2);
                   Request::ClientPlaybackRequest *group = r.mutable_client_playback_request();
                   group->set_client_name("abc");
                   group->set_playback_name("pb");
                   // The command is written straight into the member of the envelope. Speeds go
                   // out as zigzag thousandths: 0.5 gives 500, then 1000, or E8 07; -0.25 gives
                   // -250, then 499, or F3 03; 1.0 gives 1000, then 2000, or D0 0F.
                   QVERIFY(KX::wagonJoystickCommand(true, speeds(0.5, -0.25, 1.0, 0.0),
                                                    group->mutable_set_joystick()));
               })
            << QByteArray(
                   "08 02 B2 01 17 0A 03 61 62 63 12 02 70 62 A2 06 0B 08 02 12 07 E8 07 F3 03 D0 0F 00");

        // Group bodies.
        QTest::newRow("get messages member")
            << build<Request::ClientRequest>([](Request::ClientRequest &g) { g.mutable_get_messages_req(); })
            << QByteArray("E2 12 00");
        QTest::newRow("server status member")
            << build<Request::ClientRequest>([](Request::ClientRequest &g) { g.mutable_server_status_req(); })
            << QByteArray("EA 12 00");

        // Global messages.
        QTest::newRow("register request") << build<RegisterClientReq>([](RegisterClientReq &m) {
            m.set_client_name("abc");
            m.add_playback_name("pb");
            m.set_group_name("DK");
        }) << QByteArray("0A 03 61 62 63 12 02 70 62 1A 02 44 4B");
        QTest::newRow("register refused, too many") << build<RegisterClientRej>([](RegisterClientRej &m) {
            m.set_client_name("abc");
            m.set_reason(RegisterClientRej::TOO_MANY_CLIENTS);
        }) << QByteArray("0A 03 61 62 63 10 02");
        // An enum at its zero value is not written, so a rejection with no reason set carries the
        // name alone, where the row above ends in 10 02.
        QTest::newRow("register refused, UNKOWN not written")
            << build<RegisterClientRej>([](RegisterClientRej &m) { m.set_client_name("abc"); })
            << QByteArray("0A 03 61 62 63");
        QTest::newRow("system e-stop request")
            << build<SystemEstopReq>([](SystemEstopReq &) {}) << QByteArray("");
        QTest::newRow("system e-stop confirmation")
            << build<SystemEstopCnf>([](SystemEstopCnf &) {}) << QByteArray("");
        QTest::newRow("system e-stop rejection")
            << build<SystemEstopRej>([](SystemEstopRej &) {}) << QByteArray("");
        QTest::newRow("group unregistration refused")
            << build<UnregisterClientGroupRej>([](UnregisterClientGroupRej &m) {
                   // The name stands in the list as well as being a key of the map. A map field is
                   // written as one small message per entry, key as field 1 and value as field 2:
                   // 12 05 holds 0A 01 61 and 10 02. One entry keeps the bytes definite, since
                   // protobuf does not promise an order for map entries.
                   m.add_client_name("a");
                   (*m.mutable_reasons())["a"] =
                       UnregisterClientGroupRej::CLIENT_HAD_PLAYBACK_WITH_ENABLED_WAGON;
               })
            << QByteArray("0A 01 61 12 05 0A 01 61 10 02");

        // Client messages: set-up, scan and binding.
        QTest::newRow("virtual on body")
            << build<SetupServerForClientReq>([](SetupServerForClientReq &m) { m.set_set_virtual(true); })
            << QByteArray("08 01");
        QTest::newRow("virtual off body")
            << build<SetupServerForClientReq>([](SetupServerForClientReq &) {}) << QByteArray("");
        // A repeated string cannot be packed, so the tag 0A and the length 09 come back for each
        // address, in the order they were added.
        QTest::newRow("scan two addresses") << build<ScanForControllersReq>([](ScanForControllersReq &m) {
            m.add_ip_to_scan("10.11.1.1");
            m.add_ip_to_scan("10.11.1.2");
        }) << QByteArray("0A 09 31 30 2E 31 31 2E 31 2E 31 0A 09 31 30 2E 31 31 2E 31 2E 32");
        QTest::newRow("bind") << build<BindIdToControllerReq>([](BindIdToControllerReq &m) {
            m.set_ip_address("10.11.1.7");
            m.set_wagon_id(7);
        }) << QByteArray("0A 09 31 30 2E 31 31 2E 31 2E 37 10 07");
        QTest::newRow("bind to id 0 carries the address alone")
            << build<BindIdToControllerReq>([](BindIdToControllerReq &m) { m.set_ip_address("10.11.1.7"); })
            << QByteArray("0A 09 31 30 2E 31 31 2E 31 2E 37");
        QTest::newRow("bind refused, subnet") << build<BindIdToControllerRej>([](BindIdToControllerRej &m) {
            m.set_ip_address("10.11.1.7");
            m.set_wagon_id(7);
            m.set_reason(BindIdToControllerRej::INCORRECT_SUBNET);
        }) << QByteArray("0A 09 31 30 2E 31 31 2E 31 2E 37 10 07 18 03");
        QTest::newRow("scan found one") << build<ScanForControllersCnf>([](ScanForControllersCnf &m) {
            // The result is nested, so its length 12 in hex covers 11 bytes of address, 5 of
            // version and 2 of wagon id, 18 together.
            ScanForControllersCnf::Result *result = m.add_result();
            result->set_ip_address("10.11.1.7");
            result->set_version("1.2");
            result->set_wagon_id(7);
        }) << QByteArray("0A 12 0A 09 31 30 2E 31 31 2E 31 2E 37 12 03 31 2E 32 18 07");
        QTest::newRow("scan found none")
            << build<ScanForControllersCnf>([](ScanForControllersCnf &) {}) << QByteArray("");
        QTest::newRow("unbind refused, owner after reason")
            << build<UnbindIdFromControllerRej>([](UnbindIdFromControllerRej &m) {
                   m.set_ip_address("10.11.1.7");
                   m.set_wagon_id(7);
                   m.set_reason(UnbindIdFromControllerRej::WAGON_RESERVED);
                   // The owner's client and playback names are fields 4 and 5 (tags 22 and 2A), so
                   // they follow the reason, field 3, in the bytes.
                   m.set_client_name("abc");
                   m.set_playback_name("pb");
               })
            << QByteArray("0A 09 31 30 2E 31 31 2E 31 2E 37 10 07 18 01 22 03 61 62 63 2A 02 70 62");

        // Client messages: status, triggers, server control.
        QTest::newRow("status NO_MASK") << build<ServerStatusCnf>([](ServerStatusCnf &) {}) << QByteArray("");
        QTest::newRow("status ok and master") << build<ServerStatusCnf>([](ServerStatusCnf &m) {
            // The status is a set of bits: the two flags combine to 5. OR-ing two enumerators
            // gives an int, so the field has to be an integer and not the enum type.
            m.set_status(ServerStatusCnf::SERVER_OK | ServerStatusCnf::IS_MASTER);
        }) << QByteArray("08 05");
        QTest::newRow("available wagons packed") << build<ServerStatusCnf>([](ServerStatusCnf &m) {
            // Packed numbers share one tag, and the length counts bytes, not entries: three ids
            // take 4 bytes, because 300 is AC 02.
            m.add_available_wagons(1);
            m.add_available_wagons(2);
            m.add_available_wagons(300);
        }) << QByteArray("2A 04 01 02 AC 02");
        QTest::newRow("trigger ids packed") << build<TriggerExchangeReq>([](TriggerExchangeReq &m) {
            m.add_trigger_id(7);
            // 128 is the smallest value that needs a second varint byte, 80 01, so two ids give
            // the length 03.
            m.add_trigger_id(128);
        }) << QByteArray("0A 03 07 80 01");
        QTest::newRow("config update reply with rejection")
            << build<ServerConfigUpdateResponse>(
                   [](ServerConfigUpdateResponse &m) { m.mutable_server_config_update_request_rej(); })
            << QByteArray("A2 06 00");
        QTest::newRow("config update, wagon -1 in ten bytes")
            << build<ServerConfigUpdateReq>([](ServerConfigUpdateReq &m) { m.set_wagon_id(-1); })
            << QByteArray("10 FF FF FF FF FF FF FF FF FF 01");

        // Event record tags, and the error events' own record examples.
        using Event = GetMessagesCnf::Event;
        QTest::newRow("event server error")
            << build<Event>([](Event &e) { e.mutable_server_error(); }) << QByteArray("9A 06 00");
        QTest::newRow("event controller system error")
            << build<Event>([](Event &e) { e.mutable_controller_system_error(); }) << QByteArray("52 00");
        QTest::newRow("event object error")
            << build<Event>([](Event &e) { e.mutable_object_error(); }) << QByteArray("5A 00");
        QTest::newRow("event axis error")
            << build<Event>([](Event &e) { e.mutable_axis_error(); }) << QByteArray("62 00");
        QTest::newRow("event master error")
            << build<Event>([](Event &e) { e.mutable_master_error(); }) << QByteArray("6A 00");
        QTest::newRow("event lift error")
            << build<Event>([](Event &e) { e.mutable_lift_error(); }) << QByteArray("72 00");
        QTest::newRow("event lock error")
            << build<Event>([](Event &e) { e.mutable_lock_error(); }) << QByteArray("7A 00");
        QTest::newRow("event drive error")
            << build<Event>([](Event &e) { e.mutable_axis_error()->mutable_drive_error(); })
            << QByteArray("62 02 0A 00");
        QTest::newRow("event under temperature") << build<Event>([](Event &e) {
            e.mutable_controller_system_error()->mutable_under_temperature();
        }) << QByteArray("52 02 0A 00");
        QTest::newRow("event lock open timeout")
            << build<Event>([](Event &e) { e.mutable_lock_error()->mutable_lock_open_timeout(); })
            << QByteArray("7A 02 12 00");
        QTest::newRow("event lift lower timeout")
            << build<Event>([](Event &e) { e.mutable_lift_error()->mutable_lift_lower_timeout(); })
            << QByteArray("72 02 12 00");
        QTest::newRow("event master named a")
            << build<Event>([](Event &e) { e.mutable_master_error()->set_master_name("a"); })
            << QByteArray("6A 03 12 01 61");
        QTest::newRow("event with its fields and an error") << build<Event>([](Event &e) {
            // Fields are written by number: time to id are 1 to 6, and the error, field 99, comes
            // last. Time is itself a message, hence 0A 02 around 08 01.
            e.mutable_time()->set_seconds(1);
            e.set_wagon_id(7);
            e.set_name("x");
            e.set_reset_needed(true);
            e.set_data_error(true);
            e.set_id(9);
            e.mutable_server_error();
        }) << QByteArray("0A 02 08 01 10 07 1A 01 78 20 01 28 01 30 09 9A 06 00");

        // Joystick bodies.
        QTest::newRow("joystick speeds") << build<SetJoystick>([](SetJoystick &m) {
            QVERIFY(KX::wagonJoystickCommand(true, speeds(0.5, -0.25, 1.0, 0.0), &m));
        }) << QByteArray("08 02 12 07 E8 07 F3 03 D0 0F 00");
        QTest::newRow("joystick zeros") << build<SetJoystick>([](SetJoystick &m) {
            // Zeros inside a packed list are kept, one byte each. The list has to keep its four
            // entries, because a speed is known only by its position.
            QVERIFY(KX::wagonJoystickCommand(true, speeds(0, 0, 0, 0), &m));
        }) << QByteArray("08 02 12 04 00 00 00 00");
        QTest::newRow("joystick without deadman") << build<SetJoystick>([](SetJoystick &m) {
            // Without the deadman the field is written as 1, not left out as a zero would be, and
            // the four speeds are still sent.
            QVERIFY(KX::wagonJoystickCommand(false, speeds(0, 0, 0, 0), &m));
        }) << QByteArray("08 01 12 04 00 00 00 00");
    }

    // Our bytes are the example's, they read back to the same text, and
    // protoc reads them to our debug string.
    void encode()
    {
        QFETCH(Builder, message);
        QFETCH(QByteArray, expected);

        const std::shared_ptr<google::protobuf::Message> built = message();
        const std::string wanted = SchemaTools::bytes(expected.constData());
        // Both sides are compared as hex so that a failure shows readable bytes instead of raw
        // binary.
        QCOMPARE(SchemaTools::hex(built->SerializeAsString()), SchemaTools::hex(wanted));

        // New() makes an empty message of the same concrete type, so this one function serves rows
        // of any message type. Parsing the example and not our own output keeps the check tied to
        // the row.
        std::unique_ptr<google::protobuf::Message> parsed(built->New());
        QVERIFY(parsed->ParseFromString(wanted));
        QCOMPARE(QByteArray::fromStdString(parsed->DebugString()),
                 QByteArray::fromStdString(built->DebugString()));

        bool ok = false;
        // The type name and the schema file name come from the message's descriptor, so a new row
        // needs no entry of its own for protoc. The bytes are passed with their size because they
        // may contain 00.
        const QByteArray decoded =
            SchemaTools::protoc(QStringLiteral("--decode"), QString::fromStdString(built->GetTypeName()),
                                QString::fromStdString(built->GetDescriptor()->file()->name()),
                                QByteArray(wanted.data(), int(wanted.size())), &ok);
        // Checked before the text, so that a failed protoc run is reported as such and not as a
        // difference in the decoded text.
        QVERIFY(ok);
        QCOMPARE(decoded, QByteArray::fromStdString(built->DebugString()));
    }

    void joystickTruncatesTowardZero_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("thousandths");
        // 0.0019 * 1000 is 1.9, which truncates to 1 where rounding would give 2. The negative
        // twin gives -1, where rounding down would give -2.
        QTest::newRow("0.0019") << 0.0019 << 1;
        QTest::newRow("-0.0019") << -0.0019 << -1;
        QTest::newRow("0.2999") << 0.2999 << 299;
        QTest::newRow("-0.2999") << -0.2999 << -299;
        QTest::newRow("-0.25") << -0.25 << -250;
        // 2147483647.9 thousandths lie above the largest int but truncate to it, so the range has
        // to be judged with the truncation in mind: comparing the raw product with the limit would
        // refuse this row.
        QTest::newRow("just below the top") << 2147483.6479 << 2147483647;
        // The smallest int is written as a subtraction because 2147483648 alone does not fit an
        // int literal.
        QTest::newRow("just above the bottom") << -2147483.6489 << int(-2147483647 - 1);
    }

    void joystickTruncatesTowardZero()
    {
        QFETCH(double, speed);
        QFETCH(int, thousandths);
        SetJoystick message;
        // Only the first speed varies; the size check before the read makes sure that entry 0
        // exists.
        QVERIFY(KX::wagonJoystickCommand(true, speeds(speed, 0, 0, 0), &message));
        QCOMPARE(message.speed_override_size(), 4);
        QCOMPARE(message.speed_override(0), thousandths);
    }

    void joystickRefusesWhatHasNoValue_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("speed");
        // The four rows put the bad speed at indexes 0, 3, 1 and 2, so each position is tried
        // once.
        QTest::newRow("not a number") << 0 << std::nan("");
        QTest::newRow("infinite") << 3 << -HUGE_VAL;
        // 2147483649 thousandths are still too large after truncation, unlike 2147483647.9 in the
        // rows above. The next row mirrors this at the lower end.
        QTest::newRow("beyond the top") << 1 << 2147483.649;
        QTest::newRow("beyond the bottom") << 2 << -2147483.649;
    }

    // A speed without a 32-bit value leaves the command untouched: nothing
    // that could move a wagon is built from it.
    void joystickRefusesWhatHasNoValue()
    {
        QFETCH(int, index);
        QFETCH(double, speed);
        // The other three speeds are valid, so a refusal can only come from the one replaced
        // below.
        std::array<double, 4> given{0.1, 0.2, 0.3, 0.4};
        given[std::size_t(index)] = speed;
        SetJoystick message;
        // Set beforehand so that a partial write shows: the call passes a pressed deadman, and a
        // command that stored it before checking the speeds would change this field.
        message.set_deadman(SetJoystick::MOTION_NOT_ALLOWED);
        QString refusal;
        QVERIFY(!KX::wagonJoystickCommand(true, given, &message, &refusal));
        QCOMPARE(message.deadman(), SetJoystick::MOTION_NOT_ALLOWED);
        QCOMPARE(message.speed_override_size(), 0);
        // The refusal counts speeds from 1, so index 3 has to be named as "joystick speed 4".
        QVERIFY2(refusal.contains(QStringLiteral("joystick speed %1").arg(index + 1)), qPrintable(refusal));
    }

    // The unpacked form (tag 10 per zigzag value) reads to the same speeds.
    void joystickUnpackedForm()
    {
        SetJoystick packed;
        QVERIFY(KX::wagonJoystickCommand(true, speeds(0.5, -0.25, 1.0, 0.0), &packed));
        SetJoystick unpacked;
        // Tag 10 is field 2 as a single varint, where the packed list has tag 12 and a length.
        // Protobuf parsers accept both forms for a repeated number field, whichever one the schema
        // declares.
        QVERIFY(unpacked.ParseFromString(SchemaTools::bytes("08 02 10 E8 07 10 F3 03 10 D0 0F 10 00")));
        QCOMPARE(QByteArray::fromStdString(unpacked.DebugString()),
                 QByteArray::fromStdString(packed.DebugString()));
        // Writing the parsed message again gives the packed form, since the message keeps the
        // values and not the form they arrived in.
        QCOMPARE(SchemaTools::hex(unpacked.SerializeAsString()),
                 SchemaTools::hex(packed.SerializeAsString()));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(EnvelopeBytesTest)
#include "tst_envelopebytes.moc"
