// test-labels: integration
#include <QTcpServer>
#include <QtTest>

#include "framework/privatehosts.h"
#include "framework/testenv.h"
#include "io/iomodbus.h"

#include <memory>

// An IO device's Modbus TCP link given a host name whose first address
// refuses (localhost as a stock Debian hosts file has it: ::1 first, the
// device on 127.0.0.1 only): the link goes on to the next address. The test
// has its own hosts file (framework/privatehosts.h).
class IOModbusHostNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    void nextAddressAfterRefusal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusing");
        QTest::addColumn<QString>("accepting");
        for (const auto &entry : PrivateHosts::refusingFirstNames())
            QTest::newRow(qPrintable(entry.name)) << entry.name << entry.refusing << entry.accepting;
    }
    void nextAddressAfterRefusal()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusing);
        QFETCH(QString, accepting);
        TARVEL_REQUIRE_REFUSING_FIRST((PrivateHosts::RefusingFirst{name, refusing, accepting}));
        QTcpServer device;
        QVERIFY(device.listen(QHostAddress(accepting), 0));
        QSignalSpy accepted(&device, &QTcpServer::newConnection);
        IOModbus link(nullptr, name, device.serverPort(), 1, 25);
        QVERIFY(link.addRequest(QStringLiteral("A"), 1, 10, 4, 1, false, false));
        link.setActive(true);
        QVERIFY(accepted.wait(15000));
        link.stopThread();
    }
};

TARVEL_PRIVATE_HOSTS_MAIN(IOModbusHostNamesTest)

#include "tst_iomodbushostnames.moc"
