// test-labels: integration
// test-libs: tarvel_app
#include <QtTest>

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "comms/intercom/radioclientconnection.h"
#include "comms/intercom/radiocredentials.h"
#include "core/appproperties.h"
#include "framework/loopbackshowserver.h"
#include "framework/privatehosts.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QTcpServer>

#include <memory>

// The show link's client and the intercom client given a host name whose
// first address refuses (localhost as a stock Debian hosts file has it: ::1
// first, the server on 127.0.0.1 only; the link address's default is
// localhost): each goes on to the next address. The test has its own hosts
// file (framework/privatehosts.h).
class LinkHostNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void nextAddressAfterRefusal_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusing");
        QTest::addColumn<QString>("accepting");
        for (const QString &client : {QStringLiteral("show link"), QStringLiteral("intercom")}) {
            for (const auto &entry : PrivateHosts::refusingFirstNames())
                QTest::addRow("%s, %s", qPrintable(client), qPrintable(entry.name))
                    << client << entry.name << entry.refusing << entry.accepting;
        }
    }
    void nextAddressAfterRefusal()
    {
        QFETCH(QString, client);
        TARVEL_FETCH_REFUSING_FIRST();
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(accepting), 0));
        QSignalSpy accepted(&server, &QTcpServer::newConnection);

        AppProperties settings;
        settings.setLinkIp(name);
        Access access(&settings, true);
        AppData appData(&access);
        ShowData mirror(ShowData::FrontEnd, settings.appId());
        std::unique_ptr<ClientBRX> link;
        std::unique_ptr<RadioClientConnection> intercom;
        if (client == QLatin1String("show link")) {
            link = std::make_unique<ClientBRX>(
                &mirror, &settings, &appData, nullptr,
                loopbackClientOptions(QHostAddress(accepting), server.serverPort()));
            QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 15000);
        } else {
            RadioClientConnection::Options options;
            options.followLinkIp = true;
            options.port = server.serverPort();
            options.retryMs = 100;
            intercom = std::make_unique<RadioClientConnection>(&settings,
                                                               std::make_shared<RadioCredentials>(), options);
            intercom->connectTo(QString());
            QTRY_VERIFY_WITH_TIMEOUT(intercom->isConnected(), 15000);
        }
        QVERIFY(accepted.count() >= 1);
    }
};

TARVEL_PRIVATE_HOSTS_MAIN(LinkHostNamesTest)

#include "tst_linkhostnames.moc"
