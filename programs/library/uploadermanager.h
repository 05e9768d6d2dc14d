#pragma once

#include "sftpupload.h"

#include <QFile>
#include <QNetworkReply>
#include <QObject>

class Library;

// One upload of a library index file to the library server over SFTP,
// reported on the debug output: "Oops" when the file cannot be opened,
// "Uploaded <sent> of <total>" per chunk, then "Finished <error name>"
// ("Finished NoError" once the file is complete under its own name).
// Nothing is sent without "library-upload-host" or without the server's
// host key fingerprint "library-upload-host-key" (one line each).
//
// One manager per upload; created with the library as parent and kept
// until the library goes. Thread: GUI thread; the transfer runs on a
// worker thread and reports back through queued signals.
class UploaderManager : public QObject
{
    Q_OBJECT
public:
    explicit UploaderManager(QObject *parent = nullptr);
    ~UploaderManager() override;

    // The target; by default the global configuration's.
    void setTarget(const SftpTarget &target) { m_target = target; }
    static SftpTarget configuredTarget();

    void upload(const QString &path);

    // Uploads every index file the library writes, each through a new
    // manager with the library as parent.
    static void uploadEveryIndex(Library *library);

    // The result of the finished upload (NoError before the end).
    QNetworkReply::NetworkError error() const { return m_error; }

public slots:
    void uploadProgress(qlonglong bytesSent, qlonglong bytesTotal);
    void uploadDone();

signals:
    // After uploadDone (tests and the benchmark wait for it).
    void done();

private:
    SftpTarget m_target;
    QFile *m_file = nullptr;
    SftpUpload *m_transfer = nullptr;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
};
