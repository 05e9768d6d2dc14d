#pragma once

#include "show/access.h"

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A private profile for one of the three programs started in a process of
// its own (tests and benchmarks): own HOME, XDG folders and temporary
// folder, its settings naming a show file as the last backup, and every
// socket of the back end on a loopback address.
class ServerProgramProfile final
{
public:
    enum class Program { Server, AllInOne, Client };

    explicit ServerProgramProfile(Program program = Program::Server) : m_program(program) {}

    Program program() const { return m_program; }

    // Copies or writes the show into the profile and names it in the
    // settings. False when the profile cannot be made.
    bool create(const QByteArray &showText);
    // The show server the client program's link connects to (the address
    // setting). Call after create().
    bool setLinkIp(const QHostAddress &address);
    // Adds a user of that level to the profile's user list, as the
    // back end's access stores it. Call after create().
    bool addUser(const QString &name, const QString &password, Access::AccessType level);
    // Sets the server password front ends must send, as the settings page
    // stores it. Call after create().
    bool setServerPassword(const QString &password);
    // Another profile's temporary folder instead of this one's: the two
    // programs then see each other's lock files, as on one computer.
    void shareTempFolder(const QString &folder) { m_tempFolder = folder; }
    QString tempFolder() const { return m_tempFolder.isEmpty() ? path("tmp") : m_tempFolder; }

    // The environment of the program (offscreen): the back end listening on
    // address:port (the client program's link uses that port at its address
    // setting), the announcements and the Art-Net input on free ports of
    // that address, the intercom on a free TCP port of it.
    QProcessEnvironment environment(const QHostAddress &address, quint16 port) const;

    // The program of this profile.
    QString executable() const { return programPath(m_program); }
    // A program built beside the tests and benchmarks.
    static QString programPath(Program program = Program::Server);

    QString path(const QString &relative) const { return m_root.filePath(relative); }
    QString settingsFile() const { return path("config/Ostrik/Tar-Vel.conf"); }

    // True when a file anywhere in the profile holds text (the program's
    // logs, settings, backups).
    bool anyFileHolds(const QByteArray &text) const;
    // The show backups (".kx" files) under the profile's data folder.
    int backupCount() const;

private:
    Program m_program;
    QString m_tempFolder;
    QTemporaryDir m_root;
};
