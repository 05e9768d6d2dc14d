#pragma once

#include "core/systemconfig.h"
#include "core/utils.h"
#include "framework/kxzippeer.h"
#include "motion/library/library.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

// Library entries written as a sealed library folder by the independent
// writer (kxzip_peer.py write-library) and imported into a library, so
// that an editor shows what another writer produced.
namespace PeerLibrary {

// An entry object as the library folder holds it, with its own keys.
inline QJsonObject entry(const char *libtype, const QUuid &uuid, const QString &name,
                         const QJsonObject &own = {})
{
    QJsonObject json = own;
    json.insert("uuid", Utils::uuidToText(uuid));
    json.insert("libtype", QLatin1String(libtype));
    json.insert("version", 1);
    json.insert("name", name);
    json.insert("id", 0);
    json.insert("locked", false);
    return json;
}

// Writes the entries with the peer into `folder` and imports them into
// `library`; false (with *error) when the peer or the import failed.
inline bool load(Library *library, const QTemporaryDir &folder, const QJsonArray &entries, QString *error)
{
    QByteArray out;
    const QJsonObject content{{"version", 1}, {"entries", entries}};
    if (!KxzipPeer::run({"write-library", "--folder", folder.path()},
                        QJsonDocument(content).toJson(QJsonDocument::Compact),
                        SystemConfig::global().sealPublicKeyHex(), {}, &out, error))
        return false;
    if (!library->importFiles(folder.path() + "/lib.tlib")) {
        *error = QStringLiteral("the library did not import the folder");
        return false;
    }
    return true;
}

} // namespace PeerLibrary
