#include "app/programstart.h"

#include "core/systemconfig.h"
#include "core/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>

namespace ProgramStart {

const char *const FrontLockName = "/BRX_Front.lock";
const char *const BackLockName = "/BRX_Back.lock";
const char *const SecondFrontText =
    "You already have one TARVEL App running.\r\nOnly one instance is allowed.";
const char *const SecondBackText =
    "You already have one TARVEL Server running.\r\nOnly one instance is allowed.";

void beforeApplication()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
}

void afterApplication()
{
    const char *const fonts[] = {":/fonts/digital-7-mono.ttf",
                                 ":/fonts/expresswayrg.ttf",
                                 ":/fonts/arimo/Arimo-Regular.ttf",
                                 ":/fonts/roboto-hinted/Roboto-Bold.ttf",
                                 ":/fonts/roboto-hinted/Roboto-Medium.ttf",
                                 ":/fonts/roboto-hinted/Roboto-Regular.ttf"};
    for (const char *font : fonts) {
        if (QFile::exists(QLatin1String(font)))
            QFontDatabase::addApplicationFont(QLatin1String(font));
    }
    QCoreApplication::setOrganizationName(SystemConfig::organisationName());
    // The maker's web domain is not ours to name: a reserved placeholder.
    QCoreApplication::setOrganizationDomain(QStringLiteral("tarvel.invalid"));
    QCoreApplication::setApplicationName(SystemConfig::applicationName());
}

QString tempFolder()
{
    return QDir::tempPath();
}

QString versionLine()
{
    return QStringLiteral("TARVEL v" TARVEL_VERSION_TEXT);
}

} // namespace ProgramStart
