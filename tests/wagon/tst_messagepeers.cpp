// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "wagon/messagesamples.h"
#include "wagon/schematools.h"

#include "ClientWagonMessages.pb.h"
#include "PlaybackWagonMessages.pb.h"

#include <QProcess>
#include <QStandardPaths>

using namespace kd::dornbeck::client_server_messages;
using SchemaTools::build;
using SchemaTools::Builder;

// Debian's python3-protobuf, in its pure-Python runtime (no code shared
// with the C++ library), with modules generated from our schema files:
// status confirmations it builds read in our classes to the values it set,
// and it reads what ours write to the same message.
class MessagePeersTest : public QObject
{
    Q_OBJECT

    // Runs the Python peer; returns its output, or a null array on failure.
    static QByteArray python(const QStringList &args, const QByteArray &input = QByteArray())
    {
        // Each call starts a fresh interpreter and blocks until it ends. The null/empty
        // distinction of the returned array carries the result: null means the peer did not start,
        // ran too long, crashed or exited with a non-zero code, so callers test isNull() and not
        // isEmpty().
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The inherited environment stays in place, but an existing PYTHONPATH is replaced, so
        // that the modules next to the test binary are the ones found there.
        environment.insert(QStringLiteral("PYTHONPATH"),
                           QCoreApplication::applicationDirPath() + QStringLiteral("/wagon/python"));
        // The protobuf package picks its implementation from this variable while it is being
        // imported, so it has to be set before the process starts.
        environment.insert(QStringLiteral("PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION"),
                           QStringLiteral("python"));
        process.setProcessEnvironment(environment);
        // The system interpreter, which sees Debian's python3-protobuf.
        const QString interpreter = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                                        ? QStringLiteral("/usr/bin/python3")
                                        : QStandardPaths::findExecutable(QStringLiteral("python3"));
        // The script comes from the source tree while its generated modules come from the build
        // directory. With TARVEL_SOURCE_DIR unset the path would begin at /tests, the interpreter
        // would exit with an error, and the call would return null.
        process.start(interpreter, QStringList{qEnvironmentVariable("TARVEL_SOURCE_DIR") +
                                               QStringLiteral("/tests/wagon/messagepeer.py")} +
                                       args);
        if (!process.waitForStarted(30000))
            return {};
        process.write(input);
        // Closing the channel lets pending input drain first and then gives the peer end-of-file.
        // A peer that reads its input to the end would otherwise wait until the timeout below.
        process.closeWriteChannel();
        // The exit status and code mean something only once the process has finished, so the wait
        // has to come first in this condition.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            qWarning("messagepeer: %s", process.readAllStandardError().constData());
            return {};
        }
        QByteArray out = process.readAllStandardOutput();
        // A message with no fields set serialises to zero bytes, so empty output can be a success.
        // It is turned into an empty but non-null array to keep it apart from failure.
        if (out.isNull())
            out = QByteArray("");
        return out;
    }

private slots:
    void pythonWritesWhatWeRead_data()
    {
        QTest::addColumn<QString>("sample");
        // The text is compared with DebugString() character by character, so indentation, field
        // order and the key order of map entries all count.
        QTest::addColumn<QByteArray>("text");

        QTest::newRow("a repeated lift key keeps the later value")
            << "repeated-key"
            << QByteArray("lift_states {\n  key: \"a\"\n  value: LIFT_LOWERED\n}\n"
                          "lock_states {\n  key: \"k\"\n  value: LOCK_OPEN\n}\n");
        // A wrapper holding zero prints as an empty block, while an absent one prints nothing: x
        // is present with 0, y is missing, and phi holds 1.5. The axes repeat this for
        // emergency_code: 5 under "five", absent under "none", present with zero under "zero".
        QTest::newRow("absent and present zero wrappers, empty queue status")
            << "wrappers"
            << QByteArray("actual_position {\n  x {\n  }\n  phi {\n    value: 1.5\n  }\n}\n"
                          "drive_unit_status {\n"
                          "  axis_status {\n    key: \"five\"\n    value {\n      emergency_code {\n"
                          "        value: 5\n      }\n    }\n  }\n"
                          "  axis_status {\n    key: \"none\"\n    value {\n      voltage: 48\n    }\n  }\n"
                          "  axis_status {\n    key: \"zero\"\n    value {\n      emergency_code {\n      }\n"
                          "    }\n  }\n}\nque_status {\n}\n");
        // Enums in proto3 are open: a number without a name is kept in the field and printed as
        // that number, such as state: 7, instead of being dropped.
        QTest::newRow("enum values outside their lists")
            << "open-enums"
            << QByteArray(
                   "drive_unit_status {\n  axis_status {\n    key: \"A\"\n    value {\n      state: 7\n"
                   "    }\n  }\n}\ncomm_status {\n  level: 9\n}\nnavigation_status {\n  line_status {\n"
                   "    x_status: 8\n  }\n}\nlift_states {\n  key: \"a\"\n  value: 5\n}\n");
        // Fields missing from the schema are kept when parsing and printed by number. Field 20
        // shows as a string because its content does not parse as a nested message.
        QTest::newRow("unknown field numbers")
            << "unknown-fields" << QByteArray("status: 1\n15: 7\n20: \"x\"\n");
    }

    // What Python builds reads in our classes to the values it set, and we
    // write back the bytes Python writes for the same message.
    void pythonWritesWhatWeRead()
    {
        QFETCH(QString, sample);
        QFETCH(QByteArray, text);
        const QByteArray bytes = python({QStringLiteral("sample"), sample});
        QVERIFY(!bytes.isNull());
        WagonStatusCnf status;
        QVERIFY(status.ParseFromArray(bytes.constData(), bytes.size()));
        QCOMPARE(QByteArray::fromStdString(status.DebugString()), text);

        // The reference is Python's own rewriting of the sample, not the sample itself, because
        // input with a repeated map key is not reproduced byte for byte by a writer that keeps one
        // entry per key.
        const QByteArray pythonWrites =
            python({QStringLiteral("echo"), QStringLiteral("WagonStatusCnf")}, bytes);
        QVERIFY(!pythonWrites.isNull());
        // Equal bytes require both sides to write map entries in the same order, not merely to
        // hold the same values. Hex keeps a mismatch readable.
        QCOMPARE(SchemaTools::hex(SchemaTools::serialize(status)),
                 SchemaTools::hex(pythonWrites.toStdString()));
    }

    void pythonReadsWhatWeWrite_data()
    {
        // The column holds a callable, so one table can carry rows of different message classes;
        // the test calls it and works through the base class pointer.
        QTest::addColumn<Builder>("message");

        QTest::newRow("full status confirmation")
            << build<WagonStatusCnf>([](WagonStatusCnf &s) { s = MessageSamples::status(); });
        // A negative enum value such as -3 is sign-extended to 64 bits and takes ten bytes on the
        // wire, a case that the small positive 7 does not cover.
        QTest::newRow("status with open enums and a present zero")
            << build<WagonStatusCnf>([](WagonStatusCnf &s) {
                   (*s.add_drive_unit_status()->mutable_axis_status())["A"].set_state(
                       WagonStatusCnf_DriveUnitStatus_AxisStatus_State(7));
                   (*s.mutable_lock_states())["k"] = WagonStatusCnf_LockState(-3);
                   // Calling mutable_y() is what makes y present. The zero inside is not written,
                   // so y travels as a field of length zero.
                   s.mutable_wagon_offset()->mutable_y()->set_value(0.0f);
               });
        QTest::newRow("queue of 1,000 mixed segments")
            << build<SetQueModeReq>([](SetQueModeReq &q) { q = MessageSamples::queue(1000); });
        QTest::newRow("set position") << build<SetWagonPositionReq>([](SetWagonPositionReq &r) {
            MessageSamples::setPose(r.mutable_position(), 1500.0f, -2000.0f, 1.5707964f);
        });
        QTest::newRow("navigator rejection")
            << build<SendNavigatorCommandRej>([](SendNavigatorCommandRej &r) {
                   r.set_reason(SendNavigatorCommandRej::NOT_CONNECTED);
                   r.mutable_recalculateposition()->set_reason(
                       SendNavigatorCommandRej_RecalculatePosition::INDEX_TOO_LARGE);
               });
        QTest::newRow("serial numbers") << build<SendNavigatorCommandCnf>([](SendNavigatorCommandCnf &c) {
            c.mutable_getserialnumber()->set_macaddress("00:11:22:33:44:55");
            // Unlike an empty singular string, an empty element of a repeated field is written, so
            // the list must still have two entries after the round trip.
            c.mutable_getserialnumber()->add_serialnumbers("");
            c.mutable_getserialnumber()->add_serialnumbers("S2");
        });
        QTest::newRow("rejection with field 2 and an unknown reason")
            << build<ConfigureWagonRej>([](ConfigureWagonRej &r) {
                   // On failure QVERIFY returns from the function around it, here the lambda,
                   // which therefore has to return void.
                   QVERIFY(r.ParseFromString(SchemaTools::bytes("08 09 10 04 1A 01 61 22 02 C3 A9")));
               });
        QTest::newRow("reservation rejection") << build<UnreserveWagonRej>([](UnreserveWagonRej &r) {
            r.set_reason(UnreserveWagonRej::WAGON_NOT_RESERVED);
            r.set_client_name("desk");
            r.set_playback_name("A");
        });
        QTest::newRow("free mode request")
            << build<SetFreeModeReq>([](SetFreeModeReq &r) { r.set_playbackmonitorenabled(true); });
    }

    // Python parses our bytes and writes the same bytes back.
    void pythonReadsWhatWeWrite()
    {
        QFETCH(Builder, message);
        const std::shared_ptr<google::protobuf::Message> built = message();
        const std::string ours = SchemaTools::serialize(*built);
        // The descriptor's full name uses dots, also for nested types, and the peer takes it
        // without the package: kd.dornbeck.client_server_messages.SetFreeModeReq becomes
        // SetFreeModeReq. Each message in the table must belong to this package for the cut to
        // fit.
        const QString type = QString::fromStdString(built->GetDescriptor()->full_name())
                                 .mid(int(std::strlen("kd.dornbeck.client_server_messages.")));
        const QByteArray theirs = python({QStringLiteral("echo"), type}, QByteArray::fromStdString(ours));
        QVERIFY(!theirs.isNull());
        QCOMPARE(SchemaTools::hex(theirs.toStdString()), SchemaTools::hex(ours));
    }

    void pythonRefusesInvalidUtf8_data()
    {
        QTest::addColumn<QString>("type");
        // The input is written as hex digits and turned into raw bytes in the test.
        QTest::addColumn<QByteArray>("input");

        // In UTF-8, E9 must be followed by two continuation bytes, which the string's length
        // leaves no room for, and FF in the last row never occurs at all.
        QTest::newRow("owner of a rejection") << "SetOffsetRej" << QByteArray("1A 01 E9");
        QTest::newRow("owner in a status") << "WagonStatusCnf" << QByteArray("62 03 0A 01 E9");
        QTest::newRow("lock target key")
            << "SetQueModeReq.LiftLockSegment" << QByteArray("12 05 0A 01 FF 10 01");
    }

    // The bytes our serialiser writes for invalid owner names and keys are
    // refused by Python as by our own parser.
    void pythonRefusesInvalidUtf8()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, input);
        // A refused parse shows up as a null array; a message accepted with no content would come
        // back empty but non-null and fail here.
        QVERIFY(python({QStringLiteral("echo"), type},
                       QByteArray::fromStdString(SchemaTools::bytes(input.constData())))
                    .isNull());
    }

    void exports_data()
    {
        // Symbols are spelled as nm demangles them and matched as substrings. A trailing "(" ties
        // a row to one function name, while a trailing "::" accepts any member of the class.
        QTest::addColumn<QByteArray>("symbol");
        QTest::newRow("coordinate class")
            << QByteArray("kd::dornbeck::client_server_messages::PositionCoordinate::PositionCoordinate(");
        QTest::newRow("status class")
            << QByteArray("kd::dornbeck::client_server_messages::WagonStatusCnf::WagonStatusCnf(");
        QTest::newRow("nested status class") << QByteArray(
            "kd::dornbeck::client_server_messages::WagonStatusCnf_DriveUnitStatus_AxisStatus::");
        QTest::newRow("status map entry class")
            << QByteArray("kd::dornbeck::client_server_messages::WagonStatusCnf_LiftStatesEntry_DoNotUse::");
        QTest::newRow("navigator alternative") << QByteArray(
            "kd::dornbeck::client_server_messages::SendNavigatorCommandReq::set_allocated_getversion(");
        QTest::newRow("segment oneof clear")
            << QByteArray("kd::dornbeck::client_server_messages::SetQueModeReq_Segment::clear_Type()");
        QTest::newRow("enum function")
            << QByteArray("kd::dornbeck::client_server_messages::WagonResetRej_Reason_IsValid(int)");
        QTest::newRow("default instance")
            << QByteArray("kd::dornbeck::client_server_messages::_SetFreeModeRej_default_instance_");
        QTest::newRow("client-wagon descriptor table")
            << QByteArray("descriptor_table_ClientWagonMessages_2eproto");
        QTest::newRow("playback-wagon descriptor table")
            << QByteArray("descriptor_table_PlaybackWagonMessages_2eproto");
        QTest::newRow("coordinate descriptor table") << QByteArray("descriptor_table_CommonTypes_2eproto");
        QTest::newRow("pose conversion") << QByteArray("KX::wagonPoseCoordinate(");
    }

    // nm -DC of the shared library lists the classes of the three files and
    // the pose conversion.
    void exports()
    {
        QFETCH(QByteArray, symbol);
        // QtTest calls this function once per row; the static makes nm run only for the first and
        // shares its output with the rest.
        static const QByteArray dynamicSymbols = [] {
            QProcess process;
            process.start(QStringLiteral("nm"),
                          {QStringLiteral("-DC"),
                           QCoreApplication::applicationDirPath() +
                               QStringLiteral("/../src/wagon/libDKClientServerCommunication.so")});
            process.waitForFinished(60000);
            return process.readAllStandardOutput();
        }();
        // If nm could not run or printed nothing, this fails with a clearer cause than a missing
        // symbol would give.
        QVERIFY(!dynamicSymbols.isEmpty());
        bool defined = false;
        for (const QByteArray &line : dynamicSymbols.split('\n')) {
            // A defined symbol is listed as address, type letter and name, so it gives at least
            // three fields, and more when the demangled name has spaces. That is why the search
            // uses the whole line and not a single field.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 3 && fields.at(1) != "U" && line.contains(symbol))
                defined = true;
        }
        QVERIFY2(defined, symbol.constData());
    }
};

// A core application without a GUI is enough here, and applicationDirPath() needs that application
// object to exist.
QTEST_GUILESS_MAIN(MessagePeersTest)
#include "tst_messagepeers.moc"
