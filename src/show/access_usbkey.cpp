// USB user keys of the front-end copy.
//
// Key file: ".brx.user.key" in a drive's root, holding Base64 of the
// Ed25519-signed Latin-1 text of an indented JSON document
// {"keys": [{"server-id": uuid text, "server-name", "user-key"}, ...]}.

#include "show/access.h"

#include "core/utils.h"
#include "platform/drivewatcher/drivewatcher.h"
#include "platform/logcategories.h"
#include "show/accessnotifier.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace {
const char *const kAccessUsbKeyPrefix = "Access:";
// A key file is a few hundred bytes per server; anything beyond this is not
// a key file (and the signing helpers take at most about a megabyte).
constexpr qint64 kMaxKeyFileBytes = 1400 * 1024;
} // namespace

struct Access::KeyFile
{
    bool exists = false;
    QJsonArray keys; // empty when the file is missing or unreadable
};

QString Access::keyFileName()
{
    return QStringLiteral(".brx.user.key");
}

void Access::setServerUuid(const QUuid &uuid)
{
    if (uuid == m_serverUuid)
        return;
    m_serverUuid = uuid;
    startDeviceCrawling();
}

Access::KeyFile Access::readKeyFile(const QString &path) const
{
    KeyFile file;
    QFile in(path);
    if (!in.exists())
        return file;
    file.exists = true;
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcShow) << kAccessUsbKeyPrefix << "cannot read the key file" << path << ":"
                          << in.errorString();
        return file;
    }
    QByteArray bytes = in.read(kMaxKeyFileBytes + 1);
    if (bytes.size() > kMaxKeyFileBytes) {
        qCWarning(lcShow) << kAccessUsbKeyPrefix << "the key file" << path << "is too large; ignored";
        return file;
    }
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QByteArray opened = Utils::openSignedMessage(QByteArray::fromBase64(bytes), m_publicKey);
    if (opened.isEmpty()) {
        qCWarning(lcShow) << kAccessUsbKeyPrefix << "the key file" << path << "does not verify; no keys read";
        return file;
    }
    // The signed text is Latin-1; parse its characters, not its raw bytes.
    const QJsonDocument doc = QJsonDocument::fromJson(QString::fromLatin1(opened).toUtf8());
    const QJsonValue keys = doc.object().value(QStringLiteral("keys"));
    if (keys.isArray())
        file.keys = keys.toArray();
    else
        qCWarning(lcShow) << kAccessUsbKeyPrefix << "the key file" << path << "holds no key list";
    return file;
}

bool Access::writeKeyFile(const QString &path, const QJsonArray &keys)
{
    QJsonObject root;
    root.insert(QStringLiteral("keys"), keys);
    const QByteArray text = QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)).toLatin1();
    const QByteArray signedText = Utils::signMessage(text, m_secretKey);
    if (signedText.isEmpty()) {
        qCWarning(lcShow) << kAccessUsbKeyPrefix << "cannot sign the key file";
        return false;
    }
    // Written beside the old file and renamed over it, so that a failed write
    // leaves the old keys intact.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        qCWarning(lcShow) << kAccessUsbKeyPrefix << "cannot write the key file" << path << ":"
                          << out.errorString();
        return false;
    }
    out.write(signedText.toBase64());
    if (!out.commit()) {
        qCWarning(lcShow) << kAccessUsbKeyPrefix << "cannot write the key file" << path << ":"
                          << out.errorString();
        return false;
    }
    return true;
}

void Access::deviceAdded(const QString &dev)
{
    if (!m_isClient || dev.isEmpty())
        return;
    const QString path = dev + keyFileName();
    const KeyFile file = readKeyFile(path);
    for (const QJsonValue &value : file.keys) {
        const QJsonObject entry = value.toObject();
        const QJsonValue serverId = entry.value(QStringLiteral("server-id"));
        const QJsonValue userKey = entry.value(QStringLiteral("user-key"));
        if (!value.isObject() || !serverId.isString() || !userKey.isString())
            continue;
        if (Utils::textToUuid(serverId.toString()) != m_serverUuid)
            continue;
        logIn(userKey.toString());
        m_keyDrive = dev;
        return;
    }
    if (m_keyDrive.isEmpty() && m_level != NoAccess && !m_crawling)
        offerKeyDrive(dev, path);
}

// Asks whether a newly inserted drive should become a key for the current
// server, and on Yes appends this server's entry to the drive's key file. The
// password login stays in force; the drive logs in when next inserted.
void Access::offerKeyDrive(const QString &dev, const QString &path)
{
    const AccessNotifier::Answer answer =
        notifier()->askQuestion(QStringLiteral("Device Inserted"),
                                QStringLiteral("Do you want to use this device as user access key?"));
    if (answer != AccessNotifier::Answer::Yes)
        return;

    const KeyFile file = readKeyFile(path);
    if (file.exists && file.keys.isEmpty())
        qCWarning(lcShow) << kAccessUsbKeyPrefix << "the unreadable key file" << path << "is replaced";
    QJsonArray keys = file.keys;
    QJsonObject entry;
    entry.insert(QStringLiteral("server-id"), Utils::uuidToText(m_serverUuid));
    entry.insert(QStringLiteral("server-name"), m_serverName);
    entry.insert(QStringLiteral("user-key"), m_userKey);
    keys.append(entry);
    if (!writeKeyFile(path, keys)) {
        notifier()->showMessage(QStringLiteral("The user access key could not be written to %1.").arg(dev));
        return;
    }
    m_keyDrive = dev;
}

void Access::deviceChanged(const QString &dev)
{
    Q_UNUSED(dev)
}

void Access::deviceRemoved(const QString &dev)
{
    if (dev.isEmpty() || dev != m_keyDrive)
        return;
    m_keyDrive.clear();
    logIn(QString());
}

// Reads every drive present now; a scan never asks the operator anything.
void Access::startDeviceCrawling()
{
    if (!m_watcher)
        return;
    const QStringList drives = m_watcher->drives();
    for (const QString &drive : drives) {
        m_crawling = true;
        deviceAdded(drive);
        m_crawling = false;
    }
}

// For systems that mount removable drives as folders directly in one folder.
void Access::checkMountedFolder()
{
    const QDir root(m_mountedFolderRoot);
    if (!root.exists())
        return;
    QStringList current;
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        current << root.filePath(name);
    const QStringList known = m_knownMountedFolders;
    for (const QString &folder : known) {
        if (!current.contains(folder)) {
            m_knownMountedFolders.removeAll(folder);
            deviceRemoved(folder + QLatin1Char('/'));
        }
    }
    for (const QString &folder : qAsConst(current)) {
        if (!m_knownMountedFolders.contains(folder)) {
            m_knownMountedFolders << folder;
            deviceAdded(folder + QLatin1Char('/'));
        }
    }
}
