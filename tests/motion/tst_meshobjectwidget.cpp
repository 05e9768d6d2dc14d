// test-display: xvfb
// test-labels: gui
// test-libs: tarvel_motion_ui
#include <QtTest>

#include "core/systemconfig.h"
#include "core/utils.h"
#include "framework/kxzippeer.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "meshpair.h"
#include "motion/library/library.h"
#include "motion/library/meshexchangefile.h"
#include "motion/library/onelib.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/ui/meshobjecttable.h"
#include "motion/ui/meshobjectwidget.h"

#include <QHeaderView>
#include <QJsonDocument>
#include <QPushButton>
#include <QTemporaryDir>

// The mesh object table and list against a front-end cluster whose
// requests reach a back-end cluster, whose echoes come back on a later turn
// of the event loop (as a show server's would); and the exchange files
// against the independent sealed-storage peer.
namespace {

QString meshText(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

// Reads the names from top to bottom as the user sees them. A dragged header changes only the
// visual order, so each visual row is mapped to its logical one: after section 0 moves to place 2,
// the logical rows are read as 1, 2, 0. Each row needs an item in column 0.
QStringList rowNames(const MeshObjectTable &table)
{
    QStringList names;
    for (int visual = 0; visual < table.rowCount(); ++visual)
        names << table.item(table.verticalHeader()->logicalIndex(visual), 0)->text();
    return names;
}

// Gives the names in the cluster's own order, to be compared with rowNames() after a move or an
// echo.
QStringList clusterNames(const MeshCluster &cluster)
{
    QStringList names;
    for (MeshObject *o : cluster.meshObjects())
        names << o->value(MeshObject::Name).toString();
    return names;
}

// Opens an exported file with the peer instead of the exchange code under test, so a mistake
// shared by its writer and reader cannot hide. A failure gives an empty object, which matches no
// expected document, since even an empty export holds the keys library and objects.
QJsonObject openDocument(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    const SystemConfig config = SystemConfig::global();
    QByteArray plain;
    QString error;
    if (!KxzipPeer::open(file.readAll(), config.sealPublicKeyHex(), config.sealSecretKeyHex(), &plain,
                         &error)) {
        qWarning() << "peer open:" << error;
        return QJsonObject();
    }
    return QJsonDocument::fromJson(plain).object();
}

// Sealing takes only the public key, while openDocument() needs both keys. A short write counts as
// failure, so a truncated file is not passed on to the import.
bool writePeerFile(const QString &path, const QJsonObject &document)
{
    QByteArray sealed;
    QString error;
    if (!KxzipPeer::seal(QJsonDocument(document).toJson(QJsonDocument::Compact),
                         SystemConfig::global().sealPublicKeyHex(), &sealed, &error)) {
        qWarning() << "peer seal:" << error;
        return false;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(sealed) == sealed.size();
}

// A library of two mesh and three image entries.
void fillLibrary(Library &library)
{
    // Clearing first lets a test call this again and get exactly two mesh and three image entries,
    // none of them known from an earlier export. exchangeFiles relies on that before its first
    // import.
    library.clearAll();
    for (int i = 0; i < 2; ++i)
        library.createOneLib(OneLib::MeshLib)->setName(QStringLiteral("Mesh entry %1").arg(i));
    for (int i = 0; i < 3; ++i)
        library.createOneLib(OneLib::ImageLib)->setName(QStringLiteral("Image entry %1").arg(i));
}

} // namespace

// Each test builds its own clusters and table or list, so nothing carries over. After a request to
// the back end, checks made at once see the state before the echo, and the QTRY checks run the
// event loop until the echo has arrived.
class MeshObjectWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    // Drags with remote set: one reorder request, and its echo leaves the
    // dragged rows alone; without remote the cluster reorders during the
    // request and nothing rebuilds; a foreign reorder rebuilds in cluster
    // order without any drag handling.
    void reorders()
    {
        // Registers the pointer type so that signal arguments of that type can be stored by a spy
        // or carried by a queued delivery.
        qRegisterMetaType<MeshObject *>();
        MeshPair pair;
        pair.addObjects(3);
        QTRY_COMPARE_WITH_TIMEOUT(pair.mirror.meshObjects().size(), 3, 5000);
        MeshObjectTable table;
        table.setMeshCluster(&pair.mirror, true);
        table.show();
        QCOMPARE(rowNames(table), (QStringList{"Mesh 1", "Mesh 2", "Mesh 3"}));

        // moveSection() does what a drag of the row header does. The three checks after it must
        // come before the event loop runs again: the request is out and the move is pending, but
        // the mirror still has its old order.
        table.verticalHeader()->moveSection(0, 2);
        QCOMPARE(pair.sent, QStringList{"construct-meshobject-reorder"});
        QVERIFY(table.isOwnMovePending());
        QCOMPARE(clusterNames(pair.mirror), (QStringList{"Mesh 1", "Mesh 2", "Mesh 3"}));
        QTRY_COMPARE_WITH_TIMEOUT(clusterNames(pair.mirror), (QStringList{"Mesh 2", "Mesh 3", "Mesh 1"}),
                                  5000);
        QVERIFY(!table.isOwnMovePending());
        // Logical row 0 is still the dragged one and sits at visual place 2. A rebuild would have
        // numbered the rows afresh and put logical row 0 at the top.
        QCOMPARE(table.verticalHeader()->visualIndex(0), 2); // no rebuild: the dragged header stays
        QCOMPARE(rowNames(table), clusterNames(pair.mirror));

        // A reorder made at another station rebuilds; no request goes out.
        pair.sent.clear();
        // The back end now holds Mesh 2, Mesh 3, Mesh 1, so moving the object at place 2 to place
        // 0 restores the first order. The change starts on the back end, so the table has no move
        // of its own to match it with and rebuilds.
        pair.backEnd.reorderMeshObject(pair.backEnd.meshObjects().at(2), 2, 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(clusterNames(pair.mirror), (QStringList{"Mesh 1", "Mesh 2", "Mesh 3"}),
                                  5000);
        QCOMPARE(rowNames(table), clusterNames(pair.mirror));
        QCOMPARE(table.verticalHeader()->visualIndex(0), 0);
        QVERIFY(pair.sent.isEmpty());

        // Local binding: the cluster reports during the request.
        MeshCluster local(nullptr, true, "objectlib");
        for (int i = 0; i < 3; ++i)
            local.newMeshObject(false);
        table.setMeshCluster(&local, false, false);
        QSignalSpy localReorders(&local, &MeshCluster::meshObjectReordered);
        table.verticalHeader()->moveSection(1, 0);
        // No waiting is needed here: the cluster has already reordered and reported by the time
        // moveSection() returns, so the pending mark must be gone as well.
        QCOMPARE(localReorders.count(), 1);
        QVERIFY(!table.isOwnMovePending());
        QCOMPARE(clusterNames(local), (QStringList{"Mesh 2", "Mesh 1", "Mesh 3"}));
        QCOMPARE(rowNames(table), clusterNames(local));
        // Logical row 1 stays at visual place 0, which shows that the dragged header was kept and
        // the rows were not rebuilt.
        QCOMPARE(table.verticalHeader()->visualIndex(1), 0);
    }

    // Selection, copy, delete, open and rename through the list, each
    // request reaching the back end and the rows following its echo.
    void listRequests()
    {
        MeshPair pair;
        pair.addObjects(2);
        QTRY_COMPARE_WITH_TIMEOUT(pair.mirror.meshObjects().size(), 2, 5000);
        MeshObjectWidget widget;
        MeshObjectTable *table = widget.table();
        table->setColumnCount(3); // three cells per row
        widget.setMeshCluster(&pair.mirror, nullptr);
        widget.show();

        table->selectRow(0);
        // The selection is reported per cell, so one selected row of three columns gives the same
        // object three times. The copy and delete buttons must still send a single request for it,
        // as the sent lists below confirm.
        QCOMPARE(table->selectedMeshObjects().size(), 3);
        widget.findChild<QPushButton *>("copySelectedMeshButton")->click();
        QCOMPARE(pair.sent, QStringList{"construct-meshobject-copy"});
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(*table), (QStringList{"Mesh 1", "Mesh 2", "Mesh 3"}), 5000);

        pair.sent.clear();
        table->clearSelection();
        table->selectRow(1);
        widget.findChild<QPushButton *>("deleteSelectedButton")->click();
        QCOMPARE(pair.sent, QStringList{"construct-meshobject-remove"});
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(*table), (QStringList{"Mesh 1", "Mesh 3"}), 5000);

        pair.sent.clear();
        widget.findChild<QPushButton *>("addNewMeshButton")->click();
        QCOMPARE(pair.sent, QStringList{"construct-meshobject-add"});
        // Mesh 2 is gone and two objects remain. The new one is Mesh 4: the freed number is not
        // used again, and counting the objects would have given a second Mesh 3.
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(*table), (QStringList{"Mesh 1", "Mesh 3", "Mesh 4"}), 5000);

        QSignalSpy open(&widget, &MeshObjectWidget::openUuid);
        MeshObject *first = pair.mirror.meshObjects().first();
        emit table->verticalHeader()->sectionDoubleClicked(0);
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.first().first().toUuid(), first->uuid());
        // Section -1 stands for no row. It must be ignored, and the count checked below covers
        // this and the unknown uuid together.
        emit table->verticalHeader()->sectionDoubleClicked(-1);
        // A row whose uuid names no object of the cluster opens nothing.
        table->verticalHeaderItem(0)->setData(Qt::UserRole, QUuid::createUuid().toRfc4122());
        emit table->verticalHeader()->sectionDoubleClicked(0);
        QCOMPARE(open.count(), 1);
        // Puts the real uuid back so that the steps below work on a row that names its object
        // again.
        table->verticalHeaderItem(0)->setData(Qt::UserRole, first->uuid().toRfc4122());

        MeshObject *last = pair.mirror.meshObjects().last();
        // The rename starts on the object, not in the table, so this checks that the row follows
        // its object as well as that the name reaches the back end.
        last->setValue(MeshObject::Name, QStringLiteral("Renamed"), true);
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(*table).last(), QStringLiteral("Renamed"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(clusterNames(pair.backEnd).last(), QStringLiteral("Renamed"), 5000);

        table->selectAll();
        emit table->horizontalHeader()->sectionClicked(0);
        QVERIFY(table->selectedItems().isEmpty());
        table->setColumnCount(1);
        widget.resize(403, 240);
        QVERIFY(saveScreenshot(&widget, QStringLiteral("meshobjectlist")));
    }

    // The header gestures write their section number plainly.
    void headerDebugLines()
    {
        MeshCluster local(nullptr, true, "objectlib");
        local.newMeshObject(false);
        local.newMeshObject(false);
        MeshObjectWidget widget;
        widget.setMeshCluster(&local, nullptr);
        MeshObjectTable *table = widget.table();
        QSignalSpy open(&widget, &MeshObjectWidget::openUuid);
        // The expected line has to be announced before the signal is emitted. The text must match
        // exactly, so a quoted or padded number would fail, and so would a line that never comes.
        QTest::ignoreMessage(QtDebugMsg, "header row 0");
        emit table->horizontalHeader()->sectionClicked(0);
        QTest::ignoreMessage(QtDebugMsg, "header row 1");
        emit table->verticalHeader()->sectionDoubleClicked(1);
        QCOMPARE(open.count(), 1);
    }

    // Export and import through the list's buttons, read and written also by
    // the independent peer.
    void exchangeFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Library library;
        fillLibrary(library);
        const QList<OneLib *> meshes = library.libsOfType(OneLib::MeshLib);
        const QList<OneLib *> images = library.libsOfType(OneLib::ImageLib);
        QCOMPARE(meshes.size(), 2);
        QCOMPARE(images.size(), 3);

        MeshPair pair;
        MeshObjectWidget widget;
        widget.setMeshCluster(&pair.mirror, &library);
        ScriptedPrompt prompt;

        // Empty cluster, and nothing selected: empty arrays.
        const QString emptyAll = dir.filePath("all.kxobj");
        const QString emptySelected = dir.filePath("selected.kxobj");
        // The answers are used in the order of the clicks, first for the export of all objects,
        // then for the selected ones.
        prompt.saveFileAnswers << emptyAll << emptySelected;
        widget.findChild<QPushButton *>("exportAllButton")->click();
        widget.findChild<QPushButton *>("exportSelectedButton")->click();
        const QJsonObject empty{{"library", QJsonArray()}, {"objects", QJsonArray()}};
        QCOMPARE(openDocument(emptyAll), empty);
        QCOMPARE(openDocument(emptySelected), empty);
        QCOMPARE(prompt.calls.first().title, QStringLiteral("Export 3D Object file"));
        QCOMPARE(prompt.calls.first().filter, QStringLiteral("TARVEL 3D Object file (*.kxobj)"));
        QVERIFY(prompt.calls.first().startPath.endsWith("/New Object.kxobj"));

        // Two objects sharing a mesh entry write it once, with the texture.
        pair.addObjects(2);
        QTRY_COMPARE_WITH_TIMEOUT(pair.mirror.meshObjects().size(), 2, 5000);
        // The settings are made on the back end and reach the mirror as echoes, since it is the
        // mirror that the list exports. The texture is the last change made, so the test waits for
        // that one before exporting.
        for (MeshObject *object : pair.backEnd.meshObjects())
            object->setValue(MeshObject::Mesh, meshes.at(0)->uuid(), false);
        pair.backEnd.meshObjects().at(1)->setValue(MeshObject::MaterialTexture, images.at(2)->uuid(), false);
        QTRY_COMPARE_WITH_TIMEOUT(
            pair.mirror.meshObjects().at(1)->value(MeshObject::MaterialTexture).toUuid(),
            images.at(2)->uuid(), 5000);
        const QString both = dir.filePath("both.kxobj");
        prompt.saveFileAnswers << both;
        widget.findChild<QPushButton *>("exportAllButton")->click();
        const QJsonObject document = openDocument(both);
        QCOMPARE(document, MeshExchangeFile::document(pair.mirror.meshObjects(), &library));
        const QJsonArray entries = document.value("library").toArray();
        // Two objects with one shared mesh entry and one texture give two library entries, not
        // three, with the mesh entry ahead of the image.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).toObject().value("uuid").toString(), meshText(meshes.at(0)->uuid()));
        QCOMPARE(entries.at(1).toObject().value("uuid").toString(), meshText(images.at(2)->uuid()));
        // The objects are written without their uuid, so each import has to give them new ones.
        QVERIFY(!document.value("objects").toArray().at(0).toObject().contains("uuid"));

        // Importing twice: new uuids each time, the entries created once.
        fillLibrary(library);
        pair.sent.clear();
        prompt.openFileAnswers << both << both;
        widget.findChild<QPushButton *>("importButton")->click();
        QCOMPARE(library.libsOfType(OneLib::MeshLib).size(), 3);
        QCOMPARE(library.libsOfType(OneLib::ImageLib).size(), 4);
        widget.findChild<QPushButton *>("importButton")->click();
        QCOMPARE(library.libsOfType(OneLib::MeshLib).size(), 3);
        // Two imports of two objects make four requests, and with the two originals the mirror
        // ends at six objects. Six different uuids show that none was used twice.
        QCOMPARE(pair.sent, (QStringList{"construct-meshobject-new", "construct-meshobject-new",
                                         "construct-meshobject-new", "construct-meshobject-new"}));
        QTRY_COMPARE_WITH_TIMEOUT(pair.mirror.meshObjects().size(), 6, 5000);
        QSet<QUuid> uuids;
        for (MeshObject *object : pair.mirror.meshObjects())
            uuids.insert(object->uuid());
        QCOMPARE(uuids.size(), 6);
        // Object 5 is the second import's copy of object 1. Their uuids differ, so this form of
        // the JSON has to leave the uuid out for the two to compare equal.
        QCOMPARE(pair.mirror.meshObjects().at(5)->toJson(true),
                 pair.mirror.meshObjects().at(1)->toJson(true));

        // A peer-written file with a configuration entry: it is skipped, the
        // object imports; plain JSON imports nothing.
        const int configs = library.libsOfType(OneLib::ConfigLib).size();
        const QString peer = dir.filePath("peer.kxobj");
        // The objects array also holds the bare number 7, which is no object. Just one request
        // follows the import, so that element is passed over without stopping the rest.
        QVERIFY(writePeerFile(
            peer,
            QJsonObject{{"library", QJsonArray{QJsonObject{{"uuid", meshText(QUuid::createUuid())},
                                                           {"libtype", "configlib"},
                                                           {"version", 3},
                                                           {"name", "Intruder"}}}},
                        {"objects", QJsonArray{QJsonObject{{"name", "From peer"}, {"deformx", 2.5}}, 7}}}));
        const QString plain = dir.filePath("plain.kxobj");
        {
            // The block closes the file, and so flushes it, before the import reads it.
            QFile file(plain);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(document).toJson());
        }
        pair.sent.clear();
        prompt.openFileAnswers << peer << plain;
        // Each expected warning is announced just before the click that causes it: the peer's file
        // comes first, the plain JSON second. A warning that fails to appear fails the test.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("skipped a library entry of kind \"configlib\""));
        widget.findChild<QPushButton *>("importButton")->click();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no sealed mesh object exchange file"));
        widget.findChild<QPushButton *>("importButton")->click();
        QCOMPARE(library.libsOfType(OneLib::ConfigLib).size(), configs);
        QCOMPARE(pair.sent, QStringList{"construct-meshobject-new"});
        QTRY_COMPARE_WITH_TIMEOUT(clusterNames(pair.mirror).last(), QStringLiteral("From peer"), 5000);
        QCOMPARE(pair.mirror.meshObjects().last()->value(MeshObject::DeformX).toDouble(), 2.5);
        QCOMPARE(prompt.calls.last().title, QStringLiteral("Import 3D Object file"));

        // An export that cannot be written is reported.
        prompt.saveFileAnswers << dir.filePath("missing/folder/x.kxobj");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot write"));
        widget.findChild<QPushButton *>("exportAllButton")->click();
        QVERIFY(prompt.calls.last().kind == ScriptedPrompt::Kind::Message);
        // Every scripted answer must have been used, so a dialog that was skipped along the way
        // shows up here.
        QVERIFY(prompt.allAnswered());
    }

    // A station that may not send mesh commands: no button sends anything.
    void readOnly()
    {
        MeshPair pair;
        pair.addObjects(2);
        QTRY_COMPARE_WITH_TIMEOUT(pair.mirror.meshObjects().size(), 2, 5000);
        MeshObjectWidget widget;
        widget.setReadOnly(true);
        widget.setMeshCluster(&pair.mirror, nullptr);
        // With a row selected, copy and delete have something to act on, so an empty sent list
        // shows that they refused.
        widget.table()->selectRow(0);
        ScriptedPrompt prompt;
        // The slots are called directly, as clicks on disabled buttons would never reach them.
        // Requests from these buttons go out during the click, as listRequests shows, so the list
        // can be checked without waiting.
        widget.on_addNewMeshButton_clicked();
        widget.on_copySelectedMeshButton_clicked();
        widget.on_deleteSelectedButton_clicked();
        widget.on_importButton_clicked();
        // Dragging a row is a way to send a reorder without any button, so it has to be refused
        // separately.
        widget.table()->verticalHeader()->moveSection(0, 1);
        QVERIFY(pair.sent.isEmpty());
        QVERIFY(prompt.calls.isEmpty());
        QVERIFY(!widget.findChild<QPushButton *>("addNewMeshButton")->isEnabled());
    }
};

QTEST_MAIN(MeshObjectWidgetTest)
#include "tst_meshobjectwidget.moc"
