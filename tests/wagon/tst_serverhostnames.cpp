// test-labels: integration
#include <QtTest>

#include "framework/privatehosts.h"
#include "framework/wagonserverpeer.h"
#include "wagon/dkclientservercommunication.h"
#include "wagon/dkserverconnection.h"

#include <memory>

using KX::DKClientServerCommunication;
using KX::DKServerConnection;

// The wagon server connection given a host name whose first address
// refuses (localhost as a stock Debian hosts file has it: ::1 first, the
// server on 127.0.0.1 only): the TCP link goes on to the next address, and
// the datagrams go where the link went, so the client registers. The test
// has its own hosts file (framework/privatehosts.h).
class ServerHostNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("wagon-test-desk")); }

    void registersOnTheAddressReached_data() { PrivateHosts::addRefusingFirstRows(); }
    void registersOnTheAddressReached()
    {
        TARVEL_FETCH_REFUSING_FIRST();
        WagonServerPeer peer;
        QString error;
        QVERIFY2(peer.start(accepting, &error), qPrintable(error));
        auto communication = std::make_unique<DKClientServerCommunication>();
        DKServerConnection *master = communication->masterConnection();
        master->connectToServer(name, peer.udpPort(), peer.tcpPort());
        // The registration request is a datagram; its answer comes back to
        // the address it was sent to.
        QTRY_COMPARE_WITH_TIMEOUT(master->state(), DKServerConnection::Registered, 30000);
        QVERIFY(!peer.requests(QStringLiteral("register_client_req")).isEmpty());
        master->disconnectFromServer();
    }
};

TARVEL_PRIVATE_HOSTS_MAIN(ServerHostNamesTest)

#include "tst_serverhostnames.moc"
