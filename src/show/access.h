#pragma once

#include "core/systemconfig.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <memory>

class AccessNotifier;
class AppProperties;
class DriveWatcher;
class QNetworkAccessManager;
class QNetworkReply;
class QSettings;

// Users of an installation, their access levels, and the level in force.
//
// Two copies exist. The back-end copy (client flag cleared) owns the user
// list, stored under "access/" in the application settings; it checks the
// login objects that front ends send and runs the online account check. The
// front-end copy (client flag set) holds no users: it keeps the operator's
// login details (typed, or from a USB user key), builds the login object the
// client link attaches to every message, takes its level, user name and user
// key over from the show server's replies, and watches drives for USB keys.
//
// Passwords are kept only as salted hashes; a hash never leaves this class
// and no password, key or login object is ever written to the diagnostics.
//
// Threads: the front-end copy is used only in the GUI thread. The back-end
// copy lives in the core worker thread, which checks client credentials
// with it, while the settings pages call it directly from the GUI thread:
// the user list, the password-check cache and the page's login state are
// therefore guarded by m_usersMutex. Signals are emitted after the lock is
// released (a slot may open a modal box), so a UserAccess pointer carried
// by a signal may be gone by the time another thread looks at it: readers
// in other threads take a copy with userSnapshot()/userList(). The online
// check's requests are sent and its replies arrive in the copy's thread.
class Access : public QObject
{
    Q_OBJECT
public:
    // Access level of a user or of a logged-in connection. Any value outside
    // 0..5 counts as NoAccess (nobody logged in).
    enum AccessType : int {
        Administrator = 0,
        Designer = 1,
        Programmer = 2,
        Rigger = 3,
        Operator = 4,
        Viewer = 5,
        NoAccess = 6,
    };
    Q_ENUM(AccessType)

    // A user of the list, or the result of a credential check (then `uuid`
    // stays 0 and `password` holds the checked password).
    struct UserAccess
    {
        QString username;
        // Result of a credential check only; users of the list never hold
        // their password, only `passwordHash`.
        QString password;
        AccessType type = NoAccess;
        int uuid = 0;            // unique within the list; 0 means no user
        QString key;             // USB key text: uuid text of a random uuid
        QByteArray passwordHash; // crypto_pwhash_str text; empty: no password set
    };

    Access(AppProperties *properties, bool isClient, QObject *parent = nullptr);
    // As above with an explicit configuration instead of the global one.
    Access(AppProperties *properties, bool isClient, const SystemConfig &config, QObject *parent = nullptr);
    ~Access() override;

    // --- Level names (stored and sent keys; display texts) ---------------
    static QString accessTypeName(AccessType type);
    static QString accessTypeText(AccessType type);
    // Case-sensitive; anything but the six keys gives NoAccess.
    static AccessType accessTypeFromName(const QString &key);

    bool isClient() const { return m_isClient; }
    AccessType accessType() const;
    int currentUserId() const;
    QString userName() const { return m_userName; }
    QString serverName() const { return m_serverName; }
    QUuid serverUuid() const { return m_serverUuid; }
    QString userKey() const { return m_userKey; }
    QString keyDrive() const { return m_keyDrive; }
    bool forceView() const { return m_forceView; }

    // Message boxes go through this notifier (not owned; null restores the
    // default, which only writes diagnostics and answers No). The notifier
    // must outlive this object or be replaced before it goes.
    void setNotifier(AccessNotifier *notifier);
    // How long after a message box closed no other one is shown (ms).
    void setMessageGuardInterval(int ms) { m_messageGuardMs = ms; }

    // --- User list (back-end copy) --------------------------------------
    // The list itself: only for the copy's own thread while no other thread
    // uses the copy (start-up, tests). Other threads use the copies below.
    const QList<UserAccess *> &users() const { return m_users; }
    // Copies of all users, in list order, taken under the lock.
    QList<UserAccess> userList() const;
    // Copy of the user `user` points to, or of the user with the id, when
    // that user is still in the list; false otherwise (`copy` unchanged).
    bool userSnapshot(const UserAccess *user, UserAccess *copy) const;
    bool userSnapshot(int uuid, UserAccess *copy) const;
    UserAccess *addUser(const QString &name);
    void removeUser(int uuid);
    // "username" renames (refused when another user has the name or the
    // name is empty), "password" sets the password, "type" the level by its
    // key; other properties change nothing. Saves and re-checks this copy's
    // own login. Returns the user changed, null when no user has the id.
    UserAccess *setUserProperty(int uuid, const QString &property, const QString &value);
    void revokeUsbKey(int uuid);
    void saveUsers();
    // A random id in 1..99,999,999 that no user of the list holds.
    int randomUserId() const;

    bool userInitDone() const { return m_firstRunDone; }
    void completeUserInit();

    QString lastUserName() const { return m_lastUserName; }
    void setLastUserName(const QString &name);

    void showNoClearanceMessage();
    void showCannotChangeCurrentUserMessage();

    // --- Login ----------------------------------------------------------
    // The login object: {"username", "password": signed} when a password is
    // set, otherwise {"usbkey": signed}.
    QJsonObject credentialsToJson() const;
    // Base64 of the text's Latin-1 bytes signed with the secret key, and
    // back (text up to its first NUL; empty when it does not verify).
    QString signText(const QString &text) const;
    QString openSignedText(const QString &text) const;

    void setForceView(bool forceView);
    // Values the show server's replies carry (front-end copy).
    void setAccessType(Access::AccessType type);
    void setUserKey(const QString &key) { m_userKey = key; }
    void setUserName(const QString &name) { m_userName = name; }
    void setServerName(const QString &name) { m_serverName = name; }
    // A different uuid rescans the drives for a USB key of that server.
    void setServerUuid(const QUuid &uuid);

    // Back-end copy: decides the level of a login object.
    UserAccess checkCredentials(const QJsonObject &access);
    void resolveUserAccess(UserAccess &userAccess);
    AccessType checkOnlineCredentials(const QString &name, const QString &password);
    AccessType accessTypeFor(const QString &name, const QString &password);
    int userIdFor(const QString &name, const QString &password);
    AccessType accessTypeForKey(const QString &key) const;
    int userIdForKey(const QString &key) const;
    bool onlineCheckPending() const { return m_onlineCheckPending; }

    // --- USB user keys (front-end copy) ---------------------------------
    static QString keyFileName();
    DriveWatcher *driveWatcher() const { return m_watcher; }
    // The folder `checkMountedFolder` looks in (default "/media/pi").
    void setMountedFolderRoot(const QString &folder) { m_mountedFolderRoot = folder; }

public slots:
    void logIn(const QString &username, const QString &password);
    void logIn(const QString &usbKey);
    void clearMessageSpam();
    void deviceAdded(const QString &dev);
    void deviceChanged(const QString &dev);
    void deviceRemoved(const QString &dev);
    void startDeviceCrawling();
    void checkMountedFolder();

signals:
    void loggedInStatus(Access::AccessType status);
    void loggedInStatusChanged();
    void loginDetailsChanged();
    // Emitted by logIn before the login details are replaced (a logout is a
    // logIn with empty details): what must still go out under the login in
    // force is sent from here.
    void loginAboutToChange();
    void userAdded(Access::UserAccess *userAccess);
    void userRemoved(int uuid);
    void doLogIn(QString username, QString password);
    void userInitSkipped();
    void userInitCompleted();
    void goodOnlineCredentials();

private:
    struct KeyFile;

    void showGuardedMessage(const QString &text);
    AccessNotifier *notifier() const;

    // Persistence (access_users.cpp).
    void loadUsers();
    bool loadLegacyUsers();
    UserAccess *findUser(const QString &name) const;
    UserAccess *findUserById(int uuid) const;
    QString uniqueName(const QString &name) const;
    static QString newKeyText();
    QString userRecord(const UserAccess &user) const;
    bool readUserRecord(const QString &record, UserAccess &user) const;

    // Passwords (access_password.cpp).
    static QString wireForm(const QString &password);
    static QByteArray hashPassword(const QString &password);
    bool passwordMatches(const UserAccess &user, const QString &password);

    // Online check (access_login.cpp).
    void onlineCheckFinished(QNetworkReply *reply);
    QUrl onlineCheckUrl() const;

    // Utils::openSignedMessage with m_publicKey, verifying each signed
    // message that opened only once.
    QByteArray openSigned(const QByteArray &signedMessage) const;

    // USB user keys (access_usbkey.cpp).
    KeyFile readKeyFile(const QString &path) const;
    bool writeKeyFile(const QString &path, const QJsonArray &keys);
    void offerKeyDrive(const QString &dev, const QString &path);

    // Guards m_users and the users' fields, m_verified, m_loginName,
    // m_loginPassword, m_usbKey, m_level, m_currentUserId, the online-check
    // state and m_settings. Recursive: the list helpers call each other.
    // Held only for list work and password hashing, never across a network
    // exchange, a signal emission or a message box.
    mutable QRecursiveMutex m_usersMutex;

    // Raised while a guarded message box is open and for the guard interval
    // after it; read and raised in the thread that shows the box, lowered
    // by the guard timer in the object's own thread: atomic, no lock.
    std::atomic_bool m_messageShown{false};
    QString m_loginName;
    QString m_loginPassword;
    AccessType m_level = NoAccess;
    int m_currentUserId = 0;
    QString m_usbKey;
    QList<UserAccess *> m_users; // back end; owned
    QString m_keyDrive;          // front end
    bool m_forceView = false;
    QString m_lastUserName;
    AppProperties *m_properties = nullptr;
    QString m_lastOnlineEmail;
    QString m_lastOnlinePassword;
    bool m_onlineCheckPending = false;
    QNetworkAccessManager *m_network = nullptr; // back end; owned (child)
    QNetworkReply *m_pendingReply = nullptr;
    QString m_adminPassword;
    bool m_firstRunDone = false;
    const bool m_isClient;
    QString m_serverName;
    QUuid m_serverUuid;
    QString m_userKey;
    QString m_userName;
    QSettings *m_settings = nullptr; // owned (child)
    bool m_usersLoaded = false;
    bool m_crawling = false;
    QByteArray m_publicKey;
    QByteArray m_secretKey;
    QUrl m_accountServiceUrl;
    DriveWatcher *m_watcher = nullptr; // front end; owned (child)
    QStringList m_knownMountedFolders;
    QString m_mountedFolderRoot;

    // Stored user records this copy cannot open (another key pair, damaged):
    // written back unchanged so that no record is lost.
    QStringList m_unreadableRecords;
    // Outcome of earlier password checks per stored hash, keyed by a keyed
    // digest of the password, so that the slow hash is verified once per
    // login rather than once per message.
    QHash<QByteArray, QHash<QByteArray, bool>> m_verified;
    QByteArray m_digestKey;
    // Signed messages that opened with m_publicKey (which never changes), as
    // keyed digests of their exact bytes: such a message opens again, to its
    // bytes after the signature, so that a login object is verified once
    // rather than with every message that carries it (see openSigned).
    // Bounded; guarded by m_openedMutex (openSignedText is called from any
    // thread).
    mutable QSet<QByteArray> m_opened;
    mutable QMutex m_openedMutex;

    std::unique_ptr<AccessNotifier> m_defaultNotifier;
    AccessNotifier *m_notifier = nullptr;
    int m_messageGuardMs = 5000;
};

Q_DECLARE_METATYPE(Access::UserAccess *)
