/*
 * Prints messages and questions as unquoted lcShow warnings and returns at once, so a caller gets
 * its answer without any window.
 */
#include "show/accesslognotifier.h"

#include "platform/logcategories.h"

#include <QDebug>

void AccessLogNotifier::showMessage(const QString &text)
{
    qCWarning(lcShow).noquote() << "Access:" << text;
}

AccessNotifier::Answer AccessLogNotifier::askQuestion(const QString &title, const QString &text)
{
    qCWarning(lcShow).noquote() << "Access:" << title << "-" << text << "(nobody to answer; taken as No)";
    return Answer::No;
}
