// test-labels: integration
// test-libs: tarvel_app tarvel_app_ui
#include <QtTest>

#include "app/appdata.h"
#include "app/ui/loginwidget.h"
#include "comms/clientbrx.h"
#include "comms/clientnotifier.h"
#include "comms/serverbrx.h"
#include "core/appproperties.h"
#include "core/systemconfig.h"
#include "core/utils.h"
#include "framework/loopbackshowserver.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "motion/items.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

namespace {
// Loopback addresses stand in for separate hosts on one machine: the show server is at .4,
// announcements are received at .5, and .6 plays a second announcing host.
const QHostAddress kServerAddress("127.0.15.4");

// Records what the link puts before the operator; a dialog may spin the
// event loop for a while, as a modal one does.
class RecordingNotifier final : public ClientNotifier
{
public:
    // The text is recorded before the callback runs, so a callback that looks at the list already
    // finds its own message there. showMessage() returns when the callback does, which makes a
    // waiting callback act like an open dialog.
    void showMessage(const QString &text) override
    {
        messages << text;
        if (onMessage)
            onMessage();
    }
    // The answer is written even when the prompt is cancelled, so the caller has to go by the
    // returned value and not by the text.
    bool askPassword(const QString &title, const QString &label, QString *text) override
    {
        prompts << title + "|" + label;
        *text = answer;
        return accept;
    }
    QStringList messages;
    QStringList prompts;
    // A prompt counts as cancelled unless a test says otherwise.
    bool accept = false;
    QString answer;
    std::function<void()> onMessage;
};

// Removes the stored address from the user's settings file, which would otherwise outlast the
// objects built on it. The temporary QSettings writes the change out when it is destroyed at the
// end of the statement, so an AppProperties made afterwards finds no address.
void forgetLinkAddress()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
              SystemConfig::applicationName())
        .remove("appsettings/link-ip");
}
} // namespace

class ClientBRXTest : public QObject
{
    Q_OBJECT
private slots:
    // The drivers have to be in place before init() builds the first back end with its devices.
    void initTestCase() { BackEndShow::installSimulatorDrivers(); }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        // Two devices: a mirror that has received this show holds 2, which many tests wait for as
        // the sign that the show has arrived.
        m_backEnd.reset(new BackEndShow(2, m_dir->path()));
        // A port is picked but nothing listens on it yet. Server and link both take it from
        // m_port, so a server started later, or started again, is found by a link that is already
        // trying.
        m_port = TestEnv::freeTcpPort(kServerAddress);
        m_settings.reset(new AppProperties);
        // This counts as an address the operator has chosen. Tests about a client without one have
        // to undo it.
        m_settings->setLinkIp(kServerAddress.toString());
        m_access.reset(new Access(m_settings.get(), true));
        m_appData.reset(new AppData(m_access.get()));
        m_mirror.reset(new ShowData(ShowData::FrontEnd, m_settings->appId()));
        // Assigned anew and not just emptied, so the callback goes too: it may hold references to
        // local variables of the previous test. The object stays at the same address, which is
        // what the link is given.
        m_notifier = RecordingNotifier();
    }
    // Users go before what they use: the link holds pointers to the mirror, the application data
    // and the settings, the server to parts of the back end. The folder stays until the next
    // init(), after the back end that works in it has gone.
    void cleanup()
    {
        m_link.reset();
        m_server.reset();
        m_mirror.reset();
        m_appData.reset();
        m_access.reset();
        m_settings.reset();
        m_backEnd.reset();
    }

    void retriesUntilAServerAppearsAndLogsIn()
    {
        startLink();
        QTest::qWait(400); // a few failed attempts, none of which disconnects
        QVERIFY(!m_link->isConnected());
        // The running link is not told about the server; it has to find it by its own repeated
        // attempts.
        startServer();
        QTRY_VERIFY_WITH_TIMEOUT(m_link->isConnected(), 15000);
        QCOMPARE(m_link->connectionStatusText(), QString("Connected"));

        m_access->logIn("designer", "designer-pass");
        QTRY_COMPARE_WITH_TIMEOUT(m_access->accessType(), Access::Designer, 15000);
        // The mirror starts without devices, so 2 means that the back end's show has come over the
        // link.
        QTRY_COMPARE_WITH_TIMEOUT(m_mirror->items()->devices()->size(), 2, 15000);
        QCOMPARE(m_mirror->serverVersion(), QString("1.5.25"));
        QCOMPARE(m_access->serverName(), m_backEnd->settings()->appName());
        QCOMPARE(m_access->serverUuid(), m_backEnd->settings()->appId());
        // Neither the failed attempts before the first connection nor the server's version may
        // have caused a message.
        QVERIFY(m_notifier.messages.isEmpty());
    }

    void interruptionMessageOncePerLoss()
    {
        startServer();
        // The period is cut to 500 ms so that a loss can outlast it within the test.
        startLink(500);
        QTRY_VERIFY_WITH_TIMEOUT(m_link->isConnected(), 15000);
        const QString text = "The connection to the server was interrupted.";

        // Back within the period: no message.
        m_server.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!m_link->isConnected(), 15000);
        startServer();
        QTRY_VERIFY_WITH_TIMEOUT(m_link->isConnected(), 15000);
        // Twice the period: a timer started at the loss and not stopped by the reconnection would
        // have fired by now.
        QTest::qWait(1000);
        QCOMPARE(m_notifier.messages.count(text), 0);

        // A loss that lasts: one message, however long it lasts.
        m_server.reset();
        QTRY_COMPARE_WITH_TIMEOUT(m_notifier.messages.count(text), 1, 15000);
        // Three more periods without a server, in which a message repeated per period or per
        // failed attempt would show up.
        QTest::qWait(1500);
        QCOMPARE(m_notifier.messages.count(text), 1);

        // Back: said once, with where.
        const QString back = QStringLiteral("The connection to the server is back (%1:%2).")
                                 .arg(kServerAddress.toString())
                                 .arg(m_port);
        startServer();
        QTRY_COMPARE_WITH_TIMEOUT(m_notifier.messages.count(back), 1, 15000);
        QTest::qWait(1000);
        // The whole list is compared, so it also proves that the short loss at the start produced
        // no "is back" message.
        QCOMPARE(m_notifier.messages, (QStringList{text, back}));
    }

    // A link back while the interruption message is still open is told
    // after that message has closed, not over it.
    void backAfterTheOpenInterruptionMessage()
    {
        startServer();
        startLink(300);
        QTRY_VERIFY_WITH_TIMEOUT(m_link->isConnected(), 15000);
        bool connectedWhileOpen = false;
        // Runs inside showMessage() while the interruption message counts as open. The server is
        // started and the link reconnects within this call.
        m_notifier.onMessage = [&] {
            // The callback runs for the second message as well. Without this return it would
            // replace the server that has just come back.
            if (m_notifier.messages.size() != 1)
                return;
            // The operator is away: the server returns meanwhile.
            startServer();
            // The wait keeps the event loop turning, so the link can go on with its attempts. The
            // result is kept and checked in the test itself, since a failed check in here would
            // leave the callback alone and not the test.
            connectedWhileOpen = QTest::qWaitFor([&] { return m_link->isConnected(); }, 15000);
            // Time for a message that does not wait its turn to appear; the count below must still
            // be 1.
            QTest::qWait(300);
            QCOMPARE(m_notifier.messages.size(), 1);
        };
        m_server.reset();
        QTRY_COMPARE_WITH_TIMEOUT(m_notifier.messages.size(), 2, 20000);
        QVERIFY(connectedWhileOpen);
        QCOMPARE(m_notifier.messages.at(0), QStringLiteral("The connection to the server was interrupted."));
        QVERIFY2(m_notifier.messages.at(1).startsWith("The connection to the server is back"),
                 qPrintable(m_notifier.messages.at(1)));
    }

    // The log-in window of the client program says when no show server
    // answers: at a Sign in that goes nowhere and at once when the link is
    // lost, with the address, the port and the setting that names the
    // address; the level again once the link stands.
    void loginWindowSaysWhenNoServerAnswers()
    {
        startLink();
        LoginWidget form;
        form.setAccess(m_access.get());
        form.setLink(m_link.get());
        form.show();
        auto *result = form.findChild<QLabel *>("resultLabel");
        QVERIFY(result);
        const QString none =
            QStringLiteral("No show server answers at %1:%2. Its address is \"TARVEL Connect IP\" "
                           "on \"App Properties\" (appsettings/link-ip).")
                .arg(kServerAddress.toString())
                .arg(m_port);
        form.findChild<QLineEdit *>("usernameEdit")->setText("rigger");
        form.findChild<QLineEdit *>("passwordEdit")->setText("rigger-pass");
        QTest::mouseClick(form.findChild<QPushButton *>("logInButton"), Qt::LeftButton);
        // Compared without waiting: the text has to be there as soon as the click is handled, not
        // after a time limit.
        QCOMPARE(result->text(), none);
        QVERIFY(saveScreenshot(&form, QStringLiteral("login_no_server")));

        // The login typed meanwhile goes out with the server's welcome.
        startServer();
        QTRY_VERIFY_WITH_TIMEOUT(m_link->isConnected(), 15000);
        // Nothing is clicked a second time, so the name and password from the failed Sign in must
        // have been kept until the server's welcome.
        QTRY_COMPARE_WITH_TIMEOUT(result->text(), QStringLiteral("Rigger logged in"), 15000);

        m_server.reset();
        QTRY_COMPARE_WITH_TIMEOUT(result->text(), none, 15000);
        // The window's label and the static function have to give the same text for the same link.
        QCOMPARE(LoginWidget::noServerText(m_link.get()), none);
    }

    void versionWarningOncePerConnectionAndLaterMessagesWait()
    {
        // A plain TCP server plays the show server here, so the test decides the version and the
        // exact order of the messages.
        QTcpServer fake;
        QVERIFY(fake.listen(kServerAddress, m_port));
        QList<QTcpSocket *> peers;
        // No password is required, so no prompt comes in between and the differing version is the
        // one thing to report.
        const QJsonObject welcome{{"hello", "Welcome to TARVEL"},
                                  {"version", "9.9.9"},
                                  {"server-name", "Old Server"},
                                  {"server-require-pass", false},
                                  {"server-uuid", Utils::uuidToText(QUuid::createUuid())}};
        const QJsonObject push{{"commands", QJsonArray{QJsonObject{{"command", "newshow"},
                                                                   {"data", BackEndShow::deviceShow(2)}}}}};
        // Welcome, show and a second welcome are written together, so the show is already on its
        // way when the warning opens. The second welcome must not bring a second warning on the
        // same connection.
        connect(&fake, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *peer = fake.nextPendingConnection();
            peers << peer;
            peer->write(Utils::jsonToPacket(welcome, QJsonDocument::Indented));
            peer->write(Utils::jsonToPacket(push));
            peer->write(Utils::jsonToPacket(welcome));
        });
        // While the warning is open the push waits.
        int devicesDuringWarning = -1;
        // Spins the event loop for 300 ms as an open dialog would, then counts the mirror's
        // devices. The count stays at -1 if no warning appears, so the later comparison with 0
        // also proves that this ran.
        m_notifier.onMessage = [&] {
            QTest::qWait(300);
            devicesDuringWarning = m_mirror->items()->devices()->size();
        };
        startLink();
        // The show that was held back is applied after the warning has closed, not lost.
        QTRY_COMPARE_WITH_TIMEOUT(m_mirror->items()->devices()->size(), 2, 15000);
        QCOMPARE(devicesDuringWarning, 0);
        QCOMPARE(m_mirror->serverVersion(), QString("9.9.9"));
        QTest::qWait(300);
        QCOMPARE(m_notifier.messages, QStringList{"Server's version differs from client."});

        // A new connection warns again.
        peers.last()->disconnectFromHost();
        // The link connects again by itself and the fake server sends the same three messages, so
        // the count rises from 1 to 2.
        QTRY_COMPARE_WITH_TIMEOUT(m_notifier.messages.size(), 2, 15000);
    }

    void cancelledPromptSendsNoPasswordAndReturns()
    {
        // With this password set, the server's welcome makes the link ask for one.
        m_backEnd->settings()->setAppPass("door");
        startServer();
        m_notifier.accept = false;
        startLink();
        // Cancelled: the login refresh goes without a password, the server
        // closes, the next welcome asks again.
        QTRY_VERIFY_WITH_TIMEOUT(m_notifier.prompts.size() >= 2, 15000);
        // The notifier joins title and label with a bar; the label names the server by its
        // application name.
        QCOMPARE(m_notifier.prompts.first(),
                 "TARVEL Server|" + m_backEnd->settings()->appName() + " requests a password:");
        // Cancelling must not store anything as the client's password.
        QVERIFY(m_appData->clientPassword().isEmpty());

        // From here on the next prompt is answered. The link is still going round from prompt to
        // closed connection, so it needs no restart.
        m_notifier.accept = true;
        m_notifier.answer = "door";
        m_access->logIn("rigger", "rigger-pass");
        QTRY_COMPARE_WITH_TIMEOUT(m_access->accessType(), Access::Rigger, 15000);
        // The accepted password is kept in the application data after it has let the client in.
        QCOMPARE(m_appData->clientPassword(), QString("door"));
    }

    void withAnOlderPasswordNothingIsSentUntilAPromptIsAccepted()
    {
        m_backEnd->settings()->setAppPass("door");
        startServer();
        // Unlike in the test before, a password is already stored, and it is the wrong one.
        // Sending it would make the server close the connection.
        m_appData->setClientPassword("old-door");
        m_notifier.accept = false;
        // Taken before the link starts, so that any command reaching the server afterwards shows
        // as a difference.
        const int logged = m_backEnd->logger()->commandRecords().size();
        startLink();
        QTRY_COMPARE_WITH_TIMEOUT(m_notifier.prompts.size(), 1, 15000);
        m_link->addCommand("playback-play", QJsonObject{{"uuid", BackEndShow::deviceUuid(0)}});
        // Nothing went out, so the server neither answered nor closed.
        QTest::qWait(500);
        QVERIFY(m_link->isConnected());
        // A closed connection would have led to a new welcome and a second prompt, so a count of 1
        // confirms that the link held throughout.
        QCOMPARE(m_notifier.prompts.size(), 1);
        QCOMPARE(m_access->accessType(), Access::NoAccess);
        QCOMPARE(m_backEnd->logger()->commandRecords().size(), logged);
        QCOMPARE(m_appData->clientPassword(), QString("old-door"));
    }

    void announcedServersAreListedAndChosen()
    {
        // init() stored an address, so the client side is built again without one. Access and
        // application data go before the settings they point to, and the stored value has to be
        // removed before the new settings are made.
        forgetLinkAddress();
        m_link.reset();
        m_appData.reset();
        m_access.reset();
        m_settings.reset(new AppProperties);
        QVERIFY(!m_settings->hasLinkIp());
        m_access.reset(new Access(m_settings.get(), true));
        m_appData.reset(new AppData(m_access.get()));
        startServer();

        const quint16 announcePort = TestEnv::freeUdpPort(QHostAddress("127.0.15.5"));
        startLink(15000, announcePort);
        QSignalSpy listChanged(m_link.get(), &ClientBRX::serverListChanged);

        // Each socket is bound to its own address, because the list takes a server's address from
        // where the datagram came from; the text holds just a name.
        QUdpSocket here, other;
        QVERIFY(here.bind(kServerAddress, 0));
        QVERIFY(other.bind(QHostAddress("127.0.15.6"), 0));
        const QHostAddress target("127.0.15.5");
        // The timer's callback reads this by reference, so the second host can fall silent while
        // the first goes on.
        bool otherAnnounces = true;
        QTimer announcer;
        // Each round tests several rules: a repeated announcement gives one entry, a third part or
        // another leading word gives none, and the same name from a second address gives an entry
        // of its own.
        connect(&announcer, &QTimer::timeout, this, [&] {
            here.writeDatagram("OSTRIK|Alpha", target, announcePort);
            here.writeDatagram("OSTRIK|Alpha", target, announcePort);
            here.writeDatagram("OSTRIK|Bad|Name", target, announcePort);
            here.writeDatagram("STRIKO|Beta", target, announcePort);
            if (otherAnnounces)
                other.writeDatagram("OSTRIK|Alpha", target, announcePort);
        });
        // Six rounds fit into the 300 ms list period that startLink() sets, so a host that is
        // still announcing is not dropped over one late datagram.
        announcer.start(50);

        const QList<ServerEntry> both{{"Alpha", "127.0.15.4"}, {"Alpha", "127.0.15.6"}};
        QTRY_VERIFY_WITH_TIMEOUT(m_link->availableServers().size() == 2, 15000);
        // The order of the entries is left open: either host may come first.
        const QList<ServerEntry> reversed{both.at(1), both.at(0)};
        QVERIFY(m_link->availableServers() == both || m_link->availableServers() == reversed);
        QVERIFY(!listChanged.isEmpty());
        // Never connected and no address ever chosen: it takes the first.
        QTRY_VERIFY_WITH_TIMEOUT(m_link->isConnected(), 15000);
        // The address the link took for itself is also written to the settings.
        QCOMPARE(m_settings->linkIp(), m_link->availableServers().first().address);

        // A server that stops announcing is dropped after a period.
        otherAnnounces = false;
        // Counted before the wait, so that the signal for the dropped entry is told apart from the
        // earlier ones.
        const int changes = listChanged.size();
        const QList<ServerEntry> one{both.first()};
        QTRY_VERIFY_WITH_TIMEOUT(m_link->availableServers() == one, 15000);
        QVERIFY(listChanged.size() > changes);
    }

    void theServerAnnouncesItself()
    {
        // The port is looked for at the address where the link will listen for announcements.
        const quint16 announcePort = TestEnv::freeUdpPort(QHostAddress("127.0.15.5"));
        // The server is built here and not by startServer(), because its announcements have to go
        // to the link's address and port, every 100 ms.
        ServerBRX::Options options =
            loopbackServerOptions(kServerAddress, m_port, m_dir->filePath("backups"));
        options.announceAddress = QHostAddress("127.0.15.5");
        options.announcePort = announcePort;
        options.announcePeriodMs = 100;
        // Announced as "OSTRIK|Stage | Left", which splits into three parts where the link accepts
        // two.
        m_backEnd->settings()->setAppName("Stage | Left");
        m_server.reset(new ServerBRX(m_backEnd->show(), m_backEnd->settings(), m_backEnd->access(),
                                     m_backEnd->logger(), nullptr, options));
        m_server->start();
        startLink(15000, announcePort);
        // A name holding the separator makes three parts: never listed.
        QTest::qWait(1000);
        // About ten announcements have gone out by now, so the empty list is not just a matter of
        // being early.
        QVERIFY(m_link->availableServers().isEmpty());
        // The server runs on: the next announcement has to carry the name as it now stands in the
        // settings.
        m_backEnd->settings()->setAppName("Stage Left");
        QTRY_COMPARE_WITH_TIMEOUT(m_link->availableServers().size(), 1, 15000);
        QCOMPARE(m_link->availableServers().first().name, QString("Stage Left"));
    }

    void aChosenAddressIsKeptWhenServersAnnounce()
    {
        // init() chose an address; nothing listens on the link's port there.
        m_port = TestEnv::freeTcpPort(kServerAddress);
        const quint16 announcePort = TestEnv::freeUdpPort(QHostAddress("127.0.15.5"));
        startLink(15000, announcePort);
        QSignalSpy listChanged(m_link.get(), &ClientBRX::serverListChanged);
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress("127.0.15.6"), 0));
        QTimer announcer;
        connect(&announcer, &QTimer::timeout, this,
                [&] { other.writeDatagram("OSTRIK|Elsewhere", QHostAddress("127.0.15.5"), announcePort); });
        announcer.start(50);
        // Without this proof that the announcement was heard, the checks below would also pass on
        // a link that receives nothing.
        QVERIFY(listChanged.wait(15000));
        // Time for the link to switch to the announced server, which it must not do.
        QTest::qWait(500);
        QCOMPARE(m_settings->linkIp(), kServerAddress.toString());
        QVERIFY(!m_link->isConnected());
    }

    // The all-in-one link goes to its own back end whatever the address
    // setting holds: 127.0.0.1 by default, or the loopback address the
    // back end was moved to.
    void allInOneStaysOnTheLocalHost_data()
    {
        QTest::addColumn<QString>("local");
        // An empty text leaves the option as it is, so this row tests the built-in default.
        QTest::newRow("default") << QString();
        QTest::newRow("moved back end") << QString("127.0.15.7");
    }
    void allInOneStaysOnTheLocalHost()
    {
        QFETCH(QString, local);
        ClientBRX::Options options;
        if (!local.isEmpty())
            options.localAddress = QHostAddress(local);
        QCOMPARE(options.localAddress, QHostAddress(local.isEmpty() ? "127.0.0.1" : local));
        // init() looked for a free port on another address, so one is picked again for this one.
        m_port = TestEnv::freeTcpPort(options.localAddress);
        startServer(options.localAddress);
        options.allInOne = true;
        options.port = m_port;
        options.retryMs = 100;
        m_link.reset(new ClientBRX(m_mirror.get(), m_settings.get(), m_appData.get(), nullptr, options));
        QTRY_VERIFY_WITH_TIMEOUT(m_link->isConnected(), 15000);
        // The address is stored but must not move the link: nothing listens at .99, so the link
        // has to be standing at the local address afterwards.
        m_link->setServerAddress("127.0.15.99");
        QCOMPARE(m_settings->linkIp(), QString("127.0.15.99"));
        QTRY_VERIFY_WITH_TIMEOUT(m_link->isConnected(), 15000);
        QCOMPARE(m_link->availableServers().size(), 0);
    }

    // A show file sent for opening that the server never answers (not sent
    // at all, or the link lost before the answer) does not become the
    // show's file: the next save goes to the file the show had.
    void openedFileDroppedWhenTheLinkLosesIt_data()
    {
        QTest::addColumn<bool>("connectFirst");
        QTest::newRow("never sent") << false;
        QTest::newRow("link lost before the answer") << true;
    }
    void openedFileDroppedWhenTheLinkLosesIt()
    {
        QFETCH(bool, connectFirst);
        const QString old = m_dir->filePath("old.kx");
        const QString opened = m_dir->filePath("opened.kx");
        // The back end writes the file to be opened, which makes it a real show file. The mirror
        // then gets old.kx as its own file, the one it has to keep.
        QVERIFY(m_backEnd->show()->saveFileAs(opened));
        QVERIFY(m_mirror->saveFileAs(old));

        startLink();
        if (connectFirst) {
            startServer();
            m_access->logIn("designer", "designer-pass");
            QTRY_COMPARE_WITH_TIMEOUT(m_mirror->items()->devices()->size(), 2, 15000);
        } else {
            // The expected warning is announced before the call that causes it. Qt Test also fails
            // the test if it does not come, so this is a check and not just a way to keep the log
            // quiet.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not connected; dropped: newshow"));
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was not accepted by the show server"));
        // Opening succeeds because the file can be read; whether the server accepts the show is a
        // separate matter, settled later.
        QVERIFY(m_mirror->openFile(opened));
        if (connectFirst) {
            // Gone before it could read the show.
            m_server.reset();
            // No events were handled between opening the file and destroying the server, so the
            // server had no chance to answer. The loss of the link has to settle the matter.
            QTRY_VERIFY_WITH_TIMEOUT(!m_link->isConnected(), 15000);
        }
        // Nothing may stay pending, or a later reply could still give the mirror the dropped file.
        QCOMPARE(m_mirror->pendingFilePath(), QString());
        QCOMPARE(m_mirror->filePath(), old);
    }

    // Only the reply to the message that carried the show settles the
    // opened file: a refusal of another command just before it (a
    // programmer may open shows but not delete devices) leaves the accepted
    // show to take the file, and a refused show leaves the old one.
    void theShowsOwnReplySettlesTheOpenedFile_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("taken");
        QTest::newRow("programmer: show accepted") << "programmer" << true;
        QTest::newRow("operator: show refused") << "operator" << false;
    }
    void theShowsOwnReplySettlesTheOpenedFile()
    {
        QFETCH(QString, user);
        QFETCH(bool, taken);
        const QString old = m_dir->filePath("old.kx");
        const QString opened = m_dir->filePath("opened.kx");
        // deviceShow() wraps the show in a larger object, while a file holds the inner part. Three
        // devices against the back end's two make it visible which show the mirror ends up with.
        QJsonObject show = BackEndShow::deviceShow(3, "Opened").value("show").toObject();
        QVERIFY(m_mirror->saveFileAs(old));
        QFile file(opened);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(show).toJson());
        file.close();

        startServer();
        startLink();
        m_access->logIn(user, user + "-pass");
        QTRY_COMPARE_WITH_TIMEOUT(m_mirror->items()->devices()->size(), 2, 15000);
        // The level is waited for as well as the devices, so that the commands below are judged by
        // the rights of this user.
        QTRY_COMPARE_WITH_TIMEOUT(Access::accessTypeName(m_access->accessType()), user, 15000);

        // Sent before the show so that its refusal comes back first. A link that took the first
        // reply for the show's own would drop a show that the server accepts.
        m_link->addCommand("device-delete", QJsonObject{{"uuid", BackEndShow::deviceUuid(0)}});
        if (!taken)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was not accepted by the show server"));
        QVERIFY(m_mirror->openFile(opened));
        // An empty pending path means the reply to the show has been dealt with, so file and
        // devices can be compared now.
        QTRY_COMPARE_WITH_TIMEOUT(m_mirror->pendingFilePath(), QString(), 15000);
        QCOMPARE(m_mirror->filePath(), taken ? opened : old);
        QCOMPARE(m_mirror->items()->devices()->size(), taken ? 3 : 2);
    }

    void messagesDroppedWhileUnconnectedAreNamed()
    {
        startLink();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not connected; dropped: device-move"));
        // No events are handled after startLink(), so the link cannot be connected yet. The
        // warning has to name the dropped command.
        m_link->addCommand("device-move", QJsonObject{{"uuid", BackEndShow::deviceUuid(0)}});
    }

private:
    // Called again for a restart, it listens on the same port: reset() has destroyed the earlier
    // server before start() runs. A failed check in here marks the test as failed but returns from
    // this helper alone.
    void startServer(const QHostAddress &address = kServerAddress)
    {
        const ServerBRX::Options options = loopbackServerOptions(address, m_port, m_dir->filePath("backups"));
        m_server.reset(new ServerBRX(m_backEnd->show(), m_backEnd->settings(), m_backEnd->access(),
                                     m_backEnd->logger(), nullptr, options));
        m_server->start();
        QVERIFY(m_server->isListening());
    }
    // The default of 15 s keeps the interruption message out of tests that are not about it.
    // m_port has to be final before this call, since the options take a copy of it.
    void startLink(int interruptionMs = 15000, quint16 announcePort = 0)
    {
        ClientBRX::Options options = loopbackClientOptions(QHostAddress("127.0.15.5"), m_port);
        options.interruptionMs = interruptionMs;
        options.listPeriodMs = 300;
        options.announcePort = announcePort;
        m_link.reset(new ClientBRX(m_mirror.get(), m_settings.get(), m_appData.get(), nullptr, options));
        // Set before events are handled again, so the first message or prompt already reaches the
        // recorder.
        m_link->setNotifier(&m_notifier);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // The server's side: its show, settings, access and logger. The settings, access and
    // application data below belong to the client.
    std::unique_ptr<BackEndShow> m_backEnd;
    std::unique_ptr<ServerBRX> m_server;
    std::unique_ptr<AppProperties> m_settings;
    std::unique_ptr<Access> m_access;
    std::unique_ptr<AppData> m_appData;
    // The client's copy of the show, filled over the link; comparing it with the back end shows
    // what has arrived.
    std::unique_ptr<ShowData> m_mirror;
    std::unique_ptr<ClientBRX> m_link;
    RecordingNotifier m_notifier;
    quint16 m_port = 0;
};

QTEST_MAIN(ClientBRXTest)
#include "tst_clientbrx.moc"
