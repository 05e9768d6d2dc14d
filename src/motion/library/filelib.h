#pragma once

#include "motion/library/entryfile.h"
#include "motion/library/onelib.h"

#include <QByteArray>
#include <QVariant>

// The common part of the entry kinds that carry one file, show entries
// (ShowLib) and image entries (ImageLib): the file as three settings with
// their JSON keys, 0 "file-name" (the name without its extension), 1
// "file-type" (the extension), 2 "file-data" (the bytes as Base64 text),
// all texts.
//
// Thread: the library's thread; no locks.
class FileLib : public OneLib
{
    Q_OBJECT
public:
    // 0 the file name, 1 the file type, any other index the Base64 text.
    QVariant getSetting(int index) const;
    // Takes the value's text for 0 to 2 when it differs; 2 also drops the
    // local copy when it is the same. Other indexes: false, nothing done.
    bool setSetting(int index, const QVariant &value);

    QString fileName() const { return m_file.name(); }
    QString fileType() const { return m_file.type(); }
    // The stored file's bytes (lenient Base64 decoding); empty when none.
    QByteArray fileData() const { return m_file.decoded(); }
    void setFileName(const QString &fileName) { setSetting(0, fileName); }
    void setFileType(const QString &fileType) { setSetting(1, fileType); }
    // Stores the bytes (as Base64 text).
    void setFileData(const QByteArray &data);

    // Name and type from the path's base name, then the file's bytes when
    // its size is not 0 (EntryFile::load).
    void loadFile(const QString &path);
    // Name "<Empty>", empty type and data.
    void clearFile();

    // The common copy, then the file name and type; not the data.
    void copyFrom(const OneLib *source) override;

    // The common keys, then "file-name", "file-type", "file-data".
    QJsonObject toJson() const override;
    // The common part first; only when it accepts the object are the
    // three keys applied in their order, each when it is a string.
    bool fromJson(const QJsonObject &json) override;

protected:
    FileLib(LibType libType, const QString &uuidText, const QString &name, QObject *parent);
    EntryFile &file() { return m_file; }

private:
    EntryFile m_file;
};
