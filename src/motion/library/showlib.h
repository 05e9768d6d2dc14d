#pragma once

#include "motion/library/onelib.h"

#include <QByteArray>

// A show library entry (kind 8): a show file stored in the library, with
// its file name and type. The JSON keys "file-name", "file-type" and
// "file-data" (the file's bytes as Base64 text) follow the common keys.
//
// Thread: the library's thread; no locks.
class ShowLib final : public OneLib
{
    Q_OBJECT
public:
    ShowLib(const QString &uuidText, const QString &name, QObject *parent);

    QString fileName() const { return m_fileName; }
    QString fileType() const { return m_fileType; }
    // The stored show file: "file-data" decoded from Base64. Empty when none
    // is stored or the stored text is not valid Base64.
    QByteArray fileData() const;

    void setFileName(const QString &fileName);
    void setFileType(const QString &fileType);
    // Stores the file's bytes (as Base64 text).
    void setFileData(const QByteArray &data);

    // The common copy, then the file name, type and data.
    void copyFrom(const OneLib *source) override;

    QJsonObject toJson() const override;
    // The common part first; only when it accepts the object are
    // "file-name", "file-type" and "file-data" taken, each when it is a
    // string. A missing key or another JSON type leaves the field as it was.
    bool fromJson(const QJsonObject &json) override;

private:
    QString m_fileName;
    QString m_fileType;
    QByteArray m_fileDataBase64;
};
