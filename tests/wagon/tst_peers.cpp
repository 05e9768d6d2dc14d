// test-labels: integration
#include <QtTest>

#include "wagon/configurationtext.h"
#include "wagon/schematools.h"
#include "wagon/wagonsamples.h"

#include "ReflectorMap.pb.h"
#include "WagonConfiguration.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <QProcess>
#include <QStandardPaths>

using google::protobuf::util::MessageDifferencer;

// Independent peers of the wagon library: the Python protobuf runtime with
// modules generated from our schema files reads and writes the text
// format, and a host program that links only the shared library builds,
// serialises, parses and prints messages through what the library exports.
class PeersTest : public QObject
{
    Q_OBJECT

    static QString peerFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/wagon"); }

    // Runs the Python peer; returns its output, or a null array on failure.
    static QByteArray python(const QStringList &args, const QByteArray &input)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // insert() replaces a PYTHONPATH inherited from the caller, for the child only, so the
        // generated modules beside the test binary are the ones on that path.
        environment.insert(QStringLiteral("PYTHONPATH"), peerFolder() + QStringLiteral("/python"));
        process.setProcessEnvironment(environment);
        // The system interpreter, which sees Debian's python3-protobuf.
        const QString interpreter = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                                        ? QStringLiteral("/usr/bin/python3")
                                        : QStandardPaths::findExecutable(QStringLiteral("python3"));
        // TARVEL_SOURCE_DIR must name the source root in the test's environment. The script comes
        // from the source tree, the modules from the folder of the test binary.
        process.start(interpreter, QStringList{qEnvironmentVariable("TARVEL_SOURCE_DIR") +
                                               QStringLiteral("/tests/wagon/textpeer.py")} +
                                       args);
        if (!process.waitForStarted(30000))
            return {};
        process.write(input);
        // Closing the channel marks the end of input. A child that reads its standard input to the
        // end would otherwise block until the 60-second wait below runs out.
        process.closeWriteChannel();
        // The three conditions cover a timeout, a crash and a nonzero exit code, in that order:
        // the exit code means something only after a normal exit.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            qWarning("textpeer: %s", process.readAllStandardError().constData());
            return {};
        }
        QByteArray out = process.readAllStandardOutput();
        // readAllStandardOutput() may give a null array when the child wrote nothing. It becomes
        // an empty, non-null one here, since null stands for failure and a message with nothing
        // set has empty bytes.
        if (out.isNull())
            out = QByteArray("");
        return out;
    }

    // Runs a program without input. Unlike with python(), a silent success and a failure can look
    // the same to the caller, so the tests check isEmpty(). A program that cannot start takes the
    // failure branch too, because waitForFinished() returns false for it.
    static QByteArray run(const QString &program, const QStringList &args)
    {
        QProcess process;
        process.start(program, args);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return {};
        return process.readAllStandardOutput();
    }

    static QString libraryPath()
    {
        return QCoreApplication::applicationDirPath() +
               QStringLiteral("/../src/wagon/libDKClientServerCommunication.so");
    }

private slots:
    void pythonWritesWhatWeRead_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::newRow("escaped bytes") << false;
        QTest::newRow("UTF-8 text") << true;
    }

    // A configuration file written by Python loads in our reader to an
    // equal message.
    void pythonWritesWhatWeRead()
    {
        QFETCH(bool, utf8);
        const dornbeck::protobuf::Configuration config =
            WagonSamples::configuration(2 * WagonSamples::cabinetKinds, 3, 3, 20);
        QStringList args{QStringLiteral("to-text"), QStringLiteral("Configuration")};
        if (utf8)
            args << QStringLiteral("--utf8");
        const QByteArray text = python(args, QByteArray::fromStdString(config.SerializeAsString()));
        QVERIFY(!text.isNull());
        QVERIFY(text.contains("cabinet_comment"));
        dornbeck::protobuf::Configuration read;
        QVERIFY(KX::readConfigurationText(text, false, &read));
        // Equals() compares field by field, so the layout and field order of the peer's text do
        // not matter.
        QVERIFY(MessageDifferencer::Equals(read, config));
    }

    // Our text of a configuration and of a reflector map parses in Python
    // to an equal message.
    void pythonReadsWhatWeWrite()
    {
        const dornbeck::protobuf::Configuration config =
            WagonSamples::configuration(2 * WagonSamples::cabinetKinds, 3, 3, 20);
        const QByteArray configBytes = python({QStringLiteral("to-binary"), QStringLiteral("Configuration")},
                                              QByteArray::fromStdString(config.DebugString()));
        QVERIFY(!configBytes.isNull());
        dornbeck::protobuf::Configuration parsed;
        QVERIFY(parsed.ParseFromArray(configBytes.constData(), configBytes.size()));
        QVERIFY(MessageDifferencer::Equals(parsed, config));

        // The reflector map is held to a stricter test than the configuration: its bytes must
        // match, not just its fields.
        const dornbeck::protobuf::Reflectors reflectors = WagonSamples::reflectors(7);
        const QByteArray reflectorBytes = python({QStringLiteral("to-binary"), QStringLiteral("Reflectors")},
                                                 QByteArray::fromStdString(reflectors.DebugString()));
        QVERIFY(!reflectorBytes.isNull());
        QCOMPARE(SchemaTools::hex(reflectorBytes.toStdString()),
                 SchemaTools::hex(reflectors.SerializeAsString()));
    }

    // The host program sees the classes through the library's exports.
    void hostProgram()
    {
        const QByteArray output = run(peerFolder() + QStringLiteral("/tarvel_wagon_host"), {});
        QVERIFY(!output.isEmpty());
        const QList<QByteArray> lines = output.split('\n');
        // at() needs a valid index, so this check must come before the lines are read. Two header
        // lines and the printed text make at least three.
        QVERIFY(lines.size() > 2);
        QVERIFY(lines.at(0).startsWith("configuration "));
        QVERIFY(lines.at(1).startsWith("reflectors "));

        // These arguments, and the 5 below, must give the same messages as the host program
        // builds; changing one side alone fails the comparison.
        const dornbeck::protobuf::Configuration config =
            WagonSamples::configuration(WagonSamples::cabinetKinds, 2, 2, 3);
        const dornbeck::protobuf::Reflectors reflectors = WagonSamples::reflectors(5);
        // 14 is the length of "configuration " with its space, 11 that of "reflectors "; the rest
        // of each line is hex.
        const QByteArray configBytes = QByteArray::fromHex(lines.at(0).mid(14));
        const QByteArray reflectorBytes = QByteArray::fromHex(lines.at(1).mid(11));
        dornbeck::protobuf::Configuration hostConfig;
        QVERIFY(hostConfig.ParseFromArray(configBytes.constData(), configBytes.size()));
        QVERIFY(MessageDifferencer::Equals(hostConfig, config));
        QCOMPARE(SchemaTools::hex(reflectorBytes.toStdString()),
                 SchemaTools::hex(reflectors.SerializeAsString()));
        // The 2 stands for the two newlines that split() removed. With lines of 40 and 30
        // characters the text begins at offset 72, and the whole output from there on must equal
        // the two printed messages.
        const int textStart = lines.at(0).size() + lines.at(1).size() + 2;
        QCOMPARE(output.mid(textStart),
                 QByteArray::fromStdString(config.DebugString() + reflectors.DebugString()));
    }

    // The host program defines none of the library's symbols itself: it
    // may only refer to them (U) or keep an inline copy that the library's
    // definition wins over (W, V) or that no other module sees (a local
    // text symbol, as a compiler may emit an inline member it could not
    // inline).
    void hostProgramUsesOnlyTheLibrary()
    {
        // Without -D, nm reads the full symbol table, so a stripped host program would give no
        // output and fail the check below.
        const QByteArray symbols =
            run(QStringLiteral("nm"),
                {QStringLiteral("-C"), peerFolder() + QStringLiteral("/tarvel_wagon_host")});
        QVERIFY(!symbols.isEmpty());
        for (const QByteArray &line : symbols.split('\n')) {
            // "<address> <kind> <name>", or "<spaces> U <name>"
            const QByteArray simplified = line.simplified();
            // An undefined symbol has no address: its line starts with spaces, and after
            // simplified() the kind is at 0. For "0000000000001139 T main" the first space is at
            // 16, the kind at 17, and the name starts at 19.
            const int kindAt = line.startsWith(' ') ? 0 : simplified.indexOf(' ') + 1;
            // Skips the empty piece after the last newline, where kindAt is 0 and the size is 0.
            if (kindAt < 0 || simplified.size() < kindAt + 2)
                continue;
            const char kind = simplified.at(kindAt);
            const QByteArray name = simplified.mid(kindAt + 2);
            if (name.startsWith("dornbeck::protobuf::") || name.startsWith("descriptor_table_"))
                QVERIFY2(kind == 'U' || kind == 'W' || kind == 'V' || kind == 't', line.constData());
        }
        // The loop also passes when it finds no matching name. This line demands at least one
        // reference to Configuration, so the loop has had something to check.
        QVERIFY(symbols.contains(" U dornbeck::protobuf::Configuration::"));
    }

    void exports_data()
    {
        // Each symbol is part of a demangled name and is looked for anywhere in a line of nm. One
        // that ends in "(" matches whatever the parameters are, one that ends in "::" matches any
        // member of the class.
        QTest::addColumn<QByteArray>("symbol");
        QTest::newRow("configuration class")
            << QByteArray("dornbeck::protobuf::Configuration::Configuration(");
        QTest::newRow("nested class")
            << QByteArray("dornbeck::protobuf::ControlCabinet_MasterSlaveConfiguration_Master_Slave::");
        QTest::newRow("map entry class")
            << QByteArray("dornbeck::protobuf::ControlCabinet_VelmarConfiguration_VelmarRevolveStage_"
                          "SiblingEntry_DoNotUse::");
        QTest::newRow("capital oneof clear")
            << QByteArray("dornbeck::protobuf::ControlCabinet::clear_Type()");
        QTest::newRow("Velmar oneof clear")
            << QByteArray("dornbeck::protobuf::ControlCabinet_VelmarConfiguration::clear_VelmarType()");
        QTest::newRow("enum function")
            << QByteArray("dornbeck::protobuf::ControlCabinet_HarlindConfiguration_Type_IsValid(int)");
        QTest::newRow("default instance")
            << QByteArray("dornbeck::protobuf::_Configuration_default_instance_");
        // The generator forms this identifier from the file name WagonConfiguration.proto: 2e is
        // the hex code of the dot.
        QTest::newRow("descriptor table") << QByteArray("descriptor_table_WagonConfiguration_2eproto");
        QTest::newRow("reflector map class") << QByteArray("dornbeck::protobuf::Reflectors::Reflectors(");
        QTest::newRow("reflector enum function")
            << QByteArray("dornbeck::protobuf::Reflector_Status_IsValid(int)");
        QTest::newRow("reflector map descriptor table")
            << QByteArray("descriptor_table_ReflectorMap_2eproto");
        QTest::newRow("text reader") << QByteArray("KX::readConfigurationText(");
    }

    // nm -DC of the library lists the generated classes of both files.
    void exports()
    {
        QFETCH(QByteArray, symbol);
        // Static, so nm runs once, for the first row, and the later rows search the same output.
        static const QByteArray dynamicSymbols =
            run(QStringLiteral("nm"), {QStringLiteral("-DC"), libraryPath()});
        QVERIFY(!dynamicSymbols.isEmpty());
        bool defined = false;
        for (const QByteArray &line : dynamicSymbols.split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 3 && fields.at(1) != "U" && line.contains(symbol))
                defined = true;
        }
        QVERIFY2(defined, symbol.constData());
    }
};

// The generated main() creates a QCoreApplication, which applicationDirPath() needs, and no window
// system connection.
QTEST_GUILESS_MAIN(PeersTest)
#include "tst_peers.moc"
