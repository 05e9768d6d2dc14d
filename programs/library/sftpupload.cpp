/*
 * Sends one file to a server over SFTP with blocking libssh calls on a worker thread. The
 * constructor draws a ticket for the remote path; start() launches the worker, which waits for
 * that ticket, runs transfer(), passes the turn on and reports the result. transfer() relies on
 * openSession, which resolves the host, connects, compares the host key and logs in, in that
 * order. The ticket queues are shared by the uploads of this process and guarded by one mutex;
 * each transfer has its own session.
 */
#include "sftpupload.h"

#include "platform/logcategories.h"

#include <QDebug>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QStringList>
#include <QWaitCondition>

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <unistd.h>

#include <memory>

namespace {

// First come, first served per remote path: a ticket is drawn in the
// creating thread; a transfer waits until its ticket is served.
struct PathQueue
{
    // Ticket numbers start at 0 and serving also starts at 0, so the first ticket of a path is
    // served at once. Ticket 1 waits until endTurn raises serving to 1.
    quint64 next = 0;
    quint64 serving = 0;
};
QMutex queueMutex;
QWaitCondition queueTurn;
QHash<QString, PathQueue> queues;

quint64 drawTicket(const QString &path)
{
    QMutexLocker lock(&queueMutex);
    // An unknown path gets a fresh queue here. Queues stay in the hash, because restarting the
    // counters while tickets are out would break the order.
    return queues[path].next++;
}

void waitTurn(const QString &path, quint64 ticket)
{
    QMutexLocker lock(&queueMutex);
    // The queue is looked up again after each wake-up: the mutex was released meanwhile, and an
    // insertion by another thread may have moved the entry.
    while (queues[path].serving != ticket)
        queueTurn.wait(&queueMutex);
}

void endTurn(const QString &path)
{
    QMutexLocker lock(&queueMutex);
    ++queues[path].serving;
    // One condition serves the waiters of all paths, so all are woken and each checks its own
    // ticket; waking just one could pick a waiter of another path.
    queueTurn.wakeAll();
}

// A failed ssh_connect tells the cause only in its message, so the error is chosen by words in it,
// first match first: "Connection refused" becomes ConnectionRefusedError, and unknown wording
// becomes UnknownNetworkError.
QNetworkReply::NetworkError connectError(ssh_session session)
{
    const QString text = QString::fromUtf8(ssh_get_error(session));
    if (text.contains(QLatin1String("refused"), Qt::CaseInsensitive))
        return QNetworkReply::ConnectionRefusedError;
    if (text.contains(QLatin1String("resolve"), Qt::CaseInsensitive))
        return QNetworkReply::HostNotFoundError;
    if (text.contains(QLatin1String("timeout"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
        return QNetworkReply::TimeoutError;
    return QNetworkReply::UnknownNetworkError;
}

// Read this before the next SFTP call on the session, which may replace the stored error.
QNetworkReply::NetworkError sftpError(sftp_session sftp)
{
    switch (sftp_get_error(sftp)) {
    case SSH_FX_PERMISSION_DENIED:
        return QNetworkReply::ContentAccessDenied;
    case SSH_FX_NO_SUCH_FILE:
    case SSH_FX_NO_SUCH_PATH:
        return QNetworkReply::ContentNotFoundError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

struct SessionDeleter
{
    void operator()(ssh_session session) const
    {
        ssh_disconnect(session);
        ssh_free(session);
    }
};
struct SftpDeleter
{
    void operator()(sftp_session sftp) const { sftp_free(sftp); }
};
struct KeyDeleter
{
    void operator()(ssh_key key) const { ssh_key_free(key); }
};

// The SFTP channel goes before its SSH session.
struct Session
{
    // Members are destroyed in reverse order, so sftp has to stay declared after ssh.
    std::unique_ptr<ssh_session_struct, SessionDeleter> ssh;
    std::unique_ptr<sftp_session_struct, SftpDeleter> sftp;
};

// An SSH connection (not yet checked nor authenticated) to one address of
// the target, or why there is none.
QNetworkReply::NetworkError connectSession(const SftpTarget &target, const QString &address, Session *out)
{
    // A session left from an earlier address is dropped first, in the same order as on
    // destruction.
    out->sftp.reset();
    out->ssh.reset(ssh_new());
    if (!out->ssh)
        return QNetworkReply::UnknownNetworkError;
    ssh_session session = out->ssh.get();
    const QByteArray host = address.toUtf8();
    const QByteArray user = target.user.toUtf8();
    const unsigned int port = unsigned(target.port);
    // Rounded up to whole seconds, at least 1: 10000 ms gives 10, 1500 ms gives 2, 0 gives 1.
    const long timeoutSeconds = qMax(1, (target.connectTimeoutMs + 999) / 1000);
    const int noConfig = 0;
    if (ssh_options_set(session, SSH_OPTIONS_HOST, host.constData()) != SSH_OK)
        return QNetworkReply::HostNotFoundError;
    ssh_options_set(session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(session, SSH_OPTIONS_USER, user.constData());
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeoutSeconds);
    // Keeps libssh from reading the user's and the system's SSH configuration files, which could
    // change the values set above.
    ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
    if (ssh_connect(session) != SSH_OK)
        return connectError(session);
    return QNetworkReply::NoError;
}

// An authenticated SFTP session to the target, or why there is none.
QNetworkReply::NetworkError openSession(const SftpTarget &target, Session *out)
{
    // A name the SSH library refuses by its form is no host that can be
    // found; nothing is looked up.
    {
        std::unique_ptr<ssh_session_struct, SessionDeleter> check(ssh_new());
        if (!check)
            return QNetworkReply::UnknownNetworkError;
        if (ssh_options_set(check.get(), SSH_OPTIONS_HOST, target.host.toUtf8().constData()) != SSH_OK)
            return QNetworkReply::HostNotFoundError;
    }
    // The SSH library stops at the first address of a name (its connection
    // is non-blocking, and a refusal shows only after it has chosen): each
    // address is tried here, in the resolver's order, until one connects.
    QStringList addresses;
    // A literal IP address needs no lookup and is the only one tried.
    if (!QHostAddress(target.host).isNull()) {
        addresses.append(target.host);
    } else {
        const QHostInfo info = QHostInfo::fromName(target.host);
        for (const QHostAddress &address : info.addresses())
            addresses.append(address.toString());
        if (addresses.isEmpty())
            return QNetworkReply::HostNotFoundError;
    }
    // When no address connects, the error of the last one tried is returned.
    QNetworkReply::NetworkError connected = QNetworkReply::HostNotFoundError;
    for (const QString &address : qAsConst(addresses)) {
        connected = connectSession(target, address, out);
        if (connected == QNetworkReply::NoError)
            break;
    }
    if (connected != QNetworkReply::NoError)
        return connected;
    ssh_session session = out->ssh.get();

    // Only the configured server gets the file: no trust on first use.
    ssh_key serverKey = nullptr;
    if (ssh_get_server_publickey(session, &serverKey) != SSH_OK)
        return QNetworkReply::SslHandshakeFailedError;
    std::unique_ptr<ssh_key_struct, KeyDeleter> serverKeyHolder(serverKey);
    unsigned char *hash = nullptr;
    size_t hashLength = 0;
    if (ssh_get_publickey_hash(serverKey, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) != 0)
        return QNetworkReply::SslHandshakeFailedError;
    char *fingerprint = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
    ssh_clean_pubkey_hash(&hash);
    const QString seen = fingerprint ? QString::fromLatin1(fingerprint) : QString();
    ssh_string_free_char(fingerprint);
    // The comparison is exact, so the configured key needs the "SHA256:" prefix too. An empty
    // fingerprint is refused separately, as it would equal an empty configured key. This stands
    // before the login, so a wrong server gets no credentials.
    if (seen.isEmpty() || seen != target.hostKey)
        return QNetworkReply::SslHandshakeFailedError;

    // A password that is set decides the method: if it is refused, the key file is not tried.
    if (!target.password.isEmpty()) {
        const QByteArray password = target.password.toUtf8();
        if (ssh_userauth_password(session, nullptr, password.constData()) != SSH_AUTH_SUCCESS)
            return QNetworkReply::AuthenticationRequiredError;
    } else {
        ssh_key privateKey = nullptr;
        // No passphrase and no callback to ask for one are given, so a key file that needs one
        // ends in AuthenticationRequiredError.
        if (ssh_pki_import_privkey_file(target.keyFile.toLocal8Bit().constData(), nullptr, nullptr, nullptr,
                                        &privateKey) != SSH_OK)
            return QNetworkReply::AuthenticationRequiredError;
        std::unique_ptr<ssh_key_struct, KeyDeleter> privateKeyHolder(privateKey);
        if (ssh_userauth_publickey(session, nullptr, privateKey) != SSH_AUTH_SUCCESS)
            return QNetworkReply::AuthenticationRequiredError;
    }

    out->sftp.reset(sftp_new(session));
    if (!out->sftp || sftp_init(out->sftp.get()) != SSH_OK)
        return QNetworkReply::UnknownNetworkError;
    return QNetworkReply::NoError;
}

// Removes the temporary file of a failed transfer from the server; when
// the transfer's own connection cannot (it was dropped), a new one does.
void removeTemporary(const SftpTarget &target, Session *session, const QByteArray &temporary)
{
    if (session->sftp && sftp_unlink(session->sftp.get(), temporary.constData()) == SSH_OK)
        return;
    Session fresh;
    if (openSession(target, &fresh) == QNetworkReply::NoError &&
        sftp_unlink(fresh.sftp.get(), temporary.constData()) == SSH_OK)
        return;
    qCDebug(lcLibrary).noquote() << "SftpUpload: the temporary file" << QString::fromUtf8(temporary)
                                 << "could not be removed from" << target.host;
}

} // namespace

SftpUpload::SftpUpload(const SftpTarget &target, int fd, qint64 size, const QString &remoteName,
                       QObject *parent)
    : QObject(parent), m_target(target), m_fd(fd), m_size(size), m_remoteName(remoteName)
{
    // The key must be built exactly as in start(), or the worker would wait in another queue.
    // Drawing here rather than in the worker makes the order that of creation, not of thread
    // scheduling.
    m_ticket = drawTicket(m_target.host + QLatin1Char(':') + m_target.folder + m_remoteName);
}

// Waits for the worker before closing the descriptor, since the worker reads from it and uses this
// object's members.
SftpUpload::~SftpUpload()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

// Call this once per object, and for each object created: the ticket is good for one turn, and
// later uploads of the same path wait until it has been used.
void SftpUpload::start()
{
    m_thread = QThread::create([this] {
        const QString path = m_target.host + QLatin1Char(':') + m_target.folder + m_remoteName;
        waitTurn(path, m_ticket);
        const QNetworkReply::NetworkError error = transfer();
        // Reached on failure as well, since transfer() returns its errors; otherwise the next
        // upload of the path would never start.
        endTurn(path);
        emit finished(error);
    });
    m_thread->start();
}

QNetworkReply::NetworkError SftpUpload::transfer()
{
    Session session;
    const QNetworkReply::NetworkError opened = openSession(m_target, &session);
    if (opened != QNetworkReply::NoError)
        return opened;
    sftp_session sftp = session.sftp.get();

    const QByteArray target = (m_target.folder + m_remoteName).toUtf8();
    // The temporary file lies in the target's folder, so finishing is a plain rename. For "index"
    // the name is ".index.", random hex digits and ".part"; the random part keeps it apart from
    // leftovers and from other programs' uploads.
    const QByteArray temporary =
        (m_target.folder + QLatin1Char('.') + m_remoteName + QLatin1Char('.') +
         QString::number(QRandomGenerator::global()->generate64(), 16) + QStringLiteral(".part"))
            .toUtf8();
    sftp_file remote = sftp_open(sftp, temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!remote)
        return sftpError(sftp);

    // The error passed in is evaluated before the call, so the close and the removal here cannot
    // overwrite it.
    auto abandon = [&](QNetworkReply::NetworkError error) {
        if (remote)
            sftp_close(remote);
        remote = nullptr;
        removeTemporary(m_target, &session, temporary);
        return error;
    };
    char buffer[ChunkSize];
    qint64 sent = 0;
    ::lseek(m_fd, 0, SEEK_SET);
    while (sent < m_size) {
        // At most m_size bytes are sent: 40000 bytes go as 16384, 16384 and 7232. A file that ends
        // earlier makes read return 0 and fails the transfer.
        const ssize_t got = ::read(m_fd, buffer, size_t(qMin<qint64>(ChunkSize, m_size - sent)));
        if (got <= 0)
            return abandon(QNetworkReply::UnknownNetworkError);
        if (sftp_write(remote, buffer, size_t(got)) != got)
            return abandon(sftpError(sftp));
        sent += got;
        emit progress(sent, m_size);
    }
    // An empty file never enters the loop, so its one progress report comes from here.
    if (m_size == 0)
        emit progress(0, 0);
    // The server may report a failed write only on close, so the rename waits for its result.
    // remote is cleared first to keep abandon from closing it again.
    const int closed = sftp_close(remote);
    remote = nullptr;
    if (closed != SSH_OK)
        return abandon(sftpError(sftp));
    if (sftp_rename(sftp, temporary.constData(), target.constData()) != SSH_OK) {
        // A server that will not rename over an existing file.
        sftp_unlink(sftp, target.constData());
        if (sftp_rename(sftp, temporary.constData(), target.constData()) != SSH_OK)
            return abandon(sftpError(sftp));
    }
    return QNetworkReply::NoError;
}
