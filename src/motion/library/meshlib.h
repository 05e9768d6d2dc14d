#pragma once

#include "motion/library/entryfile.h"
#include "motion/library/onelib.h"

#include <QList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

// A mesh library entry (kind 6): the shape in which the 3D visualiser draws
// an appearance item, one of six primitive shapes or a custom model whose
// file travels in the entry (EntryFile), with a default colour, scale,
// material (an image entry) and a position and rotation correction.
//
// Settings by index, with their keys in the library file:
//    0 "mesh-type" (the type key, text)     1 "mesh-file-name" (text)
//    2 "mesh-file-type" (text)              3 "mesh-file-data" (Base64 text)
//    4 "material-uuid" (QUuid; JSON Base64 text, null for none)
//    5 "default-colour" (colour name text, "#0d13e1")
//    6 "default-scale" (double, 1.0)
//    7 to 9 "correction-positionx/y/z" (double, mm)
//   10 to 12 "correction-rotationx/y/z" (double, cdeg)
// Setting the type to custom-object clears the material. Numbers follow
// the library's number rule (LibraryValue): a text that is no number is
// refused and the value stays.
//
// Thread: the library's thread; no locks.
class MeshLib final : public OneLib
{
    Q_OBJECT
public:
    enum MeshType {
        NotFound = 0,
        CustomObject = 1,
        Torus = 2,
        Cone = 3,
        Cube = 4,
        Cylinder = 5,
        Plane = 6,
        Sphere = 7
    };
    static constexpr int SettingCount = 13;

    MeshLib(const QString &uuidText, const QString &name, QObject *parent);

    // "not-found" and "Not Found" for 0 and any value outside 1 to 7.
    static QString meshTypeKey(int type);
    static QString meshTypeLabel(int type);
    // Case-sensitive; any text that is not a key of 1 to 7 gives
    // CustomObject.
    static int meshTypeFromKey(const QString &key);
    // The types offered for choice: 1 to 7.
    static QList<int> meshTypes();
    // The JSON key of an index ("" outside 0 to 12).
    static QString settingKey(int index);

    int meshType() const { return m_meshType; }
    bool hasMaterial() const { return !m_material.isNull(); }
    // The values of the table above; an invalid QVariant outside 0 to 12.
    QVariant getSetting(int index) const;
    // See the table; 0 compares the text with the current type's key, 3
    // also drops the local copy when the text is the same. Returns false
    // (nothing changed) for a refused value or another index.
    bool setSetting(int index, const QVariant &value);

    // Model file name and type from the path's base name, then its bytes
    // when its size is not 0 (EntryFile::load).
    void loadFile(const QString &path);
    // Name "<Empty>", empty type and data.
    void clearFile();
    // The local-file URL of the model's private copy (EntryFile), written
    // at the first call after the data was set; an empty URL when the type
    // is no mesh type or the copy cannot be written.
    QUrl meshUrl() { return m_file.localCopyUrl(uuid()); }

    // The common copy, then the settings 0, 1, 2, 3, 4, 6, 5, 7 to 12 (the
    // model data too).
    void copyFrom(const OneLib *source) override;

    // The common keys, then every setting.
    QJsonObject toJson() const override;
    // The common part first; only when it accepts the object are the keys
    // applied in index order, each when it has its JSON type ("mesh-type"
    // before "material-uuid", so a custom object keeps its material).
    bool fromJson(const QJsonObject &json) override;

private:
    bool setNumber(int index, const QVariant &value, bool *changed);

    int m_meshType = CustomObject;
    EntryFile m_file;
    QUuid m_material;
    QString m_colour = QStringLiteral("#0d13e1");
    double m_numbers[7] = {1.0, 0, 0, 0, 0, 0, 0}; // indexes 6 to 12
};
