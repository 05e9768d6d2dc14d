/*
 * Turns bytes into tagged text and back with one symmetric key. protect() may create that key,
 * while unprotect() only reads it; both go through readKey(), which opens the file anew on each
 * call, so the object holds no key. The two directions must agree on the layout: nonce first, then
 * the box with its authentication code.
 */
#include "platform/dataprotection/dataprotection.h"

#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

namespace {
const char *const kDataProtectionPrefix = "DataProtection:";
const QString kKeyFileName = QStringLiteral("tarvel-protection.key");
const QString kTag = QStringLiteral("dp1:");
} // namespace

DataProtection::DataProtection(const QString &keyFolder) : m_keyFolder(keyFolder) {}

QString DataProtection::keyFile() const
{
    return QDir(m_keyFolder).filePath(kKeyFileName);
}

bool DataProtection::isProtected(const QString &text)
{
    return text.startsWith(kTag);
}

QByteArray DataProtection::readKey(bool create) const
{
    // Returns 1 when the library is already initialised, so calling it on each read is allowed;
    // only a negative value means failure.
    if (sodium_init() < 0)
        return {};
    const QByteArray path = QFile::encodeName(keyFile());
    if (create && !QFile::exists(keyFile())) {
        QDir().mkpath(m_keyFolder);
        // O_EXCL lets the open fail if the file appeared after the exists() check, and control
        // then falls through to reading that file. The mode applies from creation, so the key is
        // at no time readable by other users.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            unsigned char key[crypto_secretbox_KEYBYTES];
            crypto_secretbox_keygen(key);
            const bool written = ::write(fd, key, sizeof key) == ssize_t(sizeof key);
            sodium_memzero(key, sizeof key);
            ::close(fd);
            // A partly written file would pass exists() on later calls and be rejected for its
            // size each time, so it is removed.
            if (!written) {
                qCWarning(lcPlatform) << kDataProtectionPrefix << "cannot write the key file" << keyFile();
                ::unlink(path.constData());
                return {};
            }
        }
    }
    QFile file(keyFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Asks for one byte more than a key has, so that a longer file is noticed: 33 bytes fail the
    // size test, while a read of 32 would accept its beginning.
    const QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != int(crypto_secretbox_KEYBYTES)) {
        qCWarning(lcPlatform) << kDataProtectionPrefix << "the key file" << keyFile() << "is not a key";
        return {};
    }
    return key;
}

QString DataProtection::protect(const QByteArray &plain) const
{
    const QByteArray key = readKey(true);
    if (key.isEmpty()) {
        qCWarning(lcPlatform) << kDataProtectionPrefix << "no key; nothing protected";
        return {};
    }
    // With a 24-byte nonce and a 16-byte code, a 10-byte secret takes 50 bytes and an empty one
    // 40.
    QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                   Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    // A new nonce for each call, because secretbox loses its secrecy when one repeats under the
    // same key. The same secret therefore gives different text each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()), size_t(plain.size()),
                          nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    return kTag + QString::fromLatin1(out.toBase64());
}

bool DataProtection::unprotect(const QString &text, QByteArray *plain) const
{
    if (!isProtected(text))
        return false;
    const QByteArray box = QByteArray::fromBase64(text.mid(kTag.size()).toLatin1());
    const int minimum = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // Keeps the sizes computed below from going negative. A box of exactly the minimum is accepted
    // and holds an empty secret.
    if (box.size() < minimum)
        return false;
    const QByteArray key = readKey(false);
    if (key.isEmpty())
        return false;
    QByteArray out(box.size() - minimum, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(out.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(box.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        return false;
    *plain = out;
    return true;
}
