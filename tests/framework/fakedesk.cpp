#include "fakedesk.h"

#include <QCoreApplication>
#include <QDir>

QString FakeDesk::path(bool withEdo, const QString &folder)
{
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    return QDir(dir).absoluteFilePath(withEdo ? QStringLiteral("libtarvel_fake_labjackud.so")
                                              : QStringLiteral("libtarvel_fake_labjackud_nodo.so"));
}

FakeDesk::FakeDesk(bool withEdo, const QString &folder) : m_library(path(withEdo, folder))
{
    if (m_library.load())
        m_script = reinterpret_cast<ScriptFn>(m_library.resolve("FakeLabJackScript"));
    if (m_script)
        script(QStringLiteral("reset"));
}

QString FakeDesk::script(const QString &command)
{
    if (!m_script)
        return QStringLiteral("error: the desk stand-in did not load");
    return QString::fromUtf8(m_script(command.toUtf8().constData()));
}

QStringList FakeDesk::log()
{
    return script(QStringLiteral("log")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int FakeDesk::count(const QString &call)
{
    // toInt gives 0 for a reply that is not a number, such as the error text of script().
    return script(QStringLiteral("count ") + call).toInt();
}
