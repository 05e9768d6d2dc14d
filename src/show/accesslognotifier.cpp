#include "show/accesslognotifier.h"

#include <QDebug>

void AccessLogNotifier::showMessage(const QString &text)
{
    qWarning().noquote() << "Access:" << text;
}

AccessNotifier::Answer AccessLogNotifier::askQuestion(const QString &title, const QString &text)
{
    qWarning().noquote() << "Access:" << title << "-" << text << "(nobody to answer; taken as No)";
    return Answer::No;
}
