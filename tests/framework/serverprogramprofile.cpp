/*
 * Builds a folder tree under a temporary root and an environment that leads a child program into
 * it. create() comes first, as it makes the folders that the setters write to; environment() is
 * then given to the process. addUser() and setServerPassword() let the application's own classes
 * do the storing, by turning the QSettings path of the whole test process to the profile for a
 * moment. anyFileHolds() and backupCount() look at what the program left behind.
 */
#include "framework/serverprogramprofile.h"

#include "core/appproperties.h"
#include "framework/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPair>
#include <QSettings>
#include <QStandardPaths>

namespace {
// Environment variables and their folders below the root. create() makes the folders and
// environment() exports them, so a new row takes effect in both.
const QPair<const char *, const char *> kProfileFolders[] = {{"HOME", "home"},
                                                             {"XDG_CONFIG_HOME", "config"},
                                                             {"XDG_DATA_HOME", "data"},
                                                             {"XDG_CACHE_HOME", "cache"},
                                                             {"XDG_RUNTIME_DIR", "runtime"},
                                                             {"TMPDIR", "tmp"}};
} // namespace

bool ServerProgramProfile::create(const QByteArray &showText)
{
    if (!m_root.isValid())
        return false;
    for (const auto &folder : kProfileFolders) {
        if (!QDir(m_root.path()).mkpath(folder.second))
            return false;
    }
    // A runtime folder must be open to its owner alone, which Qt checks when it looks the folder
    // up.
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile show(path("show.kx"));
    // A short write counts as a failure too.
    if (!show.open(QIODevice::WriteOnly) || show.write(showText) != showText.size())
        return false;
    show.close();
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue("appsettings/server-last-backup", show.fileName());
    // Writes the file now, so that status() can report a write error and a program started next
    // finds the setting.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool ServerProgramProfile::setLinkIp(const QHostAddress &address)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue("appsettings/link-ip", address.toString());
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool ServerProgramProfile::addUser(const QString &name, const QString &password, Access::AccessType level)
{
    // The access object keeps its users in the application's own settings:
    // pointed at the profile while it writes them.
    const QString ownConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The path is global to the process and affects only QSettings objects made afterwards, so the
    // objects below must be created after this call. The folder to put back was read beforehand,
    // as QSettings offers no way to ask for its current path.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path("config"));
    bool added = false;
    {
        // The inner block ends both objects before the path is put back, access first because it
        // holds a pointer to settings.
        AppProperties settings;
        Access access(&settings, false);
        Access::UserAccess *user = access.addUser(name);
        if (user) {
            access.setUserProperty(user->uuid, QStringLiteral("password"), password);
            added = access.setUserProperty(user->uuid, QStringLiteral("type"),
                                           Access::accessTypeName(level)) != nullptr;
        }
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ownConfig);
    // Opens the profile's file afresh: one that cannot be read or parsed fails the call even if
    // the user was added.
    QSettings check(settingsFile(), QSettings::IniFormat);
    return added && check.status() == QSettings::NoError;
}

bool ServerProgramProfile::setServerPassword(const QString &password)
{
    const QString ownConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path("config"));
    bool stored = false;
    {
        AppProperties settings;
        settings.setAppPass(password);
        // An empty password counts as stored without having to match.
        stored = settings.appPassMatches(password) || password.isEmpty();
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ownConfig);
    return stored;
}

QProcessEnvironment ServerProgramProfile::environment(const QHostAddress &address, quint16 port) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &folder : kProfileFolders)
        env.insert(folder.first, path(folder.second));
    // Must follow the loop, which has just set TMPDIR to this profile's own folder: a folder given
    // to shareTempFolder() has to win. Without one the value stays the same.
    env.insert("TMPDIR", tempFolder());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TARVEL_SERVER_LISTEN", QString("%1:%2").arg(address.toString()).arg(port));
    // The free ports are looked up at each call, so two calls can give different environments.
    // Keep one result if the ports matter later.
    env.insert("TARVEL_SERVER_ANNOUNCE",
               QString("%1:%2").arg(address.toString()).arg(TestEnv::freeUdpPort(address)));
    env.insert("TARVEL_ARTNET_PORT", QString::number(TestEnv::freeUdpPort(address)));
    env.insert("TARVEL_INTERCOM_LISTEN",
               QString("%1:%2").arg(address.toString()).arg(TestEnv::freeTcpPort(address)));
    return env;
}

QString ServerProgramProfile::programPath(Program program)
{
    // Relative to the folder of the running test or benchmark, not to the working directory.
    const QString programs = QCoreApplication::applicationDirPath() + "/../programs/";
    switch (program) {
    case Program::AllInOne:
        return programs + "tarvel/tarvel";
    case Program::Client:
        return programs + "client/tarvel_client";
    case Program::Server:
        break;
    }
    return programs + "server/tarvel_server";
}

bool ServerProgramProfile::anyFileHolds(const QByteArray &text) const
{
    // Compares raw bytes, so text must be in the encoding the files use. A file that cannot be
    // opened is skipped.
    QDirIterator it(path(""), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

int ServerProgramProfile::backupCount() const
{
    int count = 0;
    // The show.kx that create() writes lies in the root, outside the data folder, and is not
    // counted.
    QDirIterator it(path("data"), {QStringLiteral("*.kx")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}
