#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

class Library;
class MeshObject;
class QWidget;

// The dialogs and file I/O around MeshExchangeFile, shared by the mesh
// object list and the mesh object editor. Every dialog goes through the
// program's Prompt.
//
// Thread: GUI thread only.
namespace MeshExchangeDialogs {

// The filters of the list (import and both exports) and of the editor's
// import.
QString objectFileFilter();
QString meshFileFilter();
// The documents folder followed by "/" and fileName.
QString documentsPath(const QString &fileName);

// Asks for a file name ("Export 3D Object file", the proposed path) and
// writes the objects (in the order given) with the library entries they
// use. A cancelled dialog writes nothing; a file that cannot be written is
// reported through the prompt and leaves no partial file. Returns whether a
// file was written.
bool writeExchangeFile(QWidget *parent, Library *library, const QList<MeshObject *> &objects,
                       const QString &proposedPath);

// Asks for a file ("Import 3D Object file", the documents folder, filter),
// merges its mesh and image entries into the library and returns its
// "objects" array; *found tells whether the file held one. A cancelled
// dialog, a file that cannot be read, an empty or unsealed file: nothing
// merged, an empty array, *found false.
QJsonArray readExchangeFile(QWidget *parent, Library *library, const QString &filter, bool *found);

} // namespace MeshExchangeDialogs
