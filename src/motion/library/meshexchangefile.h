#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

class Library;
class MeshObject;

// The mesh object exchange file: the sealed text (SealBox) of one compact
// JSON object {"library": [...], "objects": [...]}. "objects" holds each
// exported object's JSON without its uuid, in export order; "library" the
// mesh entries, then the image entries, that the objects name (mesh,
// texture, maps), each once, as Library::exportJsonArray writes them.
//
// Reading merges the file's mesh and image entries into the library
// (created with the file's uuid, or replaced when their version differs);
// entries of any other kind are skipped with a diagnostic, since no
// exporter writes them and they must not replace show or configuration
// entries. Nothing here touches files or dialogs.
//
// Thread: the library's (GUI) thread.
class MeshExchangeFile final
{
public:
    // The document before sealing. A null library gives an empty "library".
    static QJsonObject document(const QList<MeshObject *> &objects, const Library *library);
    // The sealed file content of document().
    static QByteArray write(const QList<MeshObject *> &objects, const Library *library);

    // What reading a file gave.
    struct Content
    {
        bool opened = false;     // the content opened and parsed to a JSON object
        bool hasObjects = false; // it holds an "objects" array
        QJsonArray objects;      // that array (elements unchecked)
        int merged = 0;          // library entries created or updated
        int skipped = 0;         // library entries of another kind, left out
    };
    // Opens sealed file content; merges its "library" array (mesh and image
    // entries only) into a non-null library before returning the objects.
    // Content that is not sealed (plain JSON included) opens as nothing.
    static Content read(const QByteArray &fileContent, Library *library);
    // The same for an opened document (the step after SealBox::open).
    static Content readDocument(const QJsonObject &root, Library *library);
};
