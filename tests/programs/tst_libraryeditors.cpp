// test-labels: gui
// test-libs: tarvel_program_library tarvel_motion_ui
#include <QtTest>

#include "framework/screenshot.h"
#include "libraryeditors.h"
#include "motion/library/library.h"
#include "motion/library/objectlib.h"
#include "motion/library/onelib.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/ui/library/configlibsettings.h"
#include "motion/ui/library/imagelibsettings.h"
#include "motion/ui/library/iolibsettings.h"
#include "motion/ui/library/libeditorframe.h"
#include "motion/ui/library/librarywidget.h"
#include "motion/ui/library/meshlibsettings.h"
#include "motion/ui/library/objectlibsettings.h"
#include "motion/ui/library/onelibtable.h"
#include "motion/ui/library/showlibsettings.h"
#include "motion/ui/library/taglibsettings.h"
#include "motion/ui/meshobjectsettings.h"

#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace {

// A QHeaderView is a scroll area, so the click goes to its viewport, the widget that receives
// mouse events. sectionViewportPosition already allows for scrolling; adding half the section's
// size hits the row's middle, away from the edge where a drag resizes it. A row at 60 that is 30
// high is clicked at y = 75.
void doubleClickRowHeader(OneLibTable *table, int row)
{
    QHeaderView *header = table->verticalHeader();
    QTest::mouseDClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->width() / 2, header->sectionViewportPosition(row) + header->sectionSize(row) / 2));
}

// The returned list keeps creation order, and names count from 0, as in "kind 2 entry 0".
QList<OneLib *> makeEntries(Library *library, int kind, int count)
{
    QList<OneLib *> entries;
    for (int i = 0; i < count; ++i) {
        OneLib *entry = library->createOneLib(kind);
        entry->setName(QStringLiteral("kind %1 entry %2").arg(kind).arg(i));
        entries << entry;
    }
    return entries;
}

// The library window of the library program with its own editors, as the
// program builds them (editors go before the window, the window before the
// library).
struct World
{
    // Declared first, so it exists when the constructor body hands it to the window and the
    // editors.
    std::unique_ptr<Library> library{new Library(Library::Variant::LibraryApp, nullptr)};
    std::unique_ptr<LibraryWidget> window;
    std::unique_ptr<LibraryEditors> editors;

    World()
    {
        window.reset(new LibraryWidget(library.get(), nullptr, LibraryWidget::UploadPage::Keep));
        editors.reset(new LibraryEditors(library.get()));
        // Needs both objects built. It links them: openAndStep double-clicks in a table of the
        // window and expects the signal from the editors.
        editors->attach(window.get());
    }
    ~World()
    {
        // Does nothing when a test has already reset the editors, as editorsGoBeforeTheLibrary
        // does.
        editors.reset();
        window.reset();
        library.reset();
    }
    LibEditorFrame *editorOf(int kind) const
    {
        switch (kind) {
        case OneLib::ConfigLib:
            return editors->configEditor();
        case OneLib::ObjectLib:
            return editors->objectEditor();
        case OneLib::IOLib:
            return editors->ioEditor();
        case OneLib::MeshLib:
            return editors->meshEditor();
        case OneLib::ImageLib:
            return editors->imageEditor();
        case OneLib::ShowLib:
            return editors->showEditor();
        default:
            // MachineLib, ControllerLib and SafetyLib have no case of their own and share the tag
            // editor, as does any other value.
            return editors->tagEditor();
        }
    }
};

} // namespace

// The library program's own editors: an entry opened in a table opens the
// editor of its kind; Previous and Next step through that kind's list and
// wrap; mesh objects step within their object entry.
class TestLibraryEditors : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test does not run a slot ending in _data as a test; it calls it for the rows, then runs
    // openAndStep once for each row.
    void openAndStep_data();
    void openAndStep();
    void meshObjectsStepWithinTheirEntry();
    void unknownUuidOpensNothing();
    void nullSiblingIsNull();
    void editorsGoBeforeTheLibrary();
};

void TestLibraryEditors::openAndStep_data()
{
    // Name and type must match QFETCH(int, kind), hence the casts of the enum values to int.
    QTest::addColumn<int>("kind");
    QTest::newRow("configuration") << int(OneLib::ConfigLib);
    QTest::newRow("object") << int(OneLib::ObjectLib);
    QTest::newRow("machine") << int(OneLib::MachineLib);
    QTest::newRow("controller") << int(OneLib::ControllerLib);
    QTest::newRow("safety") << int(OneLib::SafetyLib);
    QTest::newRow("io") << int(OneLib::IOLib);
    QTest::newRow("mesh") << int(OneLib::MeshLib);
    QTest::newRow("image") << int(OneLib::ImageLib);
    QTest::newRow("show") << int(OneLib::ShowLib);
}

void TestLibraryEditors::openAndStep()
{
    QFETCH(int, kind);
    World world;
    // Other kinds hold entries too: stepping must stay within the kind.
    for (int other = 0; other < OneLib::LibTypeCount; ++other)
        makeEntries(world.library.get(), other, other == kind ? 3 : 2);
    // The order of this list is the one that Previous and Next are checked against below.
    const QList<OneLib *> entries = world.library->libsOfType(kind);
    QCOMPARE(entries.size(), 3);
    world.window->libChanged();
    world.window->show();

    OneLibTable *table = nullptr;
    for (int tab = 0; tab < 9; ++tab)
        if (world.window->table(tab)->kind() == kind)
            table = world.window->table(tab);
    // Stays null when no tab has this kind; QVERIFY then leaves the test before the pointer is
    // used.
    QVERIFY(table);
    table->fill();
    QSignalSpy opened(world.editors.get(), &LibraryEditors::openUuid);
    // Told first: the editor has not been given the entry yet.
    LibEditorFrame *editor = world.editorOf(kind);
    // The lambda runs inside the emission, as sender and receiver live in one thread, so it
    // records the editor's state at the moment of the signal. The later comparison with a single
    // false also proves that there was just one emission.
    QList<bool> openBeforeSignal;
    connect(world.editors.get(), &LibraryEditors::openUuid, this,
            [&] { openBeforeSignal << (editor->isVisible() || editor->entry()); });
    // Starting from the middle entry covers both wraps: Next goes from 1 to 2, Next again from 2
    // to 0, and Previous from 0 back to 2.
    const int row = table->rowOfUuid(entries.at(1)->uuid());
    QVERIFY(row >= 0);
    doubleClickRowHeader(table, row);
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 5000);
    QCOMPARE(opened.at(0).at(0).toUuid(), entries.at(1)->uuid());
    QCOMPARE(openBeforeSignal, QList<bool>{false});

    QVERIFY(editor->isVisible());
    QCOMPARE(editor->entry(), entries.at(1));
    QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonNext"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(editor->entry(), entries.at(2), 5000);
    QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonNext"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(editor->entry(), entries.at(0), 5000);
    QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonPrevious"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(editor->entry(), entries.at(2), 5000);
    // The picture has one fixed name, so a single row takes it.
    if (kind == OneLib::SafetyLib)
        QVERIFY(saveScreenshot(world.window.get(), QStringLiteral("library_program_window")));
}

void TestLibraryEditors::meshObjectsStepWithinTheirEntry()
{
    World world;
    const QList<OneLib *> objects = makeEntries(world.library.get(), OneLib::ObjectLib, 2);
    auto *first = static_cast<ObjectLib *>(objects.at(0));
    auto *second = static_cast<ObjectLib *>(objects.at(1));
    MeshObject *a = first->meshCluster()->newMeshObject(false);
    MeshObject *b = first->meshCluster()->newMeshObject(false);
    // A third object in another entry: a step that ran through the whole library could land here
    // instead of wrapping.
    second->meshCluster()->newMeshObject(false);

    QSignalSpy opened(world.editors.get(), &LibraryEditors::openUuid);
    // The slot is called directly and the editor checked without waiting, so opening has to finish
    // before the call returns.
    world.editors->receivedOpenUuid(b->uuid());
    QCOMPARE(opened.count(), 1);
    MeshObjectSettings *editor = world.editors->meshObjectEditor();
    QCOMPARE(editor->meshObject(), b);
    QVERIFY(editor->isVisible());
    // b is at index 1 of two, so a step of 1 leads past the end and back to index 0, which is a.
    world.editors->receivedOpenSibling(b->uuid(), 1);
    QCOMPARE(editor->meshObject(), a); // wrapped within the first entry's cluster
    world.editors->receivedOpenSibling(a->uuid(), -1);
    QCOMPARE(editor->meshObject(), b);
}

void TestLibraryEditors::unknownUuidOpensNothing()
{
    World world;
    for (int kind = 0; kind < OneLib::LibTypeCount; ++kind)
        makeEntries(world.library.get(), kind, 2);
    QSignalSpy opened(world.editors.get(), &LibraryEditors::openUuid);
    const QUuid unknown = QUuid::createUuid();
    world.editors->receivedOpenUuid(unknown);
    world.editors->receivedOpenSibling(unknown, 1);
    // One signal for two calls: receivedOpenUuid emits before it looks the uuid up, while
    // receivedOpenSibling emits nothing for a uuid it cannot find.
    QCOMPARE(opened.count(), 1); // told first, then nothing found
    for (int kind = 0; kind < OneLib::LibTypeCount; ++kind) {
        QVERIFY(!world.editorOf(kind)->isVisible());
        QVERIFY(!world.editorOf(kind)->entry());
    }
    QVERIFY(!world.editors->meshObjectEditor()->isVisible());
}

void TestLibraryEditors::nullSiblingIsNull()
{
    World world;
    QObject a, b;
    QList<QObject *> list{&a, &b};
    // The cast gives both sides of QCOMPARE the same type, which its template needs.
    QCOMPARE(world.editors->getSibling(nullptr, &list, 1), static_cast<QObject *>(nullptr));
    // From the last index a step of 1 wraps to the first; the next line wraps the other way.
    QCOMPARE(world.editors->getSibling(&b, &list, 1), &a);
    QCOMPARE(world.editors->getSibling(&a, &list, -1), &b);
}

void TestLibraryEditors::editorsGoBeforeTheLibrary()
{
    // The editors have no parent; their owner deletes all eight, so none
    // outlives the library it points into.
    World world;
    // A QPointer turns null when its widget is destroyed, so the check after the reset reads no
    // deleted object.
    QList<QPointer<QWidget>> editors;
    for (int kind = 0; kind < OneLib::LibTypeCount; ++kind)
        editors << world.editorOf(kind);
    // editorOf never returns this editor, so it is added by hand. The tag editor is in the list
    // more than once, which does not disturb the checks.
    editors << world.editors->meshObjectEditor();
    for (const QPointer<QWidget> &editor : editors)
        QVERIFY(editor && !editor->parent());
    // The library is still alive here; World's destructor releases the window and then the library
    // afterwards.
    world.editors.reset();
    for (const QPointer<QWidget> &editor : editors)
        QVERIFY(editor.isNull());
}

QTEST_MAIN(TestLibraryEditors)
#include "tst_libraryeditors.moc"
