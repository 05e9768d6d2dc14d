/*
 * Keeps one password in the application settings, readable only through DataProtection. Reading
 * and storing both build it on the folder of the settings file, so a value stored by one opens in
 * the other.
 */
#include "uploadpassword.h"

#include "platform/dataprotection/dataprotection.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString kPassKey = QStringLiteral("library/index-upload-pass");

QString keyFolder(const QSettings &settings)
{
    return QFileInfo(settings.fileName()).absolutePath();
}
} // namespace

QString UploadPassword::read()
{
    QSettings settings;
    const QString stored = settings.value(kPassKey).toString();
    if (stored.isEmpty())
        return QString();
    QByteArray plain;
    // Text that is not in protected form is refused here, so a clear-text password typed into the
    // settings is never used.
    if (!DataProtection::isProtected(stored) ||
        !DataProtection(keyFolder(settings)).unprotect(stored, &plain)) {
        qCWarning(lcLibrary) << "UploadPassword: the stored upload password cannot be opened; none is used";
        return QString();
    }
    return QString::fromUtf8(plain);
}

bool UploadPassword::store(const QString &password)
{
    QSettings settings;
    if (password.isEmpty()) {
        settings.remove(kPassKey);
        return true;
    }
    const QString stored = DataProtection(keyFolder(settings)).protect(password.toUtf8());
    // Returning before setValue() leaves an earlier password in place.
    if (stored.isEmpty())
        return false;
    settings.setValue(kPassKey, stored);
    settings.sync();
    return true;
}
