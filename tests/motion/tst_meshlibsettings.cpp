// test-labels: gui
#include <QtTest>

#include "core/utils.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "motion/library/library.h"
#include "motion/library/meshlib.h"
#include "motion/ui/library/meshlibsettings.h"
#include "peerlibrary.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

namespace {

// Widgets are found by object name and type, so renaming one in the editor means changing the
// tests too. A miss prints the name and returns null.
template <typename T> T *child(QWidget *editor, const char *name)
{
    T *found = editor->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

QString labelText(QWidget *editor)
{
    return child<QLabel>(editor, "objectFilenameLabel")->text();
}

// Looked up as a plain QWidget so that one helper serves fields, boxes and buttons. Qt also
// reports a widget as disabled when a parent is disabled.
bool enabled(QWidget *editor, const char *name)
{
    return child<QWidget>(editor, name)->isEnabled();
}

// Sends real key events, so the field reacts as it does to a user: the old text is selected and
// deleted, and Return makes the field emit editingFinished.
void typeAndEnter(QWidget *editor, const char *name, const QString &typed)
{
    auto *field = child<QLineEdit>(editor, name);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
}

// Picks by visible text, so the tests do not depend on the position in the list. A missing text
// records a failure and leaves only this helper, not the calling test. Choosing the entry that is
// already current emits no change signal.
void choose(QWidget *editor, const char *combo, const QString &text)
{
    auto *box = child<QComboBox>(editor, combo);
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
}

// Locks through applyJson, as incoming data would, not through the editor. Uuid and name are
// repeated unchanged; the version is one above the entry's present one.
void lock(OneLib *entry)
{
    entry->applyJson(QJsonObject{{"uuid", Utils::uuidToText(entry->uuid())},
                                 {"name", entry->name()},
                                 {"locked", true},
                                 {"version", entry->version() + 1}});
}

// Made once per run and shared by the fixture's JSON and the lookups. The values differ from run
// to run, so no test may rely on their order.
const QUuid kModel = QUuid::createUuid();
const QUuid kPainted = QUuid::createUuid();
const QUuid kImage = QUuid::createUuid();
// A minimal OBJ model: three vertices and the one triangle they form.
const QByteArray kModelBytes = "o truss\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

} // namespace

// The mesh entry editor: the new entry's view, types, material and colour,
// model files, number fields and locking; entries from the independent
// library writer.
class MeshLibSettingsTest : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        QTemporaryDir folder;
        Library library;
        // Declared after the library and so destroyed before it; the editor holds a pointer to the
        // library and must not outlive it.
        std::unique_ptr<MeshLibSettings> editor;
        MeshLib *entry = nullptr;

        // Opens a fresh editor on the given entry. A null pointer, or an entry that is not a mesh
        // entry, leaves "entry" null. The editor has no parent widget, so the unique_ptr is its
        // only owner.
        void bind(OneLib *shown)
        {
            entry = qobject_cast<MeshLib *>(shown);
            editor = std::make_unique<MeshLibSettings>(nullptr, &library);
            editor->setLib(entry);
        }
    };

    // Loads one image entry and two mesh entries: a custom object with a model file, and a cube
    // whose material is the image. Returns null after printing the error if loading fails, so
    // callers check the result before they use it.
    std::unique_ptr<Fixture> peerFixture()
    {
        auto f = std::make_unique<Fixture>();
        QString error;
        // 12.4 and 2.5 are picked for the display: the position field shows no decimals and the
        // scale field shows one, so the first is shown shortened and the second in full.
        const QJsonArray entries{
            PeerLibrary::entry("imagelib", kImage, "Brushed steel"),
            PeerLibrary::entry("meshlib", kModel, "Truss",
                               {{"mesh-type", "custom-object"},
                                {"mesh-file-name", "truss"},
                                {"mesh-file-type", "obj"},
                                {"mesh-file-data", QString::fromLatin1(kModelBytes.toBase64())},
                                {"correction-positionx", 12.4}}),
            PeerLibrary::entry("meshlib", kPainted, "Steel box",
                               {{"mesh-type", "cube"},
                                {"material-uuid", Utils::uuidToText(kImage)},
                                {"default-scale", 2.5}})};
        if (!PeerLibrary::load(&f->library, f->folder, entries, &error)) {
            qWarning() << error;
            return nullptr;
        }
        return f;
    }

private slots:
    void newEntryView()
    {
        Fixture f;
        // The image entry exists before the editor is built, so the material box has something to
        // offer besides "Not Set - No match"; that makes the count of 2 below.
        f.library.createOneLib(OneLib::ImageLib)->setName("Brushed steel");
        f.bind(f.library.createOneLib(OneLib::MeshLib));
        QWidget *e = f.editor.get();
        QCOMPARE(e->objectName(), QStringLiteral("MeshLibSettings"));
        QCOMPARE(MeshLibSettings(nullptr, &f.library).size(), QSize(882, 536)); // as drawn, unbound
        QCOMPARE(e->windowTitle(), "Modify Mesh library " + f.entry->name());
        auto *types = child<QComboBox>(e, "meshTypeComboBox");
        // The box shows labels but carries the stored keys as item data, so both are collected.
        QStringList labels, keys;
        for (int i = 0; i < types->count(); ++i) {
            labels << types->itemText(i);
            keys << types->itemData(i).toString();
        }
        QCOMPARE(labels,
                 QStringList({"Custom Object", "Torus", "Cone", "Cube", "Cylinder", "Plane", "Sphere"}));
        QCOMPARE(keys.first(), QStringLiteral("custom-object"));
        QCOMPARE(types->currentText(), QStringLiteral("Custom Object"));
        QCOMPARE(labelText(e), QStringLiteral("Object: <no file>"));
        QCOMPARE(child<QLineEdit>(e, "scaleLineEdit")->text(), QStringLiteral("1.0"));
        for (const char *name : {"meshPositionX", "meshPositionY", "meshPositionZ", "meshRotationX",
                                 "meshRotationY", "meshRotationZ"})
            QCOMPARE(child<QLineEdit>(e, name)->text(), QStringLiteral("0"));
        auto *material = child<QComboBox>(e, "materialComboBox");
        QCOMPARE(material->currentText(), QStringLiteral("Not Set - No match"));
        QCOMPARE(material->count(), 2);
        QCOMPARE(child<QPushButton>(e, "colourButton")->styleSheet(),
                 QStringLiteral("background-color: #0d13e1"));
        // A new entry is a custom object: its model file can be added or removed and its colour
        // chosen, but it takes no material from the library.
        QVERIFY(enabled(e, "addRepresentationButton"));
        QVERIFY(enabled(e, "removeRepresentationButton"));
        QVERIFY(!enabled(e, "materialComboBox"));
        QVERIFY(enabled(e, "colourButton"));
        saveScreenshot(e, "library_editor_mesh_new");
    }

    void typeChanges()
    {
        auto f = peerFixture();
        QVERIFY(f);
        f->bind(f->library.findOneLib(OneLib::MeshLib, kModel));
        QWidget *e = f->editor.get();
        QCOMPARE(labelText(e), QStringLiteral("Object: truss.obj"));
        choose(e, "meshTypeComboBox", "Cube");
        QCOMPARE(f->entry->meshType(), int(MeshLib::Cube));
        // The entry changes at once, while the editor catches up through the event loop. That is
        // why the label is awaited but the type is not.
        QTRY_COMPARE_WITH_TIMEOUT(labelText(e), QStringLiteral("Object: Cube"), 5000);
        QVERIFY(!enabled(e, "addRepresentationButton"));
        QVERIFY(!enabled(e, "removeRepresentationButton"));
        QVERIFY(enabled(e, "materialComboBox"));
        // Switching to a cube keeps the model's bytes, stored as Base64 text. This is what lets
        // the label return to "truss.obj" when the type is switched back.
        QCOMPARE(QByteArray::fromBase64(f->entry->getSetting(3).toString().toLatin1()), kModelBytes);

        // A material for the cube, then a custom object again clears it.
        choose(e, "materialComboBox", "Brushed steel");
        QCOMPARE(f->entry->getSetting(4).toUuid(), kImage);
        // A material takes the place of the plain colour, so the colour button goes off while one
        // is set and comes back once it is cleared.
        QTRY_VERIFY_WITH_TIMEOUT(!enabled(e, "colourButton"), 5000);
        saveScreenshot(e, "library_editor_mesh_cube");
        choose(e, "meshTypeComboBox", "Custom Object");
        QVERIFY(!f->entry->hasMaterial());
        QTRY_VERIFY_WITH_TIMEOUT(enabled(e, "colourButton"), 5000);
        QCOMPARE(child<QComboBox>(e, "materialComboBox")->currentText(),
                 QStringLiteral("Not Set - No match"));
        QVERIFY(!enabled(e, "materialComboBox"));
        QCOMPARE(labelText(e), QStringLiteral("Object: truss.obj"));

        QTest::mouseClick(child<QPushButton>(e, "removeRepresentationButton"), Qt::LeftButton);
        // A removed file reads "<Empty>.", unlike the "<no file>" of an entry that never had one.
        QTRY_COMPARE_WITH_TIMEOUT(labelText(e), QStringLiteral("Object: <Empty>."), 5000);
    }

    void peerMaterialShown()
    {
        auto f = peerFixture();
        QVERIFY(f);
        f->bind(f->library.findOneLib(OneLib::MeshLib, kPainted));
        QWidget *e = f->editor.get();
        QCOMPARE(child<QComboBox>(e, "materialComboBox")->currentText(), QStringLiteral("Brushed steel"));
        QCOMPARE(child<QLineEdit>(e, "scaleLineEdit")->text(), QStringLiteral("2.5"));
        QVERIFY(!enabled(e, "colourButton"));
        // The image entry gone: "Not Set - No match" while the link stays.
        QVERIFY(f->library.removeOneLib(OneLib::ImageLib, f->library.findOneLib(OneLib::ImageLib, kImage)));
        // Refreshes directly instead of waiting for the editor to notice that the image is gone.
        f->editor->refreshValues();
        QCOMPARE(child<QComboBox>(e, "materialComboBox")->currentText(),
                 QStringLiteral("Not Set - No match"));
        // Refilling the box must not write its fallback choice back to the entry, or merely
        // viewing it would lose the link.
        QCOMPARE(f->entry->getSetting(4).toUuid(), kImage);
    }

    void colourQuestion_data()
    {
        QTest::addColumn<QColor>("answer");
        QTest::addColumn<QString>("stored");
        QTest::newRow("chosen") << QColor(0x12, 0xab, 0x34) << "#12ab34";
        // A default QColor is invalid and stands for a cancelled dialog, so the colour from before
        // must remain.
        QTest::newRow("cancelled") << QColor() << "#0d13e1";
    }

    void colourQuestion()
    {
        QFETCH(QColor, answer);
        QFETCH(QString, stored);
        Fixture f;
        f.bind(f.library.createOneLib(OneLib::MeshLib));
        // Set up before the click, since the click asks the question at once and the answer has to
        // be ready by then.
        ScriptedPrompt prompt;
        prompt.colorAnswers << answer;
        QTest::mouseClick(child<QPushButton>(f.editor.get(), "colourButton"), Qt::LeftButton);
        QCOMPARE(prompt.calls.size(), 1);
        // The question starts from the entry's present colour.
        QCOMPARE(prompt.calls.first().color, QColor("#0d13e1"));
        QCOMPARE(prompt.calls.first().title, QString());
        QCOMPARE(f.entry->getSetting(5).toString(), stored);
        QCOMPARE(child<QPushButton>(f.editor.get(), "colourButton")->styleSheet(),
                 "background-color: " + stored);
    }

    void addRepresentation()
    {
        QTemporaryDir folder;
        QFile model(folder.filePath("hoist.obj"));
        QVERIFY(model.open(QIODevice::WriteOnly));
        model.write(kModelBytes);
        // Closing flushes the bytes to disk, so the import finds the complete file.
        model.close();
        Fixture f;
        f.bind(f.library.createOneLib(OneLib::MeshLib));
        // The first click has no answer prepared and counts as cancelled: the call is recorded
        // with its title, filter and folder, and the label stays as it was.
        ScriptedPrompt prompt;
        QTest::mouseClick(child<QPushButton>(f.editor.get(), "addRepresentationButton"), Qt::LeftButton);
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.first().title, QStringLiteral("Import Representation"));
        QCOMPARE(prompt.calls.first().filter, QStringLiteral("Object file (*.obj *.ply *.fbx *.stl)"));
        QCOMPARE(prompt.calls.first().startPath, QDir::homePath());
        QCOMPARE(labelText(f.editor.get()), QStringLiteral("Object: <no file>"));
        // The second click gets a path, and the label is then made of the file's base name and
        // suffix.
        prompt.openFileAnswers << model.fileName();
        QTest::mouseClick(child<QPushButton>(f.editor.get(), "addRepresentationButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(labelText(f.editor.get()), QStringLiteral("Object: hoist.obj"), 5000);
    }

    void numberFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        // The entry keeps the typed precision while the field shows less: 12.4 appears as "12",
        // and a scale of 1.24 as "1.2".
        QTest::newRow("position 12.4") << "meshPositionY" << 8 << "12.4" << 12.4 << "12";
        QTest::newRow("rotation") << "meshRotationZ" << 12 << "-9000" << -9000.0 << "-9000";
        // The comma makes the whole text invalid, so the entry keeps 0 and the field goes back to
        // "0".
        QTest::newRow("comma refused") << "meshPositionZ" << 9 << "1,5" << 0.0 << "0";
        QTest::newRow("scale") << "scaleLineEdit" << 6 << "1.24" << 1.24 << "1.2";
    }

    void numberFields()
    {
        QFETCH(QString, field);
        QFETCH(int, setting);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        Fixture f;
        f.bind(f.library.createOneLib(OneLib::MeshLib));
        typeAndEnter(f.editor.get(), qPrintable(field), typed);
        QCOMPARE(f.entry->getSetting(setting).toDouble(), stored);
        // Waits until the field has been rewritten in its shortened form, because the check that
        // follows depends on that text being there.
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(f.editor.get(), qPrintable(field))->text(), shown, 5000);
        // Leaving the untouched field again writes nothing back.
        emit child<QLineEdit>(f.editor.get(), qPrintable(field))->editingFinished();
        // Had the field written back what it shows, 12.4 would now be 12 and 1.24 would be 1.2.
        QCOMPARE(f.entry->getSetting(setting).toDouble(), stored);
    }

    void peerPositionKeptWhenUntouched()
    {
        auto f = peerFixture();
        QVERIFY(f);
        f->bind(f->library.findOneLib(OneLib::MeshLib, kModel));
        auto *x = child<QLineEdit>(f->editor.get(), "meshPositionX");
        QCOMPARE(x->text(), QStringLiteral("12"));
        // Leaves the field without typing. The 12.4 came from the loaded file, so the rule must
        // also hold for values never entered in this editor.
        emit x->editingFinished();
        QCOMPARE(f->entry->getSetting(7).toDouble(), 12.4);
    }

    void lockedEntry()
    {
        auto f = peerFixture();
        QVERIFY(f);
        f->bind(f->library.findOneLib(OneLib::MeshLib, kPainted));
        // Locked after the editor was opened, so the open editor has to react to the change by
        // itself.
        lock(f->entry);
        QWidget *e = f->editor.get();
        // Once the name field is off the refresh has run, and the remaining widgets can be checked
        // without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(!enabled(e, "deviceName"), 5000);
        for (const char *name : {"scaleLineEdit", "meshPositionX", "meshPositionY", "meshPositionZ",
                                 "meshRotationX", "meshRotationY", "meshRotationZ", "materialComboBox",
                                 "colourButton", "addRepresentationButton", "removeRepresentationButton"})
            QVERIFY2(!enabled(e, name), name);
        // These stay usable on a locked entry, the type box included.
        for (const char *name : {"meshTypeComboBox", "index", "pushButtonPrevious", "pushButtonNext"})
            QVERIFY2(enabled(e, name), name);
        saveScreenshot(e, "library_editor_mesh_locked");
    }
};

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(MeshLibSettingsTest)
#include "tst_meshlibsettings.moc"
