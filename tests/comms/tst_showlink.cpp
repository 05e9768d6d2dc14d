// test-labels: integration slow
// test-timeout: 300
// test-libs: tarvel_app
#include <QtTest>

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "core/utils.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/rawshowclient.h"
#include "framework/showbackendprocess.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/items.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

// Connects front ends over loopback TCP to a back end that runs in a process of its own or on a
// worker thread, and judges by what their mirrors show. Each test has its own 127.0.15.x address.
// Nearly every result arrives through the event loop, so the checks poll with a timeout instead of
// comparing at once.
class ShowLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_settings.reset(new AppProperties); }
    void cleanupTestCase() { m_settings.reset(); }

    void mirrorsFollowABackEndProcess()
    {
        // Declared before the clients, so it is destroyed after them and they still have a peer
        // while they close.
        ShowBackEndProcess backEnd;
        QVERIFY(backEnd.start(QHostAddress("127.0.15.10"), 4));
        LoggedInClient designer(m_settings.get(), backEnd.address(), backEnd.port());
        LoggedInClient watcher(m_settings.get(), backEnd.address(), backEnd.port());
        designer.logIn("designer");
        watcher.logIn("viewer");
        for (LoggedInClient *front : {&designer, &watcher}) {
            QTRY_COMPARE_WITH_TIMEOUT(front->mirror->items()->devices()->size(), 4, 30000);
            // The login is answered asynchronously. Waiting for any level but NoAccess lets the
            // exact comparison below run without a timeout of its own.
            QTRY_VERIFY_WITH_TIMEOUT(front->access->accessType() != Access::NoAccess, 30000);
        }
        QCOMPARE(watcher.access->accessType(), Access::Viewer);

        const double start = designer.device(1)->position();
        // The target is 300 away, but the checks wait only for a change of more than 1: they prove
        // that motion reaches both mirrors, not that it finishes.
        designer.device(1)->move(QUuid(), start + 300, 1000, 2000, 2000, 0, true);
        for (LoggedInClient *front : {&designer, &watcher})
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(front->device(1)->position() - start) > 1, 30000);

        // A viewer's move is refused and changes nothing.
        const double held = watcher.device(2)->position();
        // Uses device 2 because device 1 may still be moving from the command above, which would
        // spoil the comparison with the held position.
        watcher.device(2)->move(QUuid(), held + 300, 1000, 2000, 2000, 0, true);
        // That nothing happens cannot be polled for, so a fixed second passes with the event loop
        // running. The designer's mirror is then checked, which a change local to the viewer's own
        // mirror would not reach.
        QTest::qWait(1000);
        QCOMPARE(designer.device(2)->position(), held);
    }

    void independentPythonClient()
    {
        ShowBackEndProcess backEnd;
        QVERIFY(backEnd.start(QHostAddress("127.0.15.11"), 2));
        // An empty summary stands for a script that did not start, ran past its time limit or
        // printed no JSON object as its last line.
        const QJsonObject summary = runPython(backEnd, "rigger", {});
        QVERIFY2(!summary.isEmpty(), "the Python client printed no summary");
        const QJsonObject welcome = summary.value("welcome").toObject();
        QCOMPARE(welcome.value("hello").toString(), QString("Welcome to TARVEL"));
        QCOMPARE(welcome.value("version").toString(), QString("1.5.25"));
        QCOMPARE(summary.value("level").toString(), QString("rigger"));
        // Compared as a whole array, so a missing, additional or swapped entry fails, and the
        // actual order is printed.
        const QJsonArray order = summary.value("order").toArray();
        QVERIFY2(order == (QJsonArray{"newshow", "data", "reply"}),
                 QJsonDocument(order).toJson(QJsonDocument::Compact).constData());
        QCOMPARE(summary.value("move-reply-error").toInt(), 0);
        QVERIFY(summary.value("moved").toBool());
    }

    void killedClientDuringALargeShowLeavesTheBackEndServing()
    {
        ShowBackEndProcess backEnd;
        QVERIFY(backEnd.start(QHostAddress("127.0.15.12"), 2));
        LoggedInClient designer(m_settings.get(), backEnd.address(), backEnd.port());
        designer.logIn("designer");
        QTRY_COMPARE_WITH_TIMEOUT(designer.mirror->items()->devices()->size(), 2, 30000);

        QProcess python;
        startPython(python, backEnd, "operator", {"--hold"});
        // Standard error is forwarded, so the first readable output is the script's own standard
        // output: it is running before the large show is sent.
        QVERIFY(python.waitForReadyRead(30000));

        // A large show goes to every logged-in front end; the holding one
        // does not read it and is killed while it is written.
        QJsonObject show = BackEndShow::deviceShow(3, QString(20 * 1024 * 1024, QLatin1Char('x')));
        // Three devices instead of the two at the start, so the count alone tells later that the
        // new show has arrived. The text adds 20,971,520 characters.
        designer.mirror->openShowObject(show, true);
        // Runs the designer's event loop so that the upload gets under way before the kill.
        QTest::qWait(500);
        ::kill(pid_t(python.processId()), SIGKILL);
        // Also true for a process ended by a signal, so SIGKILL counts as finished here.
        QVERIFY(python.waitForFinished(10000));

        // Reading 20 MB back, and the back end's first status cycles after
        // it, take minutes under the sanitizers on a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(designer.mirror->items()->devices()->size(), 3, 180000);
        // Still serving: the designer moves, a new front end is greeted.
        const double start = designer.device(0)->position();
        designer.device(0)->move(QUuid(), start + 200, 1000, 2000, 2000, 0, true);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(designer.device(0)->position() - start) > 1, 120000);
        RawShowClient newcomer;
        QVERIFY(newcomer.connectTo(backEnd.address(), backEnd.port()));
    }

    void backEndOnAWorkerThread()
    {
        // The back end lives in this process here, so the simulator drivers must be installed in
        // it before the worker is built.
        BackEndShow::installSimulatorDrivers();
        QTemporaryDir dir;
        const QHostAddress address("127.0.15.13");
        // Picked in advance because the server options and the client both need the same number.
        const quint16 port = TestEnv::freeTcpPort(address);
        WorkerBackEnd worker(2, dir.path(), loopbackServerOptions(address, port, dir.filePath("backups")));
        worker.start();
        bool listening = false;
        // The lambda writes to a local variable that is read on the next line, so this relies on
        // run() returning only after the lambda has finished.
        worker.run([&] { listening = worker.server()->isListening(); });
        QVERIFY(listening);

        LoggedInClient front(m_settings.get(), address, port);
        front.logIn("programmer");
        QTRY_COMPARE_WITH_TIMEOUT(front.mirror->items()->devices()->size(), 2, 30000);
        const double start = front.device(0)->position();
        front.device(0)->move(QUuid(), start + 300, 1000, 2000, 2000, 0, true);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(front.device(0)->position() - start) > 1, 30000);
    }

private:
    void startPython(QProcess &python, ShowBackEndProcess &backEnd, const QString &user,
                     const QStringList &extra)
    {
        // Signs in locally just to produce the credentials JSON. The script receives it ready-made
        // as an argument and need not compute it.
        Access signer(m_settings.get(), true);
        signer.logIn(user, user + "-pass");
        const QByteArray login = QJsonDocument(signer.credentialsToJson()).toJson(QJsonDocument::Compact);
        // The script takes these by position: address, port, login JSON, device uuid. Options such
        // as --hold follow them.
        QStringList arguments{TestEnv::sourceDir() + "/tests/comms/showclient.py",
                              backEnd.address().toString(), QString::number(backEnd.port()),
                              QString::fromUtf8(login), BackEndShow::deviceUuid(0)};
        arguments << extra;
        python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        python.start("python3", arguments);
        QVERIFY(python.waitForStarted(30000));
    }

    QJsonObject runPython(ShowBackEndProcess &backEnd, const QString &user, const QStringList &extra)
    {
        QProcess python;
        startPython(python, backEnd, user, extra);
        // Leaving on a timeout destroys the QProcess, which kills a script that is still running.
        if (!python.waitForFinished(90000))
            return QJsonObject();
        // Only the last line is parsed, so earlier output does no harm. Without trimmed(),
        // "{...}\n" would split into "{...}" and an empty last piece.
        const QByteArray output = python.readAllStandardOutput().trimmed();
        return QJsonDocument::fromJson(output.split('\n').last()).object();
    }

    // Lent as a raw pointer to the clients and signers. They are locals of the tests and helpers,
    // so they are gone before cleanupTestCase() resets it.
    std::unique_ptr<AppProperties> m_settings;
};

QTEST_MAIN(ShowLinkTest)
#include "tst_showlink.moc"
