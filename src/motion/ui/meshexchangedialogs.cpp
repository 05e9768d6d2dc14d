/*
 * Connects the file dialogs and disk access to MeshExchangeFile, which does the encoding and
 * decoding. Export asks for a path first, then builds the whole content in memory and puts it on
 * disk in one go. Import reads the chosen file whole and hands its bytes and the library to the
 * decoder, whose result goes back to the caller. A cancelled dialog ends either path before any
 * file is touched.
 */
#include "meshexchangedialogs.h"

#include "core/prompt.h"
#include "motion/library/meshexchangefile.h"
#include "platform/logcategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

namespace MeshExchangeDialogs {

namespace {
// A free function has no tr(), so the context is named by hand; translations are found only under
// "MeshObjectWidget".
QString meshExchangeTr(const char *text)
{
    return QCoreApplication::translate("MeshObjectWidget", text);
}
} // namespace

QString objectFileFilter()
{
    return QStringLiteral("TARVEL 3D Object file (*.kxobj)");
}

QString meshFileFilter()
{
    return QStringLiteral("TARVEL Mesh file (*.kxobj)");
}

QString documentsPath(const QString &fileName)
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') + fileName;
}

bool writeExchangeFile(QWidget *parent, Library *library, const QList<MeshObject *> &objects,
                       const QString &proposedPath)
{
    const QString path = Prompt::instance()->saveFileName(parent, meshExchangeTr("Export 3D Object file"),
                                                          proposedPath, objectFileFilter());
    if (path.isEmpty())
        return false;
    const QByteArray content = MeshExchangeFile::write(objects, library);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file, and commit() puts it in place of the target. A failure
    // before that leaves an existing file as it was.
    if (content.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        // Empty content fails before the file is opened, so errorString() would have no cause to
        // give.
        const QString reason =
            content.isEmpty() ? meshExchangeTr("The objects could not be sealed.") : file.errorString();
        qCWarning(lcMotion) << "MeshExchangeDialogs: cannot write" << path << reason;
        Prompt::instance()->message(parent, Prompt::Icon::Warning, meshExchangeTr("Export 3D Object file"),
                                    meshExchangeTr("The file %1 could not be written: %2").arg(path, reason));
        return false;
    }
    return true;
}

QJsonArray readExchangeFile(QWidget *parent, Library *library, const QString &filter, bool *found)
{
    // Cleared before the first return, so each early exit reports false.
    if (found)
        *found = false;
    const QString path = Prompt::instance()->openFileName(parent, meshExchangeTr("Import 3D Object file"),
                                                          documentsPath(QString()), filter);
    if (path.isEmpty())
        return QJsonArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() == 0) {
        qCWarning(lcMotion) << "MeshExchangeDialogs: cannot read" << path << file.errorString();
        return QJsonArray();
    }
    const MeshExchangeFile::Content content = MeshExchangeFile::read(file.readAll(), library);
    if (found)
        *found = content.hasObjects;
    return content.objects;
}

} // namespace MeshExchangeDialogs
