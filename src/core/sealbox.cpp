#include "core/sealbox.h"

#include "core/systemconfig.h"
#include "platform/logcategories.h"

#include <QDebug>

#include <sodium.h>

static_assert(SealBox::Overhead == int(crypto_box_SEALBYTES), "sealed box overhead");

namespace {

const char *const kPrefix = "SealBox:";

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        qCWarning(lcCore) << kPrefix << "libsodium failed to initialise";
    return ready;
}

bool sealIsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Strict form for keys: exactly hex digits of either case, even length.
bool sealDecodeStrictHex(const QByteArray &hex, QByteArray *out)
{
    if (hex.size() % 2 != 0)
        return false;
    for (const char c : hex) {
        if (!sealIsHexDigit(c))
            return false;
    }
    *out = QByteArray::fromHex(hex);
    return true;
}

// A key of exactly `bytes` bytes from its hex text, or empty.
QByteArray decodeKey(const QByteArray &hex, int bytes)
{
    QByteArray key;
    if (hex.size() != 2 * bytes || !sealDecodeStrictHex(hex, &key))
        return {};
    return key;
}

// Wipes a decoded secret key whichever way the function returns.
struct Wipe
{
    QByteArray &key;
    ~Wipe()
    {
        if (!key.isEmpty())
            sodium_memzero(key.data(), size_t(key.size()));
    }
};

} // namespace

QByteArray SealBox::seal(const QByteArray &data)
{
    return seal(data, SystemConfig::global().sealPublicKeyHex());
}

QByteArray SealBox::seal(const QByteArray &data, const QByteArray &publicKeyHex)
{
    if (!sodiumReady())
        return {};
    if (data.size() > MaxData) {
        qCWarning(lcCore) << kPrefix << "data of" << data.size() << "bytes is too large to seal";
        return {};
    }
    const QByteArray publicKey = decodeKey(publicKeyHex, crypto_box_PUBLICKEYBYTES);
    if (publicKey.isEmpty()) {
        qCWarning(lcCore) << kPrefix << "public key is not" << crypto_box_PUBLICKEYBYTES
                          << "bytes of hexadecimal text";
        return {};
    }
    QByteArray box(data.size() + Overhead, Qt::Uninitialized);
    if (crypto_box_seal(reinterpret_cast<unsigned char *>(box.data()),
                        reinterpret_cast<const unsigned char *>(data.constData()),
                        static_cast<unsigned long long>(data.size()),
                        reinterpret_cast<const unsigned char *>(publicKey.constData())) != 0) {
        qCWarning(lcCore) << kPrefix << "sealing failed";
        return {};
    }
    return box.toHex();
}

QByteArray SealBox::open(const QByteArray &hexText)
{
    const SystemConfig config = SystemConfig::global();
    return open(hexText, config.sealPublicKeyHex(), config.sealSecretKeyHex());
}

QByteArray SealBox::open(const QByteArray &hexText, const QByteArray &publicKeyHex,
                         const QByteArray &secretKeyHex)
{
    if (!sodiumReady())
        return {};
    // Texts of 48 characters or fewer never hold a box.
    if (hexText.size() <= Overhead)
        return {};
    // Lenient decoding (QByteArray::fromHex): characters that are not hex
    // digits are skipped, digits pair from the end, an odd first digit forms
    // the first byte alone. A wrong pairing simply fails to open below.
    const QByteArray box = QByteArray::fromHex(hexText);
    if (box.size() < Overhead || box.size() - Overhead > MaxBox)
        return {};
    const QByteArray publicKey = decodeKey(publicKeyHex, crypto_box_PUBLICKEYBYTES);
    QByteArray secretKey = decodeKey(secretKeyHex, crypto_box_SECRETKEYBYTES);
    Wipe wipe{secretKey};
    if (publicKey.isEmpty() || secretKey.isEmpty()) {
        qCWarning(lcCore) << kPrefix << "key pair is not" << crypto_box_PUBLICKEYBYTES
                          << "bytes each of hexadecimal text";
        return {};
    }
    QByteArray plain(box.size() - Overhead, Qt::Uninitialized);
    // crypto_box_seal_open needs a valid output pointer for an empty plaintext.
    unsigned char empty = 0;
    unsigned char *out = plain.isEmpty() ? &empty : reinterpret_cast<unsigned char *>(plain.data());
    if (crypto_box_seal_open(out, reinterpret_cast<const unsigned char *>(box.constData()),
                             static_cast<unsigned long long>(box.size()),
                             reinterpret_cast<const unsigned char *>(publicKey.constData()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData())) != 0) {
        // Quiet: readers try every file as a box first and fall back to
        // plain JSON, so a plain file must not flood the log.
        qCDebug(lcCore)
            << kPrefix
            << "box does not open under the key pair (changed, plain text, or sealed for another key)";
        return {};
    }
    return plain;
}
