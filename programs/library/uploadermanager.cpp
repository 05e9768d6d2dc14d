/*
 * Uploads a library index file and logs how it went. uploadEveryIndex ties this to the library:
 * each written index gets a new manager, whose upload() opens the file, checks the target and
 * hands a descriptor to an SftpUpload. The worker's signals come back queued, ending in
 * uploadDone, which frees the file and the transfer.
 */
#include "uploadermanager.h"

#include "core/systemconfig.h"
#include "motion/library/library.h"
#include "platform/logcategories.h"
#include "uploadpassword.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaEnum>

#include <unistd.h>

// The target is read at creation; setTarget has an effect only before upload().
UploaderManager::UploaderManager(QObject *parent) : QObject(parent), m_target(configuredTarget()) {}

UploaderManager::~UploaderManager()
{
    // The transfer's worker finishes before its object goes.
    delete m_transfer;
}

SftpTarget UploaderManager::configuredTarget()
{
    const SystemConfig config = SystemConfig::global();
    SftpTarget target;
    target.host = config.libraryUploadHost();
    target.port = config.libraryIndexUploadPort();
    target.folder = config.libraryIndexUploadFolder();
    // The upload joins folder and file name directly, so "/a/b" has to become "/a/b/"; an empty
    // folder becomes "/".
    if (!target.folder.endsWith(QLatin1Char('/')))
        target.folder += QLatin1Char('/');
    target.user = config.libraryIndexUploadUser();
    target.hostKey = config.libraryUploadHostKey();
    target.keyFile = config.libraryUploadKeyFile();
    target.password = UploadPassword::read();
    return target;
}

void UploaderManager::uploadEveryIndex(Library *library)
{
    // The library is also the context object, so the connection ends with it.
    connect(library, &Library::indexWritten, library, [library](const QString &path) {
        auto *manager = new UploaderManager(library);
        manager->upload(path);
    });
}

// The early returns start no transfer and emit no done().
void UploaderManager::upload(const QString &path)
{
    m_file = new QFile(path, this);
    if (!m_file->open(QIODevice::ReadOnly)) {
        qCDebug(lcLibrary) << "Oops";
        return;
    }
    if (m_target.host.isEmpty()) {
        qCDebug(lcLibrary) << "UploaderManager: no library server configured; not uploaded:"
                           << QFileInfo(path).fileName();
        return;
    }
    if (m_target.hostKey.isEmpty()) {
        qCDebug(lcLibrary) << "UploaderManager: no host key of the library server configured; not uploaded:"
                           << QFileInfo(path).fileName();
        return;
    }
    // The worker reads through its own descriptor of the file opened here,
    // so a later save that replaces the file does not change this upload.
    const int fd = ::dup(m_file->handle());
    // The transfer takes over fd and has no parent; uploadDone or the destructor deletes it.
    m_transfer = new SftpUpload(m_target, fd, m_file->size(), QFileInfo(path).fileName());
    connect(m_transfer, &SftpUpload::progress, this, &UploaderManager::uploadProgress, Qt::QueuedConnection);
    connect(
        m_transfer, &SftpUpload::finished, this,
        [this](QNetworkReply::NetworkError error) {
            // Stored first, so that error() is already right for receivers of done().
            m_error = error;
            uploadDone();
        },
        Qt::QueuedConnection);
    // Started after the connections are made, so no signal is missed.
    m_transfer->start();
}

void UploaderManager::uploadProgress(qlonglong bytesSent, qlonglong bytesTotal)
{
    qCDebug(lcLibrary).noquote() << "Uploaded" << bytesSent << "of" << bytesTotal;
}

void UploaderManager::uploadDone()
{
    qCDebug(lcLibrary).noquote() << "Finished"
                                 << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(m_error);
    if (m_file)
        m_file->deleteLater();
    m_file = nullptr;
    if (m_transfer)
        m_transfer->deleteLater();
    // Cleared because deletion is already scheduled; the destructor would otherwise delete it a
    // second time.
    m_transfer = nullptr;
    emit done();
}
