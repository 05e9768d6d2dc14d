// test-labels: gui
#include <QtTest>

#include "app/ui/dialogclientnotifier.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

class DialogClientNotifierTest : public QObject
{
    Q_OBJECT
private slots:
    void passwordDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }
    void passwordDialog()
    {
        QFETCH(bool, accept);
        QString seenLabel;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        QTimer::singleShot(0, this, [&] { answer(accept, &seenLabel, &echo); });
        DialogClientNotifier notifier;
        QString text = "unchanged";
        QCOMPARE(notifier.askPassword("TARVEL Server", "Stage requests a password:", &text), accept);
        QCOMPARE(text, accept ? QString("door") : QString("unchanged"));
        QCOMPARE(seenLabel, QString("Stage requests a password:"));
        QCOMPARE(echo, QLineEdit::Password);
    }

    void messageBoxIsModalAndShowsTheText()
    {
        QString seen;
        QTimer::singleShot(0, this, [&] { closeMessage(&seen); });
        DialogClientNotifier().showMessage("Server's version differs from client.");
        QCOMPARE(seen, QString("Server's version differs from client."));
    }

private:
    // Waits for the modal dialog to open, then answers it.
    void answer(bool accept, QString *label, QLineEdit::EchoMode *echo)
    {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(20, this, [=] { answer(accept, label, echo); });
            return;
        }
        *label = dialog->labelText();
        *echo = dialog->textEchoMode();
        dialog->setTextValue("door");
        accept ? dialog->accept() : dialog->reject();
    }
    void closeMessage(QString *seen)
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(20, this, [=] { closeMessage(seen); });
            return;
        }
        *seen = box->text();
        box->accept();
    }
};

QTEST_MAIN(DialogClientNotifierTest)
#include "tst_dialogclientnotifier.moc"
