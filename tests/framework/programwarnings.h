#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// The lines of a program's error output in which Qt reports an object it
// cannot use as it was made: a socket notifier made before the application
// object (or in a thread without an event loop), a form slot without its
// field, a connection that failed, a timer or child in the wrong thread, a
// file opened without a name. A program that starts and ends cleanly
// prints none of them.
inline QStringList qtObjectFaults(const QByteArray &errorOutput)
{
    static const char *const markers[] = {"QSocketNotifier:",
                                          "connectSlotsByName:",
                                          "QObject::connect:",
                                          "QObject::startTimer:",
                                          "QObject::killTimer:",
                                          "QObject: Cannot create children",
                                          "QFSFileEngine::open: No file name specified"};
    QStringList faults;
    const QList<QByteArray> lines = errorOutput.split('\n');
    for (const QByteArray &line : lines) {
        for (const char *marker : markers) {
            if (line.contains(marker)) {
                faults << QString::fromLocal8Bit(line);
                break;
            }
        }
    }
    return faults;
}
