/*
 * Reads the compiled-in descriptors of three schema files and compares them with expectations
 * written out by hand, so that a change to a name, number, order or count in a schema shows up as
 * a failed test. The checks go from whole files down to nested types, then to the fields of chosen
 * messages, and end with the C++ names the protobuf compiler generates. Tables filled by the _data
 * slots name files and messages as text, and small static helpers turn descriptors into lists that
 * can be compared. Nothing is parsed or sent, and the tests do not depend on one another.
 */
#include <QtTest>

#include "ClientWagonMessages.pb.h"
#include "CommonTypes.pb.h"
#include "PlaybackWagonMessages.pb.h"

#include <google/protobuf/descriptor.pb.h>

using namespace kd::dornbeck::client_server_messages;

// The client-wagon, playback-wagon and coordinate schema files as
// reflection shows them: file facts, message order and counts, nested
// types, oneof names and the generated names host programs use.
class MessageSchemaTest : public QObject
{
    Q_OBJECT

    static const google::protobuf::FileDescriptor *file(const QString &name)
    {
        // The name must match the schema's import path letter for letter. An unknown name gives
        // null, which files checks before it uses the result.
        return google::protobuf::DescriptorPool::generated_pool()->FindFileByName(name.toStdString());
    }

    // Lists direct children only; deeper levels need a call of their own, as nestedTypes does for
    // the drive unit.
    static QStringList nestedNames(const google::protobuf::Descriptor *descriptor)
    {
        QStringList names;
        for (int i = 0; i < descriptor->nested_type_count(); ++i)
            names << QString::fromStdString(descriptor->nested_type(i)->name());
        return names;
    }

    static QStringList enumNames(const google::protobuf::Descriptor *descriptor)
    {
        QStringList names;
        for (int i = 0; i < descriptor->enum_type_count(); ++i)
            names << QString::fromStdString(descriptor->enum_type(i)->name());
        return names;
    }

    // Message types and enums of `descriptor` and everything it nests.
    static void count(const google::protobuf::Descriptor *descriptor, int *messages, int *enums)
    {
        // Counts the message itself, then adds its children by recursion. The totals are only ever
        // added to, so the caller must start both at 0. Map entries are nested types too and count
        // as messages.
        ++*messages;
        *enums += descriptor->enum_type_count();
        for (int i = 0; i < descriptor->nested_type_count(); ++i)
            count(descriptor->nested_type(i), messages, enums);
    }

private slots:
    void files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("imports");
        QTest::addColumn<QStringList>("topLevel");
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("enums");

        // The last two columns are totals over all nesting levels, while the list before them
        // names the top level alone. Here both agree at three, because nothing is nested.
        QTest::newRow("coordinates") << "CommonTypes.proto" << QStringList{"google/protobuf/wrappers.proto"}
                                     << QStringList{"PositionCoordinate", "VelocityCoordinate",
                                                    "Bezier2dCoordinate"}
                                     << 3 << 0;
        QTest::newRow("client-wagon")
            << "ClientWagonMessages.proto"
            << QStringList{"WagonConfiguration.proto", "ReflectorMap.proto", "CommonTypes.proto",
                           "google/protobuf/wrappers.proto"}
            << QStringList{"ConfigureWagonReq",
                           "ConfigureWagonCnf",
                           "ConfigureWagonRej",
                           "GetWagonConfigurationReq",
                           "GetWagonConfigurationCnf",
                           "GetWagonConfigurationRej",
                           "DownloadReflectorsReq",
                           "DownloadReflectorsCnf",
                           "DownloadReflectorsRej",
                           "SetWagonPositionReq",
                           "SetWagonPositionCnf",
                           "SetWagonPositionRej",
                           "SendNavigatorCommandReq",
                           "SendNavigatorCommandCnf",
                           "SendNavigatorCommandRej",
                           "WagonStatusReq",
                           "WagonStatusCnf",
                           "WagonStatusRej",
                           "WagonEstopReq",
                           "WagonEstopCnf",
                           "WagonEstopRej",
                           "WagonResetReq",
                           "WagonResetCnf",
                           "WagonResetRej",
                           "WagonRestartReq",
                           "WagonRestartCnf",
                           "WagonRestartRej",
                           "SetOffsetReq",
                           "SetOffsetCnf",
                           "SetOffsetRej"} // 30 top-level, 3 x 10 navigator, 12 in the status (map entries
                                           // included); 17 enums.
            << 72 << 17;
        // 15 top-level messages, 6 nested in the queue request and 2 map entries in its lift-lock
        // segment make 23. The 8 enums are five rejection reasons, the direction and the lift and
        // lock targets.
        QTest::newRow("playback-wagon")
            << "PlaybackWagonMessages.proto"
            << QStringList{"google/protobuf/wrappers.proto", "CommonTypes.proto"}
            << QStringList{"ReserveWagonReq",   "ReserveWagonCnf",   "ReserveWagonRej", "UnreserveWagonReq",
                           "UnreserveWagonCnf", "UnreserveWagonRej", "DisableWagonReq", "DisableWagonCnf",
                           "DisableWagonRej",   "SetQueModeReq",     "SetQueModeCnf",   "SetQueModeRej",
                           "SetFreeModeReq",    "SetFreeModeCnf",    "SetFreeModeRej"}
            << 23 << 8;
    }

    // proto3, the package, the imports in order, no option, nothing
    // reserved, the top-level messages in order and the nested counts.
    void files()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, imports);
        QFETCH(QStringList, topLevel);
        QFETCH(int, messages);
        QFETCH(int, enums);

        const google::protobuf::FileDescriptor *descriptor = file(name);
        QVERIFY(descriptor);
        google::protobuf::FileDescriptorProto proto;
        // The proto form exposes the syntax, options and reserved ranges as plain data, which the
        // checks below read.
        descriptor->CopyTo(&proto);
        QCOMPARE(proto.syntax(), std::string("proto3"));
        QCOMPARE(proto.package(), std::string("kd.dornbeck.client_server_messages"));
        QStringList dependencies;
        for (const std::string &dependency : proto.dependency())
            dependencies << QString::fromStdString(dependency);
        // The order counts: the same imports listed differently in the schema would fail here.
        QCOMPARE(dependencies, imports);
        QVERIFY(!proto.has_options());
        // With no enum at file level, the recursive count over the messages below finds every enum
        // of the file.
        QCOMPARE(proto.enum_type_size(), 0);
        QCOMPARE(proto.service_size(), 0);
        QCOMPARE(proto.extension_size(), 0);

        QStringList names;
        int messageCount = 0;
        int enumCount = 0;
        for (int i = 0; i < descriptor->message_type_count(); ++i) {
            names << QString::fromStdString(descriptor->message_type(i)->name());
            // The counters run on across the top-level messages, so they end as totals for the
            // file.
            count(descriptor->message_type(i), &messageCount, &enumCount);
        }
        QCOMPARE(names, topLevel);
        QCOMPARE(messageCount, messages);
        QCOMPARE(enumCount, enums);

        // The lambda calls itself for nested messages, so it needs a named std::function and
        // captures it by reference. A failing QVERIFY2 returns from the lambda only: the failure
        // is recorded, and the loops around it go on.
        std::function<void(const google::protobuf::DescriptorProto &)> check =
            [&check](const google::protobuf::DescriptorProto &message) {
                QVERIFY2(message.reserved_range_size() == 0 && message.reserved_name_size() == 0,
                         message.name().c_str());
                // The compiler marks the entry type it creates for a map field with this option,
                // so it is the one option let through.
                QVERIFY2(!message.has_options() || message.options().ShortDebugString() == "map_entry: true",
                         message.name().c_str());
                // A field declared optional would carry the proto3_optional flag. Presence is thus
                // left to message-typed fields and oneofs.
                for (const auto &field : message.field())
                    QVERIFY2(!field.has_options() && !field.proto3_optional(), field.name().c_str());
                for (const auto &enumType : message.enum_type())
                    QVERIFY2(!enumType.has_options() && enumType.reserved_range_size() == 0,
                             enumType.name().c_str());
                for (const auto &nested : message.nested_type())
                    check(nested);
            };
        for (const auto &message : proto.message_type())
            check(message);
    }

    // The nested types of the status confirmation and of the queue request
    // in declaration order, map entries where the compiler puts them.
    void nestedTypes()
    {
        QCOMPARE(enumNames(WagonStatusCnf::descriptor()),
                 QStringList({"StatusMasks", "EstopStatusMasks", "LiftState", "LockState"}));
        // The two entry types come after the declared ones, in the order of their map fields
        // lift_states and lock_states.
        QCOMPARE(nestedNames(WagonStatusCnf::descriptor()),
                 QStringList({"CommunicationStatus", "DriveUnitStatus", "QueStatus", "LaserReflection",
                              "LaserNavigationStatus", "LineNavigationStatus", "NavigationStatus",
                              "OwnerInfo", "LiftStatesEntry", "LockStatesEntry"}));
        QCOMPARE(nestedNames(WagonStatusCnf_DriveUnitStatus::descriptor()),
                 QStringList({"AxisStatus", "AxisStatusEntry"}));
        QCOMPARE(nestedNames(SetQueModeReq::descriptor()),
                 QStringList({"WagonBezierSegment", "PointToPointSegment", "LiftLockSegment",
                              "WaitForTriggerSegment", "CauseTriggerSegment", "Segment"}));
        QCOMPARE(enumNames(SetQueModeReq_LiftLockSegment::descriptor()),
                 QStringList({"LiftTarget", "LockTarget"}));
        // Entry types follow the order of the map fields, lock before lift, while the enums above
        // are declared lift before lock.
        QCOMPARE(nestedNames(SetQueModeReq_LiftLockSegment::descriptor()),
                 QStringList({"LockTargetsEntry", "LiftTargetsEntry"}));
        // field() takes an index from 0, not a field number: index 1 is the field with number 2.
        QCOMPARE(SetQueModeReq_LiftLockSegment::descriptor()->field(1)->name(), std::string("lock_targets"));
        QCOMPARE(SetQueModeReq_Segment::descriptor()->oneof_decl(0)->name(), std::string("Type"));
        // The confirmation reuses the segment type of the request instead of having its own. Equal
        // descriptor pointers prove that it is one type.
        QCOMPARE(SetQueModeCnf::descriptor()->field(0)->message_type(), SetQueModeReq_Segment::descriptor());
        QStringList pointToPoint;
        for (int i = 0; i < SetQueModeReq_PointToPointSegment::descriptor()->field_count(); ++i)
            pointToPoint << QString::number(
                SetQueModeReq_PointToPointSegment::descriptor()->field(i)->number());
        QCOMPARE(pointToPoint, QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
        // Index 7 is the field with number 8, since the numbers run from 1 without a gap.
        QCOMPARE(SetQueModeReq_PointToPointSegment::descriptor()->field(7)->name(),
                 std::string("start_angle"));
    }

    void fieldNames_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<int>>("numbers");

        QTest::newRow("set reflector")
            << "SendNavigatorCommandReq.SetReflector"
            << QStringList{"index", "orientationDeg", "xMm", "yMm", "widthMm", "status"}
            << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("serial numbers") << "SendNavigatorCommandCnf.GetSerialNumber"
                                        << QStringList{"macAddress", "serialNumbers"} << QList<int>{1, 2};
        QTest::newRow("queue request")
            << "SetQueModeReq" << QStringList{"segment", "playbackMonitorEnabled", "wagonGroupId"}
            << QList<int>{1, 2, 3};
        QTest::newRow("free mode request")
            << "SetFreeModeReq" << QStringList{"playbackMonitorEnabled", "wagonGroupId"} << QList<int>{1, 2};
        // The capitals in trigger_ID and segment_ID belong to the schema names, and the comparison
        // is case-sensitive.
        QTest::newRow("trigger") << "SetQueModeReq.WaitForTriggerSegment" << QStringList{"trigger_ID"}
                                 << QList<int>{1};
        QTest::newRow("lift-lock segment")
            << "SetQueModeReq.LiftLockSegment" << QStringList{"segment_ID", "lock_targets", "lift_targets"}
            << QList<int>{1, 2, 3};
        QTest::newRow("queue rejection")
            << "SetQueModeRej" << QStringList{"reason", "segment_ID", "client_name", "playback_name"}
            << QList<int>{1, 2, 3, 4};
        // Number 2 is left out here, and also in the configure and reset rejections, whereas the
        // reserve and unreserve rejections use it for client_name. The same name therefore has
        // different tags: 0x1A for number 3 and 0x12 for number 2.
        QTest::newRow("free mode rejection")
            << "SetFreeModeRej" << QStringList{"reason", "client_name", "playback_name"}
            << QList<int>{1, 3, 4};
        QTest::newRow("reserve rejection")
            << "ReserveWagonRej" << QStringList{"reason", "client_name", "playback_name"}
            << QList<int>{1, 2, 3};
        QTest::newRow("unreserve rejection")
            << "UnreserveWagonRej" << QStringList{"reason", "client_name", "playback_name"}
            << QList<int>{1, 2, 3};
        QTest::newRow("disable rejection") << "DisableWagonRej" << QStringList{"reason"} << QList<int>{1};
        QTest::newRow("configure rejection")
            << "ConfigureWagonRej" << QStringList{"reason", "client_name", "playback_name"}
            << QList<int>{1, 3, 4};
        QTest::newRow("reset rejection")
            << "WagonResetRej" << QStringList{"reason", "client_name", "playback_name"}
            << QList<int>{1, 3, 4};
        // A message without fields: the loop in fieldNames does not run, and both lists must be
        // empty.
        QTest::newRow("estop rejection") << "WagonEstopRej" << QStringList{} << QList<int>{};
        QTest::newRow("status owner")
            << "WagonStatusCnf.OwnerInfo" << QStringList{"client_name", "playback_name"} << QList<int>{1, 2};
        QTest::newRow("queue status") << "WagonStatusCnf.QueStatus"
                                      << QStringList{"nr_of_segments", "current_segment_id", "progress",
                                                     "reverse_position", "forward_position"}
                                      << QList<int>{1, 2, 3, 4, 5};
    }

    // Names letter for letter, in declaration order, with their numbers.
    void fieldNames()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, fields);
        QFETCH(QList<int>, numbers);
        // Nested types are found by the dotted name, for example WagonStatusCnf.OwnerInfo below
        // the package.
        const google::protobuf::Descriptor *descriptor =
            google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
                "kd.dornbeck.client_server_messages." + type.toStdString());
        QVERIFY(descriptor);
        QStringList names;
        QList<int> declared;
        for (int i = 0; i < descriptor->field_count(); ++i) {
            names << QString::fromStdString(descriptor->field(i)->name());
            declared << descriptor->field(i)->number();
        }
        // Names and numbers are compared as separate lists, so a renamed field and a renumbered
        // one give different failures.
        QCOMPARE(names, fields);
        QCOMPARE(declared, numbers);
    }

    // The generated names that host programs and the envelopes use.
    void generatedNames()
    {
        // Assigning to a member pointer of an exact type makes the compiler check the name, the
        // parameter and the return type. A changed signature stops the build before the test can
        // run.
        void (SendNavigatorCommandReq::*allocate)(SendNavigatorCommandReq_GetVersion *) =
            &SendNavigatorCommandReq::set_allocated_getversion;
        void (SendNavigatorCommandRej::*allocateReload)(SendNavigatorCommandRej_ReloadReflectors *) =
            &SendNavigatorCommandRej::set_allocated_reloadreflectors;
        void (SendNavigatorCommandCnf::*clear)() = &SendNavigatorCommandCnf::clear_type;
        void (SetQueModeReq_Segment::*clearSegment)() = &SetQueModeReq_Segment::clear_Type;
        void (SetQueModeReq_Segment::*allocateBezier)(SetQueModeReq_WagonBezierSegment *) =
            &SetQueModeReq_Segment::set_allocated_wagon_bezier_segment;
        // Uses the pointers; what they prove has already been decided by the compiler.
        QVERIFY(allocate && allocateReload && clear && clearSegment && allocateBezier);

        QCOMPARE(int(WagonResetRej::Reason_MIN), 0);
        QCOMPARE(int(WagonResetRej::Reason_MAX), 3);
        // The array size is the highest number plus one: 3 + 1 = 4.
        QCOMPARE(int(WagonResetRej::Reason_ARRAYSIZE), 4);
        // The spelling is part of the interface. Correcting it in the schema would leave the
        // numbers on the wire alone but break source code and text that use the name.
        QCOMPARE(WagonResetRej::Reason_Name(WagonResetRej::UNKOWN), std::string("UNKOWN"));
        QCOMPARE(WagonStatusCnf_CommunicationStatus::CommunicationLevel_Name(
                     WagonStatusCnf_CommunicationStatus::UNKOWN),
                 std::string("UNKOWN"));
        QCOMPARE(SendNavigatorCommandRej::Reason_Name(SendNavigatorCommandRej::UNKNOWN_REJECT),
                 std::string("UNKNOWN_REJECT"));
        // The same name stands for 2 in one enum and 1 in the other, so a reason must not be
        // carried over from one message to the other by its number.
        QCOMPARE(int(ReserveWagonRej::WAGON_ENABLED), 2);
        QCOMPARE(int(UnreserveWagonRej::WAGON_ENABLED), 1);
        // 128 is bit 7, the highest bit of the emergency stop mask.
        QCOMPARE(int(WagonStatusCnf::ESTOP_RELAY_ERROR), 128);
        QCOMPARE(int(WagonStatusCnf_DriveUnitStatus_AxisStatus::READY), 2);
        QCOMPARE(int(WagonStatusCnf_LineNavigationStatus::GOOD_NAVIGATION), 4);
        // Zero and 17 single bits.
        QCOMPARE(WagonStatusCnf_StatusMasks_descriptor()->value_count(), 18);
        QCOMPARE(SetWagonPositionReq_ConfidenceMask_descriptor()->FindValueByNumber(2)->name(),
                 std::string("UNSURE_HEADING"));

        // Naming the entry classes here makes the build fail if the compiler stops generating them
        // under these names. Their descriptors must carry the map_entry option.
        WagonStatusCnf_DriveUnitStatus_AxisStatusEntry_DoNotUse axisEntry;
        QVERIFY(axisEntry.GetDescriptor()->options().map_entry());
        QCOMPARE(
            axisEntry.GetDescriptor()->full_name(),
            std::string("kd.dornbeck.client_server_messages.WagonStatusCnf.DriveUnitStatus.AxisStatusEntry"));
        WagonStatusCnf_LiftStatesEntry_DoNotUse liftEntry;
        QVERIFY(liftEntry.GetDescriptor()->options().map_entry());
        SetQueModeReq_LiftLockSegment_LockTargetsEntry_DoNotUse lockEntry;
        // Index 0 of an entry is the key and index 1 the value, so this checks the enum type of
        // the map's values.
        QCOMPARE(lockEntry.GetDescriptor()->field(1)->enum_type(),
                 SetQueModeReq_LiftLockSegment_LockTarget_descriptor());
        // The nested spelling is an alias of the underscore one. Both have to give the same
        // default instance, so host programs may use either.
        QCOMPARE(&SetQueModeReq::Segment::default_instance(), &SetQueModeReq_Segment::default_instance());
    }
};

// The descriptors need no window system, so a main without a GUI is enough. The .moc include must
// come after the class it describes.
QTEST_GUILESS_MAIN(MessageSchemaTest)
#include "tst_messageschema.moc"
