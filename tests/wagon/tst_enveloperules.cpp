/*
 * Checks the schema by two routes: the descriptors linked into the program, and envelope messages
 * parsed from or written to wire bytes. The descriptor tests look names up in the generated pool,
 * so they see the schema as it was compiled, and one of them ties that pool to the .proto files on
 * disk. Byte examples are spaced hex text that SchemaTools turns into raw bytes, or that its hex
 * output is compared with. Slots with a _data partner run once per table row, and no state passes
 * between tests.
 */
#include <QtTest>

#include "wagon/schematools.h"

#include "ClientServerMessages.pb.h"

#include <google/protobuf/descriptor.pb.h>

#include <QDir>

using namespace kd::dornbeck::client_server_messages;

// The rules of the whole schema (packages, imports in order, options, one
// folder) and of the envelopes: declaration order against number order,
// the five separate rejection reasons, and how replies parse.
class EnvelopeRulesTest : public QObject
{
    Q_OBJECT

    static QStringList nestedNames(const google::protobuf::Descriptor *descriptor)
    {
        QStringList names;
        for (int i = 0; i < descriptor->nested_type_count(); ++i)
            names << QString::fromStdString(descriptor->nested_type(i)->name());
        return names;
    }

private slots:
    void schemaFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("package");
        QTest::addColumn<QStringList>("imports");
        QTest::addColumn<bool>("arenaOption");

        const QString client = QStringLiteral("kd.dornbeck.client_server_messages");
        const QString errors = QStringLiteral("dornbeck.protobuf");
        const QString wrappers = QStringLiteral("google/protobuf/wrappers.proto");
        QTest::newRow("envelopes") << "ClientServerMessages.proto" << client
                                   << QStringList{"GlobalMessages.proto", "ClientMessages.proto",
                                                  "ClientWagonMessages.proto", "ClientPlaybackMessages.proto",
                                                  "PlaybackWagonMessages.proto"}
                                   << false;
        QTest::newRow("global") << "GlobalMessages.proto" << client << QStringList{} << false;
        QTest::newRow("client") << "ClientMessages.proto" << client
                                << QStringList{"AxisErrors.proto",
                                               "ControllerSystemErrors.proto",
                                               "IOEntityErrors.proto",
                                               "MasterErrors.proto",
                                               "ObjectErrors.proto",
                                               "ServerErrors.proto",
                                               "google/protobuf/timestamp.proto"}
                                << false;
        QTest::newRow("client playback")
            << "ClientPlaybackMessages.proto" << client << QStringList{} << false;
        QTest::newRow("client wagon")
            << "ClientWagonMessages.proto" << client
            << QStringList{"WagonConfiguration.proto", "ReflectorMap.proto", "CommonTypes.proto", wrappers}
            << false;
        QTest::newRow("playback wagon")
            << "PlaybackWagonMessages.proto" << client << QStringList{wrappers, "CommonTypes.proto"} << false;
        QTest::newRow("common types") << "CommonTypes.proto" << client << QStringList{wrappers} << false;
        QTest::newRow("configuration") << "WagonConfiguration.proto" << errors << QStringList{} << true;
        QTest::newRow("reflector map") << "ReflectorMap.proto" << errors << QStringList{} << true;
        QTest::newRow("axis errors") << "AxisErrors.proto" << errors << QStringList{wrappers} << true;
        QTest::newRow("controller system errors")
            << "ControllerSystemErrors.proto" << errors << QStringList{} << true;
        QTest::newRow("lock and lift errors") << "IOEntityErrors.proto" << errors << QStringList{} << false;
        QTest::newRow("master errors") << "MasterErrors.proto" << errors << QStringList{} << true;
        QTest::newRow("object errors") << "ObjectErrors.proto" << errors << QStringList{} << true;
        QTest::newRow("server errors") << "ServerErrors.proto" << errors << QStringList{} << true;
    }

    // Each file as compiled into the library: proto3, its package, its
    // imports in order, cc_enable_arenas exactly where it is set, no other
    // option.
    void schemaFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, package);
        QFETCH(QStringList, imports);
        QFETCH(bool, arenaOption);

        const google::protobuf::FileDescriptor *descriptor =
            google::protobuf::DescriptorPool::generated_pool()->FindFileByName(file.toStdString());
        QVERIFY2(descriptor, qPrintable(file));
        google::protobuf::FileDescriptorProto proto;
        descriptor->CopyTo(&proto);
        QCOMPARE(proto.syntax(), std::string("proto3"));
        QCOMPARE(QString::fromStdString(proto.package()), package);
        QStringList dependencies;
        for (const std::string &dependency : proto.dependency())
            dependencies << QString::fromStdString(dependency);
        QCOMPARE(dependencies, imports);

        // Comparing the options as text also catches extra ones: with arenaOption false the
        // expected text is empty, so a file that spelled out cc_enable_arenas = false would fail.
        google::protobuf::FileOptions expected;
        if (arenaOption)
            expected.set_cc_enable_arenas(true);
        QCOMPARE(QByteArray::fromStdString(proto.options().DebugString()),
                 QByteArray::fromStdString(expected.DebugString()));
    }

    // The fifteen files are all the schema there is, in one folder.
    void oneFolder()
    {
        QDir folder(SchemaTools::schemaFolder());
        QStringList files = folder.entryList({QStringLiteral("*.proto")}, QDir::Files, QDir::Name);
        // Fifteen is also the number of rows in schemaFiles_data. The count catches a file added
        // to or missing from the folder, the loop one that lies there but is not compiled in.
        QCOMPARE(files.size(), 15);
        for (const QString &file : files) {
            QVERIFY2(google::protobuf::DescriptorPool::generated_pool()->FindFileByName(file.toStdString()),
                     qPrintable(file));
        }
        QCOMPARE(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
    }

    // Nested groups are declared in an order that is not their numbers'.
    void declarationOrder()
    {
        QCOMPARE(nestedNames(Request::descriptor()),
                 (QStringList{"GlobalRequest", "ClientRequest", "ClientWagonRequest", "ClientPlaybackRequest",
                              "PlaybackWagonRequest"}));
        QCOMPARE(nestedNames(Response::descriptor()),
                 (QStringList{"GlobalRequestRej", "GlobalResponse", "ClientRequestRej", "ClientResponse",
                              "ClientWagonRequestRej", "ClientWagonResponse", "ClientPlaybackRequestRej",
                              "ClientPlaybackResponse", "PlaybackWagonRequestRej", "PlaybackWagonResponse"}));
        // ClientWagonRequest is declared before ClientPlaybackRequest, yet its field has the
        // higher number. Reordering declarations leaves the wire format alone; swapping numbers
        // would break peers.
        QCOMPARE(Request::descriptor()->FindFieldByName("client_playback_request")->number(), 22);
        QCOMPARE(Request::descriptor()->FindFieldByName("client_wagon_request")->number(), 23);

        // The event record's oneof is declared before its own fields.
        const google::protobuf::Descriptor *event = GetMessagesCnf::Event::descriptor();
        QCOMPARE(event->field(0)->name(), std::string("server_error"));
        QCOMPARE(event->field(0)->number(), 99);
        QCOMPARE(event->field(7)->name(), std::string("time"));
        QCOMPARE(event->field(7)->containing_oneof(), nullptr);
    }

    // The first four enums sit in messages nested in Response, the last two in messages directly
    // in the package. NOT_MASTER is 2, 3 or 5 depending on the row, so a reason number means
    // nothing without its message type.
    void notMasterNumbers_data()
    {
        QTest::addColumn<QString>("enumName");
        QTest::addColumn<int>("number");
        const QString prefix = QStringLiteral("kd.dornbeck.client_server_messages.");
        QTest::newRow("client") << prefix + "Response.ClientRequestRej.Reason" << 2;
        QTest::newRow("client wagon") << prefix + "Response.ClientWagonRequestRej.Reason" << 3;
        QTest::newRow("client playback") << prefix + "Response.ClientPlaybackRequestRej.Reason" << 3;
        QTest::newRow("playback wagon") << prefix + "Response.PlaybackWagonRequestRej.Reason" << 5;
        QTest::newRow("config update") << prefix + "ServerConfigUpdateRequestRej.Reason" << 3;
        QTest::newRow("restart") << prefix + "ServerRestartRequestRej.Reason" << 2;
    }

    // Five separate enums: a shared name does not share its number.
    void notMasterNumbers()
    {
        QFETCH(QString, enumName);
        QFETCH(int, number);
        const google::protobuf::EnumDescriptor *reasons =
            google::protobuf::DescriptorPool::generated_pool()->FindEnumTypeByName(enumName.toStdString());
        QVERIFY(reasons);
        QCOMPARE(reasons->FindValueByName("NOT_MASTER")->number(), number);
        QCOMPARE(reasons->FindValueByNumber(0)->name(), std::string("UNKOWN"));
    }

    // The group and member columns hold oneof case numbers: the field number of the selected
    // member, or 0 for none. A tag is the field number times 8 plus the wire type, stored as a
    // varint: AA 01 is 170, or 21 * 8 + 2, a length-delimited field 21, and 92 19 is 3218, or 402
    // * 8 + 2.
    void replyParsing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("sequence");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("member");

        // Client group: name "abc", then members by their tags.
        QTest::newRow("sequence 0 has no field 1")
            << QByteArray("AA 01 08 0A 03 61 62 63 92 19 00") << 0u << 21 << 402;
        // C2 25 is 4802, field 600 with wire type 2, followed by length 0. The parse succeeds and
        // group 21 stays selected, but its inner oneof remains unset.
        QTest::newRow("an unknown member leaves the case 0")
            << QByteArray("08 09 AA 01 08 0A 03 61 62 63 C2 25 00") << 9u << 21 << 0;
        // Length 0B covers 5 bytes for the name and two empty members of 3 bytes, 402 and 403;
        // parsing the second clears the first.
        QTest::newRow("two members keep the later")
            << QByteArray("08 09 AA 01 0B 0A 03 61 62 63 92 19 00 9A 19 00") << 9u << 21 << 403;
        // A2 01 is field 20 and E2 12 inside it is field 300. Reading group 20 discards group 21
        // with its member 402.
        QTest::newRow("a later group replaces the earlier")
            << QByteArray("08 09 AA 01 03 92 19 00 A2 01 03 E2 12 00") << 9u << 20 << 300;
        QTest::newRow("no group") << QByteArray("08 09") << 9u << 0 << 0;
        // Group 23 carries 10 07, field 2 as varint 7, which selects no member. The outer case is
        // still 23, since a submessage is present whatever it contains.
        QTest::newRow("group without member") << QByteArray("BA 01 02 10 07") << 0u << 23 << 0;
    }

    void replyParsing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, sequence);
        QFETCH(int, group);
        QFETCH(int, member);

        const std::string wire = SchemaTools::bytes(bytes.constData());
        Response response;
        QVERIFY(response.ParseFromString(wire));
        QCOMPARE(response.sequence_number(), sequence);
        QCOMPARE(int(response.type_case()), group);
        // Stays 0 when no group is selected. The branches cover groups 20, 21 and 23, which the
        // table uses; a row for a playback group needs its own branch or its member would read as
        // 0.
        int memberCase = 0;
        if (response.has_global_response())
            memberCase = response.global_response().type_case();
        else if (response.has_client_response())
            memberCase = response.client_response().type_case();
        else if (response.has_client_wagon_response())
            memberCase = response.client_wagon_response().type_case();
        QCOMPARE(memberCase, member);
        // proto3 does not write a scalar at its default, so sequence 0 leaves out tag 08, field 1.
        // rfind from position 0 can match at the very start and nowhere else, so the 08 that is
        // the group length in the first row does not matter.
        if (sequence == 0) {
            QVERIFY(response.SerializeAsString().rfind("\x08", 0) == std::string::npos);
        }
    }

    // An unknown member is kept and written again after the known fields.
    void unknownMemberKept()
    {
        Response response;
        // Field 600 lies inside group 21 and is kept in that submessage, so the length stays 08. A
        // program built on this schema can thus pass on a member it does not know.
        QVERIFY(response.ParseFromString(SchemaTools::bytes("08 09 AA 01 08 0A 03 61 62 63 C2 25 00")));
        QCOMPARE(SchemaTools::hex(response.SerializeAsString()),
                 QByteArray("08 09 aa 01 08 0a 03 61 62 63 c2 25 00"));
    }

    // The text form prints the double underscore and the reason names.
    void rejectionText()
    {
        Response response;
        response.mutable_client_playback_response()->mutable_client_playback__request_rej()->set_reason(
            Response::ClientPlaybackRequestRej::CLIENT_DOES_NOT_EXIST);
        QCOMPARE(QByteArray::fromStdString(response.DebugString()),
                 QByteArray("client_playback_response {\n  client_playback__request_rej {\n"
                            "    reason: CLIENT_DOES_NOT_EXIST\n  }\n}\n"));
        Response client;
        client.mutable_client_response()->mutable_client_request_rej()->set_reason(
            Response::ClientRequestRej::NOT_MASTER);
        // From the outside in: aa 01 05 is field 21 with 5 bytes, a2 06 02 is field 100 with 2
        // bytes, and 08 02 is reason 2, as in the client row of notMasterNumbers_data.
        QCOMPARE(QByteArray::fromStdString(client.SerializeAsString()).toHex(' '),
                 QByteArray("aa 01 05 a2 06 02 08 02"));
    }

    // Selecting a second group or member drops the first; only the last is
    // written.
    void requestKeepsTheLastSelection()
    {
        Request request;
        request.mutable_client_request()->set_client_name("abc");
        // A mutable_ call selects a member even if nothing is then set in it. The client name is
        // outside that oneof and survives the switch to the second member, which is written as the
        // empty field 300.
        request.mutable_client_request()->mutable_server_status_req();
        request.mutable_client_request()->mutable_get_messages_req();
        QCOMPARE(SchemaTools::hex(request.SerializeAsString()),
                 QByteArray("aa 01 08 0a 03 61 62 63 e2 12 00"));
        // Switching the outer group drops the whole client request, name included; what remains is
        // group 20 with the empty field 200.
        request.mutable_global_request()->mutable_system_estop_req();
        QCOMPARE(SchemaTools::hex(request.SerializeAsString()), QByteArray("a2 01 03 c2 0c 00"));
    }

    // An event without an error member carries its own fields only.
    void eventWithoutError()
    {
        GetMessagesCnf::Event event;
        // 10 07 is field 2, the wagon id 7, and 1A 01 78 is field 3, a string of one byte.
        QVERIFY(event.ParseFromString(SchemaTools::bytes("10 07 1A 01 78")));
        QCOMPARE(int(event.type_case()), 0);
        QCOMPARE(event.wagon_id(), 7u);
        QCOMPARE(event.name(), std::string("x"));
    }
};

QTEST_GUILESS_MAIN(EnvelopeRulesTest)
#include "tst_enveloperules.moc"
