// test-labels: gui
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvlayoutgrid.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/dbvplottime.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

QJsonObject element(const QString &name, int column, int row, int width, int height, const QString &label)
{
    return QJsonObject{
        {"name", name},
        {"el-geo", QJsonObject{{"column", column}, {"row", row}, {"width", width}, {"height", height}}},
        {"el-set", QJsonObject()},
        {"el-config",
         QJsonArray{QJsonObject{{"connected", false}, {"excl-config", QJsonObject{{"label", label}}}}}}};
}

// A show's dashboard as a show file holds it: one page of 24 x 16 cells
// whose single element is 8 x 8 cells, with a time plot, a radial gauge
// and a value display.
QJsonObject dashboard()
{
    const QJsonObject info{
        {"global",
         QJsonObject{{"name", "Hoist 3"}, {"description", "Position and load"}, {"background", ""}}},
        {"layout", QJsonObject{{"columns", 24},
                               {"rows", 16},
                               {"single-element-columns", 8},
                               {"single-element-rows", 8},
                               {"custom-size", false}}}};
    QJsonObject elements = info;
    elements.insert("elements", QJsonArray{element("Plot - Graphs Y=f(t)", 0, 0, 16, 8, "Hoist 3 Position"),
                                           element("Value - Gauge Radial", 16, 0, 8, 8, "Hoist 3 Load"),
                                           element("Value - Display", 0, 8, 8, 4, "Hoist 3 Position")});
    return QJsonObject{{"name", "Demo"},
                       {"pages", QJsonArray{QJsonObject{{"page-info", info}, {"page-elements", elements}}}}};
}

// The layout messages of QCustomPlot seen while a page is laid out.
QStringList g_layoutMessages;
QtMessageHandler g_previousHandler = nullptr;

void recordLayoutMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("QCPLayout")))
        g_layoutMessages.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The 3D demo's dashboard (its single element 4 x 4 cells).
QJsonObject demoDashboard()
{
    QFile file(TestEnv::sourceDir() + QStringLiteral("/resources/demo/demo3d.kx"));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("dashboard")).toObject();
}

} // namespace

// A page with a time plot shown on the dashboard canvas as the dashboard
// window shows it: loaded from the show's project (at the window's opening
// and again when another show is opened), the canvas laid out afterwards.
class TstDbvPlotPage : public QObject
{
    Q_OBJECT

    QSharedPointer<DbvDataManager> m_manager;
    QSharedPointer<DbvProject> m_project;
    QScopedPointer<DbvCanvas> m_canvas;

    DbvPlotTime *plot() const
    {
        return m_canvas->layout() ? qobject_cast<DbvPlotTime *>(m_canvas->layout()->elementAt(0)) : nullptr;
    }
    // The project read from a show (at the start or by File > Open); the
    // canvas reloads the page it shows once it is idle.
    bool loadShow(bool first, const QJsonObject &json = dashboard())
    {
        m_project->fromJson(json);
        if (first)
            m_project->requestPage(QStringLiteral("Hoist 3"));
        QCoreApplication::processEvents();
        m_canvas->replot(QCustomPlot::rpImmediateRefresh);
        m_canvas->replot(QCustomPlot::rpImmediateRefresh);
        return m_project->loadedPageName() == QLatin1String("Hoist 3") &&
               m_canvas->layout()->elementCount() == 3;
    }

private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    void init()
    {
        m_manager.reset(new DbvDataManager);
        m_project.reset(new DbvProject);
        m_canvas.reset(new DbvCanvas);
        m_canvas->initialize(m_manager, m_project);
        QObject::disconnect(m_manager.data(), &DbvDataManager::dataUpdated, m_canvas.data(), nullptr);
        m_canvas->resize(1200, 800);
        m_canvas->show();
    }

    void cleanup()
    {
        m_canvas.reset();
        m_project.reset();
        m_manager.reset();
    }

    // The legend is placed at the page's first showing and names its
    // curve in letters one can read (not a sliver that shows a dash).
    void legendNamesItsCurve()
    {
        QVERIFY(loadShow(true));
        QVERIFY(saveScreenshot(m_canvas.data(), QStringLiteral("dashboard_plot_page_legend")));
        DbvPlotTime *time = plot();
        QVERIFY(time);
        QVERIFY(time->legendLayout()->visible());
        QVERIFY2(time->legendLayout()->rect().width() >= 150,
                 qPrintable(QString::number(time->legendLayout()->rect().width())));
        auto *entry = qobject_cast<DbvValueDisplay *>(time->legendLayout()->elementAt(1));
        QVERIFY(entry);
        QCOMPARE(entry->headerText()->text(), QStringLiteral("Hoist 3 Position"));
        QVERIFY(entry->headerText()->realVisibility());
        QVERIFY2(entry->headerText()->rect().width() >= 100,
                 qPrintable(QString::number(entry->headerText()->rect().width())));
        QVERIFY2(entry->headerText()->pointSize() >= 6,
                 qPrintable(QString::number(entry->headerText()->pointSize())));
    }

    // Opening the show again (the page reloaded, with or without edits of
    // the canvas pending) shows the page as it was: its three elements, one
    // legend entry for the plot's one curve, the legend where it was; the
    // page keeps its three elements.
    void reopenedPageLooksTheSame_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("unchanged") << false;
        QTest::newRow("edited") << true;
    }
    void reopenedPageLooksTheSame()
    {
        QFETCH(bool, edited);
        QVERIFY(loadShow(true));
        const QRect legend = plot()->legendLayout()->rect();
        const bool legendShown = plot()->legendLayout()->visible();
        for (int again = 0; again < 2; ++again) {
            if (edited)
                m_canvas->markModified();
            QVERIFY(loadShow(false));
            QVERIFY(plot());
            QCOMPARE(plot()->parameterCount(), 1);
            QCOMPARE(plot()->legendLayout()->elementCount(), 3);
            QCOMPARE(plot()->legendLayout()->visible(), legendShown);
            QCOMPARE(plot()->legendLayout()->rect(), legend);
            const QJsonArray stored = m_project->page(QStringLiteral("Hoist 3"))
                                          ->elementsJson()
                                          .value(QStringLiteral("elements"))
                                          .toArray();
            QCOMPARE(stored.size(), 3);
        }
        QVERIFY(saveScreenshot(m_canvas.data(), QStringLiteral("dashboard_plot_page_reopened_") +
                                                    QString::fromLatin1(QTest::currentDataTag())));
    }

    // The page laid out on a canvas of any size, from the few pixels a
    // window's board has before its first resize to a full screen, gives
    // every inner layout sizes it can solve: QCustomPlot aborts none.
    void everySizeLaysOut_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QSize>("size");
        for (const bool demo : {false, true}) {
            const QString page = QLatin1String(demo ? "demo page, " : "page, ");
            QTest::newRow(qPrintable(page + "first size of a widget")) << demo << QSize(100, 30);
            QTest::newRow(qPrintable(page + "tiny")) << demo << QSize(24, 16);
            QTest::newRow(qPrintable(page + "small")) << demo << QSize(300, 200);
            QTest::newRow(qPrintable(page + "window")) << demo << QSize(820, 500);
            QTest::newRow(qPrintable(page + "screen")) << demo << QSize(1900, 1000);
        }
    }
    void everySizeLaysOut()
    {
        QFETCH(bool, demo);
        QFETCH(QSize, size);
        const QJsonObject json = demo ? demoDashboard() : dashboard();
        QVERIFY(!json.isEmpty());
        m_canvas->resize(size);
        g_layoutMessages.clear();
        g_previousHandler = qInstallMessageHandler(recordLayoutMessage);
        const bool loaded = loadShow(true, json);
        m_canvas->resize(size.width() / 2 + 1, size.height() / 2 + 1);
        m_canvas->replot(QCustomPlot::rpImmediateRefresh);
        m_canvas->resize(size);
        m_canvas->replot(QCustomPlot::rpImmediateRefresh);
        qInstallMessageHandler(g_previousHandler);
        QVERIFY(loaded);
        QVERIFY2(g_layoutMessages.isEmpty(), qPrintable(g_layoutMessages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TstDbvPlotPage)
#include "tst_dbvplotpage.moc"
