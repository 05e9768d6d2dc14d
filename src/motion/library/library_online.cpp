// The online library: the index and entry files on the library server.
#include "motion/library/library.h"

#include "core/systemconfig.h"
#include "motion/library/downloadmanager.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QUrl>

// Requests the server's index through the download manager and applies the reply.
// requestOnlineIndex notes the URL as pending and whether only the version is wanted;
// fileDownloaded then takes that version alone or also merges the entries. Once the download queue
// is done, the library is saved.
QString Library::onlineIndexUrl()
{
    const QString base = SystemConfig::global().libraryServerUrl();
    if (base.isEmpty())
        return {};
    return DownloadManager::urlText(QUrl(base + QStringLiteral("library-app/") + onlineIndexName()));
}

void Library::requestOnlineIndex(bool checkOnly)
{
    const QString url = onlineIndexUrl();
    if (url.isEmpty()) {
        qCDebug(lcLibrary) << "Library: no library server configured; nothing requested";
        return;
    }
    m_checkOnly = checkOnly;
    m_pendingDownloads.append(url);
    m_downloadManager->append(QUrl(url));
}

void Library::checkOnlineVersion()
{
    requestOnlineIndex(true);
}

void Library::downloadOnlineLibrary()
{
    requestOnlineIndex(false);
}

void Library::fileDownloaded(const QString &path, const QByteArray &data)
{
    // Replies are matched by URL text, so the pending list must hold the form the download manager
    // reports; other files are ignored.
    if (!m_pendingDownloads.contains(path))
        return;
    m_pendingDownloads.removeAll(path);
    const QJsonObject object = OneLib::jsonFromStored(data);
    if (m_checkOnly) {
        m_checkOnly = false;
        setOnlineVersion(object);
        return;
    }
    setOnlineVersion(object);
    // The base keeps no trailing slash, as entry paths begin with one.
    readIndexObject(path.left(path.lastIndexOf(QLatin1Char('/'))), object);
}

void Library::downloadQueCompleted()
{
    saveLocal();
}
