#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Configuration shared by every program of the system: the Ed25519 signing
// key pair of user records, login objects and USB user keys, the Curve25519
// key pair of sealed storage (packed show files), the password of
// the back end's built-in administrator login, the address of the online
// account service, the host of the default measurement server, the hosts of
// the cloud show servers and the base URL of the library server.
//
// The delivered values are a JSON file compiled into the programs as a
// resource. A file of the same form named "system.json" in the application
// data folder (organisation "Ostrik", application "Tar-Vel") overrides any of
// them; keys it leaves out keep the delivered values. A file that does not
// parse, holds a key of the wrong type or an invalid value, or either of whose
// key pairs does not belong together is reported and changes nothing.
//
// A value class: copy it freely. The process-wide copy (`global()`) is
// loaded once, on first use, and may be read from any thread.
class SystemConfig final
{
public:
    // The delivered values (the compiled-in resource).
    SystemConfig();

    static QString organisationName();
    static QString applicationName();

    // Where the overriding file lives ("<app data>/system.json").
    static QString overridePath();

    // The delivered values with the override file applied when it exists.
    static SystemConfig load();

    // The process-wide configuration; loaded by `load()` on the first call.
    static SystemConfig global();
    // Replaces the process-wide configuration (tests, or a program that
    // reloads its configuration). Objects already built keep their copy.
    static void setGlobal(const SystemConfig &config);

    // Applies a file or JSON text of the configuration's form over the current
    // values. Returns false, with a diagnostic naming `origin`, and leaves
    // every value as it was when the text is not a valid configuration.
    bool applyFile(const QString &path);
    bool applyJson(const QByteArray &json, const QString &origin);

    // Lower-case hex text: 64 digits (32-byte public key) and 128 digits
    // (64-byte secret key: 32-byte seed followed by the public key).
    QByteArray publicKeyHex() const { return m_publicKeyHex; }
    QByteArray secretKeyHex() const { return m_secretKeyHex; }
    // Sealed storage: lower-case hex text of 64 digits each, the 32-byte
    // Curve25519 public key and the 32-byte secret key it derives from.
    QByteArray sealPublicKeyHex() const { return m_sealPublicKeyHex; }
    QByteArray sealSecretKeyHex() const { return m_sealSecretKeyHex; }
    QString adminPassword() const { return m_adminPassword; }
    // Scheme and host (optionally port) of the online account service.
    QUrl accountServiceUrl() const { return m_accountServiceUrl; }
    // Empty: no default log server; measurements are only stored.
    QString logServerHost() const { return m_logServerHost; }
    // Base URL of the library server ("library-server-url"): an http or
    // https address ending in "/", or empty (the default) for none, so a
    // fresh installation requests nothing from anywhere.
    QString libraryServerUrl() const { return m_libraryServerUrl; }
    // Upload of the library to the library server with an SFTP client, all
    // empty by default (no upload until configured; no key ships):
    // "library-upload-host", the server's host name or address;
    // "library-upload-host-key", the fingerprint of its host key in a form
    // the client's -hostkey option accepts; "library-upload-key-file", the
    // absolute path of the private key file; "library-upload-client", the
    // absolute path of the client program (empty: "pscp" found on the
    // search path).
    QString libraryUploadHost() const { return m_libraryUploadHost; }
    QString libraryUploadHostKey() const { return m_libraryUploadHostKey; }
    QString libraryUploadKeyFile() const { return m_libraryUploadKeyFile; }
    QString libraryUploadClient() const { return m_libraryUploadClient; }
    // The account and the absolute remote folder of the client's target
    // ("library-upload-account", default "app"; "library-upload-folder",
    // default "/var/www/html/").
    QString libraryUploadAccount() const { return m_libraryUploadAccount; }
    QString libraryUploadFolder() const { return m_libraryUploadFolder; }
    // The library program's SFTP upload of each index file it writes: to
    // "library-upload-host" at "library-index-upload-port" (22), into
    // "library-index-upload-folder" ("/var/www/html/test-brx-lib/") as
    // "library-index-upload-user" ("administrator"), logging in with
    // "library-upload-key-file" and only to a server whose host key has the
    // fingerprint "library-upload-host-key".
    int libraryIndexUploadPort() const { return m_libraryIndexUploadPort; }
    QString libraryIndexUploadFolder() const { return m_libraryIndexUploadFolder; }
    QString libraryIndexUploadUser() const { return m_libraryIndexUploadUser; }
    // The show servers of the maker's cloud service offered in the
    // connection window, in their fixed order; an empty host offers nothing.
    static constexpr int CloudHostCount = 3;
    QString cloudHost(int index) const
    {
        return index >= 0 && index < CloudHostCount ? m_cloudHosts[index] : QString();
    }

private:
    QByteArray m_publicKeyHex;
    QByteArray m_secretKeyHex;
    QByteArray m_sealPublicKeyHex;
    QByteArray m_sealSecretKeyHex;
    QString m_adminPassword;
    QUrl m_accountServiceUrl;
    QString m_logServerHost;
    QString m_libraryServerUrl;
    QString m_libraryUploadHost;
    QString m_libraryUploadHostKey;
    QString m_libraryUploadKeyFile;
    QString m_libraryUploadClient;
    QString m_libraryUploadAccount = QStringLiteral("app");
    QString m_libraryUploadFolder = QStringLiteral("/var/www/html/");
    int m_libraryIndexUploadPort = 22;
    QString m_libraryIndexUploadFolder = QStringLiteral("/var/www/html/test-brx-lib/");
    QString m_libraryIndexUploadUser = QStringLiteral("administrator");
    QString m_cloudHosts[CloudHostCount];
};
