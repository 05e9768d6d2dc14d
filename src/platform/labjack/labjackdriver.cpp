/*
 * Loads the driver in the constructor and binds its exports, all or none. The path check, file
 * check, load and binding run in that order, and the first to fail stores its reason in m_error
 * and returns with m_loaded still false.
 */
#include "platform/labjack/labjackdriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <type_traits>

QString LabJackDriver::defaultPath()
{
#if defined(_WIN32)
    const QString name = QStringLiteral("labjackud.dll");
#else
    const QString name = QStringLiteral("liblabjackud.so");
#endif
    QString folder = QCoreApplication::applicationDirPath();
    // Without this test, QDir would take the empty folder as the current directory. The empty
    // result is refused by the constructor.
    if (folder.isEmpty())
        return QString();
    return QDir(folder).absoluteFilePath(name);
}

LabJackDriver::LabJackDriver(const QString &absolutePath) : m_path(absolutePath)
{
    const QFileInfo info(absolutePath);
    if (absolutePath.isEmpty() || !info.isAbsolute()) {
        m_error =
            QStringLiteral("refused to load the desk driver by a name that is not an absolute path: \"%1\"")
                .arg(absolutePath);
        return;
    }
    if (!info.isFile()) {
        m_error = QStringLiteral("no desk driver at %1").arg(absolutePath);
        return;
    }
    m_library = std::make_unique<QLibrary>(info.absoluteFilePath());
    // Resolves the library's own references at once, so an unmet one fails in load() and not
    // during a later driver call.
    m_library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!m_library->load()) {
        m_error = m_library->errorString();
        m_library.reset();
        return;
    }
    QStringList missing;
    // Takes each pointer's type from the member passed in, so one lambda serves every signature.
    // Failures are collected, so the error can name several, as in "lacks ePut, eDO".
    auto bind = [&](auto &target, const char *name) {
        target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(m_library->resolve(name));
        if (!target)
            missing << QString::fromLatin1(name);
    };
    bind(m_getDriverVersion, "GetDriverVersion");
    bind(m_openLabJack, "OpenLabJack");
    bind(m_ePut, "ePut");
    bind(m_addRequest, "AddRequest");
    bind(m_goOne, "GoOne");
    bind(m_getFirstResult, "GetFirstResult");
    bind(m_getNextResult, "GetNextResult");
    bind(m_eDO, "eDO");
    if (!missing.isEmpty()) {
        m_error = QStringLiteral("the desk driver at %1 lacks %2")
                      .arg(absolutePath, missing.join(QStringLiteral(", ")));
        m_getDriverVersion = nullptr;
        m_openLabJack = nullptr;
        m_ePut = nullptr;
        m_addRequest = nullptr;
        m_goOne = nullptr;
        m_getFirstResult = nullptr;
        m_getNextResult = nullptr;
        m_eDO = nullptr;
        // Destroying a QLibrary does not unload it, hence the explicit call. The pointers are
        // cleared before it because they would point into unmapped code.
        m_library->unload();
        m_library.reset();
        return;
    }
    m_loaded = true;
}

LabJackDriver::~LabJackDriver() = default;
