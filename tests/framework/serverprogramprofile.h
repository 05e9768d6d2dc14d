#pragma once

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A private profile for the server program started in a process of its own
// (tests and benchmarks): own HOME, XDG folders and temporary folder, its
// settings naming a show file as the last backup, and every socket of the
// back end on a loopback address.
class ServerProgramProfile final
{
public:
    // Copies or writes the show into the profile and names it in the
    // settings. False when the profile cannot be made.
    bool create(const QByteArray &showText);

    // The environment of the program: listening on address:port, the
    // announcements and the Art-Net input on free ports of that address.
    QProcessEnvironment environment(const QHostAddress &address, quint16 port) const;

    // The server program, built beside the tests and benchmarks.
    static QString programPath();

    QString path(const QString &relative) const { return m_root.filePath(relative); }

private:
    QTemporaryDir m_root;
};
