#pragma once

#include <QString>
#include <QUuid>
#include <QVariant>

// The value conversions that every library entry kind's setSetting shares,
// so that one rule holds for every numeric setting of every kind.
class LibraryValue
{
public:
    LibraryValue() = delete;

    // A number from a setting value: a numeric QVariant as it is, a text
    // (QString or QByteArray) read in the C locale with blanks around it
    // allowed. False for the empty text, a text that is no number, any
    // other type and a value that is not finite (nothing is written to
    // *number then).
    static bool toNumber(const QVariant &value, double *number);
    // An integer from a setting value by the same rule, the number also
    // being whole and inside the 32-bit range.
    static bool toInteger(const QVariant &value, int *integer);
    // A uuid from a setting value: a QUuid as it is, a text in the Base64
    // form of the library's JSON (Utils::textToUuid) or in the brace form;
    // the null uuid for the empty text and any text that is neither.
    static QUuid toUuid(const QVariant &value);
    // The diagnostic of a refused number: "<who>: <what> \"<text>\" is no
    // number; kept <kept>".
    static void warnNotNumber(const QString &who, const QString &what, const QVariant &value,
                              const QVariant &kept);
};
