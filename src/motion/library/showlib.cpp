#include "motion/library/showlib.h"

#include <QDebug>
#include <QJsonValue>

ShowLib::ShowLib(const QString &uuidText, const QString &name, QObject *parent)
    : OneLib(OneLib::ShowLib, uuidText, name, parent)
{
}

QByteArray ShowLib::fileData() const
{
    const QByteArray::FromBase64Result result = QByteArray::fromBase64Encoding(
        m_fileDataBase64, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        qWarning() << "ShowLib:" << name() << "holds file data that is not Base64 text";
        return {};
    }
    return result.decoded;
}

void ShowLib::setFileName(const QString &fileName)
{
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    reportChange();
}

void ShowLib::setFileType(const QString &fileType)
{
    if (fileType == m_fileType)
        return;
    m_fileType = fileType;
    reportChange();
}

void ShowLib::setFileData(const QByteArray &data)
{
    const QByteArray text = data.toBase64();
    if (text == m_fileDataBase64)
        return;
    m_fileDataBase64 = text;
    reportChange();
}

void ShowLib::copyFrom(const OneLib *source)
{
    OneLib::copyFrom(source);
    const auto *show = qobject_cast<const ShowLib *>(source);
    if (!show)
        return;
    setFileName(show->m_fileName);
    setFileType(show->m_fileType);
    if (show->m_fileDataBase64 != m_fileDataBase64) {
        m_fileDataBase64 = show->m_fileDataBase64;
        reportChange();
    }
}

QJsonObject ShowLib::toJson() const
{
    QJsonObject json = OneLib::toJson();
    json.insert(QStringLiteral("file-name"), m_fileName);
    json.insert(QStringLiteral("file-type"), m_fileType);
    json.insert(QStringLiteral("file-data"), QString::fromLatin1(m_fileDataBase64));
    return json;
}

bool ShowLib::fromJson(const QJsonObject &json)
{
    if (!OneLib::fromJson(json))
        return false;
    const QJsonValue fileName = json.value(QStringLiteral("file-name"));
    if (fileName.isString())
        setFileName(fileName.toString());
    const QJsonValue fileType = json.value(QStringLiteral("file-type"));
    if (fileType.isString())
        setFileType(fileType.toString());
    const QJsonValue fileData = json.value(QStringLiteral("file-data"));
    if (fileData.isString() && fileData.toString().toLatin1() != m_fileDataBase64) {
        m_fileDataBase64 = fileData.toString().toLatin1();
        reportChange();
    }
    return true;
}
