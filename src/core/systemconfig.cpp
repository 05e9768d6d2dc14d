/*
 * Builds the system configuration in layers. The constructor reads the JSON delivered as a Qt
 * resource, load() lays an optional file from the user's data folder over it, and global() keeps
 * the result for the whole process. Both layers pass through applyFile, which limits the size, and
 * applyJson, which checks the values and takes them over together only at the end. A key that a
 * file leaves out keeps the value of the layer below. The shared instance is guarded by a mutex
 * and handed out as a copy.
 */
#include "core/systemconfig.h"

#include "platform/logcategories.h"

#include <cmath>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sodium.h>

#include <optional>

// Outside any namespace, as Q_INIT_RESOURCE requires; the model library is
// static, so its resources are registered only when something asks for them.
static void initSystemConfigResource()
{
    Q_INIT_RESOURCE(systemconfig);
}

namespace {

const char *const kSystemConfigPrefix = "SystemConfig:";
// The ":/" prefix lets QFile read the resource like a file on disk, so applyFile serves both
// layers.
const QString kResourcePath = QStringLiteral(":/tarvel/config/system.json");
const QString kSystemConfigFileName = QStringLiteral("system.json");

const QString kPublicKey = QStringLiteral("signing-public-key");
const QString kSecretKey = QStringLiteral("signing-secret-key");
const QString kSealPublicKey = QStringLiteral("seal-public-key");
const QString kSealSecretKey = QStringLiteral("seal-secret-key");
const QString kAdminPassword = QStringLiteral("admin-password");
const QString kAccountService = QStringLiteral("account-service-url");
const QString kLogServerHost = QStringLiteral("log-server-host");
const QString kLibraryServerUrl = QStringLiteral("library-server-url");
const QString kLibraryUploadHost = QStringLiteral("library-upload-host");
const QString kLibraryUploadHostKey = QStringLiteral("library-upload-host-key");
const QString kLibraryUploadKeyFile = QStringLiteral("library-upload-key-file");
const QString kLibraryUploadClient = QStringLiteral("library-upload-client");
const QString kLibraryUploadAccount = QStringLiteral("library-upload-account");
const QString kLibraryUploadFolder = QStringLiteral("library-upload-folder");
const QString kLibraryIndexUploadPort = QStringLiteral("library-index-upload-port");
const QString kLibraryIndexUploadFolder = QStringLiteral("library-index-upload-folder");
const QString kLibraryIndexUploadUser = QStringLiteral("library-index-upload-user");
// Index i here belongs to m_cloudHosts[i]. Raising CloudHostCount without adding a name would
// leave a null key at the end of this array.
const QString kCloudHostKeys[SystemConfig::CloudHostCount] = {
    QStringLiteral("cloud-host-1"), QStringLiteral("cloud-host-2"), QStringLiteral("cloud-host-3")};

// Lower-case hex of exactly `bytes` bytes, or nothing.
std::optional<QByteArray> hexKey(const QString &text, int bytes)
{
    // Counts characters, two per byte: a 32-byte key needs 64. Surrounding blanks are not trimmed
    // and so make the text fail.
    if (text.size() != 2 * bytes)
        return std::nullopt;
    // Checked digit by digit because QByteArray::fromHex skips characters that are not hex digits
    // instead of reporting them.
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit && !letter)
            return std::nullopt;
    }
    // Only ASCII is left at this point, so the Latin-1 conversion loses nothing.
    return text.toLower().toLatin1();
}

// True when the secret key's seed derives the public key, so that what one
// program signs the others open.
bool keyPairMatches(const QByteArray &publicHex, const QByteArray &secretHex)
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure and repeated calls are fine.
    if (sodium_init() < 0)
        return false;
    const QByteArray secret = QByteArray::fromHex(secretHex);
    const QByteArray expected = QByteArray::fromHex(publicHex);
    // Needed before the raw pointers are used: the calls below read fixed lengths. A key that was
    // never set decodes to zero bytes and is refused here too.
    if (secret.size() != int(crypto_sign_SECRETKEYBYTES) ||
        expected.size() != int(crypto_sign_PUBLICKEYBYTES))
        return false;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // libsodium's 64-byte Ed25519 secret key is the 32-byte seed followed by the 32-byte public
    // key. The first half is used as the seed to derive both keys again, and comparing the whole
    // of sk also checks the second half.
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char *>(secret.constData()));
    const bool same = sodium_memcmp(pk, expected.constData(), sizeof pk) == 0 &&
                      sodium_memcmp(sk, secret.constData(), sizeof sk) == 0;
    // Clears the derived secret from the stack once the comparison no longer needs it.
    sodium_memzero(sk, sizeof sk);
    return same;
}

// True when the Curve25519 secret key derives the public key, so that what
// one program seals the others open.
bool sealPairMatches(const QByteArray &publicHex, const QByteArray &secretHex)
{
    if (sodium_init() < 0)
        return false;
    // Not const, because its buffer is overwritten below.
    QByteArray secret = QByteArray::fromHex(secretHex);
    const QByteArray expected = QByteArray::fromHex(publicHex);
    if (secret.size() != int(crypto_box_SECRETKEYBYTES) || expected.size() != int(crypto_box_PUBLICKEYBYTES))
        return false;
    unsigned char pk[crypto_box_PUBLICKEYBYTES];
    // Unlike the signing key, a Curve25519 secret key carries no public half, so the public key is
    // computed from it with the base point.
    const bool derived =
        crypto_scalarmult_base(pk, reinterpret_cast<const unsigned char *>(secret.constData())) == 0;
    // Wiped as soon as pk is derived; the comparison below needs only public bytes.
    sodium_memzero(secret.data(), size_t(secret.size()));
    // derived is tested first, since pk holds no usable value when the derivation failed.
    return derived && sodium_memcmp(pk, expected.constData(), sizeof pk) == 0;
}

// Guards globalConfig; global() and setGlobal() both hold it for their whole access.
QMutex globalMutex;
// Empty until the first global() or setGlobal(). If setGlobal() comes first, global() does not
// load any file.
std::optional<SystemConfig> globalConfig;

} // namespace

SystemConfig::SystemConfig()
{
    // A static local is initialised once, even with several threads, and the comma expression
    // gives the call a value to store. It must run before applyFile, which could not open the
    // resource path otherwise.
    static const bool registered = (initSystemConfigResource(), true);
    Q_UNUSED(registered)
    if (!applyFile(kResourcePath))
        qCWarning(lcCore) << kSystemConfigPrefix
                          << "the delivered configuration is not valid; signing and logins will fail";
}

QString SystemConfig::organisationName()
{
    // This name and the application name also form the folder of the override file, so changing
    // either one moves the place where overridePath() looks.
    return QStringLiteral("Ostrik");
}

QString SystemConfig::applicationName()
{
    return QStringLiteral("Tar-Vel");
}

QString SystemConfig::overridePath()
{
    // The program sets these names in main; a library user that did not (a
    // tool, a test) still finds the same folder on Linux.
    QString folder;
    if (QCoreApplication::organizationName() == organisationName() &&
        QCoreApplication::applicationName() == applicationName()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    } else {
        // Spells out the folder that AppDataLocation gives on Linux when both names are set: the
        // generic data folder, then organisation, then application.
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
                 organisationName() + QLatin1Char('/') + applicationName();
    }
    return QDir(folder).filePath(kSystemConfigFileName);
}

SystemConfig SystemConfig::load()
{
    // The constructor has already applied the delivered values, so the override file needs to name
    // only the keys it changes.
    SystemConfig config;
    const QString path = overridePath();
    // Having no override file is normal; testing first avoids the "cannot read" warning of
    // applyFile. A file that is refused has been logged there, and the delivered values stay in
    // force.
    if (QFile::exists(path)) {
        if (config.applyFile(path))
            qCInfo(lcCore) << kSystemConfigPrefix << "configuration read from" << path;
    }
    return config;
}

SystemConfig SystemConfig::global()
{
    // Held during load(), so threads that arrive together wait for one load and get the same
    // values. QMutex is not recursive by default: nothing that load() calls may call global() or
    // setGlobal().
    QMutexLocker lock(&globalMutex);
    if (!globalConfig)
        globalConfig = load();
    // The copy is made under the lock and stays consistent afterwards. SealBox::open takes both
    // keys from one such copy, so a setGlobal() in between cannot mix two pairs.
    return *globalConfig;
}

void SystemConfig::setGlobal(const SystemConfig &config)
{
    QMutexLocker lock(&globalMutex);
    // Stored without any check. Copies handed out earlier keep their old values.
    globalConfig = config;
}

bool SystemConfig::applyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << kSystemConfigPrefix << "cannot read" << path << ":" << file.errorString();
        return false;
    }
    // A configuration is a few hundred bytes; refuse anything absurd.
    const QByteArray data = file.read(64 * 1024 + 1);
    // The read asks for one byte more than the limit, so 65536 bytes pass and a longer file shows
    // up as 65537 without being read whole.
    if (data.size() > 64 * 1024) {
        qCWarning(lcCore) << kSystemConfigPrefix << path << "is too large to be a configuration; ignored";
        return false;
    }
    return applyJson(data, path);
}

bool SystemConfig::applyJson(const QByteArray &json, const QString &origin)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // The second test refuses well-formed JSON whose top level is an array.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcCore) << kSystemConfigPrefix << origin << "is not a JSON object (" << error.errorString()
                          << "); ignored";
        return false;
    }
    const QJsonObject object = doc.object();

    // Work on a copy so that a bad file leaves every value as it was.
    SystemConfig next = *this;
    // Returns false so that a failed check can log and leave applyJson in one statement.
    auto fail = [&](const QString &key, const char *why) {
        qCWarning(lcCore) << kSystemConfigPrefix << origin << ": key" << key << why
                          << "; the file is ignored";
        return false;
    };
    // An absent key counts as success and leaves *out untouched, so a variable that starts with
    // the current value keeps it. A key that is present with null or a number is refused.
    auto stringOf = [&](const QString &key, QString *out) {
        if (!object.contains(key))
            return true;
        const QJsonValue value = object.value(key);
        if (!value.isString())
            return fail(key, "is not a string");
        *out = value.toString();
        return true;
    };

    // These start empty because contains() decides below whether they are used. The password and
    // the log host start with the current values and are checked in either case.
    QString publicText, secretText, sealPublicText, sealSecretText, accountText;
    QString password = next.m_adminPassword, host = next.m_logServerHost;
    if (!stringOf(kPublicKey, &publicText) || !stringOf(kSecretKey, &secretText) ||
        !stringOf(kSealPublicKey, &sealPublicText) || !stringOf(kSealSecretKey, &sealSecretText) ||
        !stringOf(kAdminPassword, &password) || !stringOf(kAccountService, &accountText) ||
        !stringOf(kLogServerHost, &host))
        return false;
    for (int i = 0; i < CloudHostCount; ++i) {
        QString cloudHost = next.m_cloudHosts[i];
        if (!stringOf(kCloudHostKeys[i], &cloudHost))
            return false;
        // Trimmed before the blank test, so " hub1 " is stored as "hub1" while "hub 1" is refused.
        // An empty text is accepted.
        cloudHost = cloudHost.trimmed();
        // A host name or address only: no scheme, path, blank or port list.
        if (cloudHost.contains(QLatin1Char('/')) || cloudHost.contains(QLatin1Char(' ')))
            return fail(kCloudHostKeys[i], "is not a host name");
        next.m_cloudHosts[i] = cloudHost;
    }

    // Tests for the key rather than for empty text, so a key given as "" is an error and not a
    // silent way to keep the old one.
    if (object.contains(kPublicKey)) {
        const auto key = hexKey(publicText, crypto_sign_PUBLICKEYBYTES);
        if (!key)
            return fail(kPublicKey, "is not 64 hexadecimal digits");
        next.m_publicKeyHex = *key;
    }
    if (object.contains(kSecretKey)) {
        const auto key = hexKey(secretText, crypto_sign_SECRETKEYBYTES);
        if (!key)
            return fail(kSecretKey, "is not 128 hexadecimal digits");
        next.m_secretKeyHex = *key;
    }
    // Checks the merged pair, even when the file names neither key. A file that replaces only one
    // half is refused, because the new half does not fit the one kept from the layer below.
    if (!keyPairMatches(next.m_publicKeyHex, next.m_secretKeyHex))
        return fail(kPublicKey, "does not belong to the secret key");

    if (object.contains(kSealPublicKey)) {
        const auto key = hexKey(sealPublicText, crypto_box_PUBLICKEYBYTES);
        if (!key)
            return fail(kSealPublicKey, "is not 64 hexadecimal digits");
        next.m_sealPublicKeyHex = *key;
    }
    if (object.contains(kSealSecretKey)) {
        const auto key = hexKey(sealSecretText, crypto_box_SECRETKEYBYTES);
        if (!key)
            return fail(kSealSecretKey, "is not 64 hexadecimal digits");
        next.m_sealSecretKeyHex = *key;
    }
    // The same rule for the sealing pair: both halves have to be replaced together.
    if (!sealPairMatches(next.m_sealPublicKeyHex, next.m_sealSecretKeyHex))
        return fail(kSealPublicKey, "does not belong to the secret key");

    // Also fails when the file has no password and the layer below left it empty.
    if (password.isEmpty())
        return fail(kAdminPassword, "is empty");
    next.m_adminPassword = password;

    if (object.contains(kAccountService)) {
        const QUrl url(accountText, QUrl::StrictMode);
        const QString scheme = url.scheme();
        // A URL can be valid without a host, so the host is tested separately.
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return fail(kAccountService, "is not an http or https address");
        next.m_accountServiceUrl = url;
    }

    // Empty: no default log server (nothing is sent).
    if (host.contains(QLatin1Char('/')))
        return fail(kLogServerHost, "is not a host name");
    next.m_logServerHost = host.trimmed();

    // An empty text is stored as well, so an override can switch off a library server named by the
    // delivered configuration.
    if (object.contains(kLibraryServerUrl)) {
        QString libraryText;
        if (!stringOf(kLibraryServerUrl, &libraryText))
            return false;
        // Empty: no library server, nothing is ever requested.
        if (!libraryText.isEmpty()) {
            const QUrl url(libraryText, QUrl::StrictMode);
            const QString scheme = url.scheme();
            if (!url.isValid() || url.host().isEmpty() || !libraryText.endsWith(QLatin1Char('/')) ||
                (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
                return fail(kLibraryServerUrl, "is not an http or https address ending in \"/\"");
        }
        // Keeps the text as written instead of the parsed QUrl.
        next.m_libraryServerUrl = libraryText;
    }

    // The upload values become arguments of the client's command line: a
    // value that the client could read as an option of its own, or a path
    // that depends on the working directory, is refused.
    QString uploadHost = next.m_libraryUploadHost, uploadHostKey = next.m_libraryUploadHostKey;
    QString uploadKeyFile = next.m_libraryUploadKeyFile, uploadClient = next.m_libraryUploadClient;
    if (!stringOf(kLibraryUploadHost, &uploadHost) || !stringOf(kLibraryUploadHostKey, &uploadHostKey) ||
        !stringOf(kLibraryUploadKeyFile, &uploadKeyFile) || !stringOf(kLibraryUploadClient, &uploadClient))
        return false;
    // Brackets, colons and the percent sign admit IPv6 addresses with a zone. The form also
    // matches an empty text and allows hyphens, so a leading hyphen needs its own test: "-x" would
    // pass the form alone.
    static const QRegularExpression hostForm(QStringLiteral("^[A-Za-z0-9._:\\[\\]%-]*$"));
    if (uploadHost.startsWith(QLatin1Char('-')) || !hostForm.match(uploadHost).hasMatch())
        return fail(kLibraryUploadHost, "is not a host name or address");
    // Admits fingerprints in colon-separated hex as well as in Base64, with blanks between their
    // parts.
    static const QRegularExpression keyForm(QStringLiteral("^[A-Za-z0-9:+/=_. -]*$"));
    if (uploadHostKey.startsWith(QLatin1Char('-')) || !keyForm.match(uploadHostKey).hasMatch())
        return fail(kLibraryUploadHostKey, "is not a host key fingerprint");
    // Empty is allowed for both paths; only a path that is given has to be absolute.
    if (!uploadKeyFile.isEmpty() && !QDir::isAbsolutePath(uploadKeyFile))
        return fail(kLibraryUploadKeyFile, "is not an absolute path");
    if (!uploadClient.isEmpty() && !QDir::isAbsolutePath(uploadClient))
        return fail(kLibraryUploadClient, "is not an absolute path");
    next.m_libraryUploadHost = uploadHost;
    next.m_libraryUploadHostKey = uploadHostKey;
    next.m_libraryUploadKeyFile = uploadKeyFile;
    next.m_libraryUploadClient = uploadClient;

    // Account and remote folder form the client's target "account@host:folder".
    QString uploadAccount = next.m_libraryUploadAccount, uploadFolder = next.m_libraryUploadFolder;
    if (!stringOf(kLibraryUploadAccount, &uploadAccount) || !stringOf(kLibraryUploadFolder, &uploadFolder))
        return false;
    // The first character class leaves out the hyphen, which rules out option-like names without a
    // separate test. It also demands at least one character, so an empty account is refused, even
    // one kept from the layer below.
    static const QRegularExpression accountForm(QStringLiteral("^[A-Za-z0-9._][A-Za-z0-9._-]*$"));
    if (!accountForm.match(uploadAccount).hasMatch())
        return fail(kLibraryUploadAccount, "is not an account name");
    // The form allows dots, so ".." needs its own test. "/srv/media" passes; "/srv/../x" is
    // refused, and so is "/a..b", because the test looks for two dots anywhere.
    static const QRegularExpression folderForm(QStringLiteral("^/[A-Za-z0-9._/-]*$"));
    if (!folderForm.match(uploadFolder).hasMatch() || uploadFolder.contains(QStringLiteral("..")))
        return fail(kLibraryUploadFolder, "is not an absolute remote folder");
    next.m_libraryUploadAccount = uploadAccount;
    next.m_libraryUploadFolder = uploadFolder;

    // The SFTP target of the library program's index upload.
    QString indexFolder = next.m_libraryIndexUploadFolder, indexUser = next.m_libraryIndexUploadUser;
    if (!stringOf(kLibraryIndexUploadFolder, &indexFolder) || !stringOf(kLibraryIndexUploadUser, &indexUser))
        return false;
    // The index upload shares the folder and account rules of the library upload above.
    if (!folderForm.match(indexFolder).hasMatch() || indexFolder.contains(QStringLiteral("..")))
        return fail(kLibraryIndexUploadFolder, "is not an absolute remote folder");
    if (!accountForm.match(indexUser).hasMatch())
        return fail(kLibraryIndexUploadUser, "is not an account name");
    int indexPort = next.m_libraryIndexUploadPort;
    if (object.contains(kLibraryIndexUploadPort)) {
        const QJsonValue value = object.value(kLibraryIndexUploadPort);
        const double number = value.toDouble(-1);
        // 22 passes; 22.5, 0, 65536 and the string "22" are refused. After this test the
        // conversion to int is exact.
        if (!value.isDouble() || number != std::floor(number) || number < 1 || number > 65535)
            return fail(kLibraryIndexUploadPort, "is not a port number (1 to 65535)");
        indexPort = int(number);
    }
    next.m_libraryIndexUploadFolder = indexFolder;
    next.m_libraryIndexUploadUser = indexUser;
    next.m_libraryIndexUploadPort = indexPort;

    *this = next;
    return true;
}
