#include "framework/serverprogramprofile.h"

#include "framework/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPair>
#include <QSettings>

namespace {
const QPair<const char *, const char *> kFolders[] = {{"HOME", "home"},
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
    for (const auto &folder : kFolders) {
        if (!QDir(m_root.path()).mkpath(folder.second))
            return false;
    }
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile show(path("show.kx"));
    if (!show.open(QIODevice::WriteOnly) || show.write(showText) != showText.size())
        return false;
    show.close();
    QSettings settings(path("config/Ostrik/Tar-Vel.conf"), QSettings::IniFormat);
    settings.setValue("appsettings/server-last-backup", show.fileName());
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QProcessEnvironment ServerProgramProfile::environment(const QHostAddress &address, quint16 port) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &folder : kFolders)
        env.insert(folder.first, path(folder.second));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TARVEL_SERVER_LISTEN", QString("%1:%2").arg(address.toString()).arg(port));
    env.insert("TARVEL_SERVER_ANNOUNCE",
               QString("%1:%2").arg(address.toString()).arg(TestEnv::freeUdpPort(address)));
    env.insert("TARVEL_ARTNET_PORT", QString::number(TestEnv::freeUdpPort(address)));
    return env;
}

QString ServerProgramProfile::programPath()
{
    return QCoreApplication::applicationDirPath() + "/../programs/server/tarvel_server";
}
