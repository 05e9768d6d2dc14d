/*
 * Runs a Python script as a child process, once per call, with the data on its standard input and
 * the hex keys in two environment variables. Sealing and opening differ only in the command word
 * and the keys they hand to run(), which returns the script's standard output.
 */
#include "framework/kxzippeer.h"

#include "framework/testenv.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

QString KxzipPeer::script()
{
    return TestEnv::sourceDir() + QStringLiteral("/tests/framework/kxzip_peer.py");
}

QString KxzipPeer::python()
{
    return TestEnv::python3();
}

bool KxzipPeer::run(const QStringList &arguments, const QByteArray &input, const QByteArray &publicKeyHex,
                    const QByteArray &secretKeyHex, QByteArray *output, QString *error)
{
    QProcess process;
    // Starts from the system environment because setProcessEnvironment() replaces the whole set;
    // the child would otherwise lose variables such as PATH.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVEL_SEAL_PUBLIC_KEY"), QString::fromLatin1(publicKeyHex));
    environment.insert(QStringLiteral("TARVEL_SEAL_SECRET_KEY"), QString::fromLatin1(secretKeyHex));
    process.setProcessEnvironment(environment);
    process.start(python(), QStringList{script()} + arguments);
    if (!process.waitForStarted(30000)) {
        *error = QStringLiteral("-1 ") + process.errorString();
        return false;
    }
    process.write(input);
    // Marks the end of the input, so a script that reads until end of file can go on.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("-1 the peer did not finish");
        return false;
    }
    *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Error texts start with a status number and a space: the script's exit code, or -1 if it
        // crashed, did not start or did not finish.
        const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        *error = QString::number(status) + QLatin1Char(' ') +
                 QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

bool KxzipPeer::seal(const QByteArray &data, const QByteArray &publicKeyHex, QByteArray *hexText,
                     QString *error)
{
    // Sealing needs no secret key, so that variable is set to an empty text.
    return run({QStringLiteral("seal")}, data, publicKeyHex, QByteArray(), hexText, error);
}

bool KxzipPeer::open(const QByteArray &hexText, const QByteArray &publicKeyHex,
                     const QByteArray &secretKeyHex, QByteArray *data, QString *error)
{
    return run({QStringLiteral("open")}, hexText, publicKeyHex, secretKeyHex, data, error);
}
