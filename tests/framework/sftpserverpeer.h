#pragma once

#include "framework/testenv.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The SFTP server of the tests (sftp_server.py, paramiko) with keys made by
// ssh-keygen at start: on its own address and a free port, serving a
// temporary folder in which the remote folder exists; stopped by process id.
// mode: "normal", "refuse-key", "close-mid-write" or "deny".
inline bool runToEnd(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

// The SFTP server of the tests with its keys, on its own address and a free
// port, serving a temporary folder; stopped by process id.
class SftpServerPeer
{
public:
    QTemporaryDir dir;
    QString hostKeyFingerprint;
    QString clientKey;
    QProcess process;
    quint16 port = 0;

    SftpServerPeer(const QString &address, const QString &remoteFolder, const QString &mode,
                   quint16 fixedPort = 0)
        : m_remoteFolder(remoteFolder)
    {
        const QString hostKey = dir.filePath("host_key");
        clientKey = dir.filePath("client_key");
        if (!runToEnd(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", hostKey}) ||
            !runToEnd(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", clientKey}))
            return;
        QByteArray listing;
        if (!runToEnd(QStringLiteral("ssh-keygen"), {"-l", "-E", "sha256", "-f", hostKey + ".pub"}, &listing))
            return;
        hostKeyFingerprint = QString::fromLatin1(listing.split(' ').value(1));
        QDir().mkpath(root() + remoteFolder);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(TestEnv::python3(),
                      {qEnvironmentVariable("TARVEL_SOURCE_DIR") + "/tests/framework/sftp_server.py",
                       "--port", QString::number(fixedPort), "--address", address, "--root", root(),
                       "--host-key", hostKey, "--client-key", clientKey + ".pub", "--mode", mode,
                       "--password-from-env", "SFTP_TEST_PASSWORD"});
        for (int i = 0; i < 600 && !process.canReadLine() && process.state() != QProcess::NotRunning; ++i)
            process.waitForReadyRead(100);
        const QByteArray line = process.readLine().trimmed();
        if (line.startsWith("READY "))
            port = quint16(line.mid(6).toUInt());
    }
    ~SftpServerPeer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    bool isValid() const { return port != 0 && !hostKeyFingerprint.isEmpty(); }
    QString root() const { return dir.filePath("root"); }
    QString remoteFile(const QString &name) const { return root() + m_remoteFolder + name; }
    QStringList remoteNames() const
    {
        return QDir(root() + m_remoteFolder).entryList(QDir::Files | QDir::Hidden);
    }

private:
    QString m_remoteFolder;
};
