// test-labels: integration
#include <QtTest>

#include "framework/wagonserverpeer.h"
#include "wagonmanager/managerrecorder.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

// This address differs from the ones in the other two test programs here, so peers of several
// programs can listen at the same time without meeting.
const QString hostPeerAddress = QStringLiteral("127.0.56.31");

// The path starts at the folder of the test executable, not at the working directory, so it holds
// wherever the test is started from but depends on the layout of the build tree.
QString libraryPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/wagon/libDornbeckBRX.so");
}

// Failure and silence look the same to the caller: a program that does not start, runs past 60
// seconds, crashes or exits with a non-zero code gives an empty array. Callers that look for the
// absence of a text must first check that there is output at all.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The names of the symbols a library defines and exports.
QStringList definedSymbols(const QString &library)
{
    QStringList out;
    const QByteArray text =
        run(QStringLiteral("nm"), {QStringLiteral("-DC"), QStringLiteral("--defined-only"), library});
    // For a line such as "0000000000001234 T KX::WagonManager::loadFromJsonFile(QString)" the
    // spaces are found at 16 and 18, and the name is taken from 19 on. Looking for just two spaces
    // keeps names whole that contain spaces themselves, as demangled signatures do.
    for (const QByteArray &line : text.split('\n')) {
        // "<address> <kind> <name>"
        const QByteArray simplified = line.simplified();
        const int first = simplified.indexOf(' ');
        const int second = first < 0 ? -1 : simplified.indexOf(' ', first + 1);
        // The empty piece after the last newline has no second space and is skipped here.
        if (second > 0)
            out << QString::fromUtf8(simplified.mid(second + 1));
    }
    return out;
}

} // namespace

// The wagon manager library as a host program sees it: what it exports,
// what it links, and a program that links only it against the scripted
// wagon server.
class ManagerHostTest : public QObject
{
    Q_OBJECT

private slots:
    // Of the library's own classes only the manager is exported; none of
    // the client classes, protocol messages or schema tables is.
    void exportsOnlyTheManager()
    {
        const QStringList symbols = definedSymbols(libraryPath());
        // Without this check a failed nm would give an empty list, and the loop of forbidden names
        // below would pass without testing anything.
        QVERIFY(!symbols.isEmpty());
        QStringList manager;
        for (const QString &symbol : symbols) {
            QVERIFY2(!symbol.contains(QLatin1String("dornbeck::")), qPrintable(symbol));
            QVERIFY2(!symbol.contains(QLatin1String("descriptor_table_")), qPrintable(symbol));
            QVERIFY2(!symbol.contains(QLatin1String("DKServerConnection")), qPrintable(symbol));
            QVERIFY2(!symbol.contains(QLatin1String("DKWagon")), qPrintable(symbol));
            QVERIFY2(!symbol.contains(QLatin1String("DKClientServerCommunication")), qPrintable(symbol));
            QVERIFY2(!symbol.contains(QLatin1String("LogManager")), qPrintable(symbol));
            // The prefix need not be at the start: in "vtable for KX::WagonManager" it is at 11,
            // and the name is compared from there.
            const int at = symbol.indexOf(QLatin1String("KX::"));
            if (at >= 0) {
                QVERIFY2(symbol.mid(at).startsWith(QLatin1String("KX::WagonManager")), qPrintable(symbol));
                manager << symbol;
            }
        }
        // These are complete demangled signatures compared for equality, so changing a parameter
        // type or a const in the manager's interface fails the test.
        for (const char *member :
             {"KX::WagonManager::WagonManager(QObject*)", "KX::WagonManager::staticMetaObject",
              "KX::WagonManager::loadFromJsonFile(QString)", "KX::WagonManager::saveToJsonFile(QString)",
              "KX::WagonManager::wagonAdded(unsigned int, QJsonObject)",
              "KX::WagonManager::getWagonPosition(unsigned int, double&, double&, double&) const",
              "KX::WagonManager::saveJsonFile(QJsonObject const&, QString const&)"})
            QVERIFY2(manager.contains(QLatin1String(member)), member);
    }

    // The library does not load the client library.
    void linksNoClientLibrary()
    {
        const QByteArray dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-d"), libraryPath()});
        // Finding an entry here shows that readelf ran and gave its table; the negative check
        // after it would also hold for empty output.
        QVERIFY(dynamic.contains("(NEEDED)"));
        QVERIFY(!dynamic.contains("DKClientServerCommunication"));
    }

    // The host program receives the manager's signals from the server.
    void hostProgram()
    {
        WagonServerPeer peer;
        QString error;
        QVERIFY2(peer.start(hostPeerAddress, &error), qPrintable(error));
        // The script is complete before the host starts, so the answers are in place when it
        // connects.
        QVERIFY(peer.scriptAndSync(QStringLiteral("status wagons=4")));
        QVERIFY(peer.scriptAndSync(QStringLiteral("answer wagon_status_req confirm")));
        QVERIFY(peer.scriptAndSync(QStringLiteral("wagonstatus 4 x=12.5 y=-3 phi=1")));
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("settings.json"));
        // Called without an object: this process writes the settings but has no manager of its
        // own, and the signals come from the host program.
        QVERIFY(KX::WagonManager::saveJsonFile(
            ManagerSettings::settings(peer.host(), peer.udpPort(), peer.tcpPort()), settings));

        QProcess host;
        // The host's error output goes to the test's own, which keeps its text out of the lines
        // parsed below.
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/wagonmanager/tarvel_wagonmanager_host"),
                   {settings, QStringLiteral("120000")});
        QVERIFY(host.waitForStarted(30000));
        QByteArray output;
        // Output arrives in pieces, so it is collected and searched as a whole. The newlines
        // around the text make it match a complete line. An exit of the host also ends the wait,
        // as no further lines can come then.
        const bool done = ManagerRecorder::waitFor([&] {
            output += host.readAllStandardOutput();
            return output.contains("\nwagonMoved 4 12.5 -3 1\n") || host.state() == QProcess::NotRunning;
        });
        ::kill(pid_t(host.processId()), SIGTERM);
        QVERIFY(host.waitForFinished(30000));
        QVERIFY2(done, output.constData());
        const QList<QByteArray> lines = output.split('\n');
        QCOMPARE(lines.value(0), QByteArray("loaded true"));
        QVERIFY(lines.contains("connectedToServer"));
        QByteArray added;
        for (const QByteArray &line : lines) {
            // "wagonAdded 4 " has 13 characters, so the rest of the line is the JSON text of the
            // properties. If there are several such lines, the last one is used.
            if (line.startsWith("wagonAdded 4 "))
                added = line.mid(13);
        }
        QVERIFY2(!added.isEmpty(), output.constData());
        // Text that does not parse gives an empty object, which the two key checks below then
        // refuse.
        const QJsonObject properties = QJsonDocument::fromJson(added).object();
        QVERIFY(properties.contains(QStringLiteral("actualPosition")));
        QVERIFY(properties.contains(QStringLiteral("batteryVoltage")));
        // indexOf gives -1 for a missing line, which would count as earlier; the contains check on
        // "connectedToServer" above rules that out.
        QVERIFY(lines.indexOf("connectedToServer") < lines.indexOf("wagonAdded 4 " + added));
    }
};

QTEST_GUILESS_MAIN(ManagerHostTest)
#include "tst_managerhost.moc"
