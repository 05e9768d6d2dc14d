/*
 * Exercises the common start-up code from outside, through the process environment, the
 * application object and lock files on disk. Two data tables drive the larger cases: one turns
 * environment text into addresses, ports and a timeout, the other pairs a program variant with a
 * lock that is already held. Environment variables belong to the whole process, so cleanup()
 * unsets the endpoint variables after each row and the lock case puts TMPDIR back itself. The font
 * and icon case needs the application object that the test's main function creates.
 */
#include <QtTest>

#include "app/programstart.h"
#include "app/programvariant.h"

#include <QFont>
#include <QFontInfo>
#include <QIcon>
#include <QLockFile>
#include <QScopeGuard>
#include <QTemporaryDir>

// Lets a ProgramVariant travel through a test data column, which stores its values by meta type.
// It has to stand at global scope and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(ProgramVariant)

// The start shared by the three programs: the test environment read into
// endpoints, the fonts and the window icon, the single-instance locks.
class ProgramStartTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every data row, also after a failed one, so a value set for one row cannot leak
    // into the next.
    void cleanup()
    {
        for (const char *name : {"TARVEL_SERVER_LISTEN", "TARVEL_SERVER_ANNOUNCE", "TARVEL_ARTNET_PORT",
                                 "TARVEL_READY_TIMEOUT_MS"})
            qunsetenv(name);
    }

    // A value that parses moves its socket; anything else leaves the
    // production default.
    void endpointsFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("listen");
        QTest::addColumn<QByteArray>("artNet");
        QTest::addColumn<QByteArray>("timeout");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("artNetPort");
        QTest::addColumn<int>("timeoutMs");
        // A null QByteArray means that the variable is not set at all. In the address column "any"
        // stands for QHostAddress::Any.
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << "any" << 1025 << 6454
                                     << 120000;
        QTest::newRow("all moved") << QByteArray("127.0.32.40:4100") << QByteArray("4101")
                                   << QByteArray("9000") << "127.0.32.40" << 4100 << 4101 << 9000;
        // A listen value without a port is refused as a whole: the address falls back to any as
        // well, although it is valid by itself. Zero and negative numbers count as unusable too.
        QTest::newRow("no port") << QByteArray("127.0.32.40") << QByteArray("0") << QByteArray("-5") << "any"
                                 << 1025 << 6454 << 120000;
        // 70000 exceeds 65535, the largest 16-bit port. A bare cast to quint16 would turn it into
        // 4464, so the range has to be checked before narrowing.
        QTest::newRow("port too large") << QByteArray("127.0.32.40:70000") << QByteArray("70000")
                                        << QByteArray("soon") << "any" << 1025 << 6454 << 120000;
        // A host name is not looked up, and its valid port 1026 is not kept either. The timeout
        // here is empty but not null, so the variable does get set, to empty text.
        QTest::newRow("not an address") << QByteArray("stage:1026") << QByteArray("x") << QByteArray("")
                                        << "any" << 1025 << 6454 << 120000;
    }
    void endpointsFromTheEnvironment()
    {
        QFETCH(QByteArray, listen);
        QFETCH(QByteArray, artNet);
        QFETCH(QByteArray, timeout);
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(int, artNetPort);
        QFETCH(int, timeoutMs);
        // Tests isNull() and not isEmpty(), which keeps an unset variable apart from one set to
        // empty text.
        if (!listen.isNull())
            qputenv("TARVEL_SERVER_LISTEN", listen);
        if (!artNet.isNull())
            qputenv("TARVEL_ARTNET_PORT", artNet);
        if (!timeout.isNull())
            qputenv("TARVEL_READY_TIMEOUT_MS", timeout);
        const ProgramStart::Endpoints endpoints = ProgramStart::endpointsFromEnvironment();
        // "any" needs a branch of its own, because QHostAddress built from that word would be a
        // null address.
        QCOMPARE(endpoints.showAddress,
                 address == "any" ? QHostAddress(QHostAddress::Any) : QHostAddress(address));
        QCOMPARE(int(endpoints.showPort), port);
        QCOMPARE(int(endpoints.artNetPort), artNetPort);
        QCOMPARE(endpoints.readyTimeoutMs, timeoutMs);
        QCOMPARE(endpoints.announceAddress, QHostAddress(QHostAddress::Broadcast));
    }

    // "Digital-7 Mono" is drawn with the seven-segment family of the
    // system; the window icon is the program's own.
    void fontsAndIcon()
    {
        // Has to come first: the names, the window icon and the font substitution checked below
        // are all read back from global application state.
        ProgramStart::afterApplication();
        QCOMPARE(QCoreApplication::organizationName(), QString("Ostrik"));
        QCOMPARE(QCoreApplication::applicationName(), QString("Tar-Vel"));
        QVERIFY(!QGuiApplication::windowIcon().isNull());
        // value(0) gives an invalid size when the icon has none, so the comparison fails cleanly
        // instead of reading past the end of the list.
        QCOMPARE(QGuiApplication::windowIcon().availableSizes().value(0), QSize(64, 64));
        const QString substitute = ProgramStart::digitalFontSubstitute();
        QCOMPARE(substitute, QString("DSEG7 Classic"));
        // Both sides are lower-cased, so a difference in case alone does not fail the check.
        QCOMPARE(QFont::substitute("Digital-7 Mono").toLower(), substitute.toLower());
        // QFontInfo describes the font that was actually matched, so this checks more than the
        // substitution table: the seven-segment family must be installed on the system.
        const QFontInfo drawn(QFont("Digital-7 Mono", 20));
        QVERIFY2(drawn.family().startsWith("DSEG7"), qPrintable(drawn.family()));
    }

    void offscreenHasNoDisplay() { QVERIFY(!ProgramStart::hasDisplay()); }

    // Each program takes its own single-instance locks, the front end's
    // before the back end's, and stops at the first one another instance
    // holds.
    void instanceLocks_data()
    {
        QTest::addColumn<ProgramVariant>("variant");
        QTest::addColumn<QString>("held"); // lock another instance holds
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("front"); // held by the program afterwards
        QTest::addColumn<bool>("back");
        QTest::newRow("all-in-one") << ProgramVariant::AllInOne << "" << true << true << true;
        QTest::newRow("client") << ProgramVariant::Client << "" << true << true << false;
        QTest::newRow("server") << ProgramVariant::Server << "" << true << false << true;
        QTest::newRow("all-in-one, front held")
            << ProgramVariant::AllInOne << "front" << false << false << false;
        // The front lock is taken first and stays in the result when the back lock then fails, so
        // the call reports failure with front still held.
        QTest::newRow("all-in-one, back held")
            << ProgramVariant::AllInOne << "back" << false << true << false;
        QTest::newRow("client, front held") << ProgramVariant::Client << "front" << false << false << false;
        // Client and server use different locks, so one of each can run side by side on the same
        // machine.
        QTest::newRow("client beside a server") << ProgramVariant::Client << "back" << true << true << false;
        QTest::newRow("server beside a client") << ProgramVariant::Server << "front" << true << false << true;
        QTest::newRow("server, back held") << ProgramVariant::Server << "back" << false << false << false;
    }
    void instanceLocks()
    {
        QFETCH(ProgramVariant, variant);
        QFETCH(QString, held);
        QFETCH(bool, taken);
        QFETCH(bool, front);
        QFETCH(bool, back);
        // Declared first and therefore destroyed last: the locks are released and TMPDIR is
        // restored before the folder is removed.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The lock files go to the temporary folder: this case's own.
        const QByteArray oldTemp = qgetenv("TMPDIR");
        // Remembers whether the variable existed, so that an unset TMPDIR is unset again
        // afterwards and not left as empty text.
        const bool tempSet = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        // A guard, because a failed check returns early and would otherwise leave TMPDIR pointing
        // to a deleted folder for the rows that follow.
        const auto restoreTemp = qScopeGuard([&] {
            if (tempSet)
                qputenv("TMPDIR", oldTemp);
            else
                qunsetenv("TMPDIR");
        });
        // Makes sure that the code under test uses the folder of this case; otherwise the lock
        // files below would be looked for in the wrong place.
        QCOMPARE(ProgramStart::tempFolder(), dir.path());
        // With nothing held this names the back lock, but it does no harm: a QLockFile creates its
        // file only when it locks.
        QLockFile other(dir.path() + QLatin1String(held == "front" ? ProgramStart::FrontLockName
                                                                   : ProgramStart::BackLockName));
        if (!held.isEmpty())
            QVERIFY(other.tryLock(0));
        ProgramStart::InstanceLocks locks;
        const bool ok = ProgramStart::lockInstances(variant, &locks);
        QCOMPARE(ok, taken);
        // The pointer is tested first because a lock that the variant does not use, or did not get
        // to, may be null.
        QCOMPARE(locks.front && locks.front->isLocked(), front);
        QCOMPARE(locks.back && locks.back->isLocked(), back);
        // A lock file exists exactly while someone holds it. For an all-in-one start with the
        // front held, this also shows that the back lock was never tried, since its file must be
        // missing.
        QCOMPARE(QFile::exists(dir.path() + QLatin1String(ProgramStart::FrontLockName)),
                 front || held == "front");
        QCOMPARE(QFile::exists(dir.path() + QLatin1String(ProgramStart::BackLockName)),
                 back || held == "back");
    }
};

QTEST_MAIN(ProgramStartTest)
#include "tst_programstart.moc"
