// test-labels: integration
#include <QtTest>

#include "framework/privatehosts.h"

#include <QHostAddress>
#include <QHostInfo>

namespace {
const char *const InnerVariable = "TARVEL_PRIVATE_HOSTS_INNER";
}

// The rows a host-name test has, run by PrivateHostsTest in processes of
// their own: each name's first address is the refusing one, the accepting
// one follows.
class PrivateHostsRows : public QObject
{
    Q_OBJECT

private slots:
    void namesResolveFromThePrivateFile_data() { PrivateHosts::addRefusingFirstRows(); }
    void namesResolveFromThePrivateFile()
    {
        TARVEL_FETCH_REFUSING_FIRST();
        const QList<QHostAddress> addresses = QHostInfo::fromName(name).addresses();
        QVERIFY(!addresses.isEmpty());
        QCOMPARE(addresses.constFirst(), QHostAddress(refusing));
        QVERIFY(addresses.contains(QHostAddress(accepting)));
    }
};

// The private hosts file of the host-name tests: its names resolve from it,
// also for an ordinary user (who makes it inside a user namespace of its
// own), and where it cannot be put in place a row fails under CI and skips
// elsewhere, saying how to run it. The rows run in a process of their own
// (each installs its own file, as a host-name test does): as this test
// runs, or in a child user namespace, unmapped (no namespace of any kind
// can be made there) or with the user mapped to an ordinary uid (not root).
class PrivateHostsTest : public QObject
{
    Q_OBJECT

private slots:
    void rowsWhereTheFileCannotBePlaced_data()
    {
        QTest::addColumn<QStringList>("namespaceArguments");
        QTest::addColumn<bool>("ci");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("says");
        const QStringList unmapped{QStringLiteral("--user")};
        const QStringList ordinaryUser{QStringLiteral("--map-user=4242"), QStringLiteral("--map-group=4242")};
        const QString allPass = QStringLiteral("Totals: 4 passed, 0 failed, 0 skipped");
        QTest::newRow("as the tests run here, CI") << QStringList() << true << true << true << allPass;
        QTest::newRow("no namespace can be made, CI: the rows fail")
            << unmapped << true << false << false << "cannot run under CI: no private hosts file (unshare of";
        QTest::newRow("no namespace can be made: the rows skip and say how to run them")
            << unmapped << false << false << true << "to run it, run it through scripts/test.sh";
        QTest::newRow("an ordinary user, CI: the rows run")
            << ordinaryUser << true << true << true << allPass;
        QTest::newRow("an ordinary user: the rows run") << ordinaryUser << false << true << true << allPass;
    }
    void rowsWhereTheFileCannotBePlaced()
    {
        QFETCH(QStringList, namespaceArguments);
        QFETCH(bool, ci);
        QFETCH(bool, runs);
        QFETCH(bool, succeeds);
        QFETCH(QString, says);
        if (!namespaceArguments.isEmpty()) {
            QProcess probe;
            probe.setProcessChannelMode(QProcess::MergedChannels);
            probe.start(QStringLiteral("unshare"), namespaceArguments + QStringList{QStringLiteral("true")});
            QVERIFY(probe.waitForFinished(60000));
            if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
                QSKIP(qPrintable(QStringLiteral("no child user namespace can be made here: %1")
                                     .arg(QString::fromLocal8Bit(probe.readAll()).trimmed())));
        }

        QProcess rows;
        rows.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(InnerVariable), QStringLiteral("1"));
        if (ci)
            environment.insert(QStringLiteral("CI"), QStringLiteral("true"));
        else
            environment.remove(QStringLiteral("CI"));
        rows.setProcessEnvironment(environment);
        const QStringList test{QCoreApplication::applicationFilePath(),
                               QStringLiteral("namesResolveFromThePrivateFile")};
        if (namespaceArguments.isEmpty())
            rows.start(test.first(), test.mid(1));
        else
            rows.start(QStringLiteral("unshare"),
                       namespaceArguments + QStringList{QStringLiteral("--")} + test);
        QVERIFY(rows.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(rows.readAll());
        QVERIFY2(rows.exitStatus() == QProcess::NormalExit, qPrintable(output));
        // A machine whose resolver cannot show the fault (no IPv6 loopback)
        // is told by the rows' own rule.
        if (runs && output.contains(QStringLiteral("the resolver gives"))) {
            const QString why =
                output.section(QStringLiteral("the resolver gives"), 1).section(QLatin1Char('\n'), 0, 0);
            if (qgetenv("CI") == "true")
                QFAIL(qPrintable(QStringLiteral("cannot run under CI: the resolver gives") + why));
            QSKIP(qPrintable(QStringLiteral("the resolver gives") + why));
        }
        QVERIFY2(output.contains(says), qPrintable(output));
        QVERIFY2((rows.exitCode() == 0) == succeeds, qPrintable(output));
        QCOMPARE(
            output.contains(QStringLiteral("PASS   : PrivateHostsRows::namesResolveFromThePrivateFile(")),
            runs);
    }
};

// The rows (with their hosts file, installed before any thread starts) in a
// process started with InnerVariable set, PrivateHostsTest otherwise.
int main(int argc, char *argv[])
{
    const bool inner = qgetenv(InnerVariable) == "1";
    if (inner) {
        QString hostsError;
        PrivateHosts::install(PrivateHosts::testContents(), &hostsError);
    }
    QCoreApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    if (inner) {
        PrivateHostsRows rows;
        return QTest::qExec(&rows, argc, argv);
    }
    PrivateHostsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_privatehosts.moc"
