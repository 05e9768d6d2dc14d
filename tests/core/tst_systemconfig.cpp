/*
 * Checks the values a SystemConfig is born with and how JSON text replaces them, either through
 * applyJson() or through load(), which starts from the delivered values and applies the override
 * file. A text is taken as a whole or not at all: one bad value leaves the others in it unused
 * too. The tests share the override file on disk, which cleanup() removes after each of them, and
 * the global configuration. libsodium has to be initialised before key pairs are made, which
 * initTestCase() does.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/sealbox.h"
#include "core/systemconfig.h"
#include "core/utils.h"

#include <sodium.h>

namespace {
// True for empty text as well, so callers check the length separately.
bool isLowerHex(const QByteArray &text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

// A fresh Curve25519 pair as lower-case hex: public, secret.
QPair<QString, QString> freshSealPair()
{
    // Both keys are 32 bytes, so each hex text has 64 digits. The sizes are passed along because a
    // key may contain zero bytes.
    unsigned char pk[crypto_box_PUBLICKEYBYTES];
    unsigned char sk[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(pk, sk);
    return {QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toHex()),
            QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(sk), sizeof sk).toHex())};
}

// Creates the folders on the way, as the override file's folder need not exist yet. Truncating
// lets a test write the file twice without leaving the tail of a longer first text.
void writeFile(const QString &path, const QByteArray &data)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}
} // namespace

class SystemConfigTest : public QObject
{
    Q_OBJECT
private slots:
    // sodium_init() returns 0 the first time, 1 if it was already done and -1 on failure, so both
    // 0 and 1 are fine.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }
    // Runs after each test and each data row, also after a failed one, so an override file cannot
    // leak into the next load(). If there is no file, remove() just returns false.
    void cleanup() { QFile::remove(SystemConfig::overridePath()); }

    void deliveredValues()
    {
        const SystemConfig config;
        // Two hex digits per byte: 32 bytes for the public key, 64 for the secret one.
        QCOMPARE(config.publicKeyHex().size(), 64);
        QCOMPARE(config.secretKeyHex().size(), 128);
        QVERIFY(isLowerHex(config.publicKeyHex()));
        QVERIFY(isLowerHex(config.secretKeyHex()));
        // An odd number of digits, so this is compared as text and does not decode to whole bytes.
        QCOMPARE(config.adminPassword().size(), 65);
        QVERIFY(isLowerHex(config.adminPassword().toLatin1()));
        QCOMPARE(config.logServerHost(), QStringLiteral("127.0.0.1"));
        QVERIFY(config.accountServiceUrl().isValid());
        // No library server: a fresh installation requests nothing.
        QVERIFY(config.libraryServerUrl().isEmpty());

        // The pair belongs together: what one program signs, another opens.
        const QByteArray signedText = Utils::signMessage("record", config.secretKeyHex());
        QCOMPARE(Utils::openSignedMessage(signedText, config.publicKeyHex()), QByteArray("record"));

        // The sealed-storage pair belongs together too, and is not the
        // signing pair's text.
        QCOMPARE(config.sealPublicKeyHex().size(), 64);
        QCOMPARE(config.sealSecretKeyHex().size(), 64);
        QVERIFY(isLowerHex(config.sealPublicKeyHex()));
        QVERIFY(isLowerHex(config.sealSecretKeyHex()));
        QVERIFY(config.sealPublicKeyHex() != config.publicKeyHex());
        // Sealing takes only the public key; opening takes both halves.
        const QByteArray sealed = SealBox::seal("record", config.sealPublicKeyHex());
        QCOMPARE(SealBox::open(sealed, config.sealPublicKeyHex(), config.sealSecretKeyHex()),
                 QByteArray("record"));
    }

    // An installation puts its own sealed-storage pair in the override file:
    // both keys replace the delivered ones, in whatever case they were
    // written, and nothing else changes.
    void sealPairOverrideApplied()
    {
        const auto pair = freshSealPair();
        // The public key is written in upper case and the secret one in lower case, so the
        // comparisons below also show that the loaded text is brought to lower case.
        writeFile(SystemConfig::overridePath(),
                  json({{"seal-public-key", pair.first.toUpper()}, {"seal-secret-key", pair.second}}));
        // The plain constructor does not read the override file. It gives the delivered values
        // even though the file already exists here, which the last check of this test relies on.
        const SystemConfig delivered;
        const SystemConfig loaded = SystemConfig::load();
        QCOMPARE(loaded.sealPublicKeyHex(), pair.first.toLatin1());
        QCOMPARE(loaded.sealSecretKeyHex(), pair.second.toLatin1());
        QCOMPARE(loaded.publicKeyHex(), delivered.publicKeyHex());
        QCOMPARE(loaded.secretKeyHex(), delivered.secretKeyHex());
        QCOMPARE(loaded.adminPassword(), delivered.adminPassword());
        QVERIFY(loaded.sealPublicKeyHex() != delivered.sealPublicKeyHex());
    }

    void overrideFileReplacesOnlyItsKeys()
    {
        writeFile(SystemConfig::overridePath(),
                  json({{"log-server-host", "127.0.0.9"}, {"account-service-url", "https://accounts.test"}}));
        const SystemConfig delivered;
        const SystemConfig loaded = SystemConfig::load();
        QCOMPARE(loaded.logServerHost(), QStringLiteral("127.0.0.9"));
        QCOMPARE(loaded.accountServiceUrl(), QUrl(QStringLiteral("https://accounts.test")));
        QCOMPARE(loaded.adminPassword(), delivered.adminPassword());
        QCOMPARE(loaded.libraryServerUrl(), delivered.libraryServerUrl());
        // Replaces the first file with one that holds a single other key. load() reads the file
        // anew on each call, so the new address shows up at once.
        writeFile(SystemConfig::overridePath(), json({{"library-server-url", "http://127.0.0.5:8080/lib/"}}));
        QCOMPARE(SystemConfig::load().libraryServerUrl(), QStringLiteral("http://127.0.0.5:8080/lib/"));
        // The object loaded earlier is a separate value and does not follow the rewritten file.
        QCOMPARE(loaded.secretKeyHex(), delivered.secretKeyHex());
    }

    // Each row is a text that must be refused as a whole. Where a row also holds a good value,
    // that value must not be taken either.
    void badFileLeavesValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray pub = SystemConfig().publicKeyHex();
        QByteArray otherPub = pub;
        // Changes one digit to another valid one. Length and form stay right, so only the check
        // that the two keys belong together can refuse it.
        otherPub[0] = otherPub[0] == 'a' ? 'b' : 'a';

        // Cut off in the middle, so it does not parse. The next row parses, but is no object.
        QTest::newRow("not json") << QByteArray("{\"log-server-host\": ");
        QTest::newRow("array") << QByteArray("[1, 2]");
        // The password would be fine by itself. It is here to show that the bad host keeps it out.
        QTest::newRow("host number") << json({{"log-server-host", 5}, {"admin-password", "x"}});
        QTest::newRow("password empty") << json({{"admin-password", ""}, {"log-server-host", "h"}});
        QTest::newRow("key not hex") << json({{"signing-public-key", QString(64, QLatin1Char('z'))}});
        // 62 digits are still valid hex, but only 31 bytes.
        QTest::newRow("key short") << json({{"signing-public-key", QString::fromLatin1(pub.left(62))}});
        QTest::newRow("pair mismatch") << json({{"signing-public-key", QString::fromLatin1(otherPub)}});
        const auto sealPair = freshSealPair();
        QString otherSealPub = sealPair.first;
        // The same idea as for the signing key: a well-formed public key that does not fit its
        // secret one.
        otherSealPub[5] = otherSealPub[5] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
        QTest::newRow("seal key not hex") << json({{"seal-public-key", QString(64, QLatin1Char('g'))}});
        // The other half is present and right, so the length is what gets this row refused, not a
        // missing key. The next row does the same with 66 digits.
        QTest::newRow("seal key short")
            << json({{"seal-public-key", sealPair.first.left(62)}, {"seal-secret-key", sealPair.second}});
        QTest::newRow("seal secret long")
            << json({{"seal-public-key", sealPair.first}, {"seal-secret-key", sealPair.second + "00"}});
        QTest::newRow("seal key number") << json({{"seal-secret-key", 7}});
        // Half a pair is refused, as it would be combined with the delivered other half, which
        // does not fit it.
        QTest::newRow("seal public only") << json({{"seal-public-key", sealPair.first}});
        QTest::newRow("seal secret only") << json({{"seal-secret-key", sealPair.second}});
        QTest::newRow("seal pair mismatch")
            << json({{"seal-public-key", otherSealPub}, {"seal-secret-key", sealPair.second}});
        // The host is valid and comes with a pair that does not match; the delivered host has to
        // stay.
        QTest::newRow("seal pair with a good host") << json({{"log-server-host", "127.0.0.8"},
                                                             {"seal-public-key", otherSealPub},
                                                             {"seal-secret-key", sealPair.second}});
        // The signing secret has 128 digits, and its first 64 have the form of a seal key. Both
        // texts would pass a check of length and digits, yet they are not a sealing pair.
        QTest::newRow("signing pair as seal pair")
            << json({{"seal-public-key", QString::fromLatin1(pub)},
                     {"seal-secret-key", QString::fromLatin1(SystemConfig().secretKeyHex().left(64))}});
        QTest::newRow("service ftp") << json({{"account-service-url", "ftp://accounts.test"}});
        // The scheme is right, but there is nothing behind it to connect to.
        QTest::newRow("service no host") << json({{"account-service-url", "https://"}});
        QTest::newRow("host with path") << json({{"log-server-host", "a/b"}});
        // The library address has to end in a slash; apart from that this one is well formed.
        QTest::newRow("library url without end slash")
            << json({{"library-server-url", "http://127.0.0.5/lib"}});
        QTest::newRow("library url ftp") << json({{"library-server-url", "ftp://127.0.0.5/"}});
        QTest::newRow("library url number") << json({{"library-server-url", 5}});
        // A value that starts with a hyphen would be read as an option on a command line, so it is
        // refused here, as for the host key and the account further down.
        QTest::newRow("upload host as option") << json({{"library-upload-host", "-oProxyCommand=x"}});
        // The account has a key of its own, so the host may not bring one along.
        QTest::newRow("upload host with account") << json({{"library-upload-host", "root@127.0.0.1"}});
        QTest::newRow("upload host key as option") << json({{"library-upload-host-key", "-batch"}});
        // Key file and client have to be absolute paths; uploadValues() shows the accepted form.
        QTest::newRow("upload key file relative")
            << json({{"library-upload-key-file", "tools/ssh/private.ppk"}});
        QTest::newRow("upload client relative") << json({{"library-upload-client", "./tools/ssh/pscp.exe"}});
        QTest::newRow("upload client number") << json({{"library-upload-client", 3}});
        QTest::newRow("upload account as option") << json({{"library-upload-account", "-oX"}});
        QTest::newRow("upload account with host") << json({{"library-upload-account", "app@other"}});
        QTest::newRow("upload folder relative") << json({{"library-upload-folder", "www/"}});
        // Starts and ends with a slash as a folder should, but contains a step upwards.
        QTest::newRow("upload folder climbing") << json({{"library-upload-folder", "/var/../etc/"}});
        // The port has to be a JSON number, whole and above zero. The text "22" and 22.5 are not
        // converted.
        QTest::newRow("index upload port zero") << json({{"library-index-upload-port", 0}});
        QTest::newRow("index upload port text") << json({{"library-index-upload-port", "22"}});
        QTest::newRow("index upload port fraction") << json({{"library-index-upload-port", 22.5}});
        QTest::newRow("index upload folder relative") << json({{"library-index-upload-folder", "lib/"}});
        QTest::newRow("index upload user empty") << json({{"library-index-upload-user", ""}});
    }

    // The upload values: empty by default (no upload, no key shipped), taken
    // when of their form.
    void uploadValues()
    {
        SystemConfig config;
        QCOMPARE(config.libraryUploadHost(), QString());
        QCOMPARE(config.libraryUploadHostKey(), QString());
        QCOMPARE(config.libraryUploadKeyFile(), QString());
        QCOMPARE(config.libraryUploadClient(), QString());
        // Applies the text directly, without the override file. The host key's spaces, colon,
        // plus, slash and equals sign all have to come through unchanged.
        QVERIFY(config.applyJson(json({{"library-upload-host", "lib.example.test"},
                                       {"library-upload-host-key", "ssh-ed25519 255 SHA256:abc+/="},
                                       {"library-upload-key-file", "/keys/upload.ppk"},
                                       {"library-upload-client", "/opt/putty/pscp"}}),
                                 QStringLiteral("test")));
        QCOMPARE(config.libraryUploadHost(), QStringLiteral("lib.example.test"));
        QCOMPARE(config.libraryUploadHostKey(), QStringLiteral("ssh-ed25519 255 SHA256:abc+/="));
        QCOMPARE(config.libraryUploadKeyFile(), QStringLiteral("/keys/upload.ppk"));
        QCOMPARE(config.libraryUploadClient(), QStringLiteral("/opt/putty/pscp"));
    }

    // The upload target's account, folders, user and port: shipped values,
    // taken when of their form.
    void uploadTargetValues()
    {
        SystemConfig config;
        QCOMPARE(config.libraryUploadAccount(), QStringLiteral("app"));
        QCOMPARE(config.libraryUploadFolder(), QStringLiteral("/var/www/html/"));
        // A folder that replaces a shipped one keeps the same form, with a slash at both ends.
        QCOMPARE(config.libraryIndexUploadPort(), 22);
        QCOMPARE(config.libraryIndexUploadFolder(), QStringLiteral("/var/www/html/test-brx-lib/"));
        QCOMPARE(config.libraryIndexUploadUser(), QStringLiteral("administrator"));
        QVERIFY(config.applyJson(json({{"library-upload-account", "keeper"},
                                       {"library-upload-folder", "/srv/lib/"},
                                       {"library-index-upload-port", 2222},
                                       {"library-index-upload-folder", "/srv/index/"},
                                       {"library-index-upload-user", "indexer"}}),
                                 QStringLiteral("test")));
        QCOMPARE(config.libraryUploadAccount(), QStringLiteral("keeper"));
        QCOMPARE(config.libraryUploadFolder(), QStringLiteral("/srv/lib/"));
        QCOMPARE(config.libraryIndexUploadPort(), 2222);
        QCOMPARE(config.libraryIndexUploadFolder(), QStringLiteral("/srv/index/"));
        QCOMPARE(config.libraryIndexUploadUser(), QStringLiteral("indexer"));
    }

    // Tries each bad text on both ways in: first applyJson() on an existing object, then load()
    // with the text as the override file.
    void badFileLeavesValues()
    {
        QFETCH(QByteArray, text);
        SystemConfig config;
        const SystemConfig before = config;
        // Has to be registered before the call that warns. It also demands the message: if no
        // warning starting with "SystemConfig:" arrives, the test fails, so a silent refusal is
        // not enough.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SystemConfig:")));
        // False reports the refusal to the caller. The comparisons that follow show that no part
        // of the text was applied before the bad value was found.
        QVERIFY(!config.applyJson(text, QStringLiteral("test")));
        QCOMPARE(config.publicKeyHex(), before.publicKeyHex());
        QCOMPARE(config.secretKeyHex(), before.secretKeyHex());
        QCOMPARE(config.sealPublicKeyHex(), before.sealPublicKeyHex());
        QCOMPARE(config.sealSecretKeyHex(), before.sealSecretKeyHex());
        QCOMPARE(config.adminPassword(), before.adminPassword());
        QCOMPARE(config.accountServiceUrl(), before.accountServiceUrl());
        QCOMPARE(config.logServerHost(), before.logServerHost());
        QCOMPARE(config.libraryServerUrl(), before.libraryServerUrl());
        QCOMPARE(config.libraryUploadHost(), before.libraryUploadHost());
        QCOMPARE(config.libraryUploadKeyFile(), before.libraryUploadKeyFile());
        QCOMPARE(config.libraryUploadClient(), before.libraryUploadClient());

        // The same text as the override file: reported, delivered values stay.
        writeFile(SystemConfig::overridePath(), text);
        // One registration covers one message, so the second refusal needs its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SystemConfig:")));
        const SystemConfig loaded = SystemConfig::load();
        QCOMPARE(loaded.logServerHost(), before.logServerHost());
        QCOMPARE(loaded.sealPublicKeyHex(), before.sealPublicKeyHex());
        QCOMPARE(loaded.sealSecretKeyHex(), before.sealSecretKeyHex());
    }

    void globalCanBeReplaced()
    {
        SystemConfig config;
        QVERIFY(config.applyJson(json({{"log-server-host", "127.0.0.7"}}), QStringLiteral("test")));
        // The global object lives for the whole process and cleanup() does not restore it. A later
        // test that reads global() would see this host, so the others work on objects of their
        // own.
        SystemConfig::setGlobal(config);
        QCOMPARE(SystemConfig::global().logServerHost(), QStringLiteral("127.0.0.7"));
    }

    // An empty log server host: no default log server.
    void emptyLogServerHostMeansNone()
    {
        SystemConfig config;
        // Unlike the admin password or the index upload user, this value may be empty: the text is
        // accepted and replaces the delivered 127.0.0.1.
        QVERIFY(config.applyJson(json({{"log-server-host", ""}}), QStringLiteral("test")));
        QCOMPARE(config.logServerHost(), QString());
        // Blanks around the host are trimmed, so two spaces count as empty and not as a malformed
        // host.
        QVERIFY(config.applyJson(json({{"log-server-host", "  "}}), QStringLiteral("test")));
        QCOMPARE(config.logServerHost(), QString());
    }
};

// Needs no display, only a QCoreApplication. The generated .moc is included because the test class
// is declared in this source file.
QTEST_GUILESS_MAIN(SystemConfigTest)
#include "tst_systemconfig.moc"
