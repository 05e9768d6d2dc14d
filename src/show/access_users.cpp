// The user list of the back-end copy and its stored form.
//
// Stored form: "access/users" holds one signed record per user, in list
// order: Base64 of the Ed25519-signed UTF-8 text of a compact JSON object
// {"key", "name", "password-hash", "type", "uuid"}. Records of the older form
// (keys "access/<name>/password", "/type", "/uuid", "/key" holding signed
// Latin-1 texts with readable passwords) are read once, hashed and replaced.

#include "show/access.h"

#include "core/utils.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSettings>

#include <sodium.h>

namespace {
const char *const kAccessUsersPrefix = "Access:";
const QString kUsersKey = QStringLiteral("access/users");
const QString kSeparator = QStringLiteral("***");
constexpr int kIdLimit = 100000000; // ids are 1..99,999,999

const QString kRecordName = QStringLiteral("name");
const QString kRecordHash = QStringLiteral("password-hash");
const QString kRecordType = QStringLiteral("type");
const QString kRecordId = QStringLiteral("uuid");
const QString kRecordKey = QStringLiteral("key");

// "access/<name>/<field>" with exactly three parts: the older stored form.
bool isLegacyKey(const QString &key, QStringList *parts = nullptr)
{
    // "access/users" splits into two parts and so is never taken for the older form; saveUsers
    // relies on this when it removes older keys. Empty parts are kept, so "access//type" counts as
    // three.
    const QStringList split = key.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (split.size() != 3 || split.first() != QLatin1String("access"))
        return false;
    if (parts)
        *parts = split;
    return true;
}
} // namespace

// The pointer stays owned by m_users and dies when removeUser deletes the user. Hold the mutex
// while using it, or take a copy through userSnapshot.
Access::UserAccess *Access::findUser(const QString &name) const
{
    QMutexLocker lock(&m_usersMutex);
    for (UserAccess *user : m_users) {
        if (user->username == name)
            return user;
    }
    return nullptr;
}

Access::UserAccess *Access::findUserById(int uuid) const
{
    QMutexLocker lock(&m_usersMutex);
    for (UserAccess *user : m_users) {
        if (user->uuid == uuid)
            return user;
    }
    return nullptr;
}

// The name itself, or the name followed by "_" and the lowest counter that
// makes it unique (Op, Op_1, Op_2, ...); case-sensitive.
QString Access::uniqueName(const QString &name) const
{
    QMutexLocker lock(&m_usersMutex);
    QString candidate = name;
    int counter = 0;
    while (findUser(candidate))
        candidate = name + QLatin1Char('_') + QString::number(++counter);
    return candidate;
}

QString Access::newKeyText()
{
    return Utils::uuidToText(QUuid::createUuid());
}

int Access::randomUserId() const
{
    QMutexLocker lock(&m_usersMutex);
    int id = 0;
    do {
        id = QRandomGenerator::global()->bounded(1, kIdLimit);
    } while (findUserById(id));
    return id;
}

QList<Access::UserAccess> Access::userList() const
{
    QMutexLocker lock(&m_usersMutex);
    QList<UserAccess> copies;
    copies.reserve(m_users.size());
    for (const UserAccess *user : m_users)
        copies.append(*user);
    return copies;
}

bool Access::userSnapshot(const UserAccess *user, UserAccess *copy) const
{
    QMutexLocker lock(&m_usersMutex);
    // Looks for the address in the list before reading through it, so a pointer to a user deleted
    // meanwhile is not followed. On false the copy is left as it was.
    if (!user || !m_users.contains(const_cast<UserAccess *>(user)))
        return false;
    *copy = *user;
    return true;
}

bool Access::userSnapshot(int uuid, UserAccess *copy) const
{
    QMutexLocker lock(&m_usersMutex);
    const UserAccess *user = findUserById(uuid);
    if (!user)
        return false;
    *copy = *user;
    return true;
}

Access::UserAccess *Access::addUser(const QString &name)
{
    auto *user = new UserAccess;
    {
        QMutexLocker lock(&m_usersMutex);
        user->username = uniqueName(name);
        user->type = NoAccess;
        user->uuid = randomUserId();
        // Before loadUsers has run the key stays empty; loadUsers gives every user with an empty
        // key a new one at its end.
        if (m_usersLoaded)
            user->key = newKeyText();
        m_users.append(user);
        saveUsers();
    }
    emit userAdded(user);
    return user;
}

void Access::removeUser(int uuid)
{
    QList<UserAccess *> removed;
    {
        QMutexLocker lock(&m_usersMutex);
        // Walks backwards because takeAt moves the later users down by one; going forwards would
        // skip one after each removal.
        for (int i = m_users.size() - 1; i >= 0; --i) {
            if (m_users.at(i)->uuid != uuid)
                continue;
            UserAccess *user = m_users.takeAt(i);
            m_verified.remove(user->passwordHash);
            removed.append(user);
        }
        saveUsers();
    }
    // Slots run without this function's lock and before the delete, so during the signal the
    // object still exists although lookups no longer find it.
    for (UserAccess *user : qAsConst(removed)) {
        emit userRemoved(uuid);
        delete user;
    }
}

// Returns null only when no user has the id; a refused rename or an unknown property still gives
// the user back.
Access::UserAccess *Access::setUserProperty(int uuid, const QString &property, const QString &value)
{
    UserAccess *changed = nullptr;
    QString loginName, loginPassword;
    {
        QMutexLocker lock(&m_usersMutex);
        for (UserAccess *user : qAsConst(m_users)) {
            if (user->uuid != uuid)
                continue;
            changed = user;
            if (property == QLatin1String("username")) {
                const UserAccess *holder = findUser(value);
                if (value.isEmpty() || (holder && holder != user)) {
                    qCWarning(lcShow) << kAccessUsersPrefix << "rename of user" << user->uuid
                                      << "refused: the name is" << (value.isEmpty() ? "empty" : "taken");
                    continue;
                }
                user->username = value;
            } else if (property == QLatin1String("password")) {
                // Cached outcomes are filed under the stored hash, so they have to go before the
                // hash is replaced; afterwards their place could not be found.
                m_verified.remove(user->passwordHash);
                user->passwordHash = hashPassword(value);
            } else if (property == QLatin1String("type")) {
                user->type = accessTypeFromName(value);
            }
        }
        saveUsers();
        loginName = m_loginName;
        loginPassword = m_loginPassword;
    }
    // Logs the stored details in again so that the current level and id follow a changed name,
    // password or type at once. Done after the lock is released, since logIn emits signals.
    logIn(loginName, loginPassword);
    return changed;
}

// Sets a new key instead of an empty one: drives holding the old text stop matching, and the
// user's password keeps working.
void Access::revokeUsbKey(int uuid)
{
    QMutexLocker lock(&m_usersMutex);
    for (UserAccess *user : qAsConst(m_users)) {
        if (user->uuid == uuid)
            user->key = newKeyText();
    }
    saveUsers();
}

QString Access::userRecord(const UserAccess &user) const
{
    QJsonObject record;
    record.insert(kRecordName, user.username);
    record.insert(kRecordHash, QString::fromLatin1(user.passwordHash));
    record.insert(kRecordType, accessTypeName(user.type));
    record.insert(kRecordId, user.uuid);
    record.insert(kRecordKey, user.key);
    const QByteArray signedRecord =
        Utils::signMessage(QJsonDocument(record).toJson(QJsonDocument::Compact), m_secretKey);
    if (signedRecord.isEmpty())
        return QString();
    return QString::fromLatin1(signedRecord.toBase64());
}

// Fills in the user only after the checks that can fail the record. A bad id does not fail it but
// becomes 0, which loadUsers replaces.
bool Access::readUserRecord(const QString &record, UserAccess &user) const
{
    const QByteArray opened =
        Utils::openSignedMessage(QByteArray::fromBase64(record.toLatin1()), m_publicKey);
    if (opened.isEmpty())
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(opened);
    if (!doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    const QJsonValue name = object.value(kRecordName), hash = object.value(kRecordHash),
                     type = object.value(kRecordType), id = object.value(kRecordId),
                     key = object.value(kRecordKey);
    if (!name.isString() || name.toString().isEmpty() || !hash.isString() || !type.isString() ||
        !id.isDouble() || !key.isString())
        return false;
    const QByteArray hashText = hash.toString().toLatin1();
    // libsodium's hash strings take at most crypto_pwhash_STRBYTES with the closing zero, so a
    // longer text is no such hash. An empty one passes: it belongs to a user without a password.
    if (hashText.size() >= int(crypto_pwhash_STRBYTES))
        return false;
    user.username = name.toString();
    user.passwordHash = hashText;
    user.type = accessTypeFromName(type.toString());
    const double number = id.toDouble();
    // The range is tested before the cast, as converting a double beyond int is undefined. 42
    // stays 42, while 42.5, 0 and 100000000 become 0.
    user.uuid = (number >= 1 && number < kIdLimit && number == double(int(number))) ? int(number) : 0;
    user.key = key.toString();
    return true;
}

// Reads the current records first and the older ones after them, so that a current record wins
// over an older one of the same name. Everything is saved in one go at the end, and only if
// something had to be altered.
void Access::loadUsers()
{
    QMutexLocker lock(&m_usersMutex);
    bool changed = false;
    const QStringList records = m_settings->value(kUsersKey).toStringList();
    for (const QString &record : records) {
        UserAccess loaded;
        if (!readUserRecord(record, loaded)) {
            qCWarning(lcShow) << kAccessUsersPrefix
                              << "a stored user record does not verify with the configured key; kept unread";
            // Kept so that saveUsers can write the record back unaltered; otherwise the next save
            // would drop users signed with another key.
            m_unreadableRecords << record;
            continue;
        }
        if (findUser(loaded.username)) {
            const QString name = uniqueName(loaded.username);
            qCWarning(lcShow) << kAccessUsersPrefix << "stored user" << loaded.username
                              << "appears twice; the second becomes" << name;
            loaded.username = name;
            changed = true;
        }
        if (loaded.uuid == 0 || findUserById(loaded.uuid)) {
            loaded.uuid = randomUserId();
            qCWarning(lcShow) << kAccessUsersPrefix << "stored user" << loaded.username
                              << "had no id of its own; given" << loaded.uuid;
            changed = true;
        }
        m_users.append(new UserAccess(loaded));
    }
    // The |= operator evaluates the call even when changed is already true; a short-circuiting ||
    // could leave the older records unread.
    changed |= loadLegacyUsers();

    // Must come before the save below, since saveUsers does nothing until this is set.
    m_usersLoaded = true;
    for (UserAccess *user : qAsConst(m_users)) {
        if (user->key.isEmpty()) {
            user->key = newKeyText();
            changed = true;
        }
    }
    if (changed)
        saveUsers();
}

// Reads the older stored form: a password record (password "***" name), a
// type record (level "***" password "***" name), the id and a key record
// (key "***" name), each signed Latin-1 text under "access/<name>/<field>".
// Returns whether any such key exists (they are then replaced on saving).
bool Access::loadLegacyUsers()
{
    // The fields of one user lie under separate keys, met in any order, so they are collected here
    // and turned into users only afterwards.
    struct Legacy
    {
        QString password;
        AccessType type = NoAccess;
        int uuid = 0;
        QString key;
    };
    QStringList order;
    QHash<QString, Legacy> found;
    bool any = false;

    const QStringList keys = m_settings->allKeys();
    for (const QString &settingKey : keys) {
        QStringList parts;
        if (!isLegacyKey(settingKey, &parts))
            continue;
        any = true;
        const QString name = parts.at(1);
        const QString field = parts.at(2);
        if (!found.contains(name))
            order << name;
        Legacy &user = found[name];
        const QString value = m_settings->value(settingKey).toString();
        // The id is stored as plain number text and so is not opened; anything that is no number
        // becomes 0 and gets a new id below.
        if (field == QLatin1String("uuid")) {
            bool ok = false;
            const int id = value.toInt(&ok);
            user.uuid = ok ? id : 0;
            continue;
        }
        if (field != QLatin1String("password") && field != QLatin1String("type") &&
            field != QLatin1String("key"))
            continue;
        // A text that does not open is empty and splits into one empty part, so at(0) always
        // exists.
        const QStringList opened = openSignedText(value).split(kSeparator, Qt::KeepEmptyParts);
        // "level***secret***op" under "access/op/type" gives the level, as does a level standing
        // alone; a text that names another user changes nothing.
        if (field == QLatin1String("type")) {
            if (opened.size() == 1)
                user.type = accessTypeFromName(opened.at(0));
            else if (opened.size() >= 3 && opened.at(2) == name)
                user.type = accessTypeFromName(opened.at(0));
            continue;
        }
        QString text;
        // "secret***op" under "access/op/password" gives "secret". A text without the separator is
        // taken whole, and one with another name in second place is skipped.
        if (opened.size() == 1)
            text = opened.at(0);
        else if (opened.at(1) == name)
            text = opened.at(0);
        else
            continue;
        if (field == QLatin1String("password"))
            user.password = text;
        else
            user.key = text;
    }

    for (const QString &name : qAsConst(order)) {
        if (findUser(name)) {
            qCWarning(lcShow) << kAccessUsersPrefix << "older record of user" << name
                              << "ignored: the user is stored already";
            continue;
        }
        Legacy legacy = found.value(name);
        auto *user = new UserAccess;
        user->username = name;
        user->passwordHash = hashPassword(legacy.password);
        legacy.password.fill(QLatin1Char('\0'));
        user->type = legacy.type;
        // The user is appended only after this test, so the id search cannot find the user itself.
        // An id of 0 or one already in use is replaced by a random one.
        user->uuid = (legacy.uuid > 0 && legacy.uuid < kIdLimit && !findUserById(legacy.uuid))
                         ? legacy.uuid
                         : randomUserId();
        user->key = legacy.key;
        m_users.append(user);
    }
    // Reaches the users skipped above too, whose passwords were never hashed.
    for (Legacy &legacy : found)
        legacy.password.fill(QLatin1Char('\0'));
    if (any)
        qCDebug(lcShow) << kAccessUsersPrefix << order.size()
                        << "user(s) converted to the hashed stored form";
    return any;
}

void Access::saveUsers()
{
    QMutexLocker lock(&m_usersMutex);
    // Before loading, the list is incomplete, and saving it would overwrite the stored users.
    if (!m_usersLoaded)
        return;
    // All records are signed before the settings are touched, so a failure part-way leaves both
    // the current and the older form in place.
    QStringList records;
    for (const UserAccess *user : qAsConst(m_users)) {
        const QString record = userRecord(*user);
        if (record.isEmpty()) {
            qCWarning(lcShow) << kAccessUsersPrefix
                              << "cannot sign the user records; the stored users stay as they were";
            return;
        }
        records << record;
    }
    records << m_unreadableRecords;

    const QStringList keys = m_settings->allKeys();
    for (const QString &key : keys) {
        if (isLegacyKey(key))
            m_settings->remove(key);
    }
    m_settings->setValue(kUsersKey, records);
    // sync writes at once, so that the status read next covers this write.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        qCWarning(lcShow) << kAccessUsersPrefix << "the users could not be written to the settings";
}
