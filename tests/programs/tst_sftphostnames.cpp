// test-labels: integration
// test-libs: tarvel_program_library
// test-timeout: 300
#include <QtTest>

#include "framework/privatehosts.h"
#include "framework/sftpserverpeer.h"
#include "uploadermanager.h"

#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

// The library upload given a host name whose first address refuses
// (localhost as a stock Debian hosts file has it: ::1 first, the server on
// 127.0.0.1 only): the upload goes on to the next address. The test has
// its own hosts file (framework/privatehosts.h).
class SftpHostNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void nextAddressAfterRefusal_data() { PrivateHosts::addRefusingFirstRows(); }
    void nextAddressAfterRefusal()
    {
        TARVEL_FETCH_REFUSING_FIRST();
        const QString folder = QStringLiteral("/srv/library/");
        SftpServerPeer server(accepting, folder, QStringLiteral("normal"));
        QVERIFY(server.isValid());
        QTemporaryDir local;
        const QString path = local.filePath(QStringLiteral("named.tlib"));
        {
            QSaveFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("index by name");
            QVERIFY(file.commit());
        }

        SftpTarget target;
        target.host = name;
        target.port = server.port;
        target.folder = folder;
        target.user = QStringLiteral("administrator");
        target.hostKey = server.hostKeyFingerprint;
        target.keyFile = server.clientKey;
        target.connectTimeoutMs = 3000;
        UploaderManager manager;
        manager.setTarget(target);
        QSignalSpy done(&manager, &UploaderManager::done);
        manager.upload(path);
        QVERIFY(done.wait(60000));
        QCOMPARE(manager.error(), QNetworkReply::NoError);
        QFile uploaded(server.remoteFile(QStringLiteral("named.tlib")));
        QVERIFY(uploaded.open(QIODevice::ReadOnly));
        QCOMPARE(uploaded.readAll(), QByteArray("index by name"));
    }

    // No address of the name takes the connection: the upload fails as
    // refused, after trying them all.
    void everyAddressRefuses()
    {
        const auto entry = PrivateHosts::refusingFirstNames().constLast();
        TARVEL_REQUIRE_REFUSING_FIRST(entry);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress(entry.accepting), 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QTemporaryDir local;
        const QString path = local.filePath(QStringLiteral("named.tlib"));
        {
            QSaveFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("index");
            QVERIFY(file.commit());
        }
        SftpTarget target;
        target.host = entry.name;
        target.port = port;
        target.folder = QStringLiteral("/srv/library/");
        target.user = QStringLiteral("administrator");
        target.hostKey = QStringLiteral("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
        target.connectTimeoutMs = 3000;
        UploaderManager manager;
        manager.setTarget(target);
        QSignalSpy done(&manager, &UploaderManager::done);
        manager.upload(path);
        QVERIFY(done.wait(60000));
        QCOMPARE(manager.error(), QNetworkReply::ConnectionRefusedError);
    }
};

TARVEL_PRIVATE_HOSTS_MAIN(SftpHostNamesTest)

#include "tst_sftphostnames.moc"
