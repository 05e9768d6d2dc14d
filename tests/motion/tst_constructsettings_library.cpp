// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_motion_ui
#include <QtTest>

#include "constructeditorworld.h"

#include <QGroupBox>
#include <QPushButton>

using namespace ConstructEditorWorld;

namespace {
const QString kMeshRemove = QStringLiteral("construct-meshobject-remove");
const QString kMeshNew = QStringLiteral("construct-meshobject-new");
const QString kPointRemove = QStringLiteral("construct-axis-interpoint-remove");
const QString kPointNew = QStringLiteral("construct-axis-interpoint-new");
const QString kSetLink = QStringLiteral("construct-set-link");
const QString kRemoveLink = QStringLiteral("construct-remove-link");
const QString kAddLink = QStringLiteral("construct-add-link");
const QString kSettings = QStringLiteral("construct-set-settings");
const QString kAxisSettings = QStringLiteral("construct-axis-set-settings");

// The commands sent so far without the delayed settings commands.
QStringList immediate(const SentRecord &sent)
{
    QStringList names = sent.names();
    names.removeAll(kSettings);
    names.removeAll(kAxisSettings);
    return names;
}

QStringList repeated(const QString &name, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out << name;
    return out;
}

QStringList pathXs(Construct *construct)
{
    QStringList out;
    for (const InterPoint *point : construct->getAxis(Axis::Circuit)->curve()->points())
        out << QString::number(point->x());
    return out;
}
} // namespace

// Applying an object library entry to a construct through the construct
// editor, on the mirror of a back-end show (MirrorPair): what is sent, in
// which order, what the back end makes of it, and which combo changes
// apply nothing.
class ConstructSettingsLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    // The entry replaces the mesh objects (fresh uuids), the path (the
    // template's point uuids), the links by position; the settings follow
    // 250 ms later; the back end ends up with the entry's values.
    void applyTemplate()
    {
        Stage stage;
        QVERIFY(stage.ready());
        stage.show(stage.back.a1);
        ObjectLib *entry = stage.entry("Template");
        QComboBox *choice = stage.combo("libraryFirstTimeSelect");
        QVERIFY(choice->isEnabled());
        QCOMPARE(choice->currentIndex(), 0);
        QCOMPARE(stage.sent->size(), 0);

        choice->setCurrentIndex(choice->findText("Template"));
        QStringList expected;
        expected << kMeshRemove << repeated(kMeshNew, 2) << repeated(kPointRemove, 4)
                 << repeated(kPointNew, 3) << repeated(kSetLink, 16) << kRemoveLink;
        QCOMPARE(immediate(*stage.sent), expected);
        QCOMPARE(stage.sent->data(kSettings).size(), 0);

        const QString a1 = Utils::uuidToText(stage.back.a1->uuid());
        const QVector<QJsonObject> news = stage.sent->data(kMeshNew);
        QStringList newMeshUuids;
        for (int i = 0; i < news.size(); ++i) {
            QCOMPARE(news.at(i).value("uuid").toString(), a1);
            const QJsonObject mesh = news.at(i).value("meshcluster").toObject();
            QVERIFY(!mesh.isEmpty());
            const QString uuid = mesh.value("uuid").toString();
            QVERIFY(!uuid.isEmpty());
            QVERIFY(!entry->meshCluster()->meshObject(Utils::textToUuid(uuid)));
            newMeshUuids << uuid;
        }
        const QVector<QJsonObject> points = stage.sent->data(kPointNew);
        for (int i = 0; i < points.size(); ++i) {
            const InterPoint *source = entry->findAxisLib(Axis::Circuit)->curveLib()->points().at(i);
            QCOMPARE(points.at(i).value("point-uuid").toString(), Utils::uuidToText(source->uuid()));
            QCOMPARE(points.at(i).value("uuid").toString(), a1);
        }
        const QVector<QJsonObject> setLinks = stage.sent->data(kSetLink);
        QCOMPARE(setLinks.at(0).value("parameter").toString(), QStringLiteral("linktype"));
        QCOMPARE(setLinks.at(0).value("value").toString(), QStringLiteral("direct-z"));
        QCOMPARE(setLinks.at(7).value("parameter").toString(), QStringLiteral("offset"));
        QCOMPARE(setLinks.at(7).value("value").toDouble(), 17.0);
        QCOMPARE(stage.sent->data(kRemoveLink).at(0).value("link-uuid").toString(),
                 Utils::uuidToText(stage.back.a1->links().at(2)->uuid()));

        QTRY_VERIFY_WITH_TIMEOUT(stage.sent->data(kSettings).size() == 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(stage.back.a1->getSetting(Construct::Type).toString(),
                                  Utils::uuidToText(entry->uuid()), 5000);
        QCOMPARE(stage.back.a1->getSetting(Construct::Premove).toDouble(), 750.0);
        QCOMPARE(stage.back.a1->getSetting(Construct::Postmove).toDouble(), 2500.0);
        QTRY_VERIFY_WITH_TIMEOUT(stage.back.a1->getAxis(Axis::X)->isActive(), 5000);
        QCOMPARE(stage.back.a1->getAxis(Axis::X)->getSetting(Axis::MaxPosition).toDouble(), 5000.0);
        QCOMPARE(stage.back.a1->getAxis(Axis::X)->getSetting(Axis::ManualSpeed).toDouble(), 77.0);
        QVERIFY(!stage.sent->data(kAxisSettings).isEmpty());
        QCOMPARE(pathXs(stage.back.a1), QStringList({"10", "20", "30"}));
        QCOMPARE(stage.back.a1->links().size(), 2);
        QCOMPARE(stage.back.a1->links().at(0)->toJson(true).value("directMotion").toString(), "direct-z");
        QVERIFY(stage.back.a1->links().at(0)->toJson(false).contains("motion_uuid")); // keeps its device
        QStringList meshUuids;
        for (MeshObject *mesh : stage.back.a1->meshCluster()->meshObjects())
            meshUuids << Utils::uuidToText(mesh->uuid());
        QCOMPARE(meshUuids, newMeshUuids);
        // The refresh that follows locks the first-time choice and shows
        // the entry in both combos, applying nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!choice->isEnabled(), 5000);
        QCOMPARE(stage.combo("librarySelect")->currentText(), QStringLiteral("Template"));
        QCOMPARE(choice->currentText(), QStringLiteral("Template"));
    }

    // More templates than links: the extra templates come as new links
    // without uuid text of the template and without a device.
    void templatesAddLinks()
    {
        Stage stage;
        QVERIFY(stage.ready());
        stage.show(stage.back.b);
        stage.editor->applyObjectLib(stage.entry("Template"));
        const QVector<QJsonObject> added = stage.sent->data(kAddLink);
        QCOMPARE(added.size(), 2);
        QCOMPARE(stage.sent->data(kSetLink).size(), 0);
        for (int i = 0; i < added.size(); ++i) {
            const QJsonObject link = added.at(i).value("link").toObject();
            QVERIFY(!link.contains("motion_uuid"));
            QVERIFY(link.value("link_uuid").toString() !=
                    Utils::uuidToText(stage.entry("Template")->linkLibs().at(i)->uuid()));
            QCOMPARE(link.value("parentLocationX").toDouble(), 10.0 * (i + 1) + 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(stage.back.b->links().size(), 2, 5000);
        QCOMPARE(stage.back.b->links().at(0)->toJson(true).value("directMotion").toString(), "direct-z");
        QVERIFY(!stage.back.b->links().at(1)->toJson(false).contains("motion_uuid"));
    }

    void pathTemplates_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QStringList>("path");
        QTest::newRow("empty template path") << "Empty Path" << 4 << QStringList();
    }
    // An empty template path clears the construct's path (every entry has
    // a circuit template).
    void pathTemplates()
    {
        QFETCH(QString, entry);
        QFETCH(int, removed);
        QFETCH(QStringList, path);
        Stage stage;
        QVERIFY(stage.ready());
        stage.show(stage.back.a1);
        stage.editor->applyObjectLib(stage.entry(entry));
        QCOMPARE(stage.sent->data(kPointRemove).size(), removed);
        QCOMPARE(stage.sent->data(kPointNew).size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(stage.back.a1->getSetting(Construct::Type).toString(),
                                  Utils::uuidToText(stage.entry(entry)->uuid()), 5000);
        QCOMPARE(pathXs(stage.back.a1), path);
        // Three links, no template: all three removed.
        QCOMPARE(stage.sent->data(kRemoveLink).size(), 3);
    }

    // Choosing the applied entry again applies nothing, "Reload" applies
    // it again; refreshes and library changes apply nothing.
    void whatApplies()
    {
        Stage stage;
        QVERIFY(stage.ready());
        ObjectLib *plain = stage.entry("Plain");
        stage.back.a1->setSetting(Construct::Type, Utils::uuidToText(plain->uuid()), false);
        QTRY_COMPARE_WITH_TIMEOUT(stage.mirrorOf(stage.back.a1)->getSetting(Construct::Type).toString(),
                                  Utils::uuidToText(plain->uuid()), 5000);
        stage.sent->clear();
        stage.show(stage.back.a1);
        QComboBox *select = stage.combo("librarySelect");
        QCOMPARE(select->currentText(), QStringLiteral("Plain"));
        QCOMPARE(stage.combo("libraryFirstTimeSelect")->currentText(), QStringLiteral("Plain"));
        stage.child<QGroupBox>("groupBox_9")->setChecked(true);

        select->setCurrentIndex(select->currentIndex());
        addEntry(stage.library, "Later"); // libChanged, 500 ms later: both combos rebuilt
        QTRY_COMPARE_WITH_TIMEOUT(select->count(), 5, 5000);
        QCOMPARE(select->currentText(), QStringLiteral("Plain"));
        stage.back.a1->setSetting(Construct::PositionZ, 5, false); // a refresh on the mirror
        QTRY_COMPARE_WITH_TIMEOUT(stage.field("positionZ")->text(), QStringLiteral("5"), 5000);
        QCOMPARE(stage.sent->size(), 0);

        QTest::mouseClick(stage.child<QPushButton>("libraryReload"), Qt::LeftButton);
        QCOMPARE(stage.sent->data(kMeshRemove).size(), 1);
        QCOMPARE(stage.sent->data(kRemoveLink).size(), 3);

        // A choice in the first-time combo applies that entry, not the one
        // shown in librarySelect.
        stage.sent->clear();
        QComboBox *first = stage.combo("libraryFirstTimeSelect");
        first->setCurrentIndex(first->findText("Template"));
        QCOMPARE(stage.sent->data(kPointNew).size(), 3);
        QCOMPARE(select->currentText(), QStringLiteral("Plain"));
        // "Not Set - No match" applies nothing.
        stage.sent->clear();
        select->setCurrentIndex(0);
        QCOMPARE(stage.sent->size(), 0);
    }
};

QTEST_MAIN(ConstructSettingsLibraryTest)
#include "tst_constructsettings_library.moc"
