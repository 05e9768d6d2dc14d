// test-display: xvfb
// test-labels: integration gui
// test-timeout: 300
#include <QtTest>

#include "framework/kxzippeer.h"
#include "framework/programwarnings.h"
#include "framework/sftpserverpeer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

// A private profile of the library program: own HOME, XDG folders and
// temporary folder, its system.json naming the library server and the
// client (a stand-in that records its arguments and prints what it is told).
struct Profile
{
    QTemporaryDir root;
    QProcess program;

    explicit Profile(const QJsonObject &system)
    {
        for (const char *folder :
             {"home", "config", "data", "cache", "runtime", "tmp", "data/Ostrik/Tar-Vel"})
            QDir(root.path()).mkpath(QLatin1String(folder));
        QFile file(root.filePath("data/Ostrik/Tar-Vel/system.json"));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(system).toJson());
    }
    ~Profile()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
        const QByteArray errors = errorOutput();
        if (!errors.isEmpty())
            qInfo().noquote() << "the program's error output:\n" + QString::fromLocal8Bit(errors);
    }
    // What the program wrote to its error output so far.
    QByteArray errorOutput() const
    {
        QFile file(root.filePath("errors.txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void start(const QByteArray &clientOutput, bool silent)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root.filePath("home"));
        env.insert("XDG_CONFIG_HOME", root.filePath("config"));
        env.insert("XDG_DATA_HOME", root.filePath("data"));
        env.insert("XDG_CACHE_HOME", root.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        env.insert("TMPDIR", root.filePath("tmp"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("UPLOAD_STANDIN_RECORD", root.filePath("record"));
        env.insert("UPLOAD_STANDIN_OUT1", QString::fromLatin1(clientOutput));
        env.insert("UPLOAD_STANDIN_ERR", "");
        env.insert("UPLOAD_STANDIN_OUT2", "");
        if (silent)
            env.insert("UPLOAD_STANDIN_GATE", root.filePath("tmp"));
        else
            env.remove("UPLOAD_STANDIN_GATE");
        program.setProcessEnvironment(env);
        // The error output goes to a file, shown in the log at the end.
        program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        program.setStandardErrorFile(root.filePath("errors.txt"));
        program.start(QCoreApplication::applicationDirPath() + "/../programs/library/tarvel_library",
                      QStringList());
    }
    bool recorded() const { return QFile::exists(root.filePath("record")); }
};

QString standIn()
{
    return qEnvironmentVariable("TARVEL_SOURCE_DIR") +
           QStringLiteral("/tests/framework/upload_client_standin.py");
}

bool windowShown(const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", title});
    return search.waitForFinished(30000) && search.exitCode() == 0 &&
           !search.readAllStandardOutput().isEmpty();
}

bool grab(const QString &name)
{
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    QDir().mkpath(folder);
    QProcess grabber;
    grabber.start(QCoreApplication::applicationDirPath() + "/tarvel_grab", {folder + "/" + name + ".png"});
    return grabber.waitForFinished(60000) && grabber.exitCode() == 0;
}

const QString MainTitle = QStringLiteral("TARVEL - Library - ");

// The centre of the red pixels of a screenshot (null when there are none).
QPoint redButtonCentre(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 140 && c.blue() < 140)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box.isNull() ? QPoint() : box.center();
}

// A fresh Curve25519 key pair of the sealed files (public, secret; hex),
// made by the independent sealed-storage peer's library (PyNaCl).
QPair<QByteArray, QByteArray> freshSealPair()
{
    QProcess python;
    python.start(KxzipPeer::python(), {"-c", "from nacl.public import PrivateKey\n"
                                             "k = PrivateKey.generate()\n"
                                             "print(bytes(k.public_key).hex(), bytes(k).hex())"});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    const QList<QByteArray> keys = python.readAllStandardOutput().trimmed().split(' ');
    return {keys.value(0), keys.value(1)};
}

// A library folder as the independent peer reads it: {"local", "online",
// "entries", "all-sealed", "missing"}; empty when a file does not open.
QJsonObject peerReadLibrary(const QString &folder, const QPair<QByteArray, QByteArray> &pair)
{
    QByteArray out;
    QString error;
    if (!KxzipPeer::run({"read-library", "--folder", folder}, {}, pair.first, pair.second, &out, &error)) {
        qWarning() << "read-library:" << error;
        return {};
    }
    return QJsonDocument::fromJson(out).object();
}

} // namespace

// The library program as a process on a display of its own: the server
// check decides whether its window opens; it ends with exit code 0.
class TestLibraryProgram : public QObject
{
    Q_OBJECT

private slots:
    void reachedServerOpensTheWindow_data();
    void reachedServerOpensTheWindow();
    void silentServerEndsWithoutWindow();
    void saveReachesTheServer();
};

void TestLibraryProgram::reachedServerOpensTheWindow_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("clientRuns");
    QTest::newRow("server answers") << "127.0.0.41" << true;
    QTest::newRow("no server configured") << "" << false;
}

void TestLibraryProgram::reachedServerOpensTheWindow()
{
    QFETCH(QString, host);
    QFETCH(bool, clientRuns);
    Profile profile(QJsonObject{{"library-upload-host", host}, {"library-upload-client", standIn()}});
    profile.start("The host key is not cached for this server\r\n", false);
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(MainTitle), 60000);
    QCOMPARE(profile.recorded(), clientRuns);
    QTest::qWait(500); // painted
    QVERIFY(grab(clientRuns ? "library_program_window_process" : "library_program_window_unconfigured"));

    ::kill(pid_t(profile.program.processId()), SIGTERM);
    QVERIFY(profile.program.waitForFinished(60000));
    QCOMPARE(profile.program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(profile.program.exitCode(), 0);
    // Its window and editors were built without an object Qt could not use.
    QCOMPARE(qtObjectFaults(profile.errorOutput()), QStringList());
}

void TestLibraryProgram::silentServerEndsWithoutWindow()
{
    // The production waits: 1 s, then nine of 2 s, then the 5 s pause.
    Profile profile(QJsonObject{{"library-upload-host", "127.0.0.42"}, {"library-upload-client", standIn()}});
    QElapsedTimer clock;
    clock.start();
    profile.start(QByteArray(), true);
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(QStringLiteral("^TARVEL$")), 30000);
    // The longer label comes before the third 2 s wait (after 5 s).
    QTest::qWait(int(qMax<qint64>(0, 7000 - clock.elapsed())));
    QVERIFY(grab("library_program_check_dialog"));
    bool windowSeen = false;
    while (profile.program.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
        windowSeen = windowSeen || windowShown(MainTitle);
        profile.program.waitForFinished(500);
    }
    QCOMPARE(profile.program.state(), QProcess::NotRunning);
    // The waits ran out rather than ending early (timers may fire a little early).
    QVERIFY2(clock.elapsed() >= 20000, "the check and its pause ran their course");
    QCOMPARE(profile.program.exitCode(), 0);
    QVERIFY(!windowSeen);
    QVERIFY(profile.recorded());
}

void TestLibraryProgram::saveReachesTheServer()
{
    const QString remoteFolder = QStringLiteral("/var/www/html/test-brx-lib/");
    SftpServerPeer server(QStringLiteral("127.0.0.43"), remoteFolder, QStringLiteral("normal"));
    QVERIFY(server.isValid());
    const QPair<QByteArray, QByteArray> pair = freshSealPair();
    QCOMPARE(pair.first.size(), 64);
    Profile profile(QJsonObject{{"library-upload-host", "127.0.0.43"},
                                {"library-upload-client", standIn()},
                                {"library-upload-host-key", server.hostKeyFingerprint},
                                {"library-upload-key-file", server.clientKey},
                                {"library-index-upload-port", int(server.port)},
                                {"seal-public-key", QString::fromLatin1(pair.first)},
                                {"seal-secret-key", QString::fromLatin1(pair.second)}});
    // The program's library, sealed for the profile's pair by the peer:
    // one machine entry at index version 13.
    const QString libraryFolder = profile.root.filePath("data/Ostrik/Tar-Vel/library-app");
    const QString entryUuid = QStringLiteral("ASNFZ4mrze8BI0VniavN7w==");
    const QJsonObject library{{"version", 13},
                              {"index-names", QJsonArray{"local.tlib"}},
                              {"entries", QJsonArray{QJsonObject{{"uuid", entryUuid},
                                                                 {"libtype", "machinelib"},
                                                                 {"version", 2},
                                                                 {"name", "Fly bar winch"},
                                                                 {"id", 7},
                                                                 {"locked", false}}}}};
    QByteArray written;
    QString error;
    QVERIFY2(KxzipPeer::run({"write-library", "--folder", libraryFolder},
                            QJsonDocument(library).toJson(QJsonDocument::Compact), pair.first, {}, &written,
                            &error),
             qPrintable(error));
    profile.start("The host key is not cached for this server\r\n", false);
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(MainTitle), 60000);
    QTest::qWait(500);
    // "Save to Local Copy", the window's one red button, found on the
    // display and clicked as the operator does.
    QVERIFY(grab("library_program_window_before_save"));
    const QPoint save = redButtonCentre(
        QImage(qEnvironmentVariable("TARVEL_SCREENSHOT_DIR") + "/library_program_window_before_save.png"));
    QVERIFY(!save.isNull());
    QProcess click;
    click.start(QStringLiteral("xdotool"),
                {"mousemove", QString::number(save.x()), QString::number(save.y()), "click", "1"});
    QVERIFY(click.waitForFinished(30000));
    // A save writes both index files; each is uploaded whole.
    const QStringList names{"lib.tlib", "local.tlib"};
    QTRY_COMPARE_WITH_TIMEOUT(server.remoteNames(), names, 60000);
    for (const QString &name : names) {
        QString local;
        QDirIterator it(profile.root.path(), {name}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext() && local.isEmpty()) {
            const QString path = it.next();
            if (path.contains(QLatin1String("library-app")))
                local = path;
        }
        QVERIFY2(!local.isEmpty(), qPrintable(name));
        QFile localFile(local), remoteFile(server.remoteFile(name));
        QVERIFY(localFile.open(QIODevice::ReadOnly) && remoteFile.open(QIODevice::ReadOnly));
        QTRY_COMPARE_WITH_TIMEOUT(remoteFile.readAll(), localFile.readAll(), 1000);
    }
    // The uploaded index files open, with the profile's key pair, in an
    // independent reader to the library's index: the same as the program's
    // own folder, naming the entry it loaded.
    const QJsonObject remote = peerReadLibrary(server.root() + remoteFolder, pair);
    const QJsonObject local = peerReadLibrary(libraryFolder, pair);
    QVERIFY(!remote.isEmpty() && !local.isEmpty());
    QVERIFY(remote.value("all-sealed").toBool());
    for (const char *index : {"online", "local"}) {
        QVERIFY2(remote.value(index).isObject(), index);
        QCOMPARE(remote.value(index), local.value(index));
    }
    const QJsonObject online = remote.value("online").toObject();
    QCOMPARE(online.value("version").toInt(), 13);
    const QJsonArray machines = online.value("machinelib").toArray();
    QCOMPARE(machines.size(), 1);
    QCOMPARE(machines.first().toObject().value("uuid").toString(), entryUuid);
    QCOMPARE(machines.first().toObject().value("version").toInt(), 2);
    QCOMPARE(local.value("entries").toObject().size(), 1);

    ::kill(pid_t(profile.program.processId()), SIGTERM);
    QVERIFY(profile.program.waitForFinished(60000));
    QCOMPARE(profile.program.exitCode(), 0);
}

QTEST_MAIN(TestLibraryProgram)
#include "tst_libraryprogram.moc"
