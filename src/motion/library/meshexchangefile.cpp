/*
 * Turns a list of mesh objects, with the library entries they name, into one sealed text and back
 * again. On the way out the objects are serialised first, because that collects the uuids with
 * which the library is then asked for its entries. On the way in the seal is opened, the JSON is
 * parsed and the entries are merged before the object array is handed back. Both directions pass
 * the entries through the same kind filter. The array comes back as found, so building mesh
 * objects from it is left to the caller.
 */
#include "motion/library/meshexchangefile.h"

#include "core/sealbox.h"
#include "motion/library/library.h"
#include "motion/library/onelib.h"
#include "motion/meshobject.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonDocument>
#include <QUuid>

namespace {
const char *const MeshExchangePrefix = "MeshExchangeFile:";

// An element that is no object ends up as an empty key instead of an error, so callers need not
// check the element type first.
bool meshExchangeKindKept(const QJsonValue &entry)
{
    const QString key = entry.toObject().value(QStringLiteral("libtype")).toString();
    return key == OneLib::libTypeKey(OneLib::MeshLib) || key == OneLib::libTypeKey(OneLib::ImageLib);
}
} // namespace

QJsonObject MeshExchangeFile::document(const QList<MeshObject *> &objects, const Library *library)
{
    // Filled by the toJson calls in the loop below, so the objects must be serialised before
    // exportJsonArray reads it.
    QList<QUuid> uuids;
    QJsonArray array;
    for (const MeshObject *object : objects) {
        if (object)
            array.append(object->toJson(true, &uuids));
    }
    QJsonArray entries;
    if (library) {
        const QJsonArray found = library->exportJsonArray(uuids);
        for (const QJsonValue &entry : found) {
            if (meshExchangeKindKept(entry))
                entries.append(entry);
        }
    }
    return QJsonObject{{QStringLiteral("library"), entries}, {QStringLiteral("objects"), array}};
}

QByteArray MeshExchangeFile::write(const QList<MeshObject *> &objects, const Library *library)
{
    return SealBox::seal(QJsonDocument(document(objects, library)).toJson(QJsonDocument::Compact));
}

MeshExchangeFile::Content MeshExchangeFile::read(const QByteArray &fileContent, Library *library)
{
    const QByteArray opened = SealBox::open(fileContent.trimmed());
    const QJsonDocument parsed = QJsonDocument::fromJson(opened);
    // Unparsable content gives a null document, so a failed parse and a root that is an array both
    // end here, with opened still false.
    if (!parsed.isObject()) {
        qCWarning(lcLibrary) << MeshExchangePrefix << "the file is no sealed mesh object exchange file";
        return Content();
    }
    return readDocument(parsed.object(), library);
}

MeshExchangeFile::Content MeshExchangeFile::readDocument(const QJsonObject &root, Library *library)
{
    Content content;
    content.opened = true;
    const QJsonValue entries = root.value(QStringLiteral("library"));
    // With a null library the entries are neither merged nor counted as skipped.
    if (entries.isArray() && library) {
        QJsonArray kept;
        for (const QJsonValue &entry : entries.toArray()) {
            if (meshExchangeKindKept(entry)) {
                kept.append(entry);
            } else {
                ++content.skipped;
                qCWarning(lcLibrary) << MeshExchangePrefix << "skipped a library entry of kind"
                                     << entry.toObject().value(QStringLiteral("libtype")).toString()
                                     << "(only mesh and image entries travel with mesh objects)";
            }
        }
        content.merged = library->importJsonArray(kept);
    }
    const QJsonValue objects = root.value(QStringLiteral("objects"));
    // toArray gives an empty array for a missing key too; hasObjects tells that case from a list
    // that is really empty.
    content.hasObjects = objects.isArray();
    content.objects = objects.toArray();
    return content;
}
