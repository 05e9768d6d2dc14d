/*
 * Turns a payload into a hex dump, the dump into a capture file and the capture into one line of
 * field values. Both tools run through run(), which blocks until they end, and the files live in a
 * temporary folder that goes away when udpFields() returns. On each failure the result is an empty
 * list, while a run that succeeds gives at least as many strings as fields were asked for.
 */
#include "framework/tshark.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace Tshark {

bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("text2pcap")).isEmpty();
}

namespace {
bool run(const QString &program, const QStringList &arguments, QByteArray *out)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << "Tshark:" << program << arguments << "failed:" << process.readAllStandardError();
        // Matters after a timeout, when the tool is still running; on an ended process it does
        // nothing.
        process.kill();
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}
} // namespace

QStringList udpFields(const QByteArray &payload, quint16 port, const QStringList &fields)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    // text2pcap's hex dump form: an offset, then the bytes.
    QByteArray dump;
    for (int offset = 0; offset < payload.size(); offset += 16) {
        // Offsets are hexadecimal, 16 bytes to a line: a 20 byte payload gives lines at 000000 and
        // 000010.
        dump += QByteArray::number(offset, 16).rightJustified(6, '0');
        for (int i = offset; i < qMin(offset + 16, payload.size()); ++i)
            dump += ' ' + QByteArray::number(quint8(payload.at(i)), 16).rightJustified(2, '0');
        dump += '\n';
    }
    const QString text = dir.filePath(QStringLiteral("payload.txt"));
    const QString capture = dir.filePath(QStringLiteral("payload.pcap"));
    QFile file(text);
    if (!file.open(QIODevice::WriteOnly) || file.write(dump) != dump.size())
        return {};
    // Closing flushes the buffered dump to disk before text2pcap opens the file by name.
    file.close();
    // Both placeholders take the same number, so 8000 gives "8000,8000": source and destination
    // port are equal.
    const QString ports = QStringLiteral("%1,%1").arg(port);
    if (!run(QStringLiteral("text2pcap"), {QStringLiteral("-q"), QStringLiteral("-u"), ports, text, capture},
             nullptr))
        return {};
    // "/t" is tshark's own spelling of a tab, the character the line is split at below.
    QStringList arguments{QStringLiteral("-r"), capture,
                          QStringLiteral("-T"), QStringLiteral("fields"),
                          QStringLiteral("-E"), QStringLiteral("separator=/t")};
    for (const QString &field : fields)
        arguments << QStringLiteral("-e") << field;
    QByteArray out;
    if (!run(QStringLiteral("tshark"), arguments, &out))
        return {};
    const QString line = QString::fromUtf8(out).split(QLatin1Char('\n')).value(0);
    QStringList values = line.split(QLatin1Char('\t'));
    // Even empty output splits into one empty string; with three fields two more are added, so
    // callers can index by field.
    while (values.size() < fields.size())
        values << QString();
    return values;
}

} // namespace Tshark
