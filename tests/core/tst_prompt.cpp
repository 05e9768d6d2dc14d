/*
 * Checks what a caller gets through Prompt::instance() without opening a dialog. One test puts
 * requests to the default DebugPrompt; the others build a ScriptedPrompt on the stack, whose
 * lifetime decides which object instance() returns. The scripted test fills the answer queues
 * first, then calls through the base pointer, and at the end reads the recorded calls from the
 * double itself. The default test therefore needs that no scripted prompt is alive while it runs.
 */
#include <QtTest>

#include "core/prompt.h"
#include "framework/scriptedprompt.h"

// The program-wide prompt: the default answers every request as a cancelled
// dialog; a scripted double installs itself for its scope and restores the
// prompt it replaced.
class PromptTest : public QObject
{
    Q_OBJECT
private slots:
    void defaultAnswersCancelled()
    {
        Prompt *prompt = Prompt::instance();
        QVERIFY(dynamic_cast<DebugPrompt *>(prompt));
        // Cancel comes back although it is not among the offered buttons and Yes is the default,
        // so callers must handle it even after offering only Yes and No.
        QCOMPARE(prompt->question(nullptr, "Delete", "Delete it?", Prompt::Yes | Prompt::No, Prompt::Yes),
                 Prompt::Cancel);
        QVERIFY(prompt->openFileName(nullptr, "Open", "/", "*.kx").isEmpty());
        QVERIFY(prompt->saveFileName(nullptr, "Save", "/", "*.kx").isEmpty());
        QVERIFY(prompt->folderName(nullptr, "Folder", "/").isEmpty());
        QVERIFY(prompt->openFileNames(nullptr, "Open several", "/", "*.kx").isEmpty());
        // Starts as true, so the check below proves that the call wrote false.
        bool accepted = true;
        QVERIFY(prompt->text(nullptr, "Name", "Name:", Prompt::Echo::Normal, "old", &accepted).isEmpty());
        QVERIFY(!accepted);
    }

    void scriptedNestsAndRestores()
    {
        Prompt *before = Prompt::instance();
        {
            ScriptedPrompt outer;
            QCOMPARE(Prompt::instance(), &outer);
            {
                ScriptedPrompt inner;
                QCOMPARE(Prompt::instance(), &inner);
            }
            QCOMPARE(Prompt::instance(), &outer);
        }
        QCOMPARE(Prompt::instance(), before);
    }

    // Answers come from the queue of their kind in order; once a queue is
    // empty the call is answered as cancelled. Every call is recorded.
    void scriptedAnswersInOrderThenCancels()
    {
        ScriptedPrompt prompt;
        prompt.buttonAnswers << Prompt::No << Prompt::Yes;
        prompt.saveFileAnswers << "/tmp/a.kx";
        // The flag is separate from the text: "typed" is returned below while accepted turns
        // false.
        prompt.textAnswers << ScriptedPrompt::TextAnswer{"typed", false};
        QObject parent;
        Prompt *p = Prompt::instance();
        QCOMPARE(p->question(&parent, "Q1", "first?", Prompt::Yes | Prompt::No, Prompt::No), Prompt::No);
        QCOMPARE(p->question(nullptr, "Q2", "second?", Prompt::Yes | Prompt::No, Prompt::Yes), Prompt::Yes);
        // The two queued buttons are used up by now, so neither the default Yes nor an offered
        // button is returned.
        QCOMPARE(p->question(nullptr, "Q3", "third?", Prompt::Yes | Prompt::No, Prompt::Yes), Prompt::Cancel);
        QCOMPARE(p->saveFileName(nullptr, "Save As", "/home", "Show (*.kx)"), QString("/tmp/a.kx"));
        QVERIFY(p->saveFileName(nullptr, "Save As", "/home", "Show (*.kx)").isEmpty());
        bool accepted = true;
        QCOMPARE(p->text(nullptr, "Password", "Password:", Prompt::Echo::Hidden, QString(), &accepted),
                 QString("typed"));
        QVERIFY(!accepted);
        p->message(nullptr, Prompt::Icon::Warning, "TARVEL", "Saved.");
        QVERIFY(prompt.allAnswered());

        QCOMPARE(prompt.titles(),
                 (QStringList{"Q1", "Q2", "Q3", "Save As", "Save As", "Password", "TARVEL"}));
        // File requests have no text but still add an empty entry, which keeps this list in step
        // with the titles: index 5 is the password request in both.
        QCOMPARE(prompt.texts(), (QStringList{"first?", "second?", "third?", "", "", "Password:", "Saved."}));
        const ScriptedPrompt::Call &first = prompt.calls.at(0);
        QCOMPARE(first.kind, ScriptedPrompt::Kind::Question);
        QCOMPARE(first.parent, &parent);
        QCOMPARE(first.buttons, Prompt::Yes | Prompt::No);
        QCOMPARE(first.defaultButton, Prompt::No);
        QCOMPARE(prompt.calls.at(3).kind, ScriptedPrompt::Kind::SaveFile);
        QCOMPARE(prompt.calls.at(3).startPath, QString("/home"));
        QCOMPARE(prompt.calls.at(3).filter, QString("Show (*.kx)"));
        QCOMPARE(prompt.calls.at(5).echo, Prompt::Echo::Hidden);
        QCOMPARE(prompt.calls.at(6).icon, Prompt::Icon::Warning);
    }
};

QTEST_GUILESS_MAIN(PromptTest)
#include "tst_prompt.moc"
