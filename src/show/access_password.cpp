// Password hashes of the users of the back-end copy.

#include "show/access.h"

#include "platform/logcategories.h"

#include <QDebug>

#include <sodium.h>

namespace {
const char *const kAccessPasswordPrefix = "Access:";
// Longest password taken (bytes of its UTF-8 form); longer ones match nobody.
constexpr int kMaxPasswordBytes = 4096;
// Cached outcomes per stored hash; the cache is dropped when it grows past.
constexpr int kMaxCachedChecks = 16;
} // namespace

// The login object carries a password as Latin-1 text, every character
// outside Latin-1 replaced by "?". Passwords are hashed and compared in that
// form, so that a password set in the user table matches the same password
// sent by a front end.
QString Access::wireForm(const QString &password)
{
    return QString::fromLatin1(password.toLatin1());
}

// A salted Argon2id hash in libsodium's string form (interactive limits);
// empty for an empty password or when hashing fails.
QByteArray Access::hashPassword(const QString &password)
{
    const QByteArray bytes = wireForm(password).toUtf8();
    if (bytes.isEmpty())
        return QByteArray();
    if (bytes.size() > kMaxPasswordBytes) {
        qCWarning(lcShow) << kAccessPasswordPrefix << "password too long; not set";
        return QByteArray();
    }
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        qCWarning(lcShow) << kAccessPasswordPrefix
                          << "cannot hash a password (out of memory); the password is not set";
        return QByteArray();
    }
    return QByteArray(hash);
}

// A user without a password never matches, nor does an empty password.
bool Access::passwordMatches(const UserAccess &user, const QString &password)
{
    if (user.passwordHash.isEmpty())
        return false;
    const QByteArray bytes = wireForm(password).toUtf8();
    if (bytes.isEmpty() || bytes.size() > kMaxPasswordBytes)
        return false;

    QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()),
                       reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()),
                       reinterpret_cast<const unsigned char *>(m_digestKey.constData()),
                       size_t(m_digestKey.size()));
    QHash<QByteArray, bool> &checks = m_verified[user.passwordHash];
    const auto cached = checks.constFind(digest);
    if (cached != checks.constEnd())
        return cached.value();

    const bool match = crypto_pwhash_str_verify(user.passwordHash.constData(), bytes.constData(),
                                                quint64(bytes.size())) == 0;
    if (checks.size() >= kMaxCachedChecks)
        checks.clear();
    checks.insert(digest, match);
    return match;
}
