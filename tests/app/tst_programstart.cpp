#include <QtTest>

#include "app/programstart.h"

#include <QFont>
#include <QFontInfo>
#include <QIcon>

// The start shared by the three programs: the test environment read into
// endpoints, the fonts and the window icon.
class ProgramStartTest : public QObject
{
    Q_OBJECT
private slots:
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
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << "any" << 1025 << 6454
                                     << 120000;
        QTest::newRow("all moved") << QByteArray("127.0.32.40:4100") << QByteArray("4101")
                                   << QByteArray("9000") << "127.0.32.40" << 4100 << 4101 << 9000;
        QTest::newRow("no port") << QByteArray("127.0.32.40") << QByteArray("0") << QByteArray("-5") << "any"
                                 << 1025 << 6454 << 120000;
        QTest::newRow("port too large") << QByteArray("127.0.32.40:70000") << QByteArray("70000")
                                        << QByteArray("soon") << "any" << 1025 << 6454 << 120000;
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
        if (!listen.isNull())
            qputenv("TARVEL_SERVER_LISTEN", listen);
        if (!artNet.isNull())
            qputenv("TARVEL_ARTNET_PORT", artNet);
        if (!timeout.isNull())
            qputenv("TARVEL_READY_TIMEOUT_MS", timeout);
        const ProgramStart::Endpoints endpoints = ProgramStart::endpointsFromEnvironment();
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
        ProgramStart::afterApplication();
        QCOMPARE(QCoreApplication::organizationName(), QString("Ostrik"));
        QCOMPARE(QCoreApplication::applicationName(), QString("Tar-Vel"));
        QVERIFY(!QGuiApplication::windowIcon().isNull());
        QCOMPARE(QGuiApplication::windowIcon().availableSizes().value(0), QSize(64, 64));
        const QString substitute = ProgramStart::digitalFontSubstitute();
        QCOMPARE(substitute, QString("DSEG7 Classic"));
        QCOMPARE(QFont::substitute("Digital-7 Mono").toLower(), substitute.toLower());
        const QFontInfo drawn(QFont("Digital-7 Mono", 20));
        QVERIFY2(drawn.family().startsWith("DSEG7"), qPrintable(drawn.family()));
    }

    void offscreenHasNoDisplay() { QVERIFY(!ProgramStart::hasDisplay()); }
};

QTEST_MAIN(ProgramStartTest)
#include "tst_programstart.moc"
