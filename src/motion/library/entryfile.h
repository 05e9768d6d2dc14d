#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

// The file that a show, image or mesh entry carries: its name (without the
// extension), its type (the extension, without the dot) and its bytes as
// standard Base64 text, plus the local copy written for the 3D visualiser.
// The entry kinds map these to their own setting indexes and JSON keys and
// report the changes these operations return.
//
// Local copy: written into a folder of the user's own cache location that
// only the user may enter (mode 0700, checked and repaired before every
// write; a folder owned by another user, or a link, is refused), named by
// the entry's uuid and its type, the type being one of the mesh and image
// types the editors offer (obj, ply, fbx, stl; png, jpg, jpeg, bmp, gif;
// compared case-insensitively, the copy's extension in lower case). The
// entry's file name never enters the path, and the file is opened without
// following a link. Any other type writes nothing and gives an empty URL.
// The copy is written once per setting of the data (also when the data is
// set to the same text) and its URL answered from memory afterwards.
//
// Thread: the library's thread; no locks.
class EntryFile final
{
public:
    // The name left by clear().
    static QString emptyName() { return QStringLiteral("<Empty>"); }

    QString name() const { return m_name; }
    QString type() const { return m_type; }
    // The Base64 text (as stored: UTF-8 bytes).
    const QByteArray &base64() const { return m_base64; }
    QString base64Text() const { return QString::fromUtf8(m_base64); }
    bool isEmpty() const { return m_base64.isEmpty(); }
    // object with the Base64 text added under key. A large text of plain
    // JSON string characters goes in through the JSON parser, which keeps it
    // as one byte per character (QJsonObject::insert would hold it as UTF-16
    // and copy it twice: 5 x the file at the peak instead of 2.7 x).
    QJsonObject withBase64(QJsonObject object, const QString &key) const;

    // Each returns whether the value changed. setBase64 drops the local
    // copy also when the text is the same.
    bool setName(const QString &name);
    bool setType(const QString &type);
    bool setBase64(const QByteArray &utf8Text);
    bool setBase64Text(const QString &text) { return setBase64(text.toUtf8()); }

    // The bytes: the Base64 text decoded leniently (characters outside the
    // alphabet skipped); empty for an empty text.
    QByteArray decoded() const;

    // The base name of a path: its last non-empty part after splitting at
    // backslashes, then that part's last non-empty part after splitting at
    // "/".
    static QString baseName(const QString &path);
    // A base name's first and last non-empty dot-separated parts ("a.b.kx"
    // gives "a" and "kx", "readme" gives "readme" twice, ".kx" "kx" twice);
    // false for a base name without any.
    static bool splitName(const QString &baseName, QString *name, QString *type);

    // Takes name and type from the path, then the bytes of the file when
    // its size is not 0 (a file that is missing or empty keeps the data;
    // one that cannot be read gives empty data). Returns whether anything
    // changed.
    bool load(const QString &path);
    // Name "<Empty>", empty type and data. Returns whether anything changed.
    bool clear();

    // The URL of the local copy, written when there is none (see above);
    // an empty URL when it cannot be written.
    QUrl localCopyUrl(const QUuid &uuid);
    // The path of the copy written, or "" while there is none.
    QString localCopyPath() const { return m_copyPath; }
    // The folder of the copies (not created here).
    static QString copyFolder();
    // Whether a type has a local copy (see above).
    static bool isCopyType(const QString &type);

private:
    QString m_name;
    QString m_type;
    QByteArray m_base64;
    QString m_copyPath;
};
