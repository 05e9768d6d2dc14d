/*
 * Carries an entry's file as name, type and Base64 text, and writes the decoded bytes into a
 * private cache folder when a local URL is asked for. load and clear go through the three setters
 * and combine their results, so the caller learns whether anything changed. m_copyPath remembers a
 * written copy: setBase64 empties it, and localCopyUrl fills it only after a complete write.
 */
#include "motion/library/entryfile.h"

#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char *const kEntryFileCopyTypes[] = {"obj", "ply", "fbx", "stl", "png", "jpg", "jpeg", "bmp", "gif"};

// The last non-empty part of text split at separator, or "".
QString entryFileLastPart(const QString &text, QChar separator)
{
    const QStringList parts = text.split(separator, Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// Opens the copy folder (creating it), refusing a link or another user's
// folder and taking group and other access away. -1 on failure.
int entryFileOpenFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Tried directly first; only if that fails are the parent folders made and the call repeated.
    // mkpath gets the parent alone, so the last folder is created here with mode 0700 and not with
    // mkpath's default mode.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        QDir().mkpath(QFileInfo(folder).path());
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return -1;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    // Checked on the open descriptor, so the folder examined is the one later written into, even
    // if the path is changed meanwhile. Any group or other bit triggers the repair: 0755 & 077 is
    // 055, so the mode becomes 0700.
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool entryFileWriteAll(int fd, const QByteArray &data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        // write may take only part of the data or be interrupted by a signal; both cases go round
        // again from done. A result of 0 counts as failure, which keeps the loop from spinning.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace

bool EntryFile::setName(const QString &name)
{
    if (name == m_name)
        return false;
    m_name = name;
    return true;
}

bool EntryFile::setType(const QString &type)
{
    if (type == m_type)
        return false;
    m_type = type;
    return true;
}

bool EntryFile::setBase64(const QByteArray &utf8Text)
{
    m_copyPath.clear();
    if (utf8Text == m_base64)
        return false;
    m_base64 = utf8Text;
    return true;
}

QByteArray EntryFile::decoded() const
{
    return m_base64.isEmpty() ? QByteArray() : QByteArray::fromBase64(m_base64);
}

QJsonObject EntryFile::withBase64(QJsonObject object, const QString &key) const
{
    constexpr int kEntryFileSpliceSize = 64 * 1024;
    bool plain = m_base64.size() >= kEntryFileSpliceSize;
    // Bytes from 0x20 to 0x7f other than the quote and the backslash can stand in a JSON string
    // without escaping; a single other byte sends the whole text through the ordinary insert.
    for (int i = 0; plain && i < m_base64.size(); ++i) {
        const uchar c = uchar(m_base64.at(i));
        plain = c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    }
    if (!plain) {
        object.insert(key, QString::fromUtf8(m_base64));
        return object;
    }
    // An old value under key would otherwise leave the key twice in the spliced text.
    object.remove(key);
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    text.chop(1); // the closing brace
    text.reserve(text.size() + key.size() + m_base64.size() + 8);
    if (!object.isEmpty())
        text += ',';
    // For the key "data" the helper object prints as {"data":""}; without its first and its last
    // two characters it leaves "data":" open for the Base64 text. Printing it as JSON also escapes
    // the key.
    text += QJsonDocument(QJsonObject{{key, QString()}}).toJson(QJsonDocument::Compact).mid(1).chopped(2);
    text += m_base64;
    text += "\"}";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Freed before the fallback below could build another copy of the data.
    text.clear();
    text.squeeze();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcLibrary).noquote()
            << "Library file: the file data did not go into the entry's JSON as it is:"
            << error.errorString();
        object.insert(key, QString::fromUtf8(m_base64));
        return object;
    }
    return document.object();
}

QString EntryFile::baseName(const QString &path)
{
    return entryFileLastPart(entryFileLastPart(path, QLatin1Char('\\')), QLatin1Char('/'));
}

bool EntryFile::splitName(const QString &baseName, QString *name, QString *type)
{
    const QStringList parts = baseName.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    *name = parts.first();
    *type = parts.last();
    return true;
}

bool EntryFile::load(const QString &path)
{
    bool changed = false;
    QString name;
    QString type;
    if (splitName(baseName(path), &name, &type)) {
        // The setter stands left of || so that it runs even when changed is already true; the
        // other order would skip it.
        changed = setName(name) || changed;
        changed = setType(type) || changed;
    }
    QFile file(path);
    // QFile gives size 0 for a missing file too. Name and type have been taken over by now, so the
    // result can be true although the data stays.
    if (file.size() == 0) {
        qCWarning(lcLibrary).noquote()
            << "Library file:" << path << "is missing or empty; the stored data stays";
        return changed;
    }
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    else
        qCWarning(lcLibrary).noquote() << "Library file: cannot read" << path << ":" << file.errorString();
    return setBase64(bytes.toBase64()) || changed;
}

bool EntryFile::clear()
{
    bool changed = setName(emptyName());
    changed = setType(QString()) || changed;
    return setBase64(QByteArray()) || changed;
}

QString EntryFile::copyFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/tarvel-library-files");
}

bool EntryFile::isCopyType(const QString &type)
{
    const QString lower = type.toLower();
    for (const char *known : kEntryFileCopyTypes) {
        if (lower == QLatin1String(known))
            return true;
    }
    return false;
}

QUrl EntryFile::localCopyUrl(const QUuid &uuid)
{
    if (!m_copyPath.isEmpty())
        return QUrl::fromLocalFile(m_copyPath);
    if (!isCopyType(m_type) || uuid.isNull())
        return QUrl();
    const QString folder = copyFolder();
    const QString fileName = uuid.toString(QUuid::WithoutBraces) + QLatin1Char('.') + m_type.toLower();
    const int dir = entryFileOpenFolder(folder);
    if (dir < 0) {
        qCWarning(lcLibrary).noquote()
            << "Library file: the private folder" << folder << "cannot be used;" << fileName << "not written";
        return QUrl();
    }
    const QByteArray encodedName = QFile::encodeName(fileName);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    // Opened relative to the checked folder. O_NOFOLLOW makes a link under this name fail with
    // ELOOP; the link itself is then removed and the open tried once more.
    int fd = ::openat(dir, encodedName.constData(), flags, 0600);
    if (fd < 0 && errno == ELOOP && ::unlinkat(dir, encodedName.constData(), 0) == 0)
        fd = ::openat(dir, encodedName.constData(), flags, 0600);
    ::close(dir);
    if (fd < 0) {
        qCWarning(lcLibrary).noquote() << "Library file: cannot write" << folder + QLatin1Char('/') + fileName
                                       << ":" << std::strerror(errno);
        return QUrl();
    }
    const bool written = entryFileWriteAll(fd, decoded());
    ::close(fd);
    if (!written) {
        qCWarning(lcLibrary).noquote()
            << "Library file: cannot write" << folder + QLatin1Char('/') + fileName;
        return QUrl();
    }
    // Set last, so that after a failed write the next call tries again.
    m_copyPath = folder + QLatin1Char('/') + fileName;
    return QUrl::fromLocalFile(m_copyPath);
}
