/*
 * Builds an access object in one of two roles and holds its small shared pieces: level keys and
 * texts, the level in force, remembered settings and guarded message boxes. The client flag picks
 * the role once, in the constructor: a client gets a drive watcher and the last user name, while
 * the back end gets a network manager and the stored users. Settings are written as soon as a
 * value changes. Level changes and message boxes may come from different threads, so the level is
 * changed under the users' mutex and the message flag is atomic.
 */
#include "show/access.h"

#include "platform/drivewatcher/drivewatcher.h"
#include "platform/logcategories.h"
#include "show/accesslognotifier.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTimer>

#include <sodium.h>

namespace {
const char *const kAccessPrefix = "Access:";
const QString kInitKey = QStringLiteral("access/init");
const QString kLastUserNameKey = QStringLiteral("access/lastusername");
} // namespace

Access::Access(AppProperties *properties, bool isClient, QObject *parent)
    : Access(properties, isClient, SystemConfig::global(), parent)
{
}

Access::Access(AppProperties *properties, bool isClient, const SystemConfig &config, QObject *parent)
    : QObject(parent), m_properties(properties), m_adminPassword(config.adminPassword()),
      m_isClient(isClient),
      m_settings(new QSettings(QSettings::NativeFormat, QSettings::UserScope,
                               SystemConfig::organisationName(), SystemConfig::applicationName(), this)),
      m_publicKey(config.publicKeyHex()), m_secretKey(config.secretKeyHex()),
      m_accountServiceUrl(config.accountServiceUrl()), m_mountedFolderRoot(QStringLiteral("/media/pi")),
      m_defaultNotifier(std::make_unique<AccessLogNotifier>())
{
    // Queued connections between threads can carry these signal arguments only once their types
    // are registered under the names the signals use.
    qRegisterMetaType<Access::AccessType>("Access::AccessType");
    qRegisterMetaType<Access::UserAccess *>("Access::UserAccess*");
    if (sodium_init() < 0)
        qCWarning(lcShow) << kAccessPrefix << "libsodium cannot start; no password will match";
    // The key is drawn afresh for each object, so digests made with it can be compared only within
    // this object's lifetime and must not be stored.
    m_digestKey.resize(crypto_generichash_KEYBYTES);
    randombytes_buf(m_digestKey.data(), size_t(m_digestKey.size()));

    if (m_isClient) {
        m_watcher = new DriveWatcher(this);
        connect(m_watcher, &DriveWatcher::deviceAdded, this, &Access::deviceAdded);
        connect(m_watcher, &DriveWatcher::deviceChanged, this, &Access::deviceChanged);
        connect(m_watcher, &DriveWatcher::deviceRemoved, this, &Access::deviceRemoved);
        m_watcher->start();
        // Runs from the event loop, so the first crawl cannot begin before the constructor has
        // returned.
        QTimer::singleShot(500, this, &Access::startDeviceCrawling);
        const QVariant last = m_settings->value(kLastUserNameKey);
        if (last.isValid())
            m_lastUserName = last.toString();
        // A client leaves here with m_network still null and no users loaded.
        return;
    }

    completeUserInit();
    m_network = new QNetworkAccessManager(this);
    connect(m_network, &QNetworkAccessManager::finished, this, &Access::onlineCheckFinished);
    const QVariant init = m_settings->value(kInitKey);
    if (init.isValid())
        m_firstRunDone = init.toBool();
    loadUsers();
}

Access::~Access()
{
    // The list holds owning raw pointers; qDeleteAll frees the users but leaves the dangling
    // pointers in the list.
    qDeleteAll(m_users);
    m_users.clear();
}

QString Access::accessTypeName(AccessType type)
{
    switch (type) {
    case Administrator:
        return QStringLiteral("administrator");
    case Designer:
        return QStringLiteral("designer");
    case Programmer:
        return QStringLiteral("programmer");
    case Rigger:
        return QStringLiteral("rigger");
    case Operator:
        return QStringLiteral("operator");
    case Viewer:
        return QStringLiteral("viewer");
    default:
        return QStringLiteral("none");
    }
}

QString Access::accessTypeText(AccessType type)
{
    switch (type) {
    case Administrator:
        return QStringLiteral("Administrator");
    case Designer:
        return QStringLiteral("Designer");
    case Programmer:
        return QStringLiteral("Programmer");
    case Rigger:
        return QStringLiteral("Rigger");
    case Operator:
        return QStringLiteral("Operator");
    case Viewer:
        return QStringLiteral("Viewer");
    default:
        return QStringLiteral("None");
    }
}

Access::AccessType Access::accessTypeFromName(const QString &key)
{
    // Tries levels 0 to 5 against their keys: "rigger" matches at 3, while "Rigger", an empty key
    // and "none" fall through to NoAccess.
    for (int level = Administrator; level < NoAccess; ++level) {
        if (key == accessTypeName(AccessType(level)))
            return AccessType(level);
    }
    return NoAccess;
}

void Access::setNotifier(AccessNotifier *notifier)
{
    m_notifier = notifier;
}

AccessNotifier *Access::notifier() const
{
    return m_notifier ? m_notifier : m_defaultNotifier.get();
}

void Access::completeUserInit()
{
    if (m_isClient)
        return;
    m_firstRunDone = true;
    m_settings->setValue(kInitKey, true);
    emit userInitCompleted();
}

void Access::setLastUserName(const QString &name)
{
    m_lastUserName = name;
    m_settings->setValue(kLastUserNameKey, name);
}

void Access::showNoClearanceMessage()
{
    showGuardedMessage(QStringLiteral("User does not have enough level clearance for the operation."));
}

void Access::showCannotChangeCurrentUserMessage()
{
    showGuardedMessage(QStringLiteral("You cannot change current user data. Log in with another user."));
}

void Access::clearMessageSpam()
{
    m_messageShown = false;
}

// Both boxes share one flag: while one is open, or within the guard interval
// after it closed, neither is shown again.
void Access::showGuardedMessage(const QString &text)
{
    // Test and raise in one step: a box is shown once however the threads
    // interleave.
    if (m_messageShown.exchange(true))
        return;
    // If the notifier blocks until the box is closed, the guard interval starts at closing: with
    // the default 5000 ms, a box closed at 12 s keeps others away until 17 s.
    notifier()->showMessage(text);
    // With this object as context, the call is dropped if the object is destroyed first.
    QTimer::singleShot(m_messageGuardMs, this, &Access::clearMessageSpam);
}

void Access::setForceView(bool forceView)
{
    // Signals even when the value is unchanged, unlike setAccessType.
    m_forceView = forceView;
    emit loginDetailsChanged();
}

void Access::setAccessType(AccessType type)
{
    // Clamping comes before the comparison, so 7 or -1 becomes NoAccess (6) and causes no signal
    // when nobody is logged in.
    if (type < Administrator || type > NoAccess)
        type = NoAccess;
    {
        QMutexLocker lock(&m_usersMutex);
        if (type == m_level)
            return;
        m_level = type;
    }
    // Sends the local value, since another thread may already have changed m_level again after the
    // unlock.
    emit loggedInStatus(type);
    emit loggedInStatusChanged();
}
