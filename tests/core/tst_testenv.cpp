/*
 * Checks that the test process has its own home folder and can obtain a port number.
 */
#include <QtTest>

#include "framework/testenv.h"

// The test environment itself: private folders and loopback-only network.
class TestEnvTest : public QObject
{
    Q_OBJECT
private slots:
    void homeIsPrivate()
    {
        const QByteArray home = qgetenv("HOME");
        QVERIFY(home.contains("tarvel-test."));
        // Both folders must share one parent: HOME is cut at its last slash.
        QVERIFY(qgetenv("XDG_CONFIG_HOME").startsWith(home.left(home.lastIndexOf('/'))));
    }
    void loopbackPortIsFree() { QVERIFY(TestEnv::freeTcpPort() > 0); }
};

QTEST_GUILESS_MAIN(TestEnvTest)
#include "tst_testenv.moc"
