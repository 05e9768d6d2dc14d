// The show server's input path: bytes as they arrive on a front end's
// connection, through the connection slot's packet reading, parsing,
// credential check and access filter into the command router of a back-end
// show with a few simulated devices. No socket: the slot gets a connected
// FuzzSocket.
//
// Each input runs on a connection that has logged in as the built-in
// administrator (and so has been sent the whole show). The first byte of the
// input is the size of the pieces the rest arrives in (0: all in one piece;
// at most kMaxPieces pieces); the rest is what the front end sends, "{_} "
// after each message. A message keeps the administrator's level only while
// it carries the administrator's login object, as every message of a real
// front end does; the seeds hold it (see kAdminLogin).
//
// Checked: every message is answered by exactly one reply, the connection
// stays open, and everything the slot writes after the login splits into
// JSON objects.
//
// The connection: a new one logs in (welcome, whole show, full status,
// reply), which costs more than most inputs. So a connection is kept for the
// next input when the input left it as a new logged-in one would be but for
// what the login message itself sets: no command applied (the show is as
// loaded), still the administrator. An unfinished message at the end of the
// input is first ended with a byte no JSON text ends with, so that it is
// answered as malformed and changes nothing (unless it is whitespace, which
// the next message starts with anyway, as every message after a "{_} "
// does). The next input then starts with the login message again (only its
// reply: the show went out already), which sets the connection's user as on
// a new connection (checked: its reply is the one a new connection got).
// Otherwise the front end goes away (the stop on disconnection runs), the
// slot is deleted, the state the connections share is reset and the next
// input gets a new connection.
//
// The show: after an input that applied a command the show is emptied and
// loaded again with its devices (one that applied none left it as loaded:
// in the leak-checked replay of scripts/fuzz.sh, a show that then writes out
// anything else than when it was loaded is a finding). Kept for the whole
// process: the application settings (no server password), the access object
// (no user list: only the built-in administrator, online logins off, so no
// credential check starts a request or keeps state but the signed login
// objects it verified, which changes no outcome) and the show document with
// its parts and engine, which never starts.
#include "fuzzenv.h"
#include "fuzzsocket.h"

#include "comms/serverslot.h"
#include "core/appproperties.h"
#include "core/systemconfig.h"
#include "core/utils.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <cstdio>
#include <cstdlib>

namespace {

// A signing key pair and administrator password of the fuzz set-up alone,
// so that the login object in the seeds stays valid whatever the delivered
// configuration holds. Plain http to a host that is not loopback is refused
// before any request: online logins are off.
const char kSystemConfig[] = R"({
    "signing-public-key": "7a94cc77fc16d1c107ad26d2fa4b1a8d9aca3be85ff22edeabf85502b57a42ed",
    "signing-secret-key": "f0f7fee5ecd3dac1c8cfb6bda4ab929980878e757c636a51585f464d343b22297a94cc77fc16d1c107ad26d2fa4b1a8d9aca3be85ff22edeabf85502b57a42ed",
    "admin-password": "fuzz-admin",
    "account-service-url": "http://online-check.invalid"
})";
const char kAdminPassword[] = "fuzz-admin";
// The "password" of the administrator's login object: kAdminPassword signed
// with the key pair above (the same text is in the seeds).
const char kAdminLogin[] =
    "fpEEYDtTr8Fz8CKxlaCH1fS3t/TQ6xwKzDQWVqTmqPISLDc0QZLcaQtaupA8gjCoo/Cl2dQr1WpECE8ZglJfDmZ1enotYWRtaW4=";
constexpr int kDevices = 3;
// An input arrives in at most this many pieces.
constexpr int kMaxPieces = 16;

// "AAAAAAAAAAAAAAAAAAAAAQ==" for the first device, as in the router's seeds.
QString deviceUuid(int index)
{
    return Utils::uuidToText(QUuid(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, quint8(index + 1)));
}

QJsonObject deviceShow()
{
    QJsonArray devices;
    for (int i = 0; i < kDevices; ++i) {
        devices.append(QJsonObject{{"name", QStringLiteral("Hoist %1").arg(i + 1)},
                                   {"uuid", deviceUuid(i)},
                                   {"ip", "127.0.0.1"},
                                   {"port", 502},
                                   {"simulation", true}});
    }
    return QJsonObject{{"show", QJsonObject{{"items", QJsonObject{{"devices", devices}}},
                                            {"show_settings", QJsonObject{{"name", "Fuzz"}}}}}};
}

[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "fuzz_showserver: %s\n", why);
    std::abort();
}

// The messages in bytes; what follows the last separator goes to a
// non-null unfinished.
QList<QByteArray> packetsOf(const QByteArray &bytes, QByteArray *unfinished = nullptr)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QByteArray rest;
    QList<QByteArray> packets;
    Utils::readPackets(&buffer, rest, packets);
    if (unfinished)
        *unfinished = rest;
    return packets;
}

struct Server
{
    AppProperties *settings = nullptr;
    Access *access = nullptr;
    ShowData *show = nullptr;
    QJsonObject baseShow;
    QByteArray login;
    // The show is loaded with baseShow and no command was applied since.
    bool asLoaded = false;
    // The connection kept from the last input (none: the next input gets a
    // new one), its socket and what its slot shares with other connections.
    QPointer<ServerSlot> slot;
    FuzzSocket *socket = nullptr;
    ServerSlot::Shared shared;
    // The reply to the login message on the first new connection.
    QByteArray loginReply;
};

Server &server()
{
    static Server *instance = [] {
        auto *s = new Server;
        s->settings = new AppProperties;
        s->settings->setAppPass(QString());
        SystemConfig config;
        if (!config.applyJson(kSystemConfig, QStringLiteral("fuzz set-up")))
            fail("the fuzz configuration was refused");
        s->access = new Access(s->settings, false, config);
        if (s->access->signText(QString::fromLatin1(kAdminPassword)) != QLatin1String(kAdminLogin))
            fail("the administrator's login object no longer matches the key pair");
        s->show = FuzzEnv::newShow(ShowData::BackEnd, s->settings->appId());
        s->baseShow = deviceShow();
        const QJsonObject access{{"username", "admin"}, {"password", QString::fromLatin1(kAdminLogin)}};
        s->login = Utils::jsonToPacket(QJsonObject{{"access", access}});
        return s;
    }();
    return *instance;
}

// Whether bytes are JSON whitespace only: a message that starts with them
// reads as without them.
bool onlyWhitespace(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

// Until the slot handled what arrived: a long input takes several turns of
// the event loop.
void settleInput(const Server &s)
{
    do {
        FuzzEnv::settle();
    } while (s.slot && s.slot->hasPendingInput());
}

// The front end goes away: the slot stops what its administrator started
// and is deleted.
void dropConnection(Server &s)
{
    if (!s.slot)
        return;
    s.socket->disconnectFromHost();
    FuzzEnv::settle();
    delete s.slot.data();
    s.socket = nullptr;
}

// A logged-in administrator's connection with nothing written on it yet:
// the kept one after the login message, or a new one after its whole login.
void logIn(Server &s)
{
    if (s.slot) {
        s.socket->clearWritten();
        s.socket->arrive(s.login);
    } else {
        s.shared = ServerSlot::Shared();
        s.socket = new FuzzSocket;
        s.slot = new ServerSlot(s.socket, s.show, s.access, nullptr, s.settings, &s.shared, nullptr);
        // Once per applied command (refused motion included).
        QObject::connect(s.slot.data(), &ServerSlot::settingsChanged, [&s] { s.asLoaded = false; });
        s.socket->arrive(s.login);
    }
    if (s.slot->level() != Access::Administrator)
        fail("the administrator's login was refused");
    // The reply to the login message names the connection's user: on a kept
    // connection it is the one a new connection got.
    const QList<QByteArray> written = packetsOf(s.socket->written());
    if (written.isEmpty())
        fail("the login message was not answered");
    // (Without the blank that follows the separator before it.)
    const QByteArray reply = written.last().trimmed();
    if (s.loginReply.isEmpty())
        s.loginReply = reply;
    else if (reply != s.loginReply)
        fail("the login message was answered otherwise than on a new connection");
    // What the login brought (welcome, show, status, reply) is the same for
    // every input: only what follows is checked.
    s.socket->clearWritten();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnv::init(argc, argv);
    server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Server &s = server();
    if (size == 0)
        return 0;
    if (s.asLoaded) {
        FuzzEnv::checkUnchanged(s.show, "an input that applied no command changed the show or its status");
    } else {
        dropConnection(s);
        FuzzEnv::resetShow(s.show);
        s.show->applyNewShow(s.baseShow);
        FuzzEnv::settle();
        FuzzEnv::noteState(s.show);
        s.asLoaded = true;
    }
    logIn(s);

    const QByteArray input(reinterpret_cast<const char *>(data) + 1, int(size) - 1);
    const int step = data[0] == 0 ? input.size() : qMax(int(data[0]), input.size() / kMaxPieces + 1);
    for (int at = 0; at < input.size(); at += step)
        s.socket->arrive(input.mid(at, step));
    settleInput(s);

    if (!s.slot || s.socket->state() != QAbstractSocket::ConnectedState)
        fail("the administrator's connection was closed");
    int replies = 0;
    for (const QByteArray &packet : packetsOf(s.socket->written())) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(packet, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            fail("the server wrote a packet that is not a JSON object");
        if (document.object().contains(QStringLiteral("access-credentials")))
            ++replies;
    }
    QByteArray unfinished;
    if (replies != packetsOf(input, &unfinished).size())
        fail("not every message was answered by exactly one reply");

    const bool keep = s.asLoaded && s.slot->level() == Access::Administrator;
    if (keep && !onlyWhitespace(unfinished)) {
        // Ended by a byte that no JSON text ends with, it is answered as a
        // malformed message, which leaves the connection's user as it was.
        QByteArray end("\x01");
        s.socket->arrive(Utils::appendPacketSeparator(end));
        settleInput(s);
    }
    if (!keep || !s.slot || s.socket->state() != QAbstractSocket::ConnectedState ||
        s.slot->level() != Access::Administrator)
        dropConnection(s);
    return 0;
}
