// test-labels: integration
// test-libs: tarvel_program_library
// test-timeout: 300
#include <QtTest>

#include "core/systemconfig.h"
#include "framework/blackholelistener.h"
#include "framework/sftpserverpeer.h"
#include "framework/testenv.h"
#include "motion/library/library.h"
#include "uploadermanager.h"
#include "uploadpassword.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

namespace {

// Uploads library index files to an SFTP server that each test starts for itself on loopback, then
// compares the files on the server and the logged lines with what was expected. A test usually
// takes SftpServer::target(), spoils or keeps its fields, passes it to an UploaderManager before
// upload() and waits for done. The message handler installed in initTestCase() collects log lines
// in one shared list, which takeLog() empties, so a test drains it before the step it wants to
// observe. The last test goes through the global configuration and Library saves instead of
// calling upload() itself.
const QString RemoteFolder = QStringLiteral("/var/www/html/test-brx-lib/");
// One loopback address for the server and for the listeners that stand in for it, so a test
// changes only the port to reach another one.
const QString Address = QStringLiteral("127.0.0.37");

// A server in a given mode together with the client settings that fit it.
struct SftpServer : SftpServerPeer
{
    explicit SftpServer(const QString &mode = QStringLiteral("normal"))
        : SftpServerPeer(Address, RemoteFolder, mode)
    {
    }
    // Returns settings that should log in with the key. Tests copy them and change a single field,
    // so a failure can be traced to that field.
    SftpTarget target() const
    {
        SftpTarget target;
        target.host = Address;
        target.port = port;
        target.folder = RemoteFolder;
        target.user = QStringLiteral("administrator");
        target.hostKey = hostKeyFingerprint;
        target.keyFile = clientKey;
        target.connectTimeoutMs = 3000;
        return target;
    }
};

// Guards logLines, since messages can be logged from worker threads while the test reads them.
QMutex logMutex;
QStringList logLines;
// Set in initTestCase() and called by recordMessage() for each message.
QtMessageHandler previousHandler = nullptr;

// Keeps a copy of each message and passes it on. The lock is released before the call, because
// QMutex is not recursive and a handler that logged something itself would block on it.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&logMutex);
        logLines << text;
    }
    previousHandler(type, context, text);
}

// Returns the lines collected so far and leaves the list empty, so two calls in a row give
// different results. Keep the result if it has to be checked twice.
QStringList takeLog()
{
    QMutexLocker lock(&logMutex);
    QStringList lines;
    lines.swap(logLines);
    return lines;
}

// Keeps the uploader's own lines, in their order, and drops messages from Qt and other code that
// would upset an exact comparison.
QStringList uploadLines(const QStringList &lines)
{
    QStringList result;
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("Uploaded")) || line.startsWith(QLatin1String("Finished")) ||
            line == QLatin1String("Oops") || line.startsWith(QLatin1String("UploaderManager")))
            result << line;
    return result;
}

// Bytes that step by 7 from the seed and wrap around: 'a' gives 97, 104, 111. Two seeds differ at
// each index, so data from one file can't pass for the other's.
QByteArray pattern(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i * 7);
    return data;
}

// QSaveFile writes to a temporary file and renames it on commit, so the path holds either the old
// contents or the complete new ones. A short write or a failed commit returns false.
bool writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// A file that can't be opened reads as empty, just like an empty one. Tests that need to know the
// difference also look at remoteNames() or exists().
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Call it right after upload(). The spy sees only signals emitted from now on, and wait() runs the
// event loop that lets the upload's result arrive.
bool finish(UploaderManager *manager)
{
    QSignalSpy done(manager, &UploaderManager::done);
    return done.wait(60000);
}

} // namespace

// The upload of library index files over SFTP to a real SFTP server on
// loopback: complete files only, under their own names, from the configured
// server only.
class TestUploaderManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These names decide which file a default QSettings uses, which
        // passwordIsStoredProtected() opens by its path.
        QCoreApplication::setOrganizationName(QStringLiteral("Ostrik"));
        QCoreApplication::setApplicationName(QStringLiteral("Tar-Vel"));
        // The workers' messages reach the test log only through the main
        // thread.
        TestEnv::keepThreadMessagesOutOfTestLog();
        previousHandler = qInstallMessageHandler(recordMessage);
    }
    void passwordLogin_data();
    void passwordLogin();
    void passwordIsStoredProtected();
    void uploadsWholeFile_data();
    void uploadsWholeFile();
    void failuresWriteNothing_data();
    void failuresWriteNothing();
    void unreadableFileSaysOops();
    void unknownHostSendsNothing_data();
    void unknownHostSendsNothing();
    void notConfiguredNothingIsSent_data();
    void notConfiguredNothingIsSent();
    void quickSuccessionEndsWithTheSecond();
    void libraryUploadsEveryIndex();
};

// Sizes around the 16384-byte step in which progress is logged: nothing, less than one step, a
// step and a half, and three full steps.
void TestUploaderManager::uploadsWholeFile_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one chunk") << 100;
    QTest::newRow("chunk and a half") << 16384 + 8192;
    QTest::newRow("exact chunks") << 3 * 16384;
}

void TestUploaderManager::uploadsWholeFile()
{
    QFETCH(int, size);
    SftpServer server;
    QVERIFY(server.isValid());
    QTemporaryDir local;
    const QString path = local.filePath("local.tlib");
    const QByteArray data = pattern(size, 'a');
    QVERIFY(writeFile(path, data));
    // An older file of that name is replaced.
    QVERIFY(writeFile(server.remoteFile("local.tlib"), "old"));

    // Drops lines left by server start-up or an earlier row, as the whole list is compared below.
    takeLog();
    UploaderManager manager;
    manager.setTarget(server.target());
    manager.upload(path);
    QVERIFY(finish(&manager));
    QStringList expected;
    // Builds the expected progress lines: one for each full chunk and one for a shorter rest. For
    // 24576 bytes they report 16384 and then 24576; for 100 bytes the single line reports 100.
    for (qint64 sent = qMin<qint64>(size, 16384); sent <= size && size > 0; sent += 16384) {
        expected << QStringLiteral("Uploaded %1 of %2").arg(sent).arg(size);
        // Before a short last chunk, sent is set back so that the loop's own step lands on size
        // exactly. With 24576 it becomes 8192, and adding 16384 gives 24576. For 49152 the steps
        // fit and this never applies.
        if (sent < size && sent + 16384 > size)
            sent = size - 16384;
    }
    // The loop is skipped for an empty file, which still reports one line of progress.
    if (size == 0)
        expected << QStringLiteral("Uploaded 0 of 0");
    expected << QStringLiteral("Finished NoError");
    QCOMPARE(uploadLines(takeLog()), expected);
    QCOMPARE(readFile(server.remoteFile("local.tlib")), data);
    // Exactly one name on the server: the old file was replaced and no temporary name is left
    // beside it.
    QCOMPARE(server.remoteNames(), QStringList{"local.tlib"});
}

// Mode changes how the server behaves, failure changes what the client is given, and name is the
// error the log must end with. An empty name accepts whichever error comes, as long as it is not
// NoError.
void TestUploaderManager::failuresWriteNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("name");
    QTest::newRow("login refused") << "refuse-key"
                                   << ""
                                   << "AuthenticationRequiredError";
    QTest::newRow("other host key") << "normal"
                                    << "host-key"
                                    << "SslHandshakeFailedError";
    QTest::newRow("closed port") << "normal"
                                 << "closed-port"
                                 << "ConnectionRefusedError";
    QTest::newRow("no answer") << "normal"
                               << "black-hole"
                               << "TimeoutError";
    QTest::newRow("permission denied") << "deny"
                                       << ""
                                       << "ContentAccessDenied";
    QTest::newRow("missing remote folder") << "normal"
                                           << "no-folder"
                                           << "ContentNotFoundError";
    QTest::newRow("closed mid-write") << "close-mid-write"
                                      << ""
                                      << "";
}

void TestUploaderManager::failuresWriteNothing()
{
    QFETCH(QString, mode);
    QFETCH(QString, failure);
    QFETCH(QString, name);
    SftpServer server(mode);
    QVERIFY(server.isValid());
    QTemporaryDir local;
    const QString path = local.filePath("lib.tlib");
    // Five chunks, so a connection closed during the write still has data to send.
    QVERIFY(writeFile(path, pattern(5 * 16384, 'x')));

    SftpTarget target = server.target();
    std::unique_ptr<BlackHoleListener> blackHole;
    if (failure == QLatin1String("host-key")) {
        target.hostKey = QStringLiteral("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    } else if (failure == QLatin1String("closed-port")) {
        // Listening on port 0 lets the system choose a free port. Once the probe is closed nothing
        // listens there, and a connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress(Address), 0));
        target.port = probe.serverPort();
        probe.close();
    } else if (failure == QLatin1String("black-hole")) {
        // Owned outside the branch, because the listener has to stay alive until the upload has
        // given up.
        blackHole.reset(new BlackHoleListener(Address));
        QVERIFY(blackHole->isValid());
        target.port = blackHole->port();
    } else if (failure == QLatin1String("no-folder")) {
        target.folder = QStringLiteral("/var/www/html/missing/");
    }

    takeLog();
    UploaderManager manager;
    manager.setTarget(target);
    // Started before upload(), so the measured time includes connecting and any cleaning up.
    QElapsedTimer clock;
    clock.start();
    manager.upload(path);
    QVERIFY(finish(&manager));
    const QStringList lines = uploadLines(takeLog());
    QVERIFY(!lines.isEmpty());
    if (name.isEmpty())
        QVERIFY2(lines.last().startsWith("Finished ") && lines.last() != "Finished NoError",
                 qPrintable(lines.last()));
    else
        QCOMPARE(lines.last(), QStringLiteral("Finished ") + name);
    // Each failure is named within the connect time-out (a silent server
    // only after it).
    QVERIFY2(clock.elapsed() < target.connectTimeoutMs + 30000, qPrintable(QString::number(clock.elapsed())));
    // Only the silent server must use up the time-out. With 3000 ms the accepted range is 2900 to
    // just under 33000 ms, where the 100 ms allow for timer rounding.
    if (failure == QLatin1String("black-hole"))
        QVERIFY2(clock.elapsed() >= target.connectTimeoutMs - 100,
                 qPrintable(QString::number(clock.elapsed())));
    // Nothing under the target name, and no temporary file left behind
    // (after a dropped connection it is removed over a new one).
    QVERIFY(!QFile::exists(server.remoteFile("lib.tlib")));
    // The real server runs in each row, even when the client was sent elsewhere, so its folder can
    // be listed here.
    QCOMPARE(server.remoteNames(), QStringList());
}

void TestUploaderManager::unknownHostSendsNothing_data()
{
    QTest::addColumn<QString>("host");
    // An empty label: the resolver refuses the name before it forms a query.
    QTest::newRow("name the resolver refuses") << "library-server..invalid";
    // A character no host name has: the SSH library refuses the name itself.
    QTest::newRow("name the SSH library refuses") << "library_server.invalid";
}

void TestUploaderManager::unknownHostSendsNothing()
{
    // The tests' network routes loopback only, so a query to the machine's
    // name server would count as an unroutable packet (or, for a name
    // server on loopback, as a datagram sent). Another test may send at
    // the same time: the look-up is tried until one stays clear of that;
    // a look-up that asks every time never does.
    QFETCH(QString, host);
    QTemporaryDir local;
    const QString path = local.filePath("lib.tlib");
    QVERIFY(writeFile(path, "index"));
    SftpTarget target;
    target.host = host;
    target.folder = RemoteFolder;
    target.user = QStringLiteral("administrator");
    target.hostKey = QStringLiteral("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    target.connectTimeoutMs = 3000;
    bool quiet = false;
    // The error name must be right on each attempt. Only the packet count gets another try, and
    // the loop ends at the first attempt that leaves it unchanged.
    for (int attempt = 0; attempt < 5 && !quiet; ++attempt) {
        const qint64 before = TestEnv::packetsTowardsNameServers();
        QVERIFY(before >= 0);
        takeLog();
        UploaderManager manager;
        manager.setTarget(target);
        manager.upload(path);
        QVERIFY(finish(&manager));
        QCOMPARE(uploadLines(takeLog()).last(), QStringLiteral("Finished HostNotFoundError"));
        quiet = TestEnv::packetsTowardsNameServers() == before;
    }
    QVERIFY2(quiet, "the look-up asked a name server");
}

// No target is set: the missing file is noticed first. The test waits a fixed 200 ms and not for
// done, then requires Oops to be the only line, so no Finished line may follow it.
void TestUploaderManager::unreadableFileSaysOops()
{
    QTemporaryDir local;
    takeLog();
    UploaderManager manager;
    manager.upload(local.filePath("missing.tlib"));
    QTest::qWait(200);
    QCOMPARE(uploadLines(takeLog()), QStringList{"Oops"});
}

void TestUploaderManager::notConfiguredNothingIsSent_data()
{
    QTest::addColumn<bool>("withHost");
    QTest::addColumn<QString>("line");
    QTest::newRow("no host key") << true << "no host key";
    QTest::newRow("no library server") << false << "no library server configured";
}

void TestUploaderManager::notConfiguredNothingIsSent()
{
    QFETCH(bool, withHost);
    QFETCH(QString, line);
    QTcpServer listener; // would see any connection attempt
    QVERIFY(listener.listen(QHostAddress(Address), 0));
    // The host key is left empty in both rows. The second row lacks the host as well and expects
    // the message about the server, so the host is checked before the key.
    SftpTarget target;
    target.host = withHost ? Address : QString();
    target.port = listener.serverPort();
    target.folder = RemoteFolder;
    target.user = QStringLiteral("administrator");
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("local.tlib"), "index"));
    takeLog();
    UploaderManager manager;
    manager.setTarget(target);
    manager.upload(local.filePath("local.tlib"));
    // Blocks for up to a second, which gives a wrongly started upload time to show itself.
    QVERIFY(!listener.waitForNewConnection(1000));
    const QStringList lines = uploadLines(takeLog());
    // A single line means the upload was turned down with its reason and no progress or Finished
    // line came after it.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(line), qPrintable(lines.first()));
}

// Two managers upload the same path, with the file replaced in between. Whatever way the two
// transfers overlap, the server must end up with the second contents.
void TestUploaderManager::quickSuccessionEndsWithTheSecond()
{
    SftpServer server;
    QVERIFY(server.isValid());
    QTemporaryDir local;
    const QString path = local.filePath("local.tlib");
    const QByteArray first = pattern(40 * 16384, '1');
    // Shorter than the first by almost ten chunks and not a multiple of 16384, so a tail left over
    // from the first file would show in the comparison.
    const QByteArray second = pattern(30 * 16384 + 5, '2');
    QVERIFY(writeFile(path, first));
    UploaderManager one, two;
    one.setTarget(server.target());
    two.setTarget(server.target());
    takeLog();
    // Both spies exist before either upload starts. Waiting for one manager and then the other
    // could miss a signal that came in the meantime.
    QSignalSpy oneDone(&one, &UploaderManager::done), twoDone(&two, &UploaderManager::done);
    one.upload(path);
    QVERIFY(writeFile(path, second)); // the next save replaces the file
    two.upload(path);
    QTRY_VERIFY_WITH_TIMEOUT(oneDone.count() == 1 && twoDone.count() == 1, 60000);
    QCOMPARE(one.error(), QNetworkReply::NoError);
    QCOMPARE(two.error(), QNetworkReply::NoError);
    QCOMPARE(readFile(server.remoteFile("local.tlib")), second);
    QCOMPARE(server.remoteNames(), QStringList{"local.tlib"});
}

void TestUploaderManager::libraryUploadsEveryIndex()
{
    SftpServer server;
    QVERIFY(server.isValid());
    SystemConfig config;
    const QJsonObject values{{"library-upload-host", Address},
                             {"library-upload-host-key", server.hostKeyFingerprint},
                             {"library-upload-key-file", server.clientKey},
                             {"library-index-upload-port", int(server.port)}};
    QVERIFY(config.applyJson(QJsonDocument(values).toJson(), "test"));
    // The upload settings come from the global configuration here, so it is in place before the
    // library saves anything.
    SystemConfig::setGlobal(config);

    Library library(Library::Variant::LibraryApp, nullptr);
    // Called once for the library, before the save. From then on saveLocal() and exportLibrary()
    // lead to uploads without further calls.
    UploaderManager::uploadEveryIndex(&library);
    library.createOneLib(OneLib::MachineLib)->setName(QStringLiteral("Winch"));
    takeLog();
    QVERIFY(library.saveLocal());
    // A save writes both index files; their uploads end in either order.
    QTRY_COMPARE_WITH_TIMEOUT(uploadLines(logLines).count(QStringLiteral("Finished NoError")), 2, 60000);
    QCOMPARE(readFile(server.remoteFile("local.tlib")), readFile(library.libraryFolder() + "/local.tlib"));
    QCOMPARE(readFile(server.remoteFile("lib.tlib")), readFile(library.libraryFolder() + "/lib.tlib"));

    QTemporaryDir exported;
    // Clears the two Finished lines of the save, so that the count below belongs to the export
    // alone.
    takeLog();
    QVERIFY(library.exportLibrary(exported.path()));
    QTRY_VERIFY_WITH_TIMEOUT(uploadLines(logLines).contains(QStringLiteral("Finished NoError")), 60000);
    QCOMPARE(readFile(server.remoteFile("lib.tlib")), readFile(exported.filePath("lib.tlib")));
    QCOMPARE(uploadLines(takeLog()).count(QStringLiteral("Finished NoError")), 1); // one file per export
    // Puts a default configuration back, as the global one outlives this test and points at a
    // server that is about to go away.
    SystemConfig::setGlobal(SystemConfig());
}

void TestUploaderManager::passwordLogin_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("name");
    QTest::newRow("right password") << "upload-pw-1"
                                    << "NoError";
    QTest::newRow("wrong password") << "upload-pw-2"
                                    << "AuthenticationRequiredError";
}

void TestUploaderManager::passwordLogin()
{
    QFETCH(QString, given);
    QFETCH(QString, name);
    // Present only while the server is constructed. It is removed before the upload, so the client
    // can get the password from target.password alone.
    qputenv("SFTP_TEST_PASSWORD", "upload-pw-1");
    SftpServer server;
    qunsetenv("SFTP_TEST_PASSWORD");
    QVERIFY(server.isValid());
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("local.tlib"), "index"));
    SftpTarget target = server.target();
    target.keyFile.clear(); // the password alone
    target.password = given;
    takeLog();
    UploaderManager manager;
    manager.setTarget(target);
    manager.upload(local.filePath("local.tlib"));
    QVERIFY(finish(&manager));
    // Taken once and kept, since the list is empty afterwards and both checks below need it. The
    // second check covers all messages, not just the uploader's.
    const QStringList lines = takeLog();
    QCOMPARE(uploadLines(lines).last(), QStringLiteral("Finished ") + name);
    for (const QString &line : lines)
        QVERIFY2(!line.contains(given), "no credential in a log line");
    // The file must exist after the right password and must not after the wrong one.
    QCOMPARE(QFile::exists(server.remoteFile("local.tlib")), name == QLatin1String("NoError"));
}

// Follows one password through store, read and removal, and checks that configuredTarget() picks
// it up. The first two checks need settings without a stored password.
void TestUploaderManager::passwordIsStoredProtected()
{
    QCOMPARE(UploadPassword::read(), QString());
    QCOMPARE(UploaderManager::configuredTarget().password, QString());
    QVERIFY(UploadPassword::store(QStringLiteral("stored-pw-42")));
    QCOMPARE(UploadPassword::read(), QStringLiteral("stored-pw-42"));
    QCOMPARE(UploaderManager::configuredTarget().password, QStringLiteral("stored-pw-42"));
    // Reads the raw settings file, past QSettings and UploadPassword, to see that the password
    // does not stand there as plain text.
    QFile settingsFile(QSettings().fileName());
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    QVERIFY(!settingsFile.readAll().contains("stored-pw-42"));
    // Storing an empty password clears the stored one, so the slots that run later start without
    // it.
    QVERIFY(UploadPassword::store(QString()));
    QCOMPARE(UploadPassword::read(), QString());
}

QTEST_MAIN(TestUploaderManager)
#include "tst_uploadermanager.moc"
