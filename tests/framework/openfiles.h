#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

// What this process's open file descriptors point to (from /proc/self/fd):
// for tests that check a file is held open exactly as long as it should be.
inline QStringList openFileTargets()
{
    QStringList targets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System))
        targets << QFile::symLinkTarget(fds.filePath(fd));
    return targets;
}
