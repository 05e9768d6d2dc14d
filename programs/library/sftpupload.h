#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QThread>

// Where and how one file is sent over SFTP. Credentials stay in this value
// and the worker; they never appear in a log line or an argument list.
struct SftpTarget
{
    QString host;
    int port = 22;
    QString folder; // absolute, ends in "/"
    QString user;
    QString hostKey;  // "SHA256:..." fingerprint of the server's host key
    QString keyFile;  // private key file
    QString password; // when set, the login uses it instead of the key
    int connectTimeoutMs = 10000;
};

// One SFTP upload on a worker thread of its own (the SSH library blocks).
// The content comes from an open file descriptor, read in 16 KiB chunks and
// written under a temporary name in the remote folder, then renamed over
// the target name; a failed transfer removes its temporary file (over a new
// connection when its own was dropped). Uploads of
// one remote path run one after the other in the order they were created.
// progress() and finished() are delivered queued to the owner's thread.
class SftpUpload : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 ChunkSize = 16 * 1024;

    // fd: a descriptor of the file, taken over (closed by this object).
    SftpUpload(const SftpTarget &target, int fd, qint64 size, const QString &remoteName,
               QObject *parent = nullptr);
    ~SftpUpload() override;

    void start();

signals:
    void progress(qint64 bytesSent, qint64 bytesTotal);
    void finished(QNetworkReply::NetworkError error);

private:
    QNetworkReply::NetworkError transfer();

    SftpTarget m_target;
    int m_fd = -1;
    qint64 m_size = 0;
    QString m_remoteName;
    quint64 m_ticket = 0;
    QThread *m_thread = nullptr;
};
