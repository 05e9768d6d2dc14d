// test-labels: integration
// test-timeout: 600
#include <QtTest>

#include "wagon/debugcapture.h"
#include "wagon/pythonpeer.h"
#include "wagon/wagonsamples.h"
#include "wagon/wagonsession.h"

#include "wagon/dkwagon.h"

#include "WagonConfiguration.pb.h"

#include <QTemporaryDir>

#include <google/protobuf/util/message_differencer.h>

using dornbeck::protobuf::Configuration;
using google::protobuf::util::MessageDifferencer;
using KX::DKWagon;

namespace {

// A loopback address, given to WagonSession::start() in initTestCase(), so traffic between the
// wagon and its peer stays on this machine.
const QString configurationPeerHost = QStringLiteral("127.0.54.2");

// Two control cabinets (one without simulate_bus, one with it off) and a
// drive unit.
const QByteArray twoCabinetsAndADriveUnit = "cabinet { control_cabinet { plain_cabinet: true } }\n"
                                            "cabinet { control_cabinet { simulate_bus: false "
                                            "dk807_4410_harlind_control_cabinet {} } }\n"
                                            "cabinet { drive_unit { du_id: 3 } }\n";

// A configuration held before a failed load, which must stay.
Configuration heldConfiguration()
{
    // Each call builds a new message, so a test can compare the wagon with it afterwards without
    // keeping a copy of its own.
    Configuration config;
    config.add_cabinet()->set_cabinet_comment("held");
    return config;
}

// The captured debug lines without three kinds that badFiles() does not judge. The match is on the
// start of a line, so one that has "Dropped" further in is kept.
QStringList wagonLines()
{
    QStringList out;
    for (const QString &line : DebugCapture::lines()) {
        if (!line.startsWith(QLatin1String("Dropped")) && !line.startsWith(QLatin1String("Wagons checked")) &&
            !line.startsWith(QLatin1String("Warning: overwriting")))
            out << line;
    }
    return out;
}

} // namespace

// The wagon's configuration: set locally, sent and stored on the server's
// confirmation, and read from files in the protobuf text format.
class WagonConfigurationTest : public QObject
{
    Q_OBJECT

    WagonSession m;
    QTemporaryDir m_dir;
    // What init() counted before the test function began. nothingSent() compares with this
    // baseline because requests from earlier functions stay in the count.
    int m_configureRequests = 0;

    // Ask again instead of keeping the pointer: init() puts another wagon into m.wagon before each
    // test function and each data row.
    DKWagon *wagon() { return m.wagon.data(); }

    // Returns a null string if the file cannot be opened or is not written in full. An existing
    // file is truncated, so the rows of badFiles() can share one name. The QFile is destroyed on
    // return, which flushes and closes it before the wagon reads the path.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return path;
    }

    // No configure request reached the peer since init().
    bool nothingSent()
    {
        // The order matters: skipAll() has to run before the count is read, and && gives false
        // without reading it if skipAll() fails.
        return m.skipAll() && m.received(QStringLiteral("configure_wagon_req")) == m_configureRequests;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("wagon-test-desk"));
        QVERIFY(m_dir.isValid());
        QVERIFY(m.start(configurationPeerHost));
    }

    // Qt Test runs this before each test function and each data row. The same wagon id is added
    // each time, and the tests rely on starting with an empty configuration. The count is taken
    // after skipAll(), so leftovers of the previous row belong to the baseline.
    void init()
    {
        m.wagon = m.s.connection->addWagon(WagonSession::wagonId, QString(), QString());
        QVERIFY(m.skipAll());
        m_configureRequests = m.received(QStringLiteral("configure_wagon_req"));
    }

    void localSet()
    {
        // A serialized size of 0 means that no field is set, which is how a newly added wagon
        // starts.
        QCOMPARE(wagon()->configuration().ByteSizeLong(), std::size_t(0));
        QSignalSpy changed(wagon(), &DKWagon::configurationChanged);
        Configuration config = WagonSamples::configuration(3, 1, 2, 2);
        QVERIFY(wagon()->setConfiguration(config, true));
        QCOMPARE(changed.count(), 1);
        QVERIFY(MessageDifferencer::Equals(wagon()->configuration(), config));
        // Emptying the caller's message must not reach the wagon, which shows that it holds a copy
        // and no reference to config.
        config.clear_cabinet();
        QCOMPARE(wagon()->configuration().cabinet_size(), 3);
        // Read before skipAll(), so that a request still on its way would make the two counts
        // differ.
        const int before = m.received(QStringLiteral("configure_wagon_req"));
        QVERIFY(m.skipAll());
        QCOMPARE(m.received(QStringLiteral("configure_wagon_req")), before);
    }

    // The sent form: unchanged until the confirmation, which stores the copy
    // taken when sending; a rejection leaves it unchanged for good.
    void sentForm_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("stored");
        QTest::newRow("confirmed") << QByteArray("configure_wagon_cnf") << true;
        QTest::newRow("rejected") << QByteArray("configure_wagon_rej") << false;
        QTest::newRow("group rejection") << QByteArray("client_wagon_request_rej") << false;
    }

    void sentForm()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, stored);

        // A value that is not empty makes "unchanged" a real check below. It is set before the spy
        // exists, so its own signal is not counted.
        QVERIFY(wagon()->setConfiguration(heldConfiguration(), true));
        QSignalSpy changed(wagon(), &DKWagon::configurationChanged);
        Configuration config = WagonSamples::configuration(2, 2, 2, 2);
        // Taken before config is altered further down; this is what both the request and the
        // stored value must equal.
        const Configuration sent = config;
        QVERIFY(wagon()->setConfiguration(config, false));
        QVERIFY(MessageDifferencer::Equals(wagon()->configuration(), heldConfiguration()));
        // The caller's message gets one more cabinet while the request is open. If the wagon kept
        // a reference, or read the message again on confirmation, the comparisons with sent would
        // fail.
        config.add_cabinet()->set_cabinet_comment("changed after sending");

        bool ok = false;
        const Request request = m.next(QStringLiteral("configure_wagon_req"), &ok);
        QVERIFY(ok);
        QVERIFY(MessageDifferencer::Equals(
            request.client_wagon_request().configure_wagon_req().wagon_configuration(), sent));
        QCOMPARE(request.client_wagon_request().wagon_id(), WagonSession::wagonId);
        QCOMPARE(changed.count(), 0);
        QVERIFY(MessageDifferencer::Equals(wagon()->configuration(), heldConfiguration()));

        // The reply is made from the received request, so it answers that one; the row only
        // chooses which kind of answer it is.
        QVERIFY(m.deliver(WagonSession::reply(request, reply.toStdString())));
        QCOMPARE(changed.count(), stored ? 1 : 0);
        QVERIFY(MessageDifferencer::Equals(wagon()->configuration(), stored ? sent : heldConfiguration()));
        // The second comparison comes after the remaining traffic is handled, so nothing that
        // arrives late may undo or repeat the outcome.
        QVERIFY(m.skipAll());
        QVERIFY(MessageDifferencer::Equals(wagon()->configuration(), stored ? sent : heldConfiguration()));
    }

    void simulate_data()
    {
        QTest::addColumn<bool>("simulate");
        QTest::newRow("simulated") << true;
        QTest::newRow("as in the file") << false;
    }

    // Every control cabinet simulates its bus; nothing else changes and
    // nothing is sent.
    void simulate()
    {
        QFETCH(bool, simulate);
        const QString path = writeFile(QStringLiteral("cabinets.txt"), twoCabinetsAndADriveUnit);
        QVERIFY(!path.isEmpty());
        QSignalSpy changed(wagon(), &DKWagon::configurationChanged);
        QVERIFY(wagon()->setConfiguration(path, true, simulate));
        QCOMPARE(changed.count(), 1);
        const Configuration &config = wagon()->configuration();
        QCOMPARE(config.cabinet_size(), 3);
        // With simulate true, the unset flag of cabinet 0 and the explicit false of cabinet 1 must
        // both become true. With simulate false, cabinet 0 reads as false because that is the
        // protobuf default for an unset bool, and cabinet 1 keeps the false from the file.
        QCOMPARE(config.cabinet(0).control_cabinet().simulate_bus(), simulate);
        QCOMPARE(config.cabinet(1).control_cabinet().simulate_bus(), simulate);
        QVERIFY(config.cabinet(0).control_cabinet().plain_cabinet());
        QVERIFY(config.cabinet(1).control_cabinet().has_dk807_4410_harlind_control_cabinet());
        QVERIFY(config.cabinet(2).has_drive_unit());
        // Calling mutable_control_cabinet() on a cabinet creates that part if it is absent, so the
        // simulate step has to test for it first. Otherwise the drive unit would gain a control
        // cabinet here.
        QVERIFY(!config.cabinet(2).has_control_cabinet());
        QCOMPARE(config.cabinet(2).drive_unit().du_id(), 3u);
        QVERIFY(nothingSent());
    }

    // A file read with the sent form goes out and is stored on confirmation.
    void fileSent()
    {
        const QString path = writeFile(QStringLiteral("sent.txt"), twoCabinetsAndADriveUnit);
        // True here means that the file was read and the request went out; the stored
        // configuration is still empty on the next line.
        QVERIFY(wagon()->setConfiguration(path, false, true));
        QCOMPARE(wagon()->configuration().cabinet_size(), 0);
        bool ok = false;
        const Request request = m.next(QStringLiteral("configure_wagon_req"), &ok);
        QVERIFY(ok);
        // A reference into request, which therefore has to live until the last comparison.
        const Configuration &sent =
            request.client_wagon_request().configure_wagon_req().wagon_configuration();
        QCOMPARE(sent.cabinet_size(), 3);
        // The file leaves this flag unset, so the simulate step must have run before the message
        // was sent.
        QVERIFY(sent.cabinet(0).control_cabinet().simulate_bus());
        QVERIFY(m.deliver(WagonSession::reply(request, "configure_wagon_cnf")));
        QVERIFY(MessageDifferencer::Equals(wagon()->configuration(), sent));
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no such file
        QTest::addColumn<bool>("line");

        QTest::newRow("no such file") << QByteArray() << false;
        QTest::newRow("does not parse") << QByteArray("cabinet { drive_unit {") << true;
        QTest::newRow("unknown field") << QByteArray("cabinet { drive_unit { du_idx: 3 } }") << true;
        // The literal is split after \xFC because a hex escape takes in every hex digit that
        // follows, and the "f" of "ft" is one. A lone 0xFC byte is not valid UTF-8.
        QTest::newRow("Latin-1 byte in a string") << QByteArray("cabinet { cabinet_comment: 'gepr\xFC"
                                                                "ft' }")
                                                  << true;
        // The first cabinet is fine by itself. It must not replace or join the held configuration
        // when the second one fails.
        QTest::newRow("error after a valid part")
            << QByteArray("cabinet { control_cabinet { simulate_bus: true } }\ncabinet { bogus {} }") << true;
    }

    // No output for a file that cannot be opened; the error line for one that
    // does not load; the held configuration stays either way.
    void badFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, line);
        QVERIFY(wagon()->setConfiguration(heldConfiguration(), true));
        // Only the first row has null content, so it alone names a file that was never written.
        const QString path = content.isNull() ? m_dir.filePath(QStringLiteral("missing.txt"))
                                              : writeFile(QStringLiteral("bad.txt"), content);
        QSignalSpy changed(wagon(), &DKWagon::configurationChanged);
        DebugCapture capture;
        // Both forms are tried on the same file, which is why a row with the error line expects it
        // exactly twice. The sent form must fail before any request goes out.
        QVERIFY(!wagon()->setConfiguration(path, false, false));
        QVERIFY(!wagon()->setConfiguration(path, true, true));
        const QString error = QStringLiteral("Error loading wagon configuration from \"%1\"").arg(path);
        QCOMPARE(wagonLines(), line ? (QStringList{error, error}) : QStringList());
        QCOMPARE(changed.count(), 0);
        QVERIFY(MessageDifferencer::Equals(wagon()->configuration(), heldConfiguration()));
        QVERIFY(nothingSent());
    }

    // A file written by another implementation of the text format (Debian's
    // python3-protobuf) loads equal; a zero byte ends the text.
    void pythonWritten()
    {
        const Configuration sample = WagonSamples::configuration(6, 2, 3, 3);
        const std::string binary = sample.SerializeAsString();
        const QByteArray text = PythonPeer::run(QStringLiteral("textpeer.py"),
                                                {QStringLiteral("to-text"), QStringLiteral("Configuration")},
                                                QByteArray(binary.data(), int(binary.size())));
        QVERIFY(!text.isNull());
        QVERIFY(text.contains("cabinet"));
        // The length 10 covers the zero byte and the nine characters after it; without it the
        // constructor would stop at the zero and append nothing. The tail is an unclosed cabinet,
        // so the load can succeed only if reading ends at the zero.
        const QString path = writeFile(QStringLiteral("python.txt"), text + QByteArray("\0cabinet {", 10));
        QVERIFY(wagon()->setConfiguration(path, true, false));
        QVERIFY(MessageDifferencer::Equals(wagon()->configuration(), sample));
    }
};

// Runs the tests with a QCoreApplication and no GUI. The .moc include below is needed because a
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(WagonConfigurationTest)
#include "tst_wagonconfiguration.moc"
