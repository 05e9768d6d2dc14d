/*
 * Turns loosely typed setting values into finite numbers, whole integers or uuids. toInteger
 * builds on toNumber, so both accept the same types and texts. Output arguments are written only
 * on success, which lets a caller keep its old value and report that through warnNotNumber.
 */
#include "motion/library/libraryvalue.h"

#include "core/utils.h"
#include "platform/logcategories.h"

#include <QDebug>

#include <cmath>
#include <limits>

bool LibraryValue::toNumber(const QVariant &value, double *number)
{
    bool ok = false;
    double result = 0;
    switch (value.userType()) {
    case QMetaType::QString:
        result = value.toString().trimmed().toDouble(&ok);
        break;
    case QMetaType::QByteArray:
        result = value.toByteArray().trimmed().toDouble(&ok);
        break;
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        result = value.toDouble(&ok);
        break;
    // Types not listed, bool among them, leave ok false and are refused, although QVariant could
    // convert some of them.
    default:
        break;
    }
    // Needed besides ok, because Qt also parses texts such as "inf" and "nan".
    if (!ok || !std::isfinite(result))
        return false;
    *number = result;
    return true;
}

bool LibraryValue::toInteger(const QVariant &value, int *integer)
{
    double number = 0;
    // The range is tested before the cast, as converting an outlying double to int is undefined.
    // "3.0" gives 3, "2.5" is refused.
    if (!toNumber(value, &number) || number != std::trunc(number) ||
        number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max()))
        return false;
    *integer = int(number);
    return true;
}

QUuid LibraryValue::toUuid(const QVariant &value)
{
    if (value.userType() == QMetaType::QUuid)
        return value.toUuid();
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return QUuid();
    // An opening brace alone selects the form; a malformed brace text gives the null uuid and is
    // not retried as Base64.
    if (text.startsWith(QLatin1Char('{')))
        return QUuid::fromString(text);
    return Utils::textToUuid(text);
}

void LibraryValue::warnNotNumber(const QString &who, const QString &what, const QVariant &value,
                                 const QVariant &kept)
{
    qCWarning(lcLibrary).noquote() << who + QStringLiteral(":") << what
                                   << QStringLiteral("\"%1\"").arg(value.toString()) << "is no number; kept"
                                   << kept.toString();
}
