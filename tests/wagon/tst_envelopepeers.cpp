// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "wagon/pythonpeer.h"
#include "wagon/schematools.h"

#include "ClientServerMessages.pb.h"

#include <google/protobuf/text_format.h>

using namespace kd::dornbeck::client_server_messages;

// Debian's python3-protobuf (pure-Python runtime, modules generated from
// our schema files) builds a Response for every group and reply member,
// named by field name only; our classes read each with the group and
// member numbers of the reply table, and Python reads our debug string of
// each back to the same bytes.
class EnvelopePeersTest : public QObject
{
    Q_OBJECT

    struct Reply
    {
        // Names as the schema spells them. They are sent to Python and later compared with the
        // names in our descriptors.
        const char *group;
        // The numbers stay on this side and are not sent to Python, so a match shows that both
        // schemas give the name the same number.
        int groupNumber;
        const char *member;
        int memberNumber;
    };

    // The reply table: group field and number, member field and number.
    static const std::vector<Reply> &replies()
    {
        // Built once, on the first call. The position of a row is its identity: m_pythonReplies is
        // filled in this order, and the tests use one index for both. A row needs the field name
        // exactly as in the schema, including the double underscore in
        // client_playback__request_rej.
        static const std::vector<Reply> table{
            {"global_response", 20, "global_request_rej", 100},
            {"global_response", 20, "register_client_cnf", 200},
            {"global_response", 20, "register_client_rej", 201},
            {"global_response", 20, "unregister_client_group_cnf", 202},
            {"global_response", 20, "unregister_client_group_rej", 203},
            {"global_response", 20, "system_estop_cnf", 300},
            {"global_response", 20, "system_estop_rej", 301},
            {"client_response", 21, "client_request_rej", 100},
            {"client_response", 21, "unregister_client_cnf", 200},
            {"client_response", 21, "unregister_client_rej", 201},
            {"client_response", 21, "setup_server_cnf", 300},
            {"client_response", 21, "setup_server_rej", 301},
            {"client_response", 21, "setup_server_for_client_cnf", 302},
            {"client_response", 21, "setup_server_for_client_rej", 303},
            {"client_response", 21, "scan_for_controllers_cnf", 304},
            {"client_response", 21, "scan_for_controllers_rej", 305},
            {"client_response", 21, "bind_id_to_controller_cnf", 306},
            {"client_response", 21, "bind_id_to_controller_rej", 307},
            {"client_response", 21, "unbind_id_from_controller_cnf", 308},
            {"client_response", 21, "unbind_id_from_controller_rej", 309},
            {"client_response", 21, "get_messages_cnf", 400},
            {"client_response", 21, "get_messages_rej", 401},
            {"client_response", 21, "server_status_cnf", 402},
            {"client_response", 21, "server_status_rej", 403},
            {"client_response", 21, "trigger_exchange_cnf", 404},
            {"client_response", 21, "trigger_exchange_rej", 405},
            {"client_response", 21, "system_reset_cnf", 500},
            {"client_response", 21, "system_reset_rej", 501},
            {"client_response", 21, "server_config_update_response", 502},
            {"client_response", 21, "server_restart_response", 503},
            {"client_playback_response", 22, "client_playback__request_rej", 100},
            {"client_wagon_response", 23, "client_wagon_request_rej", 100},
            {"client_wagon_response", 23, "configure_wagon_cnf", 200},
            {"client_wagon_response", 23, "configure_wagon_rej", 201},
            {"client_wagon_response", 23, "get_wagon_configuration_cnf", 202},
            {"client_wagon_response", 23, "get_wagon_configuration_rej", 203},
            {"client_wagon_response", 23, "download_reflectors_cnf", 204},
            {"client_wagon_response", 23, "download_reflectors_rej", 205},
            {"client_wagon_response", 23, "set_wagon_position_cnf", 206},
            {"client_wagon_response", 23, "set_wagon_position_rej", 207},
            {"client_wagon_response", 23, "set_offset_cnf", 208},
            {"client_wagon_response", 23, "set_offset_rej", 209},
            {"client_wagon_response", 23, "send_navigator_command_cnf", 210},
            {"client_wagon_response", 23, "send_navigator_command_rej", 211},
            {"client_wagon_response", 23, "wagon_status_cnf", 300},
            {"client_wagon_response", 23, "wagon_status_rej", 301},
            {"client_wagon_response", 23, "wagon_reset_cnf", 402},
            {"client_wagon_response", 23, "wagon_reset_rej", 403},
            {"client_wagon_response", 23, "wagon_restart_cnf", 404},
            {"client_wagon_response", 23, "wagon_restart_rej", 405},
            {"client_wagon_response", 23, "wagon_estop_cnf", 406},
            {"client_wagon_response", 23, "wagon_estop_rej", 407},
            {"playback_wagon_response", 24, "playback_wagon_request_rej", 100},
            {"playback_wagon_response", 24, "reserve_wagon_cnf", 200},
            {"playback_wagon_response", 24, "reserve_wagon_rej", 201},
            {"playback_wagon_response", 24, "unreserve_wagon_cnf", 202},
            {"playback_wagon_response", 24, "unreserve_wagon_rej", 203},
            {"playback_wagon_response", 24, "disable_wagon_cnf", 300},
            {"playback_wagon_response", 24, "disable_wagon_rej", 301},
            {"playback_wagon_response", 24, "set_que_mode_cnf", 400},
            {"playback_wagon_response", 24, "set_que_mode_rej", 401},
            {"playback_wagon_response", 24, "set_free_mode_cnf", 402},
            {"playback_wagon_response", 24, "set_free_mode_rej", 403},
        };
        return table;
    }

    // Python's bytes of every reply, in the order of the table.
    QList<QByteArray> m_pythonReplies;

private slots:
    void initTestCase()
    {
        // One line per reply, group and member separated by a space, for example "global_response
        // register_client_cnf". One run of the script serves the whole table, so Python is not
        // started for each row.
        QByteArray request;
        for (const Reply &reply : replies())
            request += QByteArray(reply.group) + ' ' + reply.member + '\n';
        const QByteArray out =
            PythonPeer::run(QStringLiteral("envelopepeer.py"), {QStringLiteral("replies")}, request);
        // A null result counts as a failed run. QtTest calls initTestCase() before the other tests
        // and skips them if it fails, so they can rely on the list being filled.
        QVERIFY(!out.isNull());
        for (const QByteArray &line : out.split('\n')) {
            // The output ends in a newline, so split() leaves an empty last piece that is no
            // reply. The remaining lines are hex text and are stored as raw bytes.
            if (!line.isEmpty())
                m_pythonReplies << QByteArray::fromHex(line);
        }
        // Replies are matched to rows by position alone, so a missing or extra line would shift
        // the rows after it. The count has to agree before any reply is read.
        QCOMPARE(m_pythonReplies.size(), int(replies().size()));
    }

    void pythonRepliesReadByNumber_data()
    {
        // The row carries just an index, since the test needs both the table entry and the bytes
        // at that place. The member name serves as the row's label in the test output.
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < replies().size(); ++i)
            QTest::newRow(replies()[i].member) << int(i);
    }

    // Group case and member case are the numbers of the table; the
    // addressing fields read what Python set.
    void pythonRepliesReadByNumber()
    {
        QFETCH(int, row);
        const Reply &reply = replies()[std::size_t(row)];
        const QByteArray &bytes = m_pythonReplies.at(row);

        Response response;
        QVERIFY(response.ParseFromArray(bytes.constData(), bytes.size()));
        // The sequence number is set by the Python script, which has to use 41 for each reply.
        QCOMPARE(response.sequence_number(), 41u);
        // The case values of a oneof are the field numbers, so the case can be compared with the
        // table directly, for example 21 for client_response.
        QCOMPARE(int(response.type_case()), reply.groupNumber);

        const google::protobuf::Reflection *envelope = response.GetReflection();
        // Reflection finds whichever member of the oneof is set, so one piece of code covers all
        // rows without naming their accessors. It returns null if none is set, hence the check
        // before the descriptor is used.
        const google::protobuf::FieldDescriptor *groupField =
            envelope->GetOneofFieldDescriptor(response, Response::descriptor()->FindOneofByName("type"));
        QVERIFY(groupField);
        // With two C strings QCOMPARE compares the text, not the pointers, and prints both on a
        // failure.
        QCOMPARE(groupField->name().c_str(), reply.group);
        const google::protobuf::Message &group = envelope->GetMessage(response, groupField);
        // The same lookup one level down. It relies on each group message naming its oneof "type",
        // as the envelope does.
        const google::protobuf::FieldDescriptor *memberField = group.GetReflection()->GetOneofFieldDescriptor(
            group, group.GetDescriptor()->FindOneofByName("type"));
        QVERIFY(memberField);
        QCOMPARE(memberField->number(), reply.memberNumber);
        QCOMPARE(memberField->name().c_str(), reply.member);

        // The generated accessors have to agree with what reflection found. The groups differ in
        // their addressing fields, so each case checks the ones its group carries against the
        // values the script sets: "abc", "pb" and 7.
        switch (response.type_case()) {
        case Response::kClientResponse:
            QCOMPARE(int(response.client_response().type_case()), reply.memberNumber);
            QCOMPARE(response.client_response().client_name(), std::string("abc"));
            break;
        case Response::kClientWagonResponse:
            QCOMPARE(int(response.client_wagon_response().type_case()), reply.memberNumber);
            QCOMPARE(response.client_wagon_response().client_name(), std::string("abc"));
            QCOMPARE(response.client_wagon_response().wagon_id(), 7u);
            break;
        case Response::kClientPlaybackResponse:
            QCOMPARE(int(response.client_playback_response().type_case()), reply.memberNumber);
            QCOMPARE(response.client_playback_response().playback_name(), std::string("pb"));
            break;
        case Response::kPlaybackWagonResponse:
            QCOMPARE(int(response.playback_wagon_response().type_case()), reply.memberNumber);
            QCOMPARE(response.playback_wagon_response().wagon_id(), 7u);
            break;
        default:
            // Only the global group gets here, because the group number was already compared with
            // the table above. It has no addressing field to check.
            QCOMPARE(int(response.global_response().type_case()), reply.memberNumber);
        }
    }

    // Python parses our debug string of each reply to the bytes it built.
    void ourTextReadByPython()
    {
        QByteArray texts;
        // qAsConst keeps the range loop from detaching the shared list, which would copy it.
        for (const QByteArray &bytes : qAsConst(m_pythonReplies)) {
            Response response;
            QVERIFY(response.ParseFromArray(bytes.constData(), bytes.size()));
            // DebugString() ends its last field with a newline, so the %% mark stands on a line of
            // its own and tells the script where one text ends.
            texts += QByteArray::fromStdString(response.DebugString()) + "%%\n";
        }
        const QByteArray out = PythonPeer::run(QStringLiteral("envelopepeer.py"),
                                               {QStringLiteral("texts"), QStringLiteral("Response")}, texts);
        QVERIFY(!out.isNull());
        // trimmed() removes the final newline, so split() gives one piece per reply with no empty
        // one at the end.
        const QList<QByteArray> lines = out.trimmed().split('\n');
        // The sizes must agree before the loop, which reads both lists with the same index.
        QCOMPARE(lines.size(), m_pythonReplies.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines.at(i), m_pythonReplies.at(i).toHex());
    }

    // Rejections with their reasons, as Python reads our text of them.
    void rejectionTextReadByPython_data()
    {
        QTest::addColumn<QByteArray>("text");
        Response playback;
        // Only the group and its rejection are set, with no sequence number or names. Setting the
        // reason through the chain of mutable accessors selects both levels. DebugString() writes
        // an enum by name, so Python has to know the same name and not just the number.
        playback.mutable_client_playback_response()->mutable_client_playback__request_rej()->set_reason(
            Response::ClientPlaybackRequestRej::CLIENT_DOES_NOT_EXIST);
        QTest::newRow("client playback") << QByteArray::fromStdString(playback.DebugString());
        Response wagon;
        // The other rejection is of a different type with its own list of reasons, so each row
        // tests a separate enum.
        wagon.mutable_playback_wagon_response()->mutable_playback_wagon_request_rej()->set_reason(
            Response::PlaybackWagonRequestRej::NOT_MASTER);
        QTest::newRow("playback wagon") << QByteArray::fromStdString(wagon.DebugString());
    }

    void rejectionTextReadByPython()
    {
        QFETCH(QByteArray, text);
        Response ours;
        // Our own parser reads the text first, which gives the message whose bytes are the
        // reference for Python's answer.
        QVERIFY(google::protobuf::TextFormat::ParseFromString(text.toStdString(), &ours));
        // In this mode the script answers with the raw bytes of one message, not with lines of hex
        // as for "replies" and "texts", so the output must not be trimmed or split.
        const QByteArray back =
            PythonPeer::run(QStringLiteral("envelopepeer.py"),
                            {QStringLiteral("to-binary"), QStringLiteral("Response")}, text);
        QVERIFY(!back.isNull());
        // Both sides are turned into spaced hex so that a failure shows which byte differs. Equal
        // bytes mean that Python resolved the same fields and the same reason from the text.
        QCOMPARE(back.toHex(' '), QByteArray::fromStdString(ours.SerializeAsString()).toHex(' '));
    }
};

// The tests start a Python process but show no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(EnvelopePeersTest)
#include "tst_envelopepeers.moc"
