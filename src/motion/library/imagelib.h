#pragma once

#include "motion/library/filelib.h"

#include <QUrl>

// An image library entry (kind 7): a picture that the 3D visualiser uses as
// a texture and that mesh entries name as their material. Settings and
// JSON: FileLib.
//
// Thread: the library's thread; no locks.
class ImageLib final : public FileLib
{
    Q_OBJECT
public:
    ImageLib(const QString &uuidText, const QString &name, QObject *parent);

    // The local-file URL of the image's private copy (EntryFile), written
    // at the first call after the data was set and answered from memory
    // afterwards; an empty URL when the type is no image type or the copy
    // cannot be written.
    QUrl imageUrl() { return file().localCopyUrl(uuid()); }
};
