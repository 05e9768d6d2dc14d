// test-labels: gui
#include <QtTest>

#include "app/ui/dialogclientnotifier.h"
#include "app/ui/messageboxaccessnotifier.h"
#include "framework/scriptedprompt.h"

#include <QThread>

// The client link's and the access's notifiers: thin adapters over the
// program-wide prompt. The exact titles, texts, buttons and default reach
// the prompt; its answers come back.
class DialogClientNotifierTest : public QObject
{
    Q_OBJECT
private slots:
    void passwordQuestion_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }
    void passwordQuestion()
    {
        QFETCH(bool, accept);
        ScriptedPrompt prompt;
        // The text is scripted even for the cancelled row, so that row shows a refused prompt's
        // text being dropped, not merely absent.
        prompt.textAnswers << ScriptedPrompt::TextAnswer{"door", accept};
        // A preset value rather than an empty string: on cancel the caller's variable must keep
        // what it held, and a notifier that cleared it would otherwise go unnoticed.
        QString text = "unchanged";
        QCOMPARE(DialogClientNotifier().askPassword("TARVEL Server", "Stage requests a password:", &text),
                 accept);
        QCOMPARE(text, accept ? QString("door") : QString("unchanged"));
        // A failed QCOMPARE returns from the test function, so first() below is never called on an
        // empty list.
        QCOMPARE(prompt.calls.size(), 1);
        const ScriptedPrompt::Call &call = prompt.calls.first();
        QCOMPARE(call.kind, ScriptedPrompt::Kind::Text);
        QVERIFY(!call.parent);
        QCOMPARE(call.title, QString("TARVEL Server"));
        QCOMPARE(call.text, QString("Stage requests a password:"));
        QCOMPARE(call.echo, Prompt::Echo::Hidden);
        QVERIFY(call.startPath.isEmpty());
    }

    // Both notifiers show their messages the same way.
    void message_data()
    {
        QTest::addColumn<bool>("access");
        QTest::newRow("client link") << false;
        QTest::newRow("access") << true;
    }
    void message()
    {
        QFETCH(bool, access);
        ScriptedPrompt prompt;
        const QString text = "Server's version differs from client.";
        if (access)
            MessageBoxAccessNotifier().showMessage(text);
        else
            DialogClientNotifier().showMessage(text);
        QCOMPARE(prompt.calls.size(), 1);
        const ScriptedPrompt::Call &call = prompt.calls.first();
        QCOMPARE(call.kind, ScriptedPrompt::Kind::Message);
        QVERIFY(!call.parent);
        QCOMPARE(call.icon, Prompt::Icon::Information);
        QCOMPARE(call.title, QString("TARVEL"));
        QCOMPARE(call.text, text);
    }

    void accessQuestion_data()
    {
        // Plain int columns let the last row use -1, which stands for no scripted button at all;
        // the checks cast both enums to int to match.
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(Prompt::Yes) << int(AccessNotifier::Answer::Yes);
        QTest::newRow("no") << int(Prompt::No) << int(AccessNotifier::Answer::No);
        QTest::newRow("cancel") << int(Prompt::Cancel) << int(AccessNotifier::Answer::Cancel);
        // Closed otherwise: the prompt gives the escape button.
        QTest::newRow("closed") << -1 << int(AccessNotifier::Answer::Cancel);
    }
    void accessQuestion()
    {
        QFETCH(int, button);
        QFETCH(int, answer);
        ScriptedPrompt prompt;
        // For -1 nothing is queued, so the scripted prompt has to answer as if the box had been
        // closed, and the notifier must turn that into Cancel.
        if (button >= 0)
            prompt.buttonAnswers << Prompt::Button(button);
        QCOMPARE(int(MessageBoxAccessNotifier().askQuestion("Delete User", "Delete the user rigger?")),
                 answer);
        QCOMPARE(prompt.calls.size(), 1);
        const ScriptedPrompt::Call &call = prompt.calls.first();
        QCOMPARE(call.kind, ScriptedPrompt::Kind::Question);
        QVERIFY(!call.parent);
        QCOMPARE(call.title, QString("Delete User"));
        QCOMPARE(call.text, QString("Delete the user rigger?"));
        QCOMPARE(call.buttons, Prompt::Yes | Prompt::No | Prompt::Cancel);
        // No is the default, so pressing Return by reflex does not confirm a deletion.
        QCOMPARE(call.defaultButton, Prompt::No);
    }

    // The access guard: from another thread nothing is asked; a question
    // answers No.
    void accessOutsideTheGuiThreadAsksNothing()
    {
        ScriptedPrompt prompt;
        // A Yes lies ready as a decoy: if the worker's question did reach the prompt, the answer
        // would come back as Yes and the check for No would fail.
        prompt.buttonAnswers << Prompt::Yes;
        // Starts as Cancel, which is neither the scripted Yes nor the expected No, so a final No
        // must have been returned by askQuestion() in the worker.
        AccessNotifier::Answer answer = AccessNotifier::Answer::Cancel;
        // The lambda writes to a local of this function by reference. That needs no lock because
        // the value is read only after wait() has seen the thread end.
        QThread *thread = QThread::create([&answer] {
            MessageBoxAccessNotifier notifier;
            notifier.showMessage("from the worker");
            answer = notifier.askQuestion("Delete User", "Delete the user rigger?");
        });
        thread->start();
        // The GUI thread blocks here and runs no events, so a notifier that handed its question
        // over to this thread and waited for the reply would run into the 30 s limit.
        QVERIFY(thread->wait(30000));
        // QThread::create() leaves the object to its caller, and a QThread may be deleted only
        // once it has finished, hence after wait().
        delete thread;
        QCOMPARE(answer, AccessNotifier::Answer::No);
        QVERIFY(prompt.calls.isEmpty());
    }
};

// The application object is created in the thread that runs the cases, which makes it the GUI
// thread that the guard case compares its worker with.
QTEST_MAIN(DialogClientNotifierTest)
#include "tst_dialogclientnotifier.moc"
