#include "app/ui/messageboxaccessnotifier.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QThread>

namespace {
const char *const kMessageBoxAccessNotifierPrefix = "MessageBoxAccessNotifier:";

bool inGuiThread()
{
    if (QThread::currentThread() == qApp->thread())
        return true;
    qWarning() << kMessageBoxAccessNotifierPrefix << "asked outside the GUI thread; no box shown";
    return false;
}
} // namespace

void MessageBoxAccessNotifier::showMessage(const QString &text)
{
    if (!inGuiThread()) {
        qWarning().noquote() << kMessageBoxAccessNotifierPrefix << text;
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("TARVEL"), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

AccessNotifier::Answer MessageBoxAccessNotifier::askQuestion(const QString &title, const QString &text)
{
    if (!inGuiThread())
        return Answer::No;
    QMessageBox box(QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        return Answer::No;
    }
}
