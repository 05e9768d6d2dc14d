/*
 * Folds accented letters by a table, then replaces unsafe characters, so that "Größe 1/2" becomes
 * "Grosse_1_2".
 */
#include "dashboard/sanitizefilename.h"

#include <QRegularExpression>

QString sanitizeFileName(const QString &text)
{
    static const struct
    {
        const char *letters; // UTF-8
        const char *plain;
    } kFolds[] = {{"âäáàãå", "a"}, {"ç", "c"},  {"êëéè", "e"}, {"îïíì", "i"}, {"ñ", "n"},
                  {"ôöóòõø", "o"}, {"ß", "ss"}, {"ûüúù", "u"}, {"æ", "ae"}};
    QString result = text;
    for (const auto &fold : kFolds) {
        // The letters are decoded first because each takes several bytes in UTF-8; the loop needs
        // whole characters.
        const QString letters = QString::fromUtf8(fold.letters);
        const QString plain = QString::fromLatin1(fold.plain);
        for (const QChar letter : letters)
            result.replace(letter, plain, Qt::CaseSensitive);
    }
    // The four backslashes reach the regular expression as two, which match one literal backslash.
    static const QRegularExpression kUnsafe(QStringLiteral("[\\\\/:*?\"<>| ]"));
    result.replace(kUnsafe, QStringLiteral("_"));
    return result;
}
