// test-labels: gui
// test-libs: tarvel_core_ui
#include <QtTest>

#include "core/ui/qtprompt.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <functional>

// The Qt dialogs behind the prompt: each call opens its modal dialog with
// the given title, text, buttons, default, start path and filter, parented
// to the nearest widget, and returns what closed it.
namespace {

// What a dialog showed.
struct Seen
{
    // Names the branch of record() that matched and stays empty for another type of dialog. The
    // file kinds are spelled like the "call" column of files_data(), so files() compares the two
    // directly.
    QString kind;
    QString title;
    QString text;
    // -1 means not recorded. Zero would not do, as it is the value of QMessageBox::NoIcon, and for
    // echo that of QLineEdit::Normal.
    int icon = -1;
    int buttons = 0;
    int defaultButton = 0;
    int echo = -1;
    QString folder;
    QStringList filters;
    // Kept only to compare its address with the test's own window, which outlives the dialog; not
    // owned.
    QWidget *parent = nullptr;
    bool modal = false;
    QColor color;
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    int step = 0;
};

// Answers the next modal dialog once it is shown: records it, then lets
// `answer` close it. A modal dialog still open 10 s after the answer is
// rejected and counted as stuck, so a dialog the answer could not close
// fails the test instead of hanging it. Stops when destroyed.
class DialogAnswerer
{
public:
    // Must be built before the call under test, on the same thread: that call blocks in the
    // dialog's own event loop, and the timer started here fires inside that loop. One answerer
    // serves one dialog, because the answered state is never reset; a second dialog would be left
    // open until the time limit and then rejected.
    explicit DialogAnswerer(std::function<void(QWidget *)> answer) : m_answer(std::move(answer))
    {
        // The lambda holds `this` without a context object. That works because the timer is a
        // member: its connection ends with it, and a QTimer cannot be copied, so the answerer
        // stays at its address.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible())
                return;
            // The elapsed timer is invalid until its first start, so it doubles as the "already
            // answered" flag. Recording comes before the answer, since the answer changes what the
            // dialog shows: colors() sets a new colour, yet seen.color must hold the starting one.
            if (!m_answered.isValid()) {
                record(dialog);
                m_answer(dialog);
                m_answered.start();
            } else if (m_answered.hasExpired(10000)) {
                // The rejection lets the blocked call return, and its result then looks like an
                // ordinary cancel. Only this flag tells the two apart, which is why the tests
                // check it.
                stuck = true;
                if (auto *open = qobject_cast<QDialog *>(dialog))
                    open->reject();
            }
        });
        m_timer.start(20);
    }
    Seen seen;
    bool stuck = false;

private:
    void record(QWidget *dialog)
    {
        seen.title = dialog->windowTitle();
        seen.parent = dialog->parentWidget();
        seen.modal = dialog->isModal();
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            seen.kind = "box";
            seen.text = box->text();
            seen.icon = box->icon();
            seen.buttons = int(box->standardButtons());
            // A box without a default button gives a null pointer here, recorded as 0. Otherwise
            // the button is turned back into its enum value, so that it can be compared with a
            // Prompt::Button number.
            seen.defaultButton = box->defaultButton() ? int(box->standardButton(box->defaultButton())) : 0;
        } else if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            // The file mode is asked before the accept mode: a folder or multi-file dialog may
            // also be in open mode and would otherwise be recorded as "open".
            seen.kind = files->fileMode() == QFileDialog::Directory       ? "folder"
                        : files->fileMode() == QFileDialog::ExistingFiles ? "several"
                        : files->acceptMode() == QFileDialog::AcceptSave  ? "save"
                                                                          : "open";
            seen.folder = files->directory().path();
            seen.filters = files->nameFilters();
        } else if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
            // Any input mode but whole numbers counts as "text". The integer fields below are
            // filled for text dialogs too, but only integers() looks at them.
            seen.kind = input->inputMode() == QInputDialog::IntInput ? "integer" : "text";
            seen.text = input->labelText();
            seen.echo = input->textEchoMode();
            seen.value = input->intValue();
            seen.minimum = input->intMinimum();
            seen.maximum = input->intMaximum();
            seen.step = input->intStep();
        } else if (auto *colors = qobject_cast<QColorDialog *>(dialog)) {
            seen.kind = "color";
            seen.color = colors->currentColor();
        }
    }
    std::function<void(QWidget *)> m_answer;
    QElapsedTimer m_answered;
    QTimer m_timer;
};

// The answers of the table: press a button (its Prompt::Button value), Esc,
// or type a file name or text and accept or reject.
struct Answer
{
    // questions() tells only Click from the rest and presses Esc for the others; the file, text
    // and integer tests tell only Accept from the rest and reject.
    enum Action { Click, Escape, Accept, Reject };
    Action action = Accept;
    // Read for Click alone. questions() casts it straight to QMessageBox::StandardButton, so the
    // test relies on both enums using the same numbers.
    int button = 0;
    QString typed;
};

} // namespace

// Lets QTest carry an Answer in a data column and QFETCH read it back. The macro specializes a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Answer)

class QtPromptTest : public QObject
{
    Q_OBJECT
private slots:
    // The two files must really exist, because an open dialog refuses to accept a name it cannot
    // find. "new.kx" from the save rows is deliberately not created, so accepting it raises no
    // question about overwriting. If a check fails here, QTest runs none of the test functions.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath("sub"));
        QFile existing(m_dir.filePath("show.kx"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        QFile second(m_dir.filePath("second.kx"));
        QVERIFY(second.open(QIODevice::WriteOnly));
    }

    void messages_data()
    {
        // The expected box icon is a column of its own, so the rows spell out the mapping between
        // the two enums instead of assuming equal numbers.
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("boxIcon");
        QTest::addColumn<QString>("title");
        QTest::newRow("information") << int(Prompt::Icon::Information) << int(QMessageBox::Information)
                                     << "TARVEL";
        // Without a title of its own the box carries the product's name.
        QTest::newRow("warning, no title") << int(Prompt::Icon::Warning) << int(QMessageBox::Warning) << "";
        QTest::newRow("critical") << int(Prompt::Icon::Critical) << int(QMessageBox::Critical) << "Save";
        QTest::newRow("question") << int(Prompt::Icon::Question) << int(QMessageBox::Question) << "Ask";
        QTest::newRow("none") << int(Prompt::Icon::None) << int(QMessageBox::NoIcon) << "Plain";
    }
    void messages()
    {
        QFETCH(int, icon);
        QFETCH(int, boxIcon);
        QFETCH(QString, title);
        DialogAnswerer answerer(
            [](QWidget *dialog) { static_cast<QMessageBox *>(dialog)->button(QMessageBox::Ok)->click(); });
        // Returns only once the answerer has closed the box, so `seen` is complete on the next
        // line.
        QtPrompt().message(nullptr, Prompt::Icon(icon), title, "The show was saved.");
        QVERIFY(!answerer.stuck);
        QCOMPARE(answerer.seen.kind, QString("box"));
        QCOMPARE(answerer.seen.title, title.isEmpty() ? QStringLiteral("TARVEL App") : title);
        QCOMPARE(answerer.seen.text, QString("The show was saved."));
        QCOMPARE(answerer.seen.icon, boxIcon);
        QCOMPARE(answerer.seen.buttons, int(QMessageBox::Ok));
        QVERIFY(answerer.seen.modal);
        QVERIFY(!answerer.seen.parent);
    }

    void questions_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("expected");
        const int yesNoCancel = Prompt::Yes | Prompt::No | Prompt::Cancel;
        QTest::newRow("yes clicked") << yesNoCancel << int(Prompt::No)
                                     << Answer{Answer::Click, Prompt::Yes, {}} << int(Prompt::Yes);
        QTest::newRow("discard clicked")
            << (Prompt::Save | Prompt::Discard | Prompt::Cancel) << int(Prompt::Save)
            << Answer{Answer::Click, Prompt::Discard, {}} << int(Prompt::Discard);
        // The default is Yes here, so a Cancel result cannot have come from the default button.
        QTest::newRow("esc gives cancel")
            << yesNoCancel << int(Prompt::Yes) << Answer{Answer::Escape, 0, {}} << int(Prompt::Cancel);
        // With no Cancel offered, Esc falls to No, the refusing button, and not to the default
        // Yes.
        QTest::newRow("esc gives the escape button") << (Prompt::Yes | Prompt::No) << int(Prompt::Yes)
                                                     << Answer{Answer::Escape, 0, {}} << int(Prompt::No);
    }
    void questions()
    {
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QFETCH(Answer, answer);
        QFETCH(int, expected);
        DialogAnswerer answerer([answer](QWidget *dialog) {
            auto *box = static_cast<QMessageBox *>(dialog);
            if (answer.action == Answer::Click)
                box->button(QMessageBox::StandardButton(answer.button))->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        QWidget window;
        // A plain QObject below the window: the parent check further down passes only if the
        // prompt climbs from a non-widget owner to the widget that holds it.
        QObject owner(&window);
        QCOMPARE(int(QtPrompt().question(&owner, "Delete User", "Delete the user rigger?", buttons,
                                         Prompt::Button(defaultButton))),
                 expected);
        QVERIFY(!answerer.stuck);
        QCOMPARE(answerer.seen.kind, QString("box"));
        QCOMPARE(answerer.seen.title, QString("Delete User"));
        QCOMPARE(answerer.seen.text, QString("Delete the user rigger?"));
        QCOMPARE(answerer.seen.icon, int(QMessageBox::Question));
        // Compares Prompt flags with the QMessageBox flags the box reported, without translation,
        // so a change to the numbers of either enum shows up here.
        QCOMPARE(answerer.seen.buttons, buttons);
        QCOMPARE(answerer.seen.defaultButton, defaultButton);
        QCOMPARE(answerer.seen.parent, &window);
        QVERIFY(answerer.seen.modal);
    }

    // File and folder dialogs: caption, start folder, filter and the answer.
    // "<dir>" stands for a temporary folder holding "show.kx", "second.kx"
    // and "sub". Several files are answered joined by "|".
    void files_data()
    {
        // Selects the prompt method to call and is also the kind the dialog must be recorded as.
        QTest::addColumn<QString>("call");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("open") << "open" << Answer{Answer::Accept, 0, "<dir>/show.kx"} << "<dir>/show.kx";
        // A valid name is typed before the rejection, so the empty result shows that a cancelled
        // dialog does not hand back what its name field holds.
        QTest::newRow("open cancelled") << "open" << Answer{Answer::Reject, 0, "<dir>/show.kx"} << "";
        QTest::newRow("save") << "save" << Answer{Answer::Accept, 0, "<dir>/new.kx"} << "<dir>/new.kx";
        QTest::newRow("save cancelled") << "save" << Answer{Answer::Reject, 0, "<dir>/new.kx"} << "";
        // With nothing typed, accepting returns the start folder itself.
        QTest::newRow("folder as shown") << "folder" << Answer{Answer::Accept, 0, {}} << "<dir>";
        QTest::newRow("folder chosen") << "folder" << Answer{Answer::Accept, 0, "<dir>/sub"} << "<dir>/sub";
        QTest::newRow("folder cancelled") << "folder" << Answer{Answer::Reject, 0, {}} << "";
        // The name field takes several names in quotes, relative to the folder shown. They come
        // back as full paths, which files() joins into one string for the comparison.
        QTest::newRow("several in the order typed")
            << "several" << Answer{Answer::Accept, 0, "\"second.kx\" \"show.kx\""}
            << "<dir>/second.kx|<dir>/show.kx";
        QTest::newRow("several cancelled") << "several" << Answer{Answer::Reject, 0, "\"show.kx\""} << "";
    }
    void files()
    {
        QFETCH(QString, call);
        QFETCH(Answer, answer);
        QFETCH(QString, expected);
        const QString dir = m_dir.path();
        // Has to happen before the answerer is built, because its lambda copies the answer and
        // would otherwise type the literal "<dir>".
        answer.typed.replace("<dir>", dir);
        expected.replace("<dir>", dir);
        DialogAnswerer answerer([answer](QWidget *widget) {
            auto *dialog = static_cast<QFileDialog *>(widget);
            // Typed as a user would: selectFile() leaves a focused name
            // field as it is.
            if (!answer.typed.isEmpty())
                dialog->findChild<QLineEdit *>("fileNameEdit")->setText(answer.typed);
            // QFileDialog::accept is protected: the dialog's own check of the
            // chosen name runs through the public slot of QDialog.
            QDialog *asDialog = dialog;
            answer.action == Answer::Accept ? asDialog->accept() : asDialog->reject();
        });
        QWidget window;
        QtPrompt prompt;
        QString result;
        const QString filter = "Show files (*.kx)";
        if (call == "open")
            result = prompt.openFileName(&window, "Open Show", dir, filter);
        else if (call == "save")
            result = prompt.saveFileName(&window, "Save Show As", dir, filter);
        else if (call == "several")
            result = prompt.openFileNames(&window, "Open Shows", dir, filter).join(QLatin1Char('|'));
        else
            result = prompt.folderName(&window, "Choose a folder", dir);
        // Comes before the result: a dialog closed by force returns the same empty string the
        // cancelled rows expect, so those rows could pass for the wrong reason.
        QVERIFY(!answerer.stuck);
        QCOMPARE(result, expected);
        QCOMPARE(answerer.seen.kind, call);
        QCOMPARE(answerer.seen.title, QString(call == "open"      ? "Open Show"
                                              : call == "save"    ? "Save Show As"
                                              : call == "several" ? "Open Shows"
                                                                  : "Choose a folder"));
        // Recorded before anything was typed, so this is the start folder even in the row that
        // goes on to choose "sub".
        QCOMPARE(answerer.seen.folder, dir);
        // folderName() takes no filter, so there is none to compare.
        if (call != "folder")
            QCOMPARE(answerer.seen.filters, QStringList{filter});
        QCOMPARE(answerer.seen.parent, &window);
        QVERIFY(answerer.seen.modal);
    }

    void texts_data()
    {
        QTest::addColumn<int>("echo");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("normal, accepted")
            << int(Prompt::Echo::Normal) << Answer{Answer::Accept, 0, "Stage left"} << true;
        QTest::newRow("hidden, accepted")
            << int(Prompt::Echo::Hidden) << Answer{Answer::Accept, 0, "door"} << true;
        QTest::newRow("hidden, rejected")
            << int(Prompt::Echo::Hidden) << Answer{Answer::Reject, 0, "door"} << false;
    }
    void texts()
    {
        QFETCH(int, echo);
        QFETCH(Answer, answer);
        QFETCH(bool, accepted);
        // Declared before the answerer, whose lambda writes to it by reference. It has to be read
        // before setTextValue() replaces the starting text.
        QString initial;
        DialogAnswerer answerer([answer, &initial](QWidget *widget) {
            auto *dialog = static_cast<QInputDialog *>(widget);
            initial = dialog->textValue();
            dialog->setTextValue(answer.typed);
            answer.action == Answer::Accept ? dialog->accept() : dialog->reject();
        });
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the comparison.
        bool ok = !accepted;
        // The typed text is expected in the rejected row too: "door" comes back with ok false. A
        // caller must go by the flag, not by whether the text is empty.
        QCOMPARE(QtPrompt().text(nullptr, "TARVEL Server", "Password:", Prompt::Echo(echo), "start", &ok),
                 answer.typed);
        QVERIFY(!answerer.stuck);
        QCOMPARE(ok, accepted);
        QCOMPARE(initial, QString("start"));
        QCOMPARE(answerer.seen.kind, QString("text"));
        QCOMPARE(answerer.seen.title, QString("TARVEL Server"));
        QCOMPARE(answerer.seen.text, QString("Password:"));
        QCOMPARE(answerer.seen.echo,
                 int(echo == int(Prompt::Echo::Hidden) ? QLineEdit::Password : QLineEdit::Normal));
        QVERIFY(answerer.seen.modal);
    }

    // A whole number typed into the dialog's spin box: digits that would
    // leave the range are refused as they are typed.
    void integers_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("typed 7") << Answer{Answer::Accept, 0, "7"} << 7 << true;
        QTest::newRow("typed 50") << Answer{Answer::Accept, 0, "50"} << 50 << true;
        // The 5 is within 1 to 50 and is taken; adding the 1 would make 51, so that key is dropped
        // and 5 is accepted.
        QTest::newRow("typed 51: the 1 refused") << Answer{Answer::Accept, 0, "51"} << 5 << true;
        // The 0 lies below the minimum of 1, so the key has no effect and the starting 3 remains.
        QTest::newRow("typed 0: refused") << Answer{Answer::Accept, 0, "0"} << 3 << true;
        // The field holds 20 when the dialog is rejected, but the call returns the starting 3 with
        // the flag false.
        QTest::newRow("rejected") << Answer{Answer::Reject, 0, "20"} << 3 << false;
    }
    void integers()
    {
        QFETCH(Answer, answer);
        QFETCH(int, expected);
        QFETCH(bool, accepted);
        DialogAnswerer answerer([answer](QWidget *widget) {
            auto *dialog = static_cast<QInputDialog *>(widget);
            // The spin box belongs to the dialog's whole-number mode; in another mode the lookup
            // could return null and the next line would crash.
            auto *spin = dialog->findChild<QSpinBox *>();
            // Selects the 3 already shown so that the first key replaces it. Without this, a typed
            // 7 would join the 3 and could give 37.
            spin->selectAll();
            QTest::keyClicks(spin, answer.typed);
            answer.action == Answer::Accept ? dialog->accept() : dialog->reject();
        });
        QWidget window;
        bool ok = !accepted;
        // The numbers are the start value 3, the range 1 to 50 and the step 1, as the checks on
        // `seen` below confirm one by one.
        QCOMPARE(QtPrompt().integer(&window, "Scribble", "Select pen width:", 3, 1, 50, 1, &ok), expected);
        QVERIFY(!answerer.stuck);
        QCOMPARE(ok, accepted);
        QCOMPARE(answerer.seen.kind, QString("integer"));
        QCOMPARE(answerer.seen.title, QString("Scribble"));
        QCOMPARE(answerer.seen.text, QString("Select pen width:"));
        QCOMPARE(answerer.seen.value, 3);
        QCOMPARE(answerer.seen.minimum, 1);
        QCOMPARE(answerer.seen.maximum, 50);
        QCOMPARE(answerer.seen.step, 1);
        QCOMPARE(answerer.seen.parent, &window);
        QVERIFY(answerer.seen.modal);
    }

    // Qt's own colour dialog, starting at the given colour; cancelled, an
    // invalid colour.
    void colors_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void colors()
    {
        QFETCH(bool, accept);
        // Differs from the blue the dialog starts with, so the result shows whether the choice or
        // merely the starting colour was returned.
        const QColor chosen(0x33, 0x66, 0x99);
        DialogAnswerer answerer([accept, chosen](QWidget *widget) {
            auto *dialog = static_cast<QColorDialog *>(widget);
            dialog->setCurrentColor(chosen);
            accept ? dialog->accept() : dialog->reject();
        });
        QWidget window;
        const QColor result = QtPrompt().color(&window, "Pen Color", QColor(Qt::blue));
        QVERIFY(!answerer.stuck);
        QCOMPARE(answerer.seen.kind, QString("color"));
        QCOMPARE(answerer.seen.title, QString("Pen Color"));
        QCOMPARE(answerer.seen.color, QColor(Qt::blue));
        QCOMPARE(answerer.seen.parent, &window);
        QVERIFY(answerer.seen.modal);
        // A default-constructed QColor is invalid and equals another invalid one, so the cancelled
        // row fails if the starting blue is returned.
        QCOMPARE(result, accept ? chosen : QColor());
    }

    void parentIsTheNearestWidget()
    {
        QWidget window;
        QWidget child(&window);
        QObject owner(&child);
        QObject loose;
        // The nearest widget wins, not the top-level one: from the owner the search stops at
        // `child` and does not go on to `window`. A widget passed in is its own answer, and an
        // object with no widget above it gives null, as does a null pointer.
        QCOMPARE(QtPrompt::parentWidget(&owner), &child);
        QCOMPARE(QtPrompt::parentWidget(&window), &window);
        QVERIFY(!QtPrompt::parentWidget(&loose));
        QVERIFY(!QtPrompt::parentWidget(nullptr));
    }

private:
    // Shared by the rows of files() and deleted from disk with the test object. The rows only pick
    // names and create nothing, so they do not depend on their order.
    QTemporaryDir m_dir;
};

// Creates a QApplication, which the widgets and modal dialogs here cannot do without; the guiless
// variant would provide only a QCoreApplication.
QTEST_MAIN(QtPromptTest)
#include "tst_qtprompt.moc"
