/*
 * Shared behaviour for library entries that carry one file: settings, copying and JSON all work on
 * a single EntryFile member. Its setters answer whether anything changed, and only then is the
 * change reported. Name and type pass through setSetting also when they come from a copy or from
 * JSON, so they are reported the same way.
 */
#include "motion/library/filelib.h"

#include <QJsonValue>

FileLib::FileLib(LibType libType, const QString &uuidText, const QString &name, QObject *parent)
    : OneLib(libType, uuidText, name, parent)
{
    setKeepsAppliedJson(false);
}

QVariant FileLib::getSetting(int index) const
{
    if (index == 0)
        return m_file.name();
    if (index == 1)
        return m_file.type();
    return m_file.base64Text();
}

bool FileLib::setSetting(int index, const QVariant &value)
{
    bool changed = false;
    if (index == 0)
        changed = m_file.setName(value.toString());
    else if (index == 1)
        changed = m_file.setType(value.toString());
    else if (index == 2)
        changed = m_file.setBase64Text(value.toString());
    else
        return false;
    if (changed)
        reportChange();
    // True also for a value already held: the result says that the index is known, not that
    // something changed.
    return true;
}

void FileLib::setFileData(const QByteArray &data)
{
    if (m_file.setBase64(data.toBase64()))
        reportChange();
}

void FileLib::loadFile(const QString &path)
{
    if (m_file.load(path))
        reportChange();
}

void FileLib::clearFile()
{
    if (m_file.clear())
        reportChange();
}

void FileLib::copyFrom(const OneLib *source)
{
    OneLib::copyFrom(source);
    // The cast gives null for another class, and the type test parts the kinds that share this
    // class, so an image entry takes no file name from a show entry.
    const auto *other = qobject_cast<const FileLib *>(source);
    if (!other || other->libType() != libType())
        return;
    setSetting(0, other->m_file.name());
    setSetting(1, other->m_file.type());
}

QJsonObject FileLib::toJson() const
{
    QJsonObject json = OneLib::toJson();
    json.insert(QStringLiteral("file-name"), m_file.name());
    json.insert(QStringLiteral("file-type"), m_file.type());
    return m_file.withBase64(json, QStringLiteral("file-data"));
}

bool FileLib::fromJson(const QJsonObject &json)
{
    if (!OneLib::fromJson(json))
        return false;
    // A missing or non-text key leaves its part as it was, so a partial object changes only what
    // it names.
    const QJsonValue fileName = json.value(QStringLiteral("file-name"));
    if (fileName.isString())
        setSetting(0, fileName.toString());
    const QJsonValue fileType = json.value(QStringLiteral("file-type"));
    if (fileType.isString())
        setSetting(1, fileType.toString());
    const QJsonValue fileData = json.value(QStringLiteral("file-data"));
    if (fileData.isString() && m_file.setBase64Text(fileData.toString()))
        reportChange();
    return true;
}
