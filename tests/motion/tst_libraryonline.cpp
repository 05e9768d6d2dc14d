// test-labels: integration
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/systemconfig.h"
#include "core/utils.h"
#include "framework/kxzippeer.h"
#include "framework/libraryserver.h"
#include "motion/library/downloadmanager.h"
#include "motion/library/library.h"

namespace {

QJsonObject entryJson(const char *libtype, const QUuid &uuid, int version, const QString &name,
                      bool locked = false)
{
    return QJsonObject{{"uuid", Utils::uuidToText(uuid)},
                       {"libtype", QLatin1String(libtype)},
                       {"version", version},
                       {"name", name},
                       {"id", 0},
                       {"locked", locked}};
}

QStringList names(const Library &library, int type)
{
    QStringList list;
    for (const OneLib *entry : library.libsOfType(type))
        list.append(entry->name());
    return list;
}

// The online library of the tests: three IO entries under the index
// version 12, written sealed by the independent peer; the server publishes
// its entries locked.
struct OnlineLibrary
{
    QTemporaryDir root;
    QUuid same = QUuid::createUuid();    // version 2 here and locally
    QUuid newer = QUuid::createUuid();   // version 3 here, 1 locally
    QUuid missing = QUuid::createUuid(); // only here
    bool write(QString *error)
    {
        const QJsonObject content{
            {"version", 12},
            {"entries", QJsonArray{entryJson("iolib", same, 2, "Same online", true),
                                   entryJson("iolib", newer, 3, "Newer online", true),
                                   entryJson("iolib", missing, 1, "Only online", true)}}};
        QByteArray out;
        return KxzipPeer::run({"write-library", "--folder", root.path() + "/library-app"},
                              QJsonDocument(content).toJson(QJsonDocument::Compact),
                              SystemConfig::global().sealPublicKeyHex(), {}, &out, error);
    }
};

void configureServer(const QString &baseUrl)
{
    SystemConfig config;
    QVERIFY(config.applyJson(QJsonDocument(QJsonObject{{"library-server-url", baseUrl}}).toJson(), "test"));
    SystemConfig::setGlobal(config);
}

// A local library (saved with no server configured): "same" at version 2,
// "newer" at version 1.
void saveLocalLibrary(const OnlineLibrary &online)
{
    SystemConfig::setGlobal(SystemConfig());
    Library library;
    library.importJsonArray({entryJson("iolib", online.same, 2, "Same local"),
                             entryJson("iolib", online.newer, 1, "Older local")});
    QVERIFY(library.saveLocal());
}

QString entryRequest(const QUuid &uuid)
{
    return "GET /library-app" + OneLib::entryPath(OneLib::IOLib, uuid);
}

} // namespace

// The online library against a library server of our own on loopback.
class LibraryOnlineTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QDir(Library::dataLocation()).removeRecursively();
        SystemConfig::setGlobal(SystemConfig());
    }
    void cleanup()
    {
        SystemConfig::setGlobal(SystemConfig());
        QDir(Library::dataLocation()).removeRecursively();
    }

    // No base URL: nothing is ever requested.
    void noBaseUrlSendsNothing()
    {
        OnlineLibrary online;
        QString error;
        QVERIFY2(online.write(&error), qPrintable(error));
        LibraryServer server(online.root.path());
        QVERIFY2(server.start(&error), qPrintable(error));
        Library library; // start-up: empty, so it would download
        library.checkOnlineVersion();
        library.downloadOnlineLibrary();
        QTest::qWait(500);
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(library.downloadManager()->inFlight(), 0);
    }

    // A check takes the online version from the index in one request, and
    // the batch ends with a local save.
    void checkSetsOnlineVersion()
    {
        OnlineLibrary online;
        QString error;
        QVERIFY2(online.write(&error), qPrintable(error));
        saveLocalLibrary(online);
        LibraryServer server(online.root.path());
        QVERIFY2(server.start(&error), qPrintable(error));
        configureServer(server.baseUrl());

        Library library; // start-up: a local library, so a check
        QSignalSpy onlineChanged(&library, &Library::onlineVersionChanged);
        QSignalSpy written(&library, &Library::indexWritten);
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 20000);
        QCOMPARE(onlineChanged.count(), 1);
        QCOMPARE(library.onlineVersion(), 12);
        QCOMPARE(server.requests(), QStringList{"GET /library-app/lib.tlib"});
        QCOMPARE(names(library, OneLib::IOLib), (QStringList{"Same local", "Older local"}));
        QVERIFY(library.localVersion() != 12);
    }

    // A download fetches only the entries whose version differs, locks
    // them, and ends with the index's version, saved.
    void downloadFetchesDifferingEntries()
    {
        OnlineLibrary online;
        QString error;
        QVERIFY2(online.write(&error), qPrintable(error));
        saveLocalLibrary(online);
        LibraryServer server(online.root.path());
        QVERIFY2(server.start(&error), qPrintable(error));
        configureServer(server.baseUrl());
        Library library;
        QSignalSpy written(&library, &Library::indexWritten);
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 20000); // the start-up check

        QSignalSpy empty(library.downloadManager(), &DownloadManager::emptyQue);
        library.downloadOnlineLibrary();
        QVERIFY(empty.wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 4, 20000);
        QCOMPARE(empty.count(), 1);
        QStringList requests = server.requests().mid(1);
        QCOMPARE(requests.takeFirst(), QStringLiteral("GET /library-app/lib.tlib"));
        requests.sort();
        QStringList expected{entryRequest(online.newer), entryRequest(online.missing)};
        expected.sort();
        QCOMPARE(requests, expected);
        QCOMPARE(names(library, OneLib::IOLib), (QStringList{"Same local", "Newer online", "Only online"}));
        const QList<OneLib *> entries = library.libsOfType(OneLib::IOLib);
        QVERIFY(!entries.at(0)->isLocked());
        QVERIFY(entries.at(1)->isLocked());
        QVERIFY(entries.at(2)->isLocked());
        QCOMPARE(library.localVersion(), 12);

        // What was saved reads back: a new library holds the same.
        SystemConfig::setGlobal(SystemConfig());
        Library again;
        QCOMPARE(names(again, OneLib::IOLib), (QStringList{"Same local", "Newer online", "Only online"}));
        QCOMPARE(again.localVersion(), 12);
    }

    // Redirections, missing files and TLS errors are logged; nothing
    // changes, and the batch still ends with a save.
    void failuresLogged_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QStringList>("texts"); // prefixes, in order
        QTest::newRow("302") << 302 << false << QStringList{"Request was redirected.\n"};
        QTest::newRow("404") << 404 << false << QStringList{"Download of %1 failed: "};
        QTest::newRow("tls") << 0 << true << QStringList{"SSL error: ", "Download of %1 failed: "};
    }

    void failuresLogged()
    {
        QFETCH(int, status);
        QFETCH(bool, tls);
        QFETCH(QStringList, texts);
        OnlineLibrary online;
        QString error;
        QVERIFY2(online.write(&error), qPrintable(error));
        saveLocalLibrary(online);
        LibraryServer server(online.root.path());
        if (status)
            server.setStatus("/library-app/lib.tlib", status);
        QTemporaryDir certificates;
        if (tls)
            QVERIFY2(server.useTls(certificates.path(), &error), qPrintable(error));
        QVERIFY2(server.start(&error), qPrintable(error));
        configureServer(server.baseUrl());
        const QString url = Library::onlineIndexUrl();
        QVERIFY(url.startsWith(server.baseUrl()));

        Library library;
        QSignalSpy log(library.downloadManager(), &DownloadManager::log);
        QSignalSpy written(&library, &Library::indexWritten);
        library.downloadOnlineLibrary(); // joins the start-up check
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 20000);
        QStringList logged;
        for (const QList<QVariant> &args : qAsConst(log))
            logged.append(args.at(0).toString());
        QVERIFY2(!logged.isEmpty(), "nothing logged");
        QStringList wanted;
        for (const QString &text : texts)
            wanted.append(text.contains("%1") ? text.arg(url) : text);
        // Each request of the batch logs the texts in order.
        int at = 0;
        for (const QString &text : qAsConst(logged)) {
            if (at < wanted.size() && text.startsWith(wanted.at(at)))
                ++at;
            QVERIFY2(!text.contains("succeeded"), qPrintable(text));
            QVERIFY(text.endsWith('\n'));
        }
        QVERIFY2(at == wanted.size(), qPrintable(logged.join('|')));
        QCOMPARE(library.onlineVersion(), 0);
        QCOMPARE(names(library, OneLib::IOLib), (QStringList{"Same local", "Older local"}));
        QVERIFY(server.requests().size() <= 2);
        for (const QString &request : server.requests())
            QCOMPARE(request, QStringLiteral("GET /library-app/lib.tlib")); // the redirection is not followed
    }

    // A batch ends only when its last file has finished: a stalled entry
    // file holds the save back until its request fails.
    void stalledFileHoldsTheBatch()
    {
        OnlineLibrary online;
        QString error;
        QVERIFY2(online.write(&error), qPrintable(error));
        LibraryServer server(online.root.path());
        server.stall("/library-app" + OneLib::entryPath(OneLib::IOLib, online.missing));
        QVERIFY2(server.start(&error), qPrintable(error));
        configureServer(server.baseUrl());
        Library library; // empty: downloads the whole online library
        QSignalSpy written(&library, &Library::indexWritten);
        QSignalSpy empty(library.downloadManager(), &DownloadManager::emptyQue);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 4, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(library.downloadManager()->inFlight(), 1, 20000);
        QTest::qWait(300);
        QCOMPARE(empty.count(), 0);
        QCOMPARE(written.count(), 0);
        server.stop();
        QVERIFY(empty.wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 20000);
        // The stalled entry stays locked and empty; the others arrived.
        const QList<OneLib *> entries = library.libsOfType(OneLib::IOLib);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(2)->version(), int(OneLib::NoVersion));
        QVERIFY(entries.at(2)->isLocked());
        QCOMPARE(entries.at(0)->name(), QStringLiteral("Same online"));
    }
};

QTEST_GUILESS_MAIN(LibraryOnlineTest)
#include "tst_libraryonline.moc"
