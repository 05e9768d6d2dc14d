#include "app/ui/dialogclientnotifier.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

void DialogClientNotifier::showMessage(const QString &text)
{
    QMessageBox::information(nullptr, QStringLiteral("TARVEL"), text);
}

bool DialogClientNotifier::askPassword(const QString &title, const QString &label, QString *text)
{
    bool accepted = false;
    const QString answer =
        QInputDialog::getText(nullptr, title, label, QLineEdit::Password, QString(), &accepted);
    if (accepted && text)
        *text = answer;
    return accepted;
}
