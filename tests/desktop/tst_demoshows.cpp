#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvaxisrect.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvcircularaxis.h"
#include "dashboard/ui/dbvdashboardelement.h"
#include "dashboard/ui/dbvelementparameter.h"
#include "dashboard/ui/dbvgaugerect.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/dbvplottime.h"
#include "dashboard/ui/dbvvaluegaugeradial.h"
#include "dashboard/ui/elementregistry.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "logic/button.h"
#include "logic/indicator.h"
#include "logic/input.h"
#include "logic/keypad.h"
#include "logic/paneldisplay.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/library/imagelib.h"
#include "motion/library/library.h"
#include "motion/library/meshlib.h"
#include "motion/library/showlib.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/scenicobject.h"
#include "show/showdata.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace {
// The default scenery's floor names these two entries.
const QUuid kStageFloorMesh(QStringLiteral("{b45361f9-c7f5-461b-aa6d-03617db141dc}"));
const QUuid kStageFloorImage(QStringLiteral("{4cd094ad-b9ca-464d-9ba7-30898a496167}"));

// The library an empty profile starts from: the default library beside the
// working directory that scripts/run.sh starts the program in.
std::unique_ptr<Library> shippedLibrary()
{
    const QString previous = QDir::currentPath();
    if (!QDir::setCurrent(TestEnv::sourceDir() + QStringLiteral("/resources")))
        return nullptr;
    auto library = std::make_unique<Library>();
    QDir::setCurrent(previous);
    return library;
}

ShowLib *showEntry(const Library &library, const QString &name)
{
    for (OneLib *entry : library.libsOfType(OneLib::ShowLib)) {
        if (entry->name() == name)
            return qobject_cast<ShowLib *>(entry);
    }
    return nullptr;
}

// Every mesh object of the scenery and the constructs names a mesh entry
// of the library; those drawn with a texture name an image entry.
QStringList missingEntries(const Library &library, const QList<MeshObject *> &meshObjects)
{
    QStringList missing;
    for (const MeshObject *object : meshObjects) {
        const QString name = object->value(MeshObject::Name).toString();
        const QUuid mesh = object->value(MeshObject::Mesh).toUuid();
        if (object->value(MeshObject::LightIntensity).toDouble() > 0 && mesh.isNull())
            continue; // a light
        if (!library.findOneLib(OneLib::MeshLib, mesh))
            missing << name + QStringLiteral(": mesh");
        if (object->value(MeshObject::MaterialType).toString() == QLatin1String("texture") &&
            !library.findOneLib(OneLib::ImageLib, object->value(MeshObject::MaterialTexture).toUuid()))
            missing << name + QStringLiteral(": image");
    }
    return missing;
}

// The box a self-sizing text draws its text in; null when it draws none.
QRectF drawnTextBox(const DbvAdjustTextElement *text)
{
    if (!text || !text->visible() || text->displayText().isEmpty())
        return QRectF();
    return QFontMetricsF(text->font())
        .boundingRect(QRectF(text->rect()), text->textFlags(), text->displayText());
}

QString boxText(const QRectF &box)
{
    return QStringLiteral("(%1, %2 %3 x %4)")
        .arg(box.x(), 0, 'f', 0)
        .arg(box.y(), 0, 'f', 0)
        .arg(box.width(), 0, 'f', 0)
        .arg(box.height(), 0, 'f', 0);
}
} // namespace

// The shipped library and the two demo shows it holds: each show opens in
// a back end with the parts the demo is made to show, and what it names
// (devices, mesh and image entries, cues, stores, indicators) is there.
class DemoShowsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Library> m_library;

    std::unique_ptr<ShowData> openDemo(const QString &name)
    {
        ShowLib *entry = showEntry(*m_library, name);
        if (!entry || entry->fileData().isEmpty())
            return nullptr;
        auto show = std::make_unique<ShowData>(ShowData::BackEnd, QUuid::createUuid());
        if (!show->openShowData(entry->fileData(), false))
            return nullptr;
        return show;
    }

    // The time plot's curves take most of its width, and its legend names
    // the curve whole.
    static void checkPlotArea(DbvPlotTime *plot)
    {
        const QRect element = plot->rect();
        const QRect area = plot->axisRect()->rect();
        qInfo("plot element %d x %d, curve area %d x %d", element.width(), element.height(), area.width(),
              area.height());
        QVERIFY2(area.width() >= 0.6 * element.width(), "the legend takes the plot's room");
        QVERIFY(area.height() >= 0.6 * element.height());
        DbvValueDisplay *entry = plot->legendEntry(0);
        QVERIFY(entry);
        DbvAdjustTextElement *name = entry->headerText();
        QVERIFY(name);
        QCOMPARE(name->displayText(), QStringLiteral("Hoist 3 Position"));
        QVERIFY2(name->visible(), "the legend hides its curve's name");
        const QRectF box = drawnTextBox(name);
        QVERIFY2(QRectF(name->rect()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(box), qPrintable(boxText(box)));
        QVERIFY2(QRectF(element).contains(QRectF(entry->rect())), qPrintable(boxText(entry->rect())));
    }

    // The load gauge draws a dial that uses its element: a scale a good
    // part of the element across, whose labels lie inside the element, on
    // no other label and on none of the element's texts.
    static void checkGaugeDial(DbvValueGaugeRadial *gauge)
    {
        const QRect element = gauge->rect();
        DbvCircularAxis *axis = gauge->gaugeRect()->circularAxis();
        const double diameter = 2 * axis->radius();
        qInfo("gauge element %d x %d, dial diameter %.0f", element.width(), element.height(), diameter);
        QVERIFY2(diameter >= 0.4 * std::min(element.width(), element.height()),
                 "the dial is too small to read");
        const QVector<QRectF> labels = axis->drawnLabelBoxes();
        QVERIFY2(labels.size() >= 3, qPrintable(QStringList(axis->drawnLabels().toList()).join(' ')));
        QList<QRectF> texts;
        for (DbvAdjustTextElement *text : {gauge->headerText(), gauge->unitText(), gauge->valueText()}) {
            QVERIFY(text);
            QVERIFY2(text->visible(), qPrintable(text->text()));
            texts << drawnTextBox(text);
        }
        for (int i = 0; i < labels.size(); ++i) {
            const QString label = axis->drawnLabels().at(i) + QLatin1Char(' ') + boxText(labels.at(i));
            QVERIFY2(QRectF(element).contains(labels.at(i)), qPrintable(label));
            for (int j = i + 1; j < labels.size(); ++j)
                QVERIFY2(!labels.at(i).intersects(labels.at(j)), qPrintable(label));
            for (const QRectF &text : qAsConst(texts))
                QVERIFY2(!labels.at(i).intersects(text),
                         qPrintable(label + QStringLiteral(" on ") + boxText(text)));
        }
    }

private slots:
    void initTestCase()
    {
        m_library = shippedLibrary();
        QVERIFY(m_library);
    }

    // The default scenery's floor: a plane as large as a stage, carrying
    // the floor image, which is a picture.
    void defaultSceneryEntries()
    {
        auto *floor = qobject_cast<MeshLib *>(m_library->findOneLib(OneLib::MeshLib, kStageFloorMesh));
        QVERIFY(floor);
        QCOMPARE(floor->meshType(), int(MeshLib::Plane));
        QVERIFY(floor->getSetting(6).toDouble() >= 10.0);
        QCOMPARE(floor->getSetting(4).toUuid(), kStageFloorImage);
        auto *image = qobject_cast<ImageLib *>(m_library->findOneLib(OneLib::ImageLib, kStageFloorImage));
        QVERIFY(image);
        const QUrl url = image->imageUrl();
        QVERIFY(url.isLocalFile());
        const QImage picture(url.toLocalFile());
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() >= 256 && picture.height() == picture.width());

        // Primitive shapes only: no entry needs a model file.
        QStringList shapes;
        for (OneLib *entry : m_library->libsOfType(OneLib::MeshLib)) {
            auto *mesh = qobject_cast<MeshLib *>(entry);
            QVERIFY(mesh);
            QVERIFY2(mesh->meshType() > int(MeshLib::CustomObject), qPrintable(mesh->name()));
            shapes << MeshLib::meshTypeKey(mesh->meshType());
        }
        for (const char *shape : {"plane", "cube", "cylinder"})
            QVERIFY2(shapes.contains(QLatin1String(shape)), shape);
    }

    void bothDemosOffered()
    {
        QStringList names;
        for (OneLib *entry : m_library->libsOfType(OneLib::ShowLib))
            names << entry->name();
        QCOMPARE(names, (QStringList{"Demo", "3D Demo"}));
    }

    // The direct demo: four simulated hoists on the loopback address and
    // no 3D parts.
    void directDemo()
    {
        const std::unique_ptr<ShowData> show = openDemo(QStringLiteral("Demo"));
        QVERIFY(show);
        QCOMPARE(show->showSettings()->showType(), int(ShowSettings::Direct));
        QCOMPARE(show->items()->devices()->size(), 4);
        for (Device *device : *show->items()->devices())
            QCOMPARE(device->getSetting(Device::Ip).toString(), QStringLiteral("127.0.0.1"));
        QVERIFY(show->items()->constructs()->isEmpty());
    }

    // The library's show entries are the files of resources/demo (the
    // library is written again after a change to a demo).
    void libraryEntriesAreTheDemoFiles_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("file");
        QTest::newRow("direct") << "Demo"
                                << "demo.kx";
        QTest::newRow("object") << "3D Demo"
                                << "demo3d.kx";
    }
    void libraryEntriesAreTheDemoFiles()
    {
        QFETCH(QString, entry);
        QFETCH(QString, file);
        ShowLib *show = showEntry(*m_library, entry);
        QVERIFY(show);
        QFile demo(TestEnv::sourceDir() + QStringLiteral("/resources/demo/") + file);
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QVERIFY2(show->fileData() == demo.readAll(), "run resources/library/make_library.py");
    }

    void objectDemo()
    {
        const std::unique_ptr<ShowData> show = openDemo(QStringLiteral("3D Demo"));
        QVERIFY(show);
        ShowSettings *settings = show->showSettings();
        QCOMPARE(settings->showType(), int(ShowSettings::Object));
        QVERIFY(settings->timeModule());
        QVERIFY(settings->logicModule());

        // Simulated hoists on the loopback address, each driving the Z axis
        // of one construct that carries a mesh from the library.
        Items *items = show->items();
        QCOMPARE(items->devices()->size(), 4);
        for (Device *device : *items->devices()) {
            QCOMPARE(device->getSetting(Device::Ip).toString(), QStringLiteral("127.0.0.1"));
            QVERIFY(device->getSetting(Device::Simulation).toBool());
        }
        QCOMPARE(items->constructs()->size(), 4);
        QList<Device *> driven;
        for (Construct *construct : *items->constructs()) {
            Axis *z = construct->getAxis(Axis::Z);
            QVERIFY(z);
            QVERIFY(z->isActive());
            QVERIFY(z->directDrive());
            driven << z->directDrive();
            QVERIFY(!construct->meshCluster()->meshObjects().isEmpty());
            const QStringList missing = missingEntries(*m_library, construct->meshCluster()->meshObjects());
            QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
        }
        QCOMPARE(QSet<Device *>(driven.begin(), driven.end()).size(), 4);

        // The scenery: the floor of the default scenery and a set piece.
        QVERIFY(items->scenicObjects()->size() >= 2);
        bool floor = false;
        for (ScenicObject *scenic : *items->scenicObjects()) {
            const QList<MeshObject *> meshes = scenic->meshCluster()->meshObjects();
            const QStringList missing = missingEntries(*m_library, meshes);
            QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
            for (const MeshObject *mesh : meshes)
                floor = floor || mesh->value(MeshObject::Mesh).toUuid() == kStageFloorMesh;
        }
        QVERIFY(floor);

        // A group of two hoists under supervision.
        QCOMPARE(items->groups()->size(), 1);
        QVERIFY(items->groups()->at(0)->isActive());
        QCOMPARE(items->groups()->at(0)->devices().size(), 2);

        // Tree cues with construct targets on playbacks 1 and 2, a time cue
        // store on playback 3.
        QVERIFY(show->simpleCue()->cueCount() >= 3);
        for (Cue *cue : show->simpleCue()->cues()) {
            for (Target *target : cue->targets())
                QCOMPARE(target->type(), int(Target::ConstructTarget));
        }
        QCOMPARE(show->timeCue()->storeCount(), 1);
        QVERIFY(show->timeCue()->cueCount() >= 2);
        const QList<Playback *> playbacks = show->pbHolder()->playbacks();
        QVERIFY(playbacks.at(0)->masterCue());
        QVERIFY(playbacks.at(1)->masterCue());
        QCOMPARE(playbacks.at(2)->store(), show->timeCue()->stores().at(0));

        // Indicators of a hoist's position and load, and a button that
        // plays playback 1.
        const QList<Indicator *> &indicators = show->panelDisplay()->getIndicators();
        QCOMPARE(indicators.size(), 2);
        QList<int> variables;
        QSet<QUuid> indicatorUuids;
        for (Indicator *indicator : indicators) {
            QCOMPARE(indicator->getInput()->getType(), int(Input::TypeDevice));
            QVERIFY(items->findDevice(indicator->getInput()->getId().uuid));
            variables << indicator->getInput()->getVariable();
            indicatorUuids << indicator->getUuid();
        }
        QCOMPARE(variables, (QList<int>{Input::Position, Input::Weight}));
        QCOMPARE(show->keypad()->getButtons().size(), 1);

        // A dashboard page whose elements (a time plot, a gauge and a value
        // display) show the indicators.
        const QMap<QString, DbvPage *> pages = show->dashboardProject()->pages();
        QCOMPARE(pages.size(), 1);
        const QJsonArray elements = pages.first()->elementsJson().value("elements").toArray();
        QStringList kinds;
        for (const QJsonValue &value : elements) {
            const QJsonObject element = value.toObject();
            const QString name = element.value("name").toString();
            QVERIFY2(ElementRegistry::contains(name), qPrintable(name));
            kinds << name;
            const QJsonArray parameters = element.value("el-config").toArray();
            QVERIFY(!parameters.isEmpty());
            for (const QJsonValue &parameter : parameters) {
                const QString uuid =
                    parameter.toObject().value("excl-config").toObject().value("uuid").toString();
                QVERIFY2(indicatorUuids.contains(Utils::textToUuid(uuid)), qPrintable(name));
            }
        }
        QCOMPARE(kinds, (QStringList{"Plot - Graphs Y=f(t)", "Value - Gauge Radial", "Value - Display"}));
    }

    // On a front end the page's elements show the indicators' dashboard
    // parameters, each readable in its element.
    void objectDemoDashboardOnAFrontEnd()
    {
        ShowLib *entry = showEntry(*m_library, QStringLiteral("3D Demo"));
        QVERIFY(entry);
        ShowData mirror(ShowData::FrontEnd, QUuid::createUuid());
        mirror.fromJson(QJsonDocument::fromJson(entry->fileData()).object());
        QSharedPointer<DbvDataManager> manager = mirror.dataManager();
        QVERIFY(manager);
        QCOMPARE(mirror.panelDisplay()->getIndicators().size(), 2);
        DbvCanvas canvas;
        canvas.initialize(manager, mirror.dashboardProject());
        canvas.resize(964, 484);
        canvas.show();
        const QStringList pages = mirror.dashboardProject()->pages().keys();
        QCOMPARE(pages.size(), 1);
        mirror.dashboardProject()->requestPage(pages.first());
        canvas.replot(QCustomPlot::rpImmediateRefresh);
        DbvLayoutReactive *layout = canvas.layout();
        QCOMPARE(layout->elementCount(), 3);
        for (int i = 0; i < layout->elementCount(); ++i) {
            auto *element = qobject_cast<DbvDashboardElement *>(layout->elementAt(i));
            QVERIFY(element);
            QVERIFY(element->parameter(0));
            QVERIFY2(manager->parameter(element->parameter(0)->uuid()), qPrintable(element->elementName()));
            // Scales of their own: the plot covers the hoist's travel, the
            // gauge a load of up to a tonne.
            constexpr int kCustomScale = 2;
            if (auto *plot = qobject_cast<DbvPlotTime *>(element)) {
                QCOMPARE(plot->scaleMode(), kCustomScale);
                QCOMPARE(plot->scaleMin(), 0.0);
                QCOMPARE(plot->scaleMax(), 16000.0);
            } else if (auto *gauge = qobject_cast<DbvValueGaugeRadial *>(element)) {
                QCOMPARE(gauge->scaleMode(), kCustomScale);
                QCOMPARE(gauge->scaleMin(), 0.0);
                QCOMPARE(gauge->scaleMax(), 1000.0);
            }
        }
        // A second pass lays out with the fonts the first one fitted.
        canvas.replot(QCustomPlot::rpImmediateRefresh);
        QVERIFY(saveScreenshot(&canvas, QStringLiteral("demo3d_dashboard")));
        for (int i = 0; i < layout->elementCount(); ++i) {
            if (auto *plot = qobject_cast<DbvPlotTime *>(layout->elementAt(i)))
                checkPlotArea(plot);
            else if (auto *gauge = qobject_cast<DbvValueGaugeRadial *>(layout->elementAt(i)))
                checkGaugeDial(gauge);
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_MAIN(DemoShowsTest)
#include "tst_demoshows.moc"
