// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_motion_ui
#include <QtTest>

#include "constructeditorworld.h"
#include "core/systemconfig.h"
#include "framework/kxzippeer.h"
#include "framework/testenv.h"
#include "motion/axis.h"
#include "motion/curve.h"
#include "motion/interpoint.h"
#include "motion/link.h"
#include "motion/ui/library/axislibsettings.h"
#include "motion/ui/library/linklibsettingtable.h"
#include "motion/ui/library/objectlibsettings.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>

using namespace ConstructEditorWorld;

namespace {

// The same name is typed into the template, compared in the saved JSON and used to look the entry
// up again, so the write and both reads must share it.
const char *const kSavedName = "Saved Truss";

// Runs the peer's read-library command with both seal keys and parses what it wrote to out. A
// failed run logs the error and gives an empty object, so the caller's first comparison reports
// the failure.
QJsonObject peerRead(const QString &folder)
{
    const SystemConfig config = SystemConfig::global();
    QByteArray out;
    QString error;
    if (!KxzipPeer::run({"read-library", "--folder", folder}, {}, config.sealPublicKeyHex(),
                        config.sealSecretKeyHex(), &out, &error)) {
        qWarning() << "read-library:" << error;
        return {};
    }
    return QJsonDocument::fromJson(out).object();
}

// The counterpart of peerRead: content is handed over as compact JSON, and the secret key argument
// is left empty because just the public key is passed for writing. On failure the text in error is
// for the caller to show.
bool peerWrite(const QString &folder, const QJsonObject &content, QString *error)
{
    QByteArray out;
    return KxzipPeer::run({"write-library", "--folder", folder},
                          QJsonDocument(content).toJson(QJsonDocument::Compact),
                          SystemConfig::global().sealPublicKeyHex(), {}, &out, error);
}

// The first object entry file the peer found, or {}.
QJsonObject savedObjectEntry(const QJsonObject &read)
{
    const QJsonObject entries = read.value("entries").toObject();
    // QJsonObject returns its keys sorted, so the first match is the lowest path and not the first
    // one written. That is unambiguous here because init() empties the data folder and the test
    // saves one object template.
    for (const QString &path : entries.keys()) {
        if (path.startsWith("/objectlib/"))
            return entries.value(path).toObject();
    }
    return {};
}

void typeInto(QLineEdit *edit, const QString &text)
{
    // setText() clears the modified flag and does not emit editingFinished(), so both are done by
    // hand to make the change look like typing followed by leaving the field.
    edit->setText(text);
    edit->setModified(true);
    emit edit->editingFinished();
}

bool settled(OneLib *entry)
{
    // The spy sees signals emitted from here on. This works when the change report is delivered
    // later by the event loop, so call it right after the edits, before anything else spins the
    // loop. No report within 5 seconds gives false.
    QSignalSpy changed(entry, &OneLib::settingsChanged);
    return changed.wait(5000);
}

// Edits a new template through the object template editor: x active with a
// max position of 4200, three path points, two links, two mesh objects;
// then saves the library.
bool editAndSave()
{
    Library library;
    auto *entry = qobject_cast<ObjectLib *>(library.createOneLib(OneLib::ObjectLib));
    entry->setName(QLatin1String(kSavedName));
    ObjectLibSettings editor(nullptr, &library);
    editor.setLib(entry);
    auto *x = editor.findChild<AxisLibSettings *>("widgetX");
    // click() toggles the box, so this switches the axis on because a new template starts with it
    // off. It comes before the max position because that field belongs to an active axis.
    x->findChild<QCheckBox *>("activeCheckBox")->click();
    typeInto(x->findChild<QLineEdit *>("maxPosition"), "4200");
    for (int i = 0; i < 3; ++i)
        editor.findChild<QPushButton *>("addPoint")->click();
    const QList<InterPoint *> points = entry->findAxisLib(Axis::Circuit)->curveLib()->points();
    // Gives the three points x values of 500, 1000 and 1500 (i = 2 gives 500 * 3), which the
    // construct must show in the same order at the end.
    for (int i = 0; i < points.size(); ++i)
        points.at(i)->setX(500.0 * (i + 1), false);
    // Two rounds leave two links and two mesh objects, so rows 0 and 1 both exist in the link
    // table edited below.
    for (int i = 0; i < 2; ++i) {
        editor.findChild<QPushButton *>("addNewButton")->click();
        editor.findChild<QPushButton *>("addNewMeshButton")->click();
    }
    auto *table = editor.findChild<LinkLibSettingTable *>("linkLibSettingTable");
    // Row 1, column 7 is the value that comes back as "offset" 66 on the second link, while the
    // combo box in row 0 comes back as "direct-z" on the first. Using different rows shows that
    // link order survives as well.
    table->selectionModel()->select(table->model()->index(1, 7), QItemSelectionModel::Select);
    table->item(1, 7)->setText("66");
    qobject_cast<QComboBox *>(table->cellWidget(0, 0))->setCurrentIndex(Link::DirectZ);
    // One wait covers all the edits above, since none of them ran the event loop. A timeout
    // returns false before anything is saved.
    if (!settled(entry))
        return false;
    return library.saveLocal();
}

} // namespace

// An object template edited in its editor, saved, read by the independent
// sealed-file reader and by a new library, and applied to a back-end
// construct through the construct editor on a mirror (MirrorPair).
class ObjectLibPeersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }
    void init()
    {
        // Every test starts from an empty, existing data folder, so entries saved by one test
        // cannot be found by the next.
        QDir(Library::dataLocation()).removeRecursively();
        QVERIFY(QDir().mkpath(Library::dataLocation()));
    }
    void cleanup() { QDir(Library::dataLocation()).removeRecursively(); }

    void savedTemplateReachesTheConstruct()
    {
        // The editing library and its editor are local to editAndSave() and gone when it returns,
        // so the checks below depend on what was saved.
        QVERIFY(editAndSave());

        // The independent reader finds the points under each axis template.
        const QJsonObject saved = savedObjectEntry(peerRead(Library().libraryFolder()));
        QCOMPARE(saved.value("name").toString(), QLatin1String(kSavedName));
        const QJsonArray axes = saved.value("axis-lib").toArray();
        QCOMPARE(axes.size(), 7);
        // isArray() is false for a missing key, so this also demands a "points" array from the
        // axes that were given no points.
        for (int i = 0; i < 7; ++i)
            QVERIFY(axes.at(i).toObject().value("points").isArray());
        QCOMPARE(axes.at(Axis::Circuit).toObject().value("points").toArray().size(), 3);
        QCOMPARE(saved.value("links-lib").toArray().size(), 2);
        QCOMPARE(saved.value("meshobject").toArray().size(), 2);

        // A new library reads it back; the construct editor applies it.
        Stage stage;
        QVERIFY(stage.ready());
        ObjectLib *entry = stage.entry(kSavedName);
        QVERIFY(entry);
        QCOMPARE(entry->findAxisLib(Axis::Circuit)->curveLib()->points().size(), 3);
        // The construct is shown before the template is applied, because applyObjectLib() is given
        // the template alone and no target.
        stage.show(stage.back.a1);
        stage.editor->applyObjectLib(entry);
        Construct *back = stage.back.a1;
        // The editor works on the mirror and the result is read on the back end, so the value is
        // polled for up to 5 seconds instead of being compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(back->getAxis(Axis::X)->getSetting(Axis::MaxPosition).toDouble(), 4200.0,
                                  5000);
        QVERIFY(back->getAxis(Axis::X)->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(back->getAxis(Axis::Circuit)->curve()->points().size(), 3, 5000);
        QStringList xs;
        // The x values are read without a retry, after the count has reached three.
        // QString::number() prints 500.0 as "500", hence the plain texts compared below.
        for (const InterPoint *point : back->getAxis(Axis::Circuit)->curve()->points())
            xs << QString::number(point->x());
        QCOMPARE(xs, QStringList({"500", "1000", "1500"}));
        // Waiting for both links first makes at(0) and at(1) valid in the polls that follow, since
        // a failed wait leaves the test function.
        QTRY_COMPARE_WITH_TIMEOUT(back->links().size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(back->links().at(0)->toJson(true).value("directMotion").toString(),
                                  QStringLiteral("direct-z"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(back->links().at(1)->toJson(true).value("offset").toDouble(), 66.0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(back->meshCluster()->meshObjects().size(), 2, 5000);
    }

    // An older template file without points still loads.
    void olderTemplateWithoutPointsLoads()
    {
        // The array order matches axis types 0 to 6, which the loop at the end relies on. No axis
        // has a "points" key, and the 321 must come back as setting 2 of each axis.
        QJsonArray axes;
        for (const char *type : {"x", "y", "z", "pitch", "tilt", "rotate", "circuit"})
            axes.append(QJsonObject{{"type", type}, {"active", true}, {"maxspeed", 321}});
        const QString uuid = Utils::uuidToText(QUuid::createUuid());
        // In place of "links-lib" and "meshobject" arrays there is a single "object" uuid. Loading
        // must turn it into one mesh object and no links, and "premove" 120 into setting 0.
        const QJsonObject old{{"uuid", uuid},
                              {"libtype", "objectlib"},
                              {"name", "Old Truss"},
                              {"version", 4},
                              {"id", 0},
                              {"locked", false},
                              {"premove", 120},
                              {"axis-lib", axes},
                              {"object", Utils::uuidToText(QUuid::createUuid())}};
        QString error;
        const QString folder = Library().libraryFolder();
        QVERIFY2(peerWrite(folder,
                           QJsonObject{{"version", 2},
                                       {"entries", QJsonArray{old}},
                                       {"index-names", QJsonArray{"local.tlib", "lib.tlib"}}},
                           &error),
                 qPrintable(error));
        // Built after the peer has written the file, because the entry is looked up straight away
        // with no separate load call.
        Library library;
        auto *entry =
            qobject_cast<ObjectLib *>(library.findOneLib(OneLib::ObjectLib, Utils::textToUuid(uuid)));
        QVERIFY(entry);
        QCOMPARE(entry->getSetting(0).toDouble(), 120.0);
        for (int type = 0; type < 7; ++type) {
            QCOMPARE(entry->findAxisLib(type)->getSetting(2).toDouble(), 321.0);
            QVERIFY(entry->findAxisLib(type)->curveLib()->points().isEmpty());
        }
        QCOMPARE(entry->meshCluster()->meshObjects().size(), 1); // the single-mesh form
        QVERIFY(entry->linkLibs().isEmpty());
    }
};

// The class with Q_OBJECT is declared in this source file, so the .moc include below must stay for
// its meta-object code to be compiled in.
QTEST_MAIN(ObjectLibPeersTest)
#include "tst_objectlib_peers.moc"
