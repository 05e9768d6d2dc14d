// test-labels: integration
#include <QtTest>

#include "wagon/eventdecodeexamples.h"
#include "wagon/eventexamples.h"
#include "wagon/eventsamples.h"
#include "wagon/schematools.h"

#include <google/protobuf/text_format.h>

#include <QProcess>
#include <QStandardPaths>

// Independent peers of the wagon error events: the Python protobuf runtime
// with modules generated from our schema files reads every byte example of
// the event tests as we do (and refuses what we refuse) and parses the text
// form we print for each kind of event back to an equal event; the shared library exports the
// event classes to host programs.
class EventPeersTest : public QObject
{
    Q_OBJECT

    static QString peerFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/wagon"); }

    // One request line per entry to the Python peer; its answer lines, or
    // an empty list when it failed to run.
    static QList<QByteArray> python(const QList<QByteArray> &requests)
    {
        // The whole batch goes to one interpreter process, and callers match answers to requests
        // by position. A failure shows up as an empty list, which their size comparison turns into
        // a test failure.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PYTHONPATH"), peerFolder() + QStringLiteral("/python"));
        process.setProcessEnvironment(environment);
        // The system interpreter, which sees Debian's python3-protobuf.
        const QString interpreter = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                                        ? QStringLiteral("/usr/bin/python3")
                                        : QStandardPaths::findExecutable(QStringLiteral("python3"));
        // TARVEL_SOURCE_DIR has to be set: the script is run from the source tree, while the
        // modules above lie beside the test binary.
        process.start(interpreter, {qEnvironmentVariable("TARVEL_SOURCE_DIR") +
                                    QStringLiteral("/tests/wagon/eventpeer.py")});
        if (!process.waitForStarted(30000))
            return {};
        // Requests are separated by newlines, so none may contain one; that is why callers send
        // bytes and text as hex.
        for (const QByteArray &request : requests)
            process.write(request + '\n');
        // Marks the end of the input once the buffered requests are written. Without it a peer
        // that reads up to end of file would wait until the timeout below.
        process.closeWriteChannel();
        // Waiting also writes out pending input and collects output, so neither side blocks on a
        // full pipe. A timeout, a crash and a nonzero exit code count alike as failure.
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            qWarning("eventpeer: %s", process.readAllStandardError().constData());
            return {};
        }
        // A final newline makes split return an empty last element, so two answer lines give three
        // parts. Dropping the last one keeps the count at one answer per request.
        QList<QByteArray> answers = process.readAllStandardOutput().split('\n');
        if (!answers.isEmpty() && answers.last().isEmpty())
            answers.removeLast();
        return answers;
    }

    static QByteArray typeBelowPackage(const google::protobuf::Message &message)
    {
        // sizeof counts the terminating zero, hence the - 1: 18 characters are cut, and
        // dornbeck.protobuf.AxisError becomes AxisError. The prefix is not checked, so the message
        // must come from that package.
        return QByteArray::fromStdString(message.GetTypeName()).mid(int(sizeof("dornbeck.protobuf.") - 1));
    }

    // Hex without spaces keeps a value in one field when an answer is split at spaces.
    static QByteArray hexOf(const std::string &bytes) { return QByteArray::fromStdString(bytes).toHex(); }

private slots:
    // Python reads each example's bytes as we do: it writes back the bytes
    // our classes write back (unknown fields included), and its text form
    // reads in our text parser to the event we parsed.
    void pythonReadsEveryExample()
    {
        struct Case
        {
            QByteArray name;
            std::shared_ptr<google::protobuf::Message> parsed;
            std::string input;
        };
        std::vector<Case> cases;
        // Encode examples enter as the built message; their bytes are not parsed here. Decode
        // examples are parsed by our classes first, and may hold unknown fields.
        for (const EventExamples::Encode &example : EventExamples::encodeExamples()) {
            const std::shared_ptr<google::protobuf::Message> built = example.message();
            cases.push_back({QByteArray::fromStdString(example.name), built,
                             SchemaTools::bytes(example.bytes.constData())});
        }
        for (const EventExamples::Decode &example : EventExamples::decodeExamples()) {
            const google::protobuf::Descriptor *descriptor =
                google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
                    std::string("dornbeck.protobuf.") + example.type);
            QVERIFY2(descriptor, example.type);
            std::shared_ptr<google::protobuf::Message> parsed(
                google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
            const std::string input = SchemaTools::bytes(example.input.constData());
            QVERIFY2(parsed->ParseFromString(input), example.name);
            cases.push_back({example.name, parsed, input});
        }
        QList<QByteArray> requests;
        // A request reads: binary, the type below the package, the input in hex. A good answer is
        // ok, the bytes written back and the text form, both in hex.
        for (const Case &c : cases)
            requests << "binary " + typeBelowPackage(*c.parsed) + ' ' + hexOf(c.input);
        const QList<QByteArray> answers = python(requests);
        QCOMPARE(answers.size(), int(cases.size()));

        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case &c = cases[i];
            const QList<QByteArray> fields = answers.at(int(i)).split(' ');
            QVERIFY2(fields.size() == 3 && fields.at(0) == "ok",
                     (c.name + ": " + answers.at(int(i))).constData());
            // Compared with what our classes write, not with the input, since input bytes may be
            // in another order or form than a serializer would choose.
            QVERIFY2(fields.at(1) == hexOf(c.parsed->SerializeAsString()),
                     (c.name + ": " + fields.at(1)).constData());

            std::unique_ptr<google::protobuf::Message> fromText(c.parsed->New());
            const std::string text = QByteArray::fromHex(fields.at(2)).toStdString();
            QVERIFY2(google::protobuf::TextFormat::ParseFromString(text, fromText.get()),
                     (c.name + ": " + text.c_str()).constData());
            // Python's text form leaves unknown fields out.
            std::unique_ptr<google::protobuf::Message> known(c.parsed->New());
            // Unknown fields are dropped from a copy, because comparing the parsed event itself
            // would fail wherever the input had some. DiscardUnknownFields also clears them in
            // submessages.
            known->CopyFrom(*c.parsed);
            known->DiscardUnknownFields();
            QVERIFY2(EventExamples::equal(*fromText, *known), (c.name + ": " + text.c_str()).constData());
        }
    }

    // Python refuses every event that our classes refuse: malformed bytes
    // and strings that are not UTF-8.
    void pythonRefusesWhatWeRefuse()
    {
        std::vector<EventExamples::Refused> refused = EventExamples::malformedExamples();
        for (const EventExamples::Refused &example : EventExamples::invalidUtf8Examples())
            refused.push_back(example);
        QList<QByteArray> requests;
        for (const EventExamples::Refused &example : refused)
            requests << "binary " + QByteArray(example.type) + ' ' +
                            hexOf(SchemaTools::bytes(example.input.constData()));
        SchemaTools::LogCapture log; // our parses below log the UTF-8 fields
        const QList<QByteArray> answers = python(requests);
        // A refused request must still get its line and leave the exit code at 0; if the script
        // stopped with an error at the first refusal, python() would return an empty list and fail
        // here.
        QCOMPARE(answers.size(), int(refused.size()));
        for (std::size_t i = 0; i < refused.size(); ++i) {
            QVERIFY2(answers.at(int(i)).startsWith("error "), refused[i].name);
            const google::protobuf::Descriptor *descriptor =
                google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
                    std::string("dornbeck.protobuf.") + refused[i].type);
            QVERIFY2(descriptor, refused[i].type);
            std::unique_ptr<google::protobuf::Message> parsed(
                google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
            QVERIFY2(!parsed->ParseFromString(SchemaTools::bytes(refused[i].input.constData())),
                     refused[i].name);
        }
    }

    // Python parses our DebugString of every kind of event (twice, with
    // other values) and of every encode example to an equal event and
    // writes our bytes: the printed names are the schema's.
    void pythonParsesOurText()
    {
        std::vector<std::shared_ptr<google::protobuf::Message>> events;
        // kindCount() is 91 by samplesCoverEveryKind, so the loop makes 182 events; indexes from
        // 91 on are the second round with other values.
        for (int i = 0; i < 2 * EventSamples::kindCount(); ++i)
            events.push_back(std::shared_ptr<google::protobuf::Message>(EventSamples::event(i)));
        for (const EventExamples::Encode &example : EventExamples::encodeExamples())
            events.push_back(example.message());

        QList<QByteArray> requests;
        for (const auto &event : events)
            requests << "text " + typeBelowPackage(*event) + ' ' + hexOf(event->DebugString());
        const QList<QByteArray> answers = python(requests);
        QCOMPARE(answers.size(), int(events.size()));

        for (std::size_t i = 0; i < events.size(); ++i) {
            const google::protobuf::Message &event = *events[i];
            const QList<QByteArray> fields = answers.at(int(i)).split(' ');
            const QByteArray context =
                QByteArray::fromStdString(event.GetTypeName() + " " + event.ShortDebugString());
            QVERIFY2(fields.size() == 2 && fields.at(0) == "ok",
                     (context + ": " + answers.at(int(i))).constData());
            QCOMPARE(fields.at(1), hexOf(event.SerializeAsString()));
            // Equal bytes alone would not show that they carry the event, so they are also read
            // back and compared as messages.
            std::unique_ptr<google::protobuf::Message> parsed(event.New());
            const QByteArray bytes = QByteArray::fromHex(fields.at(1));
            QVERIFY(parsed->ParseFromArray(bytes.constData(), bytes.size()));
            QVERIFY2(EventExamples::equal(*parsed, event), context.constData());
        }
    }

    // The samples cover every member of every event oneof.
    void samplesCoverEveryKind()
    {
        // The sum is 91. A member added to one of the event oneofs needs a sample and a higher
        // term here.
        QCOMPARE(EventSamples::kindCount(), 13 + 18 + 4 + 4 + 3 + 44 + 5);
        // Members are told apart by full name, so two events with a member of the same name still
        // count twice.
        QSet<QByteArray> seen;
        for (int i = 0; i < EventSamples::kindCount(); ++i) {
            const std::unique_ptr<google::protobuf::Message> event = EventSamples::event(i);
            const google::protobuf::Message *holder = event.get();
            // For a MasterError the type oneof is looked up one level down, in ethercat_error.
            // holder points into the event, which stays alive until the end of the loop body.
            if (auto *master = dynamic_cast<const dornbeck::protobuf::MasterError *>(holder))
                holder = &master->ethercat_error();
            const google::protobuf::OneofDescriptor *oneof = holder->GetDescriptor()->FindOneofByName("type");
            // Gives null when no member is set, so a sample without one fails in the check below.
            const google::protobuf::FieldDescriptor *member =
                holder->GetReflection()->GetOneofFieldDescriptor(*holder, oneof);
            QVERIFY(member);
            seen.insert(QByteArray::fromStdString(member->full_name()));
        }
        QCOMPARE(seen.size(), EventSamples::kindCount());
    }

    // The symbols are fragments of demangled names. One ending in an opening parenthesis matches
    // any parameter list, and one ending in :: matches any member of that class.
    void exports_data()
    {
        QTest::addColumn<QByteArray>("symbol");
        QTest::newRow("axis error class") << QByteArray("dornbeck::protobuf::AxisError::AxisError(");
        QTest::newRow("axis error clear") << QByteArray("dornbeck::protobuf::AxisError::clear_type()");
        QTest::newRow("limit type validity")
            << QByteArray("dornbeck::protobuf::LimitReached_LimitType_IsValid(int)");
        QTest::newRow("controller system class")
            << QByteArray("dornbeck::protobuf::ControllerSystemError::ControllerSystemError(");
        QTest::newRow("lift busy validity") << QByteArray("dornbeck::protobuf::LiftBusy_Reason_IsValid(int)");
        QTest::newRow("lock error default instance")
            << QByteArray("dornbeck::protobuf::_LockError_default_instance_");
        QTest::newRow("nested port class")
            << QByteArray("dornbeck::protobuf::ESCDiagnostics_ForwardingRXErrorCounter::");
        QTest::newRow("object error clear") << QByteArray("dornbeck::protobuf::ObjectError::clear_type()");
        QTest::newRow("set-allocated member")
            << QByteArray("dornbeck::protobuf::ObjectError::set_allocated_du_parked(");
        QTest::newRow("server error set-allocated")
            << QByteArray("dornbeck::protobuf::ServerError::set_allocated_controller_system_estop_timedout(");
        QTest::newRow("PSU state descriptor")
            << QByteArray("dornbeck::protobuf::PSUMonitorTriggered_State_descriptor()");
        // The generated table name writes the dot of the file name as _2e, its hex code:
        // AxisErrors.proto becomes AxisErrors_2eproto.
        for (const char *file : {"AxisErrors", "ControllerSystemErrors", "IOEntityErrors", "MasterErrors",
                                 "ObjectErrors", "ServerErrors"})
            QTest::addRow("descriptor table of %s", file)
                << "descriptor_table_" + QByteArray(file) + "_2eproto";
    }

    // nm -DC of the library lists the generated classes of the six files.
    void exports()
    {
        QFETCH(QByteArray, symbol);
        // The static lambda runs nm once, on the first row, and later rows reuse its output. If nm
        // fails to start, the empty result is kept too and fails those rows as well.
        static const QByteArray dynamicSymbols = [] {
            QProcess nm;
            nm.start(QStringLiteral("nm"),
                     {QStringLiteral("-DC"),
                      QCoreApplication::applicationDirPath() +
                          QStringLiteral("/../src/wagon/libDKClientServerCommunication.so")});
            nm.waitForFinished(60000);
            return nm.readAllStandardOutput();
        }();
        QVERIFY(!dynamicSymbols.isEmpty());
        bool defined = false;
        // The symbol is searched in the whole line, since demangled parameter lists contain spaces
        // and would be split over several fields.
        for (const QByteArray &line : dynamicSymbols.split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 3 && fields.at(1) != "U" && line.contains(symbol))
                defined = true;
        }
        QVERIFY2(defined, symbol.constData());
    }
};

// QCoreApplication, which this main creates, has to exist before applicationDirPath() can give the
// folder that the peer and library paths start from.
QTEST_GUILESS_MAIN(EventPeersTest)
#include "tst_eventpeers.moc"
