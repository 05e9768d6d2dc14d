// test-labels: gui
#include <QtTest>

#include "core/utils.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "motion/library/configlib.h"
#include "motion/library/imagelib.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"
#include "motion/library/meshlib.h"
#include "motion/library/objectlib.h"
#include "motion/library/showlib.h"
#include "motion/library/taglib.h"
#include "motion/ui/library/configlibsettings.h"
#include "motion/ui/library/imagelibsettings.h"
#include "motion/ui/library/iolibsettings.h"
#include "motion/ui/library/meshlibsettings.h"
#include "motion/ui/library/objectlibsettings.h"
#include "motion/ui/library/showlibsettings.h"
#include "motion/ui/library/taglibsettings.h"

#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

#include <memory>

namespace {

// Locks the entry as a download of a locked entry does: with its JSON,
// which also renames it (so the entry reports a change).
void lock(OneLib *entry)
{
    // The JSON carries the entry's own uuid and a version one above its present one (3 goes in as
    // 4), so it describes a newer state of the same entry and not another entry.
    entry->applyJson(QJsonObject{{"uuid", Utils::uuidToText(entry->uuid())},
                                 {"name", entry->name() + QStringLiteral(" (locked)")},
                                 {"locked", true},
                                 {"version", entry->version() + 1}});
}

// Gives the names in the library's list order, which lets indexMoves compare a whole order of
// entries in one check.
QStringList namesOf(const Library &library, int kind)
{
    QStringList names;
    for (const OneLib *entry : library.libsOfType(kind))
        names << entry->name();
    return names;
}

// An editor of the kind bound to an entry: 7 image, 8 show, 2 to 4 tag.
std::unique_ptr<LibEditorFrame> editorFor(OneLib *entry)
{
    // Every kind but show and image falls through to the tag editor. Callers must therefore pass
    // only machine, controller or safety entries there: for an entry that is no TagLib the
    // qobject_cast gives null. formsWireWithoutMessages builds the other four kinds' editors
    // itself for this reason.
    switch (entry->libType()) {
    case OneLib::ShowLib: {
        auto editor = std::make_unique<ShowLibSettings>();
        editor->setLib(qobject_cast<ShowLib *>(entry));
        return editor;
    }
    case OneLib::ImageLib: {
        auto editor = std::make_unique<ImageLibSettings>();
        editor->setLib(qobject_cast<ImageLib *>(entry));
        return editor;
    }
    default: {
        auto editor = std::make_unique<TagLibSettings>();
        editor->setLib(qobject_cast<TagLib *>(entry));
        return editor;
    }
    }
}

// Searches the whole widget tree below the editor by object name and type. A name that is not
// found gives null after a warning, so the test output says which widget was absent.
template <typename T> T *child(QWidget *editor, const char *name)
{
    T *found = editor->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

// Types a name as a user would finish it. QLineEdit does not emit editingFinished on setText, so
// the signal is emitted by hand; without it the new text would stay in the field and never reach
// the entry.
void commitName(QWidget *editor, const QString &text)
{
    auto *name = child<QLineEdit>(editor, "deviceName");
    name->setText(text);
    emit name->editingFinished();
}

// The messages Qt gives while it wires a form, collected while it lives:
// a slot named after a field and signal the form does not have, a failed
// connection.
class WiringMessages
{
public:
    // Starts with an empty list, so one data row does not see the messages of the row before. Only
    // one object may live at a time: a second would store handle as its own previous handler, and
    // handle would then call itself without end.
    WiringMessages()
    {
        lines().clear();
        previous() = qInstallMessageHandler(&WiringMessages::handle);
    }
    // Puts the earlier handler back but keeps the collected lines, which the test reads after this
    // object is gone.
    ~WiringMessages() { qInstallMessageHandler(previous()); }
    // Static because Qt takes a plain function as message handler: handle has no object to store
    // into.
    static QStringList &lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    // Keeps the wiring messages and passes every message on, so that the test framework's own
    // handler still prints and counts them.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(QLatin1String("connectSlotsByName")) ||
            message.contains(QLatin1String("QObject::connect")))
            lines() << message;
        if (previous())
            previous()(type, context, message);
    }
};

} // namespace

// The library entry editors on their common frame: the show and image
// editors' file group, the tag editor's APC ID, and the frame's title,
// index moves, locking, stepping and binding.
class LibraryEditorsTest : public QObject
{
    Q_OBJECT

private slots:
    // Every editor's form finds a field and signal for each of its slots
    // named after one, so building it wires without a message; the name
    // field, where the form has one, still renames the entry.
    void formsWireWithoutMessages_data()
    {
        // The machine tag row is enough for the tag editor, since editorFor gives controller and
        // safety entries the same class.
        QTest::addColumn<int>("kind");
        QTest::newRow("configuration") << int(OneLib::ConfigLib);
        QTest::newRow("object") << int(OneLib::ObjectLib);
        QTest::newRow("machine tag") << int(OneLib::MachineLib);
        QTest::newRow("io") << int(OneLib::IOLib);
        QTest::newRow("mesh") << int(OneLib::MeshLib);
        QTest::newRow("image") << int(OneLib::ImageLib);
        QTest::newRow("show") << int(OneLib::ShowLib);
    }
    void formsWireWithoutMessages()
    {
        QFETCH(int, kind);
        // Declared before the editor and thus destroyed after it, so the entry and the library
        // stay valid for as long as the editor refers to them. The other tests keep the same
        // order.
        Library library;
        OneLib *entry = library.createOneLib(kind);
        QVERIFY(entry);
        // A name other than the one committed below, so that the later check proves a change.
        entry->setName(QStringLiteral("Before"));
        std::unique_ptr<LibEditorFrame> editor;
        {
            // Must be alive before the editor is built, because the form connects its slots by
            // name during construction. The block ends once setLib has run, so messages from
            // binding the entry are collected too.
            WiringMessages messages;
            switch (kind) {
            case OneLib::ConfigLib: {
                // The concrete pointer is kept until setLib has been called, since each editor's
                // setLib takes its own entry type; the base pointer takes over ownership
                // afterwards.
                auto *made = new ConfigLibSettings(nullptr, &library);
                made->setLib(qobject_cast<ConfigLib *>(entry));
                editor.reset(made);
                break;
            }
            case OneLib::ObjectLib: {
                auto *made = new ObjectLibSettings(nullptr, &library);
                made->setLib(qobject_cast<ObjectLib *>(entry));
                editor.reset(made);
                break;
            }
            case OneLib::IOLib: {
                auto *made = new IOLibSettings();
                made->setLib(qobject_cast<IOLib *>(entry));
                editor.reset(made);
                break;
            }
            case OneLib::MeshLib: {
                auto *made = new MeshLibSettings(nullptr, &library);
                made->setLib(qobject_cast<MeshLib *>(entry));
                editor.reset(made);
                break;
            }
            default:
                editor = editorFor(entry);
                break;
            }
        }
        // Compared with an empty list and not by count, so a failure prints the messages
        // themselves.
        QCOMPARE(WiringMessages::lines(), QStringList());
        // The frame's name commit is wired all the same.
        if (auto *name = editor->findChild<QLineEdit *>(QStringLiteral("deviceName"))) {
            name->setText(QStringLiteral("After"));
            emit name->editingFinished();
            QCOMPARE(entry->name(), QStringLiteral("After"));
        } else {
            // Only the object editor may lack the name field. Any other kind that loses it ends up
            // here and fails.
            QCOMPARE(kind, int(OneLib::ObjectLib));
        }
    }

    void fileLabelStates_data()
    {
        // The word is both the label's prefix and, in lower case, the end of the screenshot's
        // name. Caption and filter are the exact texts the file prompt must be opened with.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("filter");
        QTest::newRow("show") << int(OneLib::ShowLib) << "Show"
                              << "demo.kx"
                              << "Upload Show"
                              << "Show file (*.kx)";
        QTest::newRow("image") << int(OneLib::ImageLib) << "Image"
                               << "stage.png"
                               << "Upload Image"
                               << "Image Files (*.png *.jpg *.bmp *.gif)";
    }

    void fileLabelStates()
    {
        QFETCH(int, kind);
        QFETCH(QString, word);
        QFETCH(QString, file);
        QFETCH(QString, caption);
        QFETCH(QString, filter);
        QTemporaryDir folder;
        QFile data(folder.filePath(file));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("content of the file");
        // Closed before the editor reads it, so that the buffered bytes are on disk.
        data.close();

        Library library;
        OneLib *entry = library.createOneLib(kind);
        std::unique_ptr<LibEditorFrame> editor = editorFor(entry);
        const QString labelName = kind == OneLib::ShowLib ? "showFilenameLabel" : "imageFilenameLabel";
        auto *label = editor->findChild<QLabel *>(labelName);
        QVERIFY(label);
        // An entry that never had a file shows "<no file>", while one whose file was removed shows
        // "<Empty>." at the end of this test. The two states have different texts and must not be
        // merged.
        QCOMPARE(label->text(), word + ": <no file>");

        // Must exist before the first click, so that the prompt is answered from its list and no
        // dialog waits for a user. A request with no queued answer counts as cancelled, which the
        // first click relies on.
        ScriptedPrompt prompt;
        auto *add =
            editor->findChild<QPushButton *>(kind == OneLib::ShowLib ? "addShowButton" : "addImageButton");
        auto *remove = editor->findChild<QPushButton *>(kind == OneLib::ShowLib ? "removeShowButton"
                                                                                : "removeImageButton");
        QTest::mouseClick(add, Qt::LeftButton); // cancelled: nothing
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.first().title, caption);
        QCOMPARE(prompt.calls.first().filter, filter);
        QCOMPARE(prompt.calls.first().startPath, QDir::homePath());
        QCOMPARE(qobject_cast<FileLib *>(entry)->fileName(), QString());

        // Answers the next request alone; the click after it must find exactly this path.
        prompt.openFileAnswers << data.fileName();
        QTest::mouseClick(add, Qt::LeftButton);
        // Polled because the label changes with the entry's change report, which comes through the
        // event loop after the click. For the show row the text becomes "Show: demo.kx".
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), word + ": " + file, 5000);
        QCOMPARE(qobject_cast<FileLib *>(entry)->fileData(), QByteArray("content of the file"));
        saveScreenshot(editor.get(), QStringLiteral("library_editor_") + word.toLower());

        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), word + ": <Empty>.", 5000);
        QCOMPARE(prompt.calls.size(), 2); // removed without asking
    }

    // The library shipped beside the program: its demo show entries show
    // their files as an added one would, with the type once.
    void shippedDemoShowLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("direct") << "Demo"
                                << "demo.kx";
        QTest::newRow("3D") << "3D Demo"
                            << "demo3d.kx";
    }

    void shippedDemoShowLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        Library library;
        QVERIFY(library.importFiles(TestEnv::sourceDir() + QStringLiteral("/resources/library/local.tlib")));
        ShowLib *demo = nullptr;
        // Walks the whole list because the file holds several shows. With no match demo stays
        // null, and the check below fails with the name that was looked for.
        for (OneLib *entry : library.libsOfType(OneLib::ShowLib)) {
            if (entry->name() == name)
                demo = qobject_cast<ShowLib *>(entry);
        }
        QVERIFY2(demo, qPrintable(name));
        QFile shipped(TestEnv::sourceDir() + QStringLiteral("/resources/demo/") + file);
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        // Ties the library file to the demo file: replacing one of them without the other fails
        // here.
        QCOMPARE(demo->fileData(), shipped.readAll());
        std::unique_ptr<LibEditorFrame> editor = editorFor(demo);
        auto *label = editor->findChild<QLabel *>(QStringLiteral("showFilenameLabel"));
        QVERIFY(label);
        // The full text is compared, so "Show: Show: demo.kx" would fail.
        QCOMPARE(label->text(), QStringLiteral("Show: ") + file);
    }

    void titleKeepsFirstName_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("prefix");
        // Each prefix ends in a space, as the entry's name is appended to it directly.
        QTest::newRow("show") << int(OneLib::ShowLib) << "Modify Show library ";
        QTest::newRow("image") << int(OneLib::ImageLib) << "Modify Image library ";
        QTest::newRow("machine") << int(OneLib::MachineLib) << "Modify Machine library ";
        QTest::newRow("controller") << int(OneLib::ControllerLib) << "Modify Controller library ";
        QTest::newRow("safety") << int(OneLib::SafetyLib) << "Modify Safety library ";
    }

    // Emptying the name renames the entry to the empty name; the title
    // keeps the name it was set with.
    void titleKeepsFirstName()
    {
        QFETCH(int, kind);
        QFETCH(QString, prefix);
        Library library;
        OneLib *entry = library.createOneLib(kind);
        // Named before the editor is built, because the title takes the name the entry has when it
        // is bound.
        entry->setName(QStringLiteral("Main"));
        std::unique_ptr<LibEditorFrame> editor = editorFor(entry);
        QCOMPARE(editor->windowTitle(), prefix + "Main");
        commitName(editor.get(), QString());
        QCOMPARE(entry->name(), QString());
        // A fixed wait, not a polled check: the title is expected to stay the same, so polling
        // would succeed at once, before the refresh that could spoil it.
        QTest::qWait(200); // the entry's change report comes and refreshes
        QCOMPARE(editor->windowTitle(), prefix + "Main");
        QCOMPARE(child<QLineEdit>(editor.get(), "deviceName")->text(), QString());
    }

    void indexMoves_data()
    {
        // The entry moved is "b", second of a, b, c, d. Positions count from 1, so typing 3 gives
        // a, c, b, d. Values below 1 send it to the end, and 9, beyond the count of four, to the
        // front. No row types 2: a spin box emits nothing when its value does not change.
        QTest::addColumn<int>("typed");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("zero: end") << 0 << QStringList({"a", "c", "d", "b"});
        QTest::newRow("minus one: end") << -1 << QStringList({"a", "c", "d", "b"});
        QTest::newRow("past the count: front") << 9 << QStringList({"b", "a", "c", "d"});
        QTest::newRow("third") << 3 << QStringList({"a", "c", "b", "d"});
        QTest::newRow("first") << 1 << QStringList({"b", "a", "c", "d"});
    }

    void indexMoves()
    {
        QFETCH(int, typed);
        QFETCH(QStringList, order);
        Library library;
        for (const char *name : {"a", "b", "c", "d"})
            library.createOneLib(OneLib::ShowLib)->setName(QLatin1String(name));
        OneLib *entry = library.libsOfType(OneLib::ShowLib).at(1);
        std::unique_ptr<LibEditorFrame> editor = editorFor(entry);
        auto *index = child<QSpinBox>(editor.get(), "index");
        QCOMPARE(index->value(), 2);
        // The range reaches past the valid positions on both sides, so the out-of-range rows
        // arrive as typed and are not clamped by the spin box.
        QCOMPARE(index->minimum(), -1);
        QCOMPARE(index->maximum(), 9999);
        // Setting the value is enough to move the entry; unlike the name, the index needs no
        // editingFinished.
        index->setValue(typed);
        QCOMPARE(namesOf(library, OneLib::ShowLib), order);
        QCOMPARE(index->value(), typed); // the typed number stays

        // A refresh writes the spin box but moves nothing.
        editor->refreshValues();
        // The refresh replaces the typed number by the real position. After typing 0, "b" is last,
        // at list index 3, and the box goes from 0 to 4; after 9 it is in front and the box goes
        // to 1.
        QCOMPARE(index->value(), order.indexOf("b") + 1);
        QCOMPARE(namesOf(library, OneLib::ShowLib), order);
    }

    void indexOfUnlistedIsZero()
    {
        Library library;
        OneLib *entry = library.createOneLib(OneLib::ImageLib);
        std::unique_ptr<LibEditorFrame> editor = editorFor(entry);
        auto *index = child<QSpinBox>(editor.get(), "index");
        // The only entry of its kind has position 1, so the 0 expected after the removal is a real
        // change.
        QCOMPARE(index->value(), 1);
        QVERIFY(library.removeOneLib(OneLib::ImageLib, entry));
        editor->refreshValues(); // still alive: deleted later
        QCOMPARE(index->value(), 0);
    }

    // A locked entry disables the name and the kind's fields; index,
    // Previous and Next stay usable.
    void lockedEntry_data()
    {
        // deviceName leads each list because the test waits on the first name until the lock has
        // been taken up.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("disabled");
        QTest::newRow("show") << int(OneLib::ShowLib)
                              << QStringList({"deviceName", "addShowButton", "removeShowButton"});
        QTest::newRow("image") << int(OneLib::ImageLib)
                               << QStringList({"deviceName", "addImageButton", "removeImageButton"});
        QTest::newRow("controller") << int(OneLib::ControllerLib) << QStringList({"deviceName", "deviceID"});
    }

    void lockedEntry()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, disabled);
        Library library;
        // Two entries are needed: the second starts at position 2, so typing 1 later is a move
        // that can be seen in the list.
        OneLib *first = library.createOneLib(kind);
        OneLib *second = library.createOneLib(kind);
        std::unique_ptr<LibEditorFrame> editor = editorFor(second);
        // Checked before locking, so that the disabled state found later comes from the lock and
        // not from the form.
        for (const QString &name : disabled)
            QVERIFY2(editor->findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
        lock(second);
        QVERIFY(second->isLocked());
        // The lock reaches the widgets with the change report, so the first one is polled. The
        // others are then checked without waiting, as one refresh must disable them together.
        QTRY_VERIFY_WITH_TIMEOUT(!editor->findChild<QWidget *>(disabled.first())->isEnabled(), 5000);
        for (const QString &name : disabled)
            QVERIFY2(!editor->findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
        // The field shows the name with " (locked)" added: a disabled field still follows the
        // entry.
        QCOMPARE(child<QLineEdit>(editor.get(), "deviceName")->text(), second->name());

        auto *index = child<QSpinBox>(editor.get(), "index");
        QVERIFY(index->isEnabled());
        // Order belongs to the list and not to the locked content, so a locked entry can still be
        // moved to the front.
        index->setValue(1);
        QCOMPARE(library.libsOfType(kind).first(), second);
        QSignalSpy sibling(editor.get(), &LibEditorFrame::openSibling);
        for (const char *button : {"pushButtonPrevious", "pushButtonNext"}) {
            QVERIFY(child<QPushButton>(editor.get(), button)->isEnabled());
            QTest::mouseClick(child<QPushButton>(editor.get(), button), Qt::LeftButton);
        }
        QCOMPARE(sibling.count(), 2);
        // Each signal carries the uuid of the entry shown and the direction, -1 or 1. Both carry
        // the same uuid, since the editor only asks and does not switch entries itself.
        QCOMPARE(sibling.at(0), QVariantList({QVariant::fromValue(second->uuid()), -1}));
        QCOMPARE(sibling.at(1), QVariantList({QVariant::fromValue(second->uuid()), 1}));
        Q_UNUSED(first)
    }

    void apcId_data()
    {
        // typed goes into the field, stored is the number the entry must then hold, and shown is
        // the text written back. Text that is no number becomes 0, and "0042" comes back as "42".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("leading zeros") << "0042" << 42 << "42";
        QTest::newRow("letters") << "abc" << 0 << "0";
        QTest::newRow("negative") << "-7" << -7 << "-7";
        QTest::newRow("empty") << "" << 0 << "0";
    }

    void apcId()
    {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        Library library;
        OneLib *entry = library.createOneLib(OneLib::MachineLib);
        // Starts from 5, a value no row stores, so a 0 from "abc" or from empty text cannot be
        // mistaken for an untouched ID.
        entry->setId(5);
        std::unique_ptr<LibEditorFrame> editor = editorFor(entry);
        auto *id = child<QLineEdit>(editor.get(), "deviceID");
        QTRY_COMPARE_WITH_TIMEOUT(id->text(), QStringLiteral("5"), 5000);
        id->setText(typed);
        emit id->editingFinished();
        // The entry has the number as soon as the signal returns, while the field's normalised
        // text may come later and is polled.
        QCOMPARE(entry->id(), stored);
        QTRY_COMPARE_WITH_TIMEOUT(id->text(), shown, 5000);
    }

    // Previous and Next apply what was typed to the entry shown, then ask
    // for the neighbour.
    void stepCommitsFirst()
    {
        Library library;
        OneLib *entry = library.createOneLib(OneLib::SafetyLib);
        std::unique_ptr<LibEditorFrame> editor = editorFor(entry);
        QSignalSpy sibling(editor.get(), &LibEditorFrame::openSibling);
        // Runs inside the emission and so sees the entry as the receiver of the request would. A
        // failed QCOMPARE leaves only this function, not the test around it; the same values are
        // checked again at the end.
        connect(editor.get(), &LibEditorFrame::openSibling, this, [&] {
            // The commit comes before the request.
            QCOMPARE(entry->name(), QStringLiteral("E-Stop ring"));
            QCOMPARE(entry->id(), 77);
        });
        // Only the text is set here and no editingFinished is emitted by hand, so the values can
        // reach the entry only through the step.
        child<QLineEdit>(editor.get(), "deviceName")->setText(QStringLiteral("E-Stop ring"));
        child<QLineEdit>(editor.get(), "deviceID")->setText(QStringLiteral("77"));
        QTest::mouseClick(child<QPushButton>(editor.get(), "pushButtonNext"), Qt::LeftButton);
        QCOMPARE(sibling.count(), 1);
        QCOMPARE(entry->name(), QStringLiteral("E-Stop ring"));
        QCOMPARE(entry->id(), 77);
    }

    // setLib follows only the entry shown: the one shown before neither
    // refreshes nor closes the editor; the one shown closes it when it goes.
    void bindingFollowsCurrentEntry()
    {
        Library library;
        OneLib *before = library.createOneLib(OneLib::ShowLib);
        OneLib *now = library.createOneLib(OneLib::ShowLib);
        now->setName(QStringLiteral("Now"));
        // Held by its concrete type, as setLib is called twice on the same editor with different
        // entries.
        auto editor = std::make_unique<ShowLibSettings>();
        editor->setLib(qobject_cast<ShowLib *>(before));
        editor->setLib(qobject_cast<ShowLib *>(now));
        // Nothing here calls show: binding an entry is what makes the editor visible.
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->windowTitle(), QStringLiteral("Modify Show library Now"));

        before->setName(QStringLiteral("Renamed elsewhere"));
        QVERIFY(library.removeOneLib(OneLib::ShowLib, before));
        // Created after the removal, which works because the library deletes the entry later, from
        // the event loop. The wait below runs that loop.
        QSignalSpy gone(before, &QObject::destroyed);
        QVERIFY(gone.wait(5000));
        // Leaves time for a late refresh or close caused by the entry that went, since the checks
        // below expect neither.
        QTest::qWait(100);
        QVERIFY(editor->isVisible());
        QCOMPARE(child<QLineEdit>(editor.get(), "deviceName")->text(), QStringLiteral("Now"));

        // A change made elsewhere refreshes the editor.
        now->setName(QStringLiteral("Now renamed"));
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(editor.get(), "deviceName")->text(),
                                  QStringLiteral("Now renamed"), 5000);

        QVERIFY(library.removeOneLib(OneLib::ShowLib, now));
        // The editor object stays alive in the unique_ptr; it is only hidden, so asking for its
        // visibility is valid.
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isVisible(), 5000);
    }

    void formsAsDrawn()
    {
        Library library;
        OneLib *tag = library.createOneLib(OneLib::MachineLib);
        tag->setId(4711);
        // On the stack after the library, so it goes before the entry it shows does.
        TagLibSettings editor;
        QCOMPARE(editor.objectName(), QStringLiteral("TagLibSettings"));
        QCOMPARE(child<QLineEdit>(&editor, "deviceID")->maximumWidth(), 100);
        editor.setLib(qobject_cast<TagLib *>(tag));
        saveScreenshot(&editor, QStringLiteral("library_editor_tag"));
        ShowLibSettings show;
        QCOMPARE(show.objectName(), QStringLiteral("ShowLibSettings"));
        // Read before any entry is bound and without showing the widget, so it is the size its
        // constructor leaves.
        QCOMPARE(show.size(), QSize(495, 311));
        ImageLibSettings image;
        QCOMPARE(image.objectName(), QStringLiteral("ImageLibSettings"));
    }
};

// Creates a full QApplication, which widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(LibraryEditorsTest)
#include "tst_libraryeditors.moc"
