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

    void nextAddressAfterRefusal_data() { PrivateHosts::addRefusingFirstRows(); }
    void nextAddressAfterRefusal()
    {
        TARVEL_FETCH_REFUSING_FIRST();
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
