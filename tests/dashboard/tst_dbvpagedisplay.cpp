// test-labels: gui
#include "dbvboardworld.h"
#include "dbvdropworld.h"

#include "dashboard/dataparameter.h"
#include "dashboard/dbvpage.h"
#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvelementresizehandle.h"
#include "dashboard/ui/dbvlayoutgrid.h"
#include "dashboard/ui/dbvpageoperations.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "dashboard/ui/elementpickerwidget.h"
#include "dashboard/ui/elementregistry.h"
#include "framework/testenv.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

using namespace DropWorld;

namespace {

// Registry name of the probe kind. It is also what stored pages carry in their "name" entry, so
// tests use it both to create the element and to have a page load it.
constexpr const char *kProbe = "Plot - Probe";

// An element kind of type 3 that counts its reloads and, when its stored
// settings ask for it, receives a data tick while the page is loading.
class ProbeElement : public TestElement
{
public:
    // The limit of 8 parameters leaves room for the drops of one and two parameters made below.
    ProbeElement() : TestElement(nullptr, 2, 2, QStringLiteral("probe")) { setMaximumParameters(8); }
    QString elementName() const override { return QString::fromLatin1(kProbe); }
    void reloadData() override { ++reloads; }
    // The whole object is kept, so saveSettingsJson can hand back exactly what was loaded. The
    // tick is sent from inside this call because the page is still loading at that moment; the
    // null check covers a probe that sits on no board.
    void loadSettingsJson(const QJsonObject &json) override
    {
        settings = json;
        if (json.value("tick").toBool() && board())
            board()->update(QDateTime(QDate(2026, 12, 18), QTime(6, 0), Qt::UTC));
    }
    void saveSettingsJson(QJsonObject &json) override { json = settings; }
    // Starts at zero for each instance. A page load raises it to 1, while an element added by hand
    // stays at 0 until the board goes from paused to live.
    int reloads = 0;
    QJsonObject settings;
};

// An initialised board of 24 x 24 cells of 40 x 20 pixels over a data
// manager and a project with the pages "Stage" and "Fly".
struct PageWorld
{
    // The order of steps matters: the board is initialised first, then cut off from the manager,
    // then sized and shown. Pages and parameters are added last, so a new world has two pages but
    // none of them loaded.
    PageWorld() : manager(new DbvDataManager), project(new DbvProject)
    {
        // The tests drive the ticks themselves.
        canvas.initialize(manager, project);
        // Has to come after initialize, or there would be no connection to remove. With it left in
        // place the manager's own ticks would change the tick and replot counts that the tests
        // compare exactly.
        QObject::disconnect(manager.data(), &DbvDataManager::dataUpdated, &canvas, nullptr);
        // 24 columns of 40 pixels make 960 and 24 rows of 20 make 480, which leaves 4 pixels over
        // in each direction.
        canvas.resize(964, 484);
        canvas.show();
        for (const char *name : {"Stage", "Fly"})
            project->addPage(new DbvPage(QString::fromLatin1(name), QString()));
        known = QSharedPointer<DataParameter>::create();
        known->setLabel("Lift");
        manager->addParameter(known);
        other = QSharedPointer<DataParameter>::create();
        other->setLabel("Door");
        manager->addParameter(other);
    }
    // The page loads inside requestPage, with no event loop needed. The immediate replot then lays
    // the board out, so that drops and mouse events given in pixels meet elements at their final
    // places.
    void show(const QString &page)
    {
        project->requestPage(page);
        canvas.replot(QCustomPlot::rpImmediateRefresh);
    }
    // Puts an element on the board directly, without a drop or a dialog. This does not mark the
    // board as modified, so tests that need a pending change call markModified themselves. Returns
    // null when the layout refuses the cell.
    QCPLayoutElement *add(const QString &name, int column, int row)
    {
        DbvDashboardElement *element = ElementRegistry::create(name);
        element->initializeElement(&canvas);
        if (!canvas.layout()->addElement(element, column, row, -1, -1))
            return nullptr;
        canvas.replot(QCustomPlot::rpImmediateRefresh);
        return element;
    }
    // A drop; accepted or not.
    bool drop(const QString &format, const QByteArray &data, const QPoint &at)
    {
        return DropWorld::drop(&canvas, format, data, at);
    }
    // Reads the record held by the project's page, not the board, so a change on the board shows
    // up here only after it was saved.
    QJsonArray stored(const QString &page) const
    {
        return project->page(page)->elementsJson().value("elements").toArray();
    }

    // Members are destroyed in reverse order, so the board goes before the project and the manager
    // it was initialised with.
    QSharedPointer<DbvDataManager> manager;
    QSharedPointer<DbvProject> project;
    DbvCanvas canvas;
    QSharedPointer<DataParameter> known;
    QSharedPointer<DataParameter> other;
};

} // namespace

// QtTest runs the private slots in the order of their declaration and calls a slot once per row
// when a slot of the same name ending in _data exists. Each test builds its own PageWorld; what
// they share is the element registry with the probe kind in it.
class TstDbvPageDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void initialisation();
    void placeholderRefusesDrags_data();
    void placeholderRefusesDrags();
    void loadAndSave();
    void pageWithoutElements();
    void skippedEntries_data();
    void skippedEntries();
    void dataTick();
    void ticksWhileLoading();
    void live();
    void savedByCheck();
    void otherPageSavesFirst();
    void picker_data();
    void picker();
    void dataParameterDrop_data();
    void dataParameterDrop();
    void dropOnElement();
    void dropWithoutRoom();
    void otherDrops();
    void projectReplaced();
};

// Runs once before the other slots. The probe kind stays registered for the whole run, which is
// why the expected picker lists below contain it.
void TstDbvPageDisplay::initTestCase()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
    QVERIFY(
        ElementRegistry::insert(QString::fromLatin1(kProbe), 3, QIcon(), [] { return new ProbeElement; }));
}

void TstDbvPageDisplay::initialisation()
{
    PageWorld w;
    DbvCanvas &canvas = w.canvas;
    QVERIFY(canvas.acceptDrops());
    QVERIFY(!canvas.openGl());
    QCOMPARE(canvas.plottingHints(), QCP::phFastPolylines | QCP::phImmediateRefresh | QCP::phCacheLabels);
    QCOMPARE(canvas.plotLayout()->elementCount(), 1);
    QCOMPARE(canvas.plotLayout()->elementAt(0), canvas.layout());
    QCOMPARE(canvas.layout()->rowCount(), 24);
    QCOMPARE(canvas.layout()->columnCount(), 24);
    QVERIFY(!canvas.layout()->isLocked());
    for (const char *name : {"grid", "main", "axes"})
        QCOMPARE(canvas.layer(QString::fromLatin1(name))->mode(), QCPLayer::lmBuffered);
    // Looked up by index, not just by name, because the place counts: this layer has to lie
    // directly above "background" to be drawn after it and before the layers that follow.
    QCOMPARE(canvas.layer(canvas.layer("background")->index() + 1)->name(), QString("elements_background"));
    QVERIFY(canvas.dataManager() == w.manager);
    QVERIFY(canvas.project() == w.project);

    // The placeholder over the whole grid, fixed in place.
    QCOMPARE(canvas.layout()->elementCount(), 1);
    // With no page loaded the layout still holds one element, the placeholder. An element count of
    // 1 therefore does not prove that a page is shown; loadedPageName does.
    auto *text = qobject_cast<DbvAdjustTextElement *>(canvas.layout()->elementAt(0));
    QVERIFY(text);
    QCOMPARE(text->text(), QString("Create or Open a page"));
    QCOMPARE(text->maximumFontSize(), 12);
    QCOMPARE(text->textFlags(), int(Qt::AlignCenter));
    QCOMPARE(canvas.layout()->geometryToJson(0),
             (QJsonObject{{"column", 0}, {"row", 0}, {"width", 24}, {"height", 24}}));
    QVERIFY(!canvas.layout()->isResizeHandleShown(0));
    QVERIFY(!canvas.layout()->resizeHandle(0)->visible());
    QVERIFY(!canvas.layout()->isElementMovable(0));
    QVERIFY(!canvas.layout()->isElementEditable(0));
    QVERIFY(!canvas.layout()->isElementClosable(0));
    QVERIFY(w.project->loadedPageName().isEmpty());
    // The checks on visibility and font size need a board that has been laid out and drawn at
    // least once.
    canvas.replot(QCustomPlot::rpImmediateRefresh);
    QVERIFY(text->visible());
    QVERIFY(text->pointSize() <= 12);
    // The picture goes to the folder named in the environment, or to the current directory when
    // the variable is not set.
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(folder);
    QVERIFY(canvas.grab().save(QDir(folder).filePath("dashboard_placeholder.png")));
    // Saving without a page does nothing.
    QSignalSpy saved(w.project.data(), &DbvProject::pageSaved);
    // Marked as modified first, so that neither the direct save nor the periodic check can pass
    // merely because there was no change to write.
    canvas.markModified();
    canvas.savePage();
    canvas.checkModification();
    QCOMPARE(saved.count(), 0);
}

void TstDbvPageDisplay::placeholderRefusesDrags_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"dbv/element", "dbv/dataparam", "dbv/paramconfig", "dbv/alarmconfig"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

// Sends enter, move and drop one after the other, since each is a separate event that the board
// has to refuse by itself. The second half repeats the drag with a page shown, which proves that
// the missing page was the reason and not the format or the data.
void TstDbvPageDisplay::placeholderRefusesDrags()
{
    QFETCH(QString, format);
    PageWorld w;
    QMimeData mime;
    // An element drag carries the name of the kind as plain bytes, the other formats a list of
    // parameter ids.
    mime.setData(format,
                 format == "dbv/element" ? QByteArray("Value - Display") : uuidList({w.known->uuid()}));
    QDragEnterEvent enter(cellCentre(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(!deliver(&w.canvas, &enter));
    QDragMoveEvent move(cellCentre(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(!deliver(&w.canvas, &move));
    // Armed although no dialog is expected: if the drop did open the picker, it would be answered
    // and noticed here instead of blocking the test.
    DialogAnswer answer("Value - Display");
    QVERIFY(!w.drop(format, mime.data(format), cellCentre(5, 5)));
    QVERIFY(!answer.answered);
    QCOMPARE(w.canvas.layout()->elementCount(), 1);
    QVERIFY(w.canvas.dashboardElements().isEmpty());

    // With a page shown the same drag is taken.
    w.show("Stage");
    // A fresh event is built because the earlier one still carries the accepted state of its first
    // delivery. The mime data can be used again.
    QDragEnterEvent again(cellCentre(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(deliver(&w.canvas, &again));
    QDragMoveEvent moveAgain(cellCentre(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(deliver(&w.canvas, &moveAgain));
    // A foreign format is refused even with a page shown.
    QMimeData text;
    text.setText("plain");
    QDragEnterEvent plain(cellCentre(5, 5), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(!deliver(&w.canvas, &plain));
}

// Follows one page from its stored record to the board and back. The numbers differ from the
// defaults of a new board, so a value that is not taken over shows up: 12 rows and 16 columns
// against 24 by 24.
void TstDbvPageDisplay::loadAndSave()
{
    PageWorld w;
    DbvPage *stage = w.project->page("Stage");
    QVERIFY(stage->setRows(12));
    QVERIFY(stage->setColumns(16));
    QVERIFY(stage->setSingleElementRows(3));
    QVERIFY(stage->setSingleElementColumns(4));
    // Written straight into the page, before the board has loaded it. The display takes columns 1
    // to 4 and rows 2 to 4, the probe columns 8 and 9 and rows 0 and 1, so both fit the 16 by 12
    // grid without touching.
    stage->saveElements(QJsonObject{
        {"elements",
         QJsonArray{
             QJsonObject{{"name", "Value - Display"},
                         {"el-geo", QJsonObject{{"column", 1}, {"row", 2}, {"width", 4}, {"height", 3}}},
                         {"el-set", QJsonObject{{"spec-display", QJsonObject{{"format", 1}}}}},
                         {"el-config", QJsonArray{DbvElementParameter(w.known, &w.canvas).toJson(1)}}},
             QJsonObject{{"name", kProbe},
                         {"el-geo", QJsonObject{{"column", 8}, {"row", 0}, {"width", 2}, {"height", 2}}},
                         {"el-set", QJsonObject{{"mine", 7}}}}}}});
    QSignalSpy loaded(w.project.data(), &DbvProject::pageLoaded);
    w.show("Stage");
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(w.project->loadedPageName(), QString("Stage"));
    DbvLayoutReactive *layout = w.canvas.layout();
    QCOMPARE(layout->rowCount(), 12);
    QCOMPARE(layout->columnCount(), 16);
    QCOMPARE(layout->singleElementRows(), 3);
    QCOMPARE(layout->singleElementColumns(), 4);
    QCOMPARE(layout->elementCount(), 2);
    // Elements come into the layout in the order of the stored array, so index 0 is the display
    // and index 1 the probe.
    auto *value = qobject_cast<DbvValueDisplay *>(layout->elementAt(0));
    QVERIFY(value);
    QCOMPARE(value->format(), 1);
    QCOMPARE(value->parameter(0)->uuid(), w.known->uuid());
    QCOMPARE(layout->geometryToJson(0),
             (QJsonObject{{"column", 1}, {"row", 2}, {"width", 4}, {"height", 3}}));
    // ProbeElement has no Q_OBJECT macro, so qobject_cast cannot tell it from its base class;
    // dynamic_cast can.
    auto *probe = dynamic_cast<ProbeElement *>(layout->elementAt(1));
    QVERIFY(probe);
    QCOMPARE(probe->reloads, 1);
    // Building the elements must not count as a change by the user, or each page would be saved
    // again right after it was opened.
    QVERIFY(!w.canvas.isModified());
    QVERIFY(!w.canvas.isLoading());

    // Saved back: the page information and every element's record.
    QSignalSpy saved(w.project.data(), &DbvProject::pageSaved);
    w.canvas.markModified();
    w.canvas.savePage();
    QCOMPARE(saved.count(), 1);
    QVERIFY(!w.canvas.isModified());
    const QJsonObject elements = stage->elementsJson();
    QCOMPARE(elements.value("layout").toObject().value("rows").toInt(), 12);
    QCOMPARE(elements.value("global").toObject().value("name").toString(), QString("Stage"));
    const QJsonArray list = elements.value("elements").toArray();
    QCOMPARE(list.size(), 2);
    const QJsonObject first = list.at(0).toObject();
    QCOMPARE(first.value("name").toString(), QString("Value - Display"));
    QCOMPARE(first.value("el-geo").toObject(), layout->geometryToJson(0));
    QCOMPARE(first.value("el-set").toObject().value("spec-display").toObject().value("format").toInt(), 1);
    QCOMPARE(first.value("el-config").toArray().size(), 1);
    // The probe returns its settings untouched, so this shows that the board passes on the
    // settings of a kind it knows nothing about.
    QCOMPARE(list.at(1).toObject().value("el-set").toObject(), (QJsonObject{{"mine", 7}}));
    // The same function of the library gives the same object.
    QCOMPARE(DbvPageOperations::elementsJson(*stage, &w.canvas), elements);

    // The placeholder is never stored.
    w.canvas.clearPage();
    QCOMPARE(DbvPageOperations::elementsJson(*stage, &w.canvas).value("elements").toArray().size(), 0);
    // The grid of the last page stays while the placeholder shows.
    QCOMPARE(w.canvas.layout()->rowCount(), 12);
    QVERIFY(w.project->loadedPageName().isEmpty());
}

// A page that was never saved has no "page-elements" key at all. It loads as an empty board with a
// count of 0, unlike the placeholder, which counts as 1.
void TstDbvPageDisplay::pageWithoutElements()
{
    PageWorld w;
    QVERIFY(!w.project->page("Fly")->toJson().contains("page-elements"));
    w.show("Fly");
    QCOMPARE(w.canvas.layout()->elementCount(), 0);
    QCOMPARE(w.project->loadedPageName(), QString("Fly"));
    QVERIFY(!w.canvas.isModified());
}

// Each row breaks one thing and keeps the rest valid where it can, so the entry is skipped for the
// reason in the row's name.
void TstDbvPageDisplay::skippedEntries_data()
{
    QTest::addColumn<QJsonValue>("entry");
    const QJsonObject geo{{"column", 0}, {"row", 0}, {"width", 2}, {"height", 2}};
    QTest::newRow("unknown name") << QJsonValue(QJsonObject{{"name", "No - Such"}, {"el-geo", geo}});
    QTest::newRow("no geometry") << QJsonValue(QJsonObject{{"name", "Value - Display"}});
    QTest::newRow("geometry not an object")
        << QJsonValue(QJsonObject{{"name", "Value - Display"}, {"el-geo", 3}});
    QTest::newRow("name not a string") << QJsonValue(QJsonObject{{"name", 2}, {"el-geo", geo}});
    QTest::newRow("not an object") << QJsonValue("Value - Display");
}

// The bad entry stands first and a good one follows. The good one has to end up at index 0, which
// shows that a bad entry is passed over and neither stops the load nor leaves a gap.
void TstDbvPageDisplay::skippedEntries()
{
    QFETCH(QJsonValue, entry);
    PageWorld w;
    const QJsonObject later{{"name", "State - Display"},
                            {"el-geo", QJsonObject{{"column", 5}, {"row", 5}, {"width", 2}, {"height", 2}}}};
    w.project->page("Stage")->saveElements(QJsonObject{{"elements", QJsonArray{entry, later}}});
    w.show("Stage");
    QCOMPARE(w.canvas.layout()->elementCount(), 1);
    QCOMPARE(qobject_cast<DbvDashboardElement *>(w.canvas.layout()->elementAt(0))->elementName(),
             QString("State - Display"));
    QCOMPARE(w.canvas.layout()->elementColumn(0), 5);
}

// A tick either draws the whole board or only the layers that change with the data. Over four
// ticks the full count goes 1, 1, 1, 2 and the layer count 0, 3, 6, 6, so the two ways exclude
// each other.
void TstDbvPageDisplay::dataTick()
{
    PageWorld w;
    w.show("Stage");
    auto *display = qobject_cast<DbvValueDisplay *>(w.add("Value - Display", 0, 0));
    display->addParameter(w.known);
    w.manager->addValue(w.known->uuid(), 10.0, DbvSampleValue::fromInt32(42));
    QSignalSpy time(&w.canvas, &DbvCanvas::timeUpdate);
    // afterReplot comes from a replot of the whole plot, not from one of a single layer. It thus
    // checks the board's own full replot counter from outside.
    QSignalSpy full(&w.canvas, &QCustomPlot::afterReplot);
    // Showing the page and adding an element left a full replot pending, and the first tick uses
    // it up.
    QVERIFY(w.canvas.isFullReplotPending());
    const QDateTime t1(QDate(2026, 12, 18), QTime(6, 0, 0, 100), Qt::UTC);
    w.canvas.update(t1);
    QCOMPARE(time.count(), 1);
    QCOMPARE(time.at(0).at(0).toDateTime(), t1);
    QCOMPARE(w.canvas.time(), t1);
    QCOMPARE(w.canvas.fullReplotCount(), 1);
    QCOMPARE(w.canvas.layerReplotCount(), 0);
    QCOMPARE(full.count(), 1);
    QVERIFY(!w.canvas.isFullReplotPending());
    QCOMPARE(display->valueText()->text(), QString("42"));

    // Later ticks: one layout pass and the three element layers.
    const int passes = display->outerGrid()->layoutPasses();
    w.manager->addValue(w.known->uuid(), 10.1, DbvSampleValue::fromInt32(43));
    // Set by hand so that the next tick has a configuration change to take; the flag must be clear
    // again afterwards.
    display->parameter(0)->config()->setModified(true);
    w.canvas.update(t1.addMSecs(100));
    QCOMPARE(w.canvas.fullReplotCount(), 1);
    QCOMPARE(w.canvas.layerReplotCount(), 3);
    QCOMPARE(full.count(), 1);
    QCOMPARE(display->valueText()->text(), QString("43"));
    QVERIFY(display->outerGrid()->layoutPasses() >= passes);
    // Every element's configuration changes were taken once.
    QVERIFY(!display->parameter(0)->isModified());
    w.canvas.update(t1.addMSecs(200));
    QCOMPARE(w.canvas.layerReplotCount(), 6);
    // Asked for: the whole board once more.
    w.canvas.requestFullReplot();
    w.canvas.update(t1.addMSecs(300));
    QCOMPARE(w.canvas.fullReplotCount(), 2);
    QCOMPARE(w.canvas.layerReplotCount(), 6);
    QCOMPARE(time.count(), 4);

    // The data manager's own ticks reach the board through its thread.
    PageWorld wired;
    QSignalSpy ticks(&wired.canvas, &DbvCanvas::timeUpdate);
    QObject::connect(wired.manager.data(), &DbvDataManager::dataUpdated, &wired.canvas,
                     static_cast<void (DbvCanvas::*)(QDateTime)>(&DbvCanvas::update));
    // Waits with the event loop running, which ticks need when they are delivered from another
    // thread.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 10000);
}

// The probe's settings hold "tick", so the load itself calls update on the board while the page is
// only partly built. Such a tick may move the time but must not draw, and it must leave the full
// replot pending for the next regular tick.
void TstDbvPageDisplay::ticksWhileLoading()
{
    PageWorld w;
    w.project->page("Stage")->saveElements(QJsonObject{
        {"elements", QJsonArray{QJsonObject{
                         {"name", kProbe},
                         {"el-geo", QJsonObject{{"column", 0}, {"row", 0}, {"width", 2}, {"height", 2}}},
                         {"el-set", QJsonObject{{"tick", true}}}}}}});
    QSignalSpy time(&w.canvas, &DbvCanvas::timeUpdate);
    QSignalSpy full(&w.canvas, &QCustomPlot::afterReplot);
    // requestPage is called directly and not through show, whose extra replot would raise the
    // count of afterReplot from 1 to 2.
    w.project->requestPage("Stage");
    // The tick inside the load: the time only.
    QCOMPARE(time.count(), 1);
    QCOMPARE(w.canvas.time().time(), QTime(6, 0));
    QCOMPARE(w.canvas.fullReplotCount(), 0);
    QCOMPARE(w.canvas.layerReplotCount(), 0);
    QVERIFY(w.canvas.isFullReplotPending());
    QVERIFY(!w.canvas.isLoading());
    // The load's own replot.
    QCOMPARE(full.count(), 1);
}

// Elements reload only on the change from paused to live. Setting live on a live board, or pausing
// twice, changes nothing, so the whole sequence ends with exactly one reload.
void TstDbvPageDisplay::live()
{
    PageWorld w;
    w.show("Stage");
    auto *probe = dynamic_cast<ProbeElement *>(w.add(kProbe, 0, 0));
    QVERIFY(w.canvas.isLive());
    w.canvas.setLive(true);
    QCOMPARE(probe->reloads, 0);
    w.canvas.setLive(false);
    QVERIFY(!w.canvas.isLive());
    QCOMPARE(probe->reloads, 0);
    // Paused: values are read, displays not drawn.
    const int displays = probe->displays;
    w.canvas.update(QDateTime::currentDateTimeUtc());
    QCOMPARE(probe->displays, displays);
    w.canvas.setLive(false);
    w.canvas.setLive(true);
    QCOMPARE(probe->reloads, 1);
    w.canvas.update(QDateTime::currentDateTimeUtc());
    QVERIFY(probe->displays > displays);
}

// With a check every 50 ms, each wait of 300 ms spans several checks. The first wait shows that an
// unmodified board is left alone, the last one that a change is saved once and not at each check
// that follows.
void TstDbvPageDisplay::savedByCheck()
{
    PageWorld w;
    w.canvas.setModificationCheckInterval(50);
    w.show("Stage");
    w.add(kProbe, 0, 0);
    QSignalSpy saved(w.project.data(), &DbvProject::pageSaved);
    // Unchanged: never saved.
    QTest::qWait(300);
    QCOMPARE(saved.count(), 0);
    // Dragged one column right by the mouse.
    const QPoint press = cellCentre(0, 0);
    QTest::mousePress(&w.canvas, Qt::LeftButton, Qt::NoModifier, press);
    // Built by hand so that it reports the left button as held, which makes it a drag and not a
    // hover. A move of 40 pixels is one column, so the element goes from column 0 to column 1.
    QMouseEvent move(QEvent::MouseMove, press + QPoint(40, 0), w.canvas.mapToGlobal(press + QPoint(40, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w.canvas, &move);
    QTest::mouseRelease(&w.canvas, Qt::LeftButton, Qt::NoModifier, press + QPoint(40, 0));
    QVERIFY(w.canvas.isModified());
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
    QVERIFY(!w.canvas.isModified());
    // Read from the page and not from the board, so it proves that the new column was really
    // written.
    const QJsonArray stored = w.stored("Stage");
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).toObject().value("el-geo").toObject().value("column").toInt(), 1);
    QTest::qWait(300);
    QCOMPARE(saved.count(), 1);
}

// Going to another page writes a modified board into the page being left, before its elements are
// removed. Coming back then builds the same element from that record.
void TstDbvPageDisplay::otherPageSavesFirst()
{
    PageWorld w;
    w.show("Stage");
    w.add("Value - Display", 3, 3);
    w.canvas.markModified();
    QSignalSpy saved(w.project.data(), &DbvProject::pageSaved);
    w.show("Fly");
    QCOMPARE(saved.count(), 1);
    QCOMPARE(w.stored("Stage").size(), 1);
    QCOMPARE(w.project->loadedPageName(), QString("Fly"));
    QCOMPARE(w.canvas.layout()->elementCount(), 0);
    // Unmodified: not saved again on the way back.
    w.show("Stage");
    QCOMPARE(saved.count(), 1);
    QCOMPARE(w.canvas.layout()->elementCount(), 1);
}

void TstDbvPageDisplay::picker_data()
{
    QTest::addColumn<int>("filter");
    // The lists are compared including their order, which is alphabetical; that puts the probe
    // second, after the other plot.
    QTest::addColumn<QStringList>("names");
    const QStringList every{"Plot - Graphs Y=f(t)",     kProbe,
                            "State - Display",          "Value - Display",
                            "Value - Gauge Horizontal", "Value - Gauge Radial",
                            "Value - Gauge Vertical"};
    QTest::newRow("every kind") << 0 << every;
    QTest::newRow("single values and plots") << 2 << every;
    // The probe is registered with type 3, so this filter keeps it beside the built-in plot.
    QTest::newRow("plots") << 3 << QStringList{"Plot - Graphs Y=f(t)", kProbe};
    QTest::newRow("no such kind") << 5 << QStringList{};
}

void TstDbvPageDisplay::picker()
{
    QFETCH(int, filter);
    QFETCH(QStringList, names);
    ElementPickerWidget picker(nullptr, filter);
    QCOMPARE(picker.elementNames(), names);
    QSignalSpy doubleClicked(&picker, &ElementPickerWidget::elementDoubleClicked);
    QVERIFY(picker.selectedElement().isEmpty());
    // An empty list has no row to select and no item to click.
    if (names.isEmpty())
        return;
    picker.list()->setCurrentRow(names.size() - 1);
    QCOMPARE(picker.selectedElement(), names.last());
    // The list's signal is emitted directly, so no window has to be shown and no item position
    // worked out to test that the picker passes it on.
    emit picker.list()->itemDoubleClicked(picker.list()->item(0));
    QCOMPARE(doubleClicked.count(), 1);
}

// The number of dropped parameters decides what the dialog offers: one parameter fits every kind,
// two only the plots. An empty choice stands for a cancelled dialog.
void TstDbvPageDisplay::dataParameterDrop_data()
{
    QTest::addColumn<int>("parameters");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("offered");
    const QStringList every{"Plot - Graphs Y=f(t)",     kProbe,
                            "State - Display",          "Value - Display",
                            "Value - Gauge Horizontal", "Value - Gauge Radial",
                            "Value - Gauge Vertical"};
    QTest::newRow("one parameter") << 1 << "Value - Display" << every;
    QTest::newRow("two parameters") << 2 << kProbe << QStringList{"Plot - Graphs Y=f(t)", kProbe};
    QTest::newRow("cancelled") << 1 << "" << every;
}

void TstDbvPageDisplay::dataParameterDrop()
{
    QFETCH(int, parameters);
    QFETCH(QString, choice);
    QFETCH(QStringList, offered);
    PageWorld w;
    w.show("Stage");
    QList<QUuid> uuids{w.known->uuid(), w.other->uuid()};
    uuids = uuids.mid(0, parameters);
    // Has to exist before the drop, because the dialog opens and is answered inside that call.
    DialogAnswer answer(choice);
    const bool accepted = w.drop("dbv/dataparam", uuidList(uuids), cellCentre(6, 4));
    QVERIFY(answer.answered);
    QCOMPARE(answer.offered, offered);
    // A cancelled dialog must leave no trace: the drop is refused, no element stays behind and the
    // board is not marked for saving.
    if (choice.isEmpty()) {
        QVERIFY(!accepted);
        QCOMPARE(w.canvas.layout()->elementCount(), 0);
        QVERIFY(!w.canvas.isModified());
        return;
    }
    QVERIFY(accepted);
    QVERIFY(w.canvas.isModified());
    QCOMPARE(w.canvas.layout()->elementCount(), 1);
    auto *element = qobject_cast<DbvDashboardElement *>(w.canvas.layout()->elementAt(0));
    QCOMPARE(element->elementName(), choice);
    // The element goes to the cell under the pointer, column 6 and row 4, and below it must hold
    // the parameters in the order of the drop.
    QCOMPARE(w.canvas.layout()->elementColumn(0), 6);
    QCOMPARE(w.canvas.layout()->elementRow(0), 4);
    QCOMPARE(element->parameterCount(), parameters);
    for (int i = 0; i < parameters; ++i)
        QCOMPARE(element->parameter(i)->uuid(), uuids.at(i));
}

// The probe at cell 2, 2 covers two columns and two rows, so both drops, at 2, 2 and at 3, 3, land
// on it. Parameters dropped on an element go to that element, and no dialog asks for a kind.
void TstDbvPageDisplay::dropOnElement()
{
    PageWorld w;
    w.show("Stage");
    auto *probe = dynamic_cast<ProbeElement *>(w.add(kProbe, 2, 2));
    const QUuid unknown = QUuid::createUuid();
    DialogAnswer answer(kProbe);
    // Only unknown parameters: accepted, nothing added, not modified.
    QVERIFY(w.drop("dbv/dataparam", uuidList({unknown}), cellCentre(2, 2)));
    QCOMPARE(probe->parameterCount(), 0);
    QVERIFY(!w.canvas.isModified());
    // A known one among them: added alone, modified.
    QVERIFY(w.drop("dbv/dataparam", uuidList({unknown, w.other->uuid()}), cellCentre(3, 3)));
    QCOMPARE(probe->parameterCount(), 1);
    QCOMPARE(probe->parameter(0)->uuid(), w.other->uuid());
    QVERIFY(w.canvas.isModified());
    QVERIFY(!answer.answered);
    QCOMPARE(w.canvas.layout()->elementCount(), 1);
}

// The pointer on the rim of an element: no element under it, but its cell
// is taken. The element made for the drop goes again.
void TstDbvPageDisplay::dropWithoutRoom()
{
    PageWorld w;
    w.show("Stage");
    QVERIFY(w.add(kProbe, 0, 0));
    // A guarded pointer, which turns null if the cleanup after the failed drop deletes the element
    // that was there before.
    QPointer<QCPLayoutElement> kept = w.canvas.layout()->elementAt(0);
    // A value display puts its texts on this layer. Comparing the number before and after finds
    // leftovers that the element count of the layout would not show.
    const int layerables = w.canvas.layer("main")->children().size();
    DialogAnswer answer("Value - Display");
    QVERIFY(!w.drop("dbv/dataparam", uuidList({w.known->uuid()}), QPoint(3, 3)));
    QVERIFY(answer.answered);
    QCOMPARE(w.canvas.layout()->elementCount(), 1);
    QVERIFY(kept);
    QCOMPARE(w.canvas.layout()->elementAt(0), kept.data());
    // No text of the deleted display is left on the board.
    QCOMPARE(w.canvas.layer("main")->children().size(), layerables);
    QVERIFY(!w.canvas.isModified());
}

void TstDbvPageDisplay::otherDrops()
{
    PageWorld w;
    w.show("Stage");
    // An element kind: placed by the layout.
    QVERIFY(w.drop("dbv/element", "Value - Display", cellCentre(10, 10)));
    QCOMPARE(w.canvas.layout()->elementCount(), 1);
    QVERIFY(w.canvas.isModified());
    // Saving clears the modified state, so the check after the next drop speaks for that drop
    // alone.
    w.canvas.savePage();
    // A shared configuration the project does not hold: accepted, nothing added.
    QByteArray config;
    QDataStream stream(&config, QIODevice::WriteOnly);
    stream << QString("Lift") << QString("main lift");
    QVERIFY(w.drop("dbv/paramconfig", config, cellCentre(10, 10)));
    // The board counts as modified here although the element got no parameter, unlike a drop of
    // unknown parameters, which leaves it unmodified.
    QVERIFY(w.canvas.isModified());
    QCOMPARE(qobject_cast<DbvDashboardElement *>(w.canvas.layout()->elementAt(0))->parameterCount(), 0);
    // Nothing under the pointer: refused.
    w.canvas.savePage();
    QVERIFY(!w.drop("dbv/paramconfig", config, cellCentre(20, 20)));
    QVERIFY(!w.canvas.isModified());
    // Alarm configurations: nothing.
    QVERIFY(!w.drop("dbv/alarmconfig", QByteArray(), cellCentre(20, 20)));
    QCOMPARE(w.canvas.layout()->elementCount(), 1);
}

// The project replaced under the board (a "dashboard" command): the same
// page again, the board's unsaved changes written into it first.
void TstDbvPageDisplay::projectReplaced()
{
    PageWorld w;
    w.show("Stage");
    w.add("Value - Display", 1, 1);
    // Saves although add did not mark the board as modified. The copy taken next has to contain
    // the element, or the board would come back empty after the replacement.
    w.canvas.savePage();
    const QJsonObject sent = w.project->toJson();

    // Unmodified: shown again from the new copy, nothing saved.
    QSignalSpy saved(w.project.data(), &DbvProject::pageSaved);
    w.project->fromJson(sent);
    QCOMPARE(w.project->loadedPageName(), QString("Stage"));
    QCOMPARE(w.canvas.layout()->elementCount(), 1);
    QCOMPARE(saved.count(), 0);

    // Modified here while another station saved another page.
    w.add("State - Display", 8, 8);
    w.canvas.markModified();
    // The incoming project is based on the older copy, so its "Stage" has one element while the
    // board has two. Both changes have to survive: two elements in "Stage" from here, and the mark
    // in "Fly" from the other side.
    QJsonObject theirs = sent;
    QJsonArray pages = theirs.value("pages").toArray();
    for (int i = 0; i < pages.size(); ++i) {
        QJsonObject page = pages.at(i).toObject();
        // Pages are found by the name inside their information, so the test does not depend on
        // their order in the array.
        if (page.value("page-info").toObject().value("global").toObject().value("name") == "Fly") {
            // The extra key only serves to recognise this version of the page later.
            page.insert("page-elements", QJsonObject{{"elements", QJsonArray{}}, {"by", "them"}});
            pages.replace(i, page);
        }
    }
    theirs.insert("pages", pages);
    w.project->fromJson(theirs);
    QCOMPARE(saved.count(), 1);
    QVERIFY(!w.canvas.isModified());
    QCOMPARE(w.project->loadedPageName(), QString("Stage"));
    QCOMPARE(w.canvas.layout()->elementCount(), 2);
    QCOMPARE(w.stored("Stage").size(), 2);
    QCOMPARE(w.project->page("Fly")->elementsJson().value("by").toString(), QString("them"));

    // A new project without that page: the placeholder.
    w.project->fromJson(QJsonObject{{"pages", QJsonArray{}}});
    QVERIFY(w.project->loadedPageName().isEmpty());
    QCOMPARE(w.canvas.layout()->elementCount(), 1);
    QVERIFY(w.canvas.dashboardElements().isEmpty());

    // While a dialog runs, the replacement waits for it.
    w.project->fromJson(sent);
    w.show("Stage");
    {
        // As long as the guard lives, the board keeps its elements, because a running dialog may
        // still refer to them. The project is already replaced by then, and hasDeferredWork
        // reports that the board has yet to follow. The braces end the guard before the last two
        // checks.
        DbvCanvas::ModalGuard guard(&w.canvas);
        w.project->fromJson(sent);
        QCOMPARE(w.canvas.layout()->elementCount(), 1);
        QVERIFY(w.canvas.hasDeferredWork());
    }
    QCOMPARE(w.project->loadedPageName(), QString("Stage"));
    QCOMPARE(w.canvas.layout()->elementCount(), 1);
}

// Creates the application object that widgets need and runs the slots. The class with Q_OBJECT is
// defined in a source file and not in a header, so the moc file has to be included after it.
QTEST_MAIN(TstDbvPageDisplay)
#include "tst_dbvpagedisplay.moc"
