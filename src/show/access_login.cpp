// Login details, the login object and the back end's credential check.

#include "show/access.h"

#include "core/appproperties.h"
#include "core/utils.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <sodium.h>

namespace {
const char *const kAccessLoginPrefix = "Access:";
const QString kCheckPath = QStringLiteral("/_functions/checkuser");
// Bounds on what a login object may carry (a signed text is Base64 of a
// 64-byte signature and the text).
constexpr int kMaxNameLength = 1024;
constexpr int kMaxSignedLength = 16 * 1024;
// Signed messages remembered as opened; the set is emptied when full.
constexpr int kMaxOpenedMessages = 16;
// Largest reply of the account service read, and how long it may take.
constexpr qint64 kMaxReplyBytes = 64 * 1024;
constexpr int kOnlineTimeoutMs = 15000;

// Yields the local user name of a login: "op@site" gives "op", "op" stays as it is, and "@site"
// gives an empty name, which onlineCheckFinished has to turn away.
QString upToAt(const QString &name)
{
    const int at = name.indexOf(QLatin1Char('@'));
    return at < 0 ? name : name.left(at);
}

bool sameSecret(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return x.size() == y.size() && sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}
} // namespace

QString Access::signText(const QString &text) const
{
    // The text is signed as Latin-1 because openSignedText reads the opened bytes back as Latin-1;
    // the two must stay in step. When signing fails the caller gets an empty string, not an error.
    const QByteArray signedText = Utils::signMessage(text.toLatin1(), m_secretKey);
    if (signedText.isEmpty())
        qCWarning(lcShow) << kAccessLoginPrefix << "cannot sign (signing key not configured)";
    return QString::fromLatin1(signedText.toBase64());
}

// Gives an empty string alike for a text that is too long, one that does not verify and one signed
// empty. The login check need not tell these apart, since passwordMatches refuses an empty
// password and resolveUserAccess skips an empty key.
QString Access::openSignedText(const QString &text) const
{
    if (text.size() > kMaxSignedLength)
        return QString();
    QByteArray opened = openSigned(QByteArray::fromBase64(text.toLatin1()));
    const int nul = opened.indexOf('\0');
    if (nul >= 0)
        opened.truncate(nul);
    return QString::fromLatin1(opened);
}

// Remembers digests of messages that have verified, so that a byte-for-byte repeat skips the
// signature check. Only successes are remembered; a changed byte gives another digest and goes
// through the full verification.
QByteArray Access::openSigned(const QByteArray &signedMessage) const
{
    // Whether a signed message opens depends on its bytes and the public key
    // alone, and what it opens to is its bytes after the signature.
    QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(
        reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()),
        reinterpret_cast<const unsigned char *>(signedMessage.constData()), size_t(signedMessage.size()),
        reinterpret_cast<const unsigned char *>(m_digestKey.constData()), size_t(m_digestKey.size()));
    {
        // This lock ends with the block, so that the signature check below runs without it. Two
        // threads may then verify the same message at once, which does no harm as both insert the
        // same digest.
        QMutexLocker lock(&m_openedMutex);
        if (m_opened.contains(digest))
            return signedMessage.mid(int(crypto_sign_BYTES));
    }
    const QByteArray opened = Utils::openSignedMessage(signedMessage, m_publicKey);
    // An empty message is not told from a failure: it is verified each time.
    if (opened.isEmpty())
        return opened;
    QMutexLocker lock(&m_openedMutex);
    if (m_opened.size() >= kMaxOpenedMessages)
        m_opened.clear();
    m_opened.insert(digest);
    return opened;
}

QJsonObject Access::credentialsToJson() const
{
    QJsonObject login;
    if (!m_loginPassword.isEmpty()) {
        login.insert(QStringLiteral("username"), m_loginName);
        login.insert(QStringLiteral("password"), signText(m_loginPassword));
    } else {
        login.insert(QStringLiteral("usbkey"), signText(m_usbKey));
    }
    return login;
}

void Access::logIn(const QString &username, const QString &password)
{
    emit loginAboutToChange();
    AccessType level = NoAccess;
    {
        // userIdFor and accessTypeFor lock the same mutex again, so it has to be recursive. One
        // hold over all the assignments keeps another thread from reading the new user id together
        // with the old level.
        QMutexLocker lock(&m_usersMutex);
        m_loginName = username;
        m_loginPassword = password;
        if (!m_isClient) {
            m_currentUserId = userIdFor(username, password);
            m_level = accessTypeFor(username, password);
            level = m_level;
        }
    }
    if (m_isClient) {
        setLastUserName(upToAt(username));
        emit loginDetailsChanged();
        return;
    }
    // Emitted after the block has released its lock, from a local copy of the level, so that slots
    // do not run under it.
    emit loggedInStatus(level);
    emit loginDetailsChanged();
}

// An empty key ends a key login, which is how deviceRemoved uses it; on the back end the lookups
// then give id 0 and NoAccess. The stored name and password are not touched.
void Access::logIn(const QString &usbKey)
{
    emit loginAboutToChange();
    AccessType level = NoAccess;
    {
        QMutexLocker lock(&m_usersMutex);
        m_usbKey = usbKey;
        if (!m_isClient) {
            m_currentUserId = userIdForKey(usbKey);
            m_level = accessTypeForKey(usbKey);
            level = m_level;
        }
    }
    if (m_isClient) {
        emit loginDetailsChanged();
        return;
    }
    emit loggedInStatus(level);
    emit loginDetailsChanged();
}

Access::AccessType Access::accessType() const
{
    QMutexLocker lock(&m_usersMutex);
    return m_level;
}

int Access::currentUserId() const
{
    QMutexLocker lock(&m_usersMutex);
    return m_currentUserId;
}

Access::UserAccess Access::checkCredentials(const QJsonObject &access)
{
    UserAccess result;
    const QJsonValue name = access.value(QStringLiteral("username"));
    const QJsonValue password = access.value(QStringLiteral("password"));
    const QJsonValue usbKey = access.value(QStringLiteral("usbkey"));
    if (name.isString() && password.isString()) {
        if (name.toString().size() > kMaxNameLength) {
            qCWarning(lcShow) << kAccessLoginPrefix << "login name of" << name.toString().size()
                              << "characters refused";
        } else {
            result.username = name.toString();
            result.password = openSignedText(password.toString());
            resolveUserAccess(result);
        }
    }
    // With both kinds of login in one object this is a second pass over the same result: name and
    // password are still set, so a user can match by either, and the type is worked out anew.
    if (usbKey.isString()) {
        result.key = openSignedText(usbKey.toString());
        resolveUserAccess(result);
    }
    return result;
}

// Takes the first user in list order that matches by password or by key, and completes the record
// from it: a password match fills in the key, a key match the name.
void Access::resolveUserAccess(UserAccess &userAccess)
{
    QMutexLocker lock(&m_usersMutex);
    userAccess.type = NoAccess;
    const QString lookup = upToAt(userAccess.username);
    for (const UserAccess *user : qAsConst(m_users)) {
        if (lookup == user->username && passwordMatches(*user, userAccess.password)) {
            userAccess.type = user->type;
            userAccess.key = user->key;
            userAccess.username = user->username;
            return;
        }
        // Without the emptiness test a login that carries no key would match a user whose key is
        // empty.
        if (!userAccess.key.isEmpty() && userAccess.key == user->key) {
            userAccess.type = user->type;
            userAccess.username = user->username;
            return;
        }
    }
    // The full name goes on, with its at sign, since checkOnlineCredentials needs it. A new online
    // account still gets NoAccess here, because the reply comes later; it matches as a local user
    // once onlineCheckFinished has added it.
    userAccess.type = checkOnlineCredentials(userAccess.username, userAccess.password);
}

// Decides only the "admin" login at once. For other names it can at most start a request, and it
// returns NoAccess whether or not it did.
Access::AccessType Access::checkOnlineCredentials(const QString &name, const QString &password)
{
    QMutexLocker lock(&m_usersMutex);
    if (m_isClient)
        return NoAccess;
    if (name == QLatin1String("admin")) {
        if (!m_adminPassword.isEmpty() && sameSecret(password, m_adminPassword))
            return Administrator;
        return NoAccess;
    }
    if (!name.contains(QLatin1Char('@')) || m_onlineCheckPending)
        return NoAccess;
    if (name == m_lastOnlineEmail && sameSecret(password, m_lastOnlinePassword))
        return NoAccess;

    const QUrl url = onlineCheckUrl();
    if (!url.isValid())
        return NoAccess;
    // onlineCheckFinished builds the new user from these two, not from the reply. They change only
    // while no check is pending, so they belong to the running request.
    m_lastOnlineEmail = name;
    m_lastOnlinePassword = password;

    QJsonObject body;
    body.insert(QStringLiteral("email"), name);
    body.insert(QStringLiteral("installation-id"),
                m_properties ? m_properties->appIdText() : QUuid().toString(QUuid::WithBraces));
    body.insert(QStringLiteral("password"), password);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The body holds a password: never follow a redirect elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kOnlineTimeoutMs);
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Set before the post, which may still be waiting in the event queue, so that no second check
    // can slip in between.
    m_onlineCheckPending = true;
    // The network manager belongs to this copy's thread: a check asked from
    // another thread (the settings page's login form) is sent from there.
    QMetaObject::invokeMethod(
        this,
        [this, request, payload] {
            QMutexLocker sendLock(&m_usersMutex);
            m_pendingReply = m_network->post(request, payload);
        },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    qCDebug(lcShow) << kAccessLoginPrefix << "online account check started for" << name;
    return NoAccess;
}

// The check's address; invalid (with a diagnostic) when the configured
// service would receive the password in clear over the network: plain http
// is accepted only for a loopback host.
QUrl Access::onlineCheckUrl() const
{
    QUrl url = m_accountServiceUrl;
    if (!url.isValid() || url.host().isEmpty()) {
        qCWarning(lcShow) << kAccessLoginPrefix << "no online account service configured";
        return QUrl();
    }
    const QHostAddress host(url.host());
    const bool loopback = url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
    if (url.scheme() != QLatin1String("https") && !(url.scheme() == QLatin1String("http") && loopback)) {
        qCWarning(lcShow) << kAccessLoginPrefix << "online account service" << url.host()
                          << "is not reached over https; online logins are off";
        return QUrl();
    }
    QString path = url.path();
    // Base paths of "/api/" and "/api" both give "/api/_functions/checkuser", without a double
    // slash.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + kCheckPath);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

void Access::onlineCheckFinished(QNetworkReply *reply)
{
    QMutexLocker lock(&m_usersMutex);
    // deleteLater waits for the event loop, so the reply can still be read below. It comes before
    // the test so that an outdated reply is freed too.
    reply->deleteLater();
    if (reply != m_pendingReply)
        return;
    m_pendingReply = nullptr;

    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcShow) << kAccessLoginPrefix << "online account check failed:" << reply->errorString();
        m_onlineCheckPending = false;
        return;
    }
    const QByteArray body = reply->read(kMaxReplyBytes);
    if (!body.isEmpty()) {
        // The service may echo what it got; the password stays out of logs.
        QString shown = QString::fromUtf8(body);
        // Replacing an empty text would insert the mark around every character.
        if (!m_lastOnlinePassword.isEmpty())
            shown.replace(m_lastOnlinePassword, QStringLiteral("<password>"));
        qCDebug(lcShow).noquote() << kAccessLoginPrefix << "Solvane Server response:" << shown;
    }
    const QJsonValue inserted = QJsonDocument::fromJson(body).object().value(QStringLiteral("inserted"));
    const QJsonValue approved = inserted.toObject().value(QStringLiteral("approved"));
    // Only {"inserted": {"approved": true}} passes; a missing member, the text "true" or the
    // number 1 does not.
    if (inserted.isObject() && approved.isBool() && approved.toBool()) {
        const QString name = upToAt(m_lastOnlineEmail);
        if (name.isEmpty()) {
            qCWarning(lcShow) << kAccessLoginPrefix
                              << "approved online login has no name before the at sign; ignored";
        } else if (findUser(name)) {
            // An account elsewhere never takes over a local user.
            qCWarning(lcShow) << kAccessLoginPrefix << "approved online login" << m_lastOnlineEmail
                              << "refused: a local user of that name exists";
        } else {
            const QString password = m_lastOnlinePassword;
            lock.unlock(); // addUser and setUserProperty emit
            // The user starts at NoAccess and gets the password first, the level last. Each
            // setUserProperty logs the stored details in again, so if they are the ones just
            // approved, the current level turns to Designer with the second call.
            const int id = addUser(name)->uuid;
            setUserProperty(id, QStringLiteral("password"), password);
            setUserProperty(id, QStringLiteral("type"), accessTypeName(Designer));
            emit goodOnlineCredentials();
            // The pending flag has stayed set through the calls above, so the logins they trigger
            // start no further check; it is cleared under the lock.
            lock.relock();
        }
    }
    m_onlineCheckPending = false;
}

Access::AccessType Access::accessTypeFor(const QString &name, const QString &password)
{
    QMutexLocker lock(&m_usersMutex);
    const QString lookup = upToAt(name);
    for (const UserAccess *user : qAsConst(m_users)) {
        if (user->username == lookup && passwordMatches(*user, password))
            return user->type;
    }
    return checkOnlineCredentials(name, password);
}

// Ids start at 1, so 0 stands for no match.
int Access::userIdFor(const QString &name, const QString &password)
{
    QMutexLocker lock(&m_usersMutex);
    for (const UserAccess *user : qAsConst(m_users)) {
        if (user->username == name && passwordMatches(*user, password))
            return user->uuid;
    }
    return 0;
}

Access::AccessType Access::accessTypeForKey(const QString &key) const
{
    if (key.isEmpty())
        return NoAccess;
    QMutexLocker lock(&m_usersMutex);
    for (const UserAccess *user : m_users) {
        if (user->key == key)
            return user->type;
    }
    return NoAccess;
}

int Access::userIdForKey(const QString &key) const
{
    if (key.isEmpty())
        return 0;
    QMutexLocker lock(&m_usersMutex);
    for (const UserAccess *user : m_users) {
        if (user->key == key)
            return user->uuid;
    }
    return 0;
}
