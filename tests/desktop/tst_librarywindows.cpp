// test-display: xvfb
// test-labels: gui
// test-timeout: 180
#include <QtTest>

#include "desktopworld.h"
#include "framework/screenshot.h"
#include "motion/library/library.h"
#include "motion/library/objectlib.h"
#include "motion/library/onelib.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/ui/library/imagelibsettings.h"
#include "motion/ui/library/librarywidget.h"
#include "motion/ui/library/objectlibsettings.h"
#include "motion/ui/library/onelibtable.h"
#include "motion/ui/library/showlibsettings.h"
#include "motion/ui/library/taglibsettings.h"
#include "motion/ui/meshobjecttable.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

namespace {

// Double-clicks the header of a table row as the operator does.
void doubleClickRowHeader(OneLibTable *table, int row)
{
    QHeaderView *header = table->verticalHeader();
    QTest::mouseDClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->width() / 2, header->sectionViewportPosition(row) + header->sectionSize(row) / 2));
}

QList<OneLib *> makeEntries(Library *library, int kind, const QStringList &names)
{
    QList<OneLib *> entries;
    for (const QString &name : names) {
        OneLib *entry = library->createOneLib(kind);
        entry->setName(name);
        entries << entry;
    }
    return entries;
}

} // namespace

// The library window and the tag, image and show editors in floating
// windows of the window manager on a real X display: a double click in
// the library window opens the entry in the editor of its kind, Previous
// and Next step through the kind's list in the same window and wrap, and
// the editor follows only the entry it shows.
class LibraryWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void openEntries_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("windowKind");
        QTest::newRow("show") << 7 << int(OneLib::ShowLib) << int(FloatingWindow::WidgetShowLibSettings);
        QTest::newRow("image") << 6 << int(OneLib::ImageLib) << int(FloatingWindow::WidgetImageLibSettings);
        QTest::newRow("machine") << 1 << int(OneLib::MachineLib) << int(FloatingWindow::WidgetTagLibSettings);
        QTest::newRow("safety") << 3 << int(OneLib::SafetyLib) << int(FloatingWindow::WidgetTagLibSettings);
        QTest::newRow("config") << 0 << int(OneLib::ConfigLib)
                                << int(FloatingWindow::WidgetConfigLibSettings);
        QTest::newRow("mesh") << 5 << int(OneLib::MeshLib) << int(FloatingWindow::WidgetMeshLibSettings);
        QTest::newRow("io") << 8 << int(OneLib::IOLib) << int(FloatingWindow::WidgetIOLibSettings);
        QTest::newRow("object") << 4 << int(OneLib::ObjectLib)
                                << int(FloatingWindow::WidgetObjectLibSettings);
    }

    void openEntries()
    {
        QFETCH(int, tab);
        QFETCH(int, kind);
        QFETCH(int, windowKind);
        DesktopWorld world(AppProperties::Floating);
        world.skin->resize(800, 600);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();
        Library *library = world.appData->library();
        QVERIFY(library);
        const QList<OneLib *> entries = makeEntries(library, kind, {"First", "Second", "Last"});
        // Another tag kind, so the tag editor's lookup has to choose.
        makeEntries(library, kind == OneLib::MachineLib ? OneLib::ControllerLib : OneLib::MachineLib,
                    {"Other"});

        world.manager->openLibrary();
        FloatingWindow *libraryWindow = world.first(FloatingWindow::WidgetLibrary);
        QVERIFY(libraryWindow);
        auto *widget = qobject_cast<LibraryWidget *>(libraryWindow->content());
        QVERIFY(widget);
        QCOMPARE(widget->library(), library);
        QVERIFY(!widget->hasUploadPage());
        widget->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(tab);
        OneLibTable *table = widget->table(tab);
        QTRY_VERIFY_WITH_TIMEOUT(table->isVisible(), 5000);

        doubleClickRowHeader(table, 2);
        FloatingWindow *editorWindow = world.first(FloatingWindow::WidgetType(windowKind));
        QVERIFY(editorWindow);
        QCOMPARE(editorWindow->uuid(), entries.last()->uuid());
        auto *editor = qobject_cast<LibEditorFrame *>(editorWindow->content());
        QVERIFY(editor);
        QCOMPARE(editor->entry(), entries.last());
        // No other editor kind opened a window with content for it.
        for (int other = FloatingWindow::WidgetConfigLibSettings;
             other <= FloatingWindow::WidgetIOLibSettings; ++other) {
            if (other == windowKind)
                continue;
            FloatingWindow *window = world.first(FloatingWindow::WidgetType(other));
            QVERIFY(!window || !window->content());
        }

        // Next on the last entry shows the first, in the same window and
        // the same editor.
        QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonNext"), Qt::LeftButton);
        QCOMPARE(editorWindow->uuid(), entries.first()->uuid());
        QCOMPARE(editorWindow->content(), editor);
        QCOMPARE(editor->entry(), entries.first());
        QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonPrevious"), Qt::LeftButton);
        QCOMPARE(editor->entry(), entries.last());
        QTest::mouseClick(editor->findChild<QPushButton *>("pushButtonPrevious"), Qt::LeftButton);
        QCOMPARE(editor->entry(), entries.at(1));

        // Removing an entry shown before does not close the editor.
        QVERIFY(library->removeOneLib(kind, entries.last()));
        QSignalSpy gone(entries.last(), &QObject::destroyed);
        QVERIFY(gone.wait(5000));
        QTest::qWait(100);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->entry(), entries.at(1));
        QCOMPARE(table->rowCount(), 2);

        // Removing the entry shown closes its editor.
        QVERIFY(library->removeOneLib(kind, entries.at(1)));
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isVisible(), 5000);
    }

    // Library window, object template editor, then a double click on a mesh
    // object's row header asks the window manager for that mesh object's
    // editor (kind 68).
    void objectEditorOpensMeshObject()
    {
        DesktopWorld world(AppProperties::Floating);
        world.skin->resize(800, 600);
        world.skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(world.skin.data()));
        world.init();
        Library *library = world.appData->library();
        QVERIFY(library);
        auto *entry = qobject_cast<ObjectLib *>(makeEntries(library, OneLib::ObjectLib, {"Truss"}).first());
        entry->meshCluster()->newMeshObject(false);
        MeshObject *lamp = entry->meshCluster()->newMeshObject(false);

        world.manager->openLibrary();
        auto *widget = qobject_cast<LibraryWidget *>(world.first(FloatingWindow::WidgetLibrary)->content());
        QVERIFY(widget);
        widget->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(4);
        OneLibTable *table = widget->table(4);
        QTRY_VERIFY_WITH_TIMEOUT(table->isVisible(), 5000);
        doubleClickRowHeader(table, 0);
        FloatingWindow *editorWindow = world.first(FloatingWindow::WidgetObjectLibSettings);
        QVERIFY(editorWindow);
        auto *editor = qobject_cast<ObjectLibSettings *>(editorWindow->content());
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Modify object library Truss"));
        editor->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(0);
        auto *meshes = editor->findChild<MeshObjectTable *>("meshObjectTableWidget");
        QTRY_VERIFY_WITH_TIMEOUT(meshes->isVisible(), 5000);
        QCOMPARE(meshes->rowCount(), 2);

        QSignalSpy asked(editorWindow, &FloatingWindow::openUuid);
        QHeaderView *header = meshes->verticalHeader();
        QTest::mouseDClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->width() / 2, header->sectionViewportPosition(1) + header->sectionSize(1) / 2));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(0).toInt(), int(FloatingWindow::WidgetMeshObjectSettings));
        QCOMPARE(asked.at(0).at(1).toUuid(), lamp->uuid());
        QTRY_VERIFY_WITH_TIMEOUT(world.first(FloatingWindow::WidgetMeshObjectSettings), 5000);
        QCOMPARE(world.first(FloatingWindow::WidgetMeshObjectSettings)->uuid(), lamp->uuid());
        QVERIFY(saveScreenshot(editor, QStringLiteral("librarywindows_objecteditor")));
    }
};

QTEST_MAIN(LibraryWindowsTest)
#include "tst_librarywindows.moc"
