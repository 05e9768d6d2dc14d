// test-labels: gui
#include <QtTest>

#include "core/appproperties.h"
#include "core/ui/tablewidget.h"
#include "core/windowconfig.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Builds the nested form in which a table's settings are stored. widths("t", {100, 50}) gives
// {"t": {"column-width": [100, 50]}}.
QJsonObject widths(const QString &table, const QJsonArray &values)
{
    return QJsonObject{{table, QJsonObject{{"column-width", values}}}};
}
} // namespace

// Column widths of the named tables and their debounced saving.
class TableWidgetTest : public QObject
{
    Q_OBJECT
private slots:
    void reportsAreSavedOnceAfterTheLast()
    {
        WindowConfig config;
        QSignalSpy saves(&config, &WindowConfig::saveTableProperty);
        config.tablePropertyUpdate("device-table", QJsonObject{{"column-width", QJsonArray{1, 2}}});
        // A later report for the same table replaces the earlier one, so 3, 4 is what the save
        // must hold.
        config.tablePropertyUpdate("device-table", QJsonObject{{"column-width", QJsonArray{3, 4}}});
        config.tablePropertyUpdate("io-cue-table", QJsonObject{{"column-width", QJsonArray{5}}});
        // wait() returns at the first save made while it runs. A save made straight from a report
        // would already sit in the spy and push the count past 1.
        QVERIFY(saves.wait(3 * WindowConfig::SaveDelayMs));
        QCOMPARE(saves.count(), 1);
        // The signal carries the settings of both tables in one object, so a single save covers
        // them.
        const QJsonObject saved = saves.at(0).at(0).toJsonObject();
        QCOMPARE(saved.value("device-table").toObject().value("column-width").toArray(), QJsonArray({3, 4}));
        QCOMPARE(saved.value("io-cue-table").toObject().value("column-width").toArray(), QJsonArray({5}));
    }

    void pendingReportIsWrittenAtShutDown()
    {
        // Cleared first, so that the widths read back below cannot stem from earlier contents.
        AppProperties::appSettings().clear();
        {
            // No event loop runs inside this block, so the delayed save cannot fire there. The
            // report must be written by the time settings is destroyed.
            AppProperties settings;
            settings.windowConfig()->tablePropertyUpdate("link-table",
                                                         QJsonObject{{"column-width", QJsonArray{42}}});
        }
        // The settings are one JSON text under a single key. A missing value would parse to an
        // empty object and fail the comparison.
        const QJsonObject stored =
            QJsonDocument::fromJson(
                AppProperties::appSettings().value("appsettings/default").toString().toUtf8())
                .object();
        QCOMPARE(
            stored.value("window-config").toObject().value("link-table").toObject().value("column-width"),
            QJsonValue(QJsonArray{42}));
        // A second instance shows that the stored text is also read back, not just written.
        AppProperties reread;
        QCOMPARE(
            reread.windowConfig()->tableProperties().value("link-table").toObject().value("column-width"),
            QJsonValue(QJsonArray{42}));
    }

    void savedWidthsAreApplied_data()
    {
        QTest::addColumn<QJsonObject>("saved");
        // "applied" holds the sizes of the two columns afterwards, "known" what columnWidths()
        // returns. The latter may be longer or shorter than the column count.
        QTest::addColumn<QList<int>>("applied");
        QTest::addColumn<QList<int>>("known");
        // The third width has no column to go to, yet it stays in the known list.
        QTest::newRow("longer list") << widths("t", {100, 50, 70}) << QList<int>{100, 50}
                                     << QList<int>{100, 50, 70};
        QTest::newRow("shorter list") << widths("t", {100}) << QList<int>{100, 33} << QList<int>{100};
        // 0 is no width: the column keeps its own.
        QTest::newRow("not a number") << widths("t", {"x", 60}) << QList<int>{33, 60} << QList<int>{0, 60};
        // A number far beyond int and a negative one both count as 0, so both columns stay at 33.
        QTest::newRow("absurd") << widths("t", {1e12, -5}) << QList<int>{33, 33} << QList<int>{0, 0};
        QTest::newRow("zero") << widths("t", {0, 60}) << QList<int>{33, 60} << QList<int>{0, 60};
        // A "column-width" that is no array leaves the known list empty.
        QTest::newRow("no array") << QJsonObject{{"t", QJsonObject{{"column-width", 5}}}}
                                  << QList<int>{33, 33} << QList<int>{};
        QTest::newRow("other table") << widths("u", {100}) << QList<int>{33, 33} << QList<int>{};
    }
    void savedWidthsAreApplied()
    {
        QFETCH(QJsonObject, saved);
        QFETCH(QList<int>, applied);
        QFETCH(QList<int>, known);
        TableWidget table("t");
        table.setColumnCount(2);
        // A minimum of 0 keeps the style's own minimum from interfering with narrow sections.
        table.horizontalHeader()->setMinimumSectionSize(0);
        table.horizontalHeader()->resizeSection(0, 33);
        table.horizontalHeader()->resizeSection(1, 33);
        WindowConfig config;
        // Connected after the columns got their 33, so those starting widths do not reach the
        // configuration as a report.
        TableWidget::connectWindowConfig(&table, &config);
        QSignalSpy reports(&table, &TableWidget::tablePropertyUpdate);
        config.setTableProperties(saved);
        QCOMPARE(table.horizontalHeader()->sectionSize(0), applied.at(0));
        QCOMPARE(table.horizontalHeader()->sectionSize(1), applied.at(1));
        QCOMPARE(table.columnWidths(), known);
        QCOMPARE(reports.count(), 0); // applying reports nothing
        // If applied widths came back as a report, handing out settings would schedule a save of
        // the same settings.
        QVERIFY(!config.isSavePending());
    }

    void resizeReportsEveryColumn()
    {
        // Declared before the table, so it is destroyed after it.
        WindowConfig config;
        TableWidget table("device-table", nullptr, &config);
        table.setColumnCount(3);
        // Different widths, 80, 81 and 82, make a mixed-up column order show in the comparison.
        for (int c = 0; c < 3; ++c)
            table.horizontalHeader()->resizeSection(c, 80 + c);
        QSignalSpy reports(&table, &TableWidget::tablePropertyUpdate);
        table.horizontalHeader()->resizeSection(1, 140);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.at(0).at(0).toString(), QString("device-table"));
        QCOMPARE(reports.at(0).at(1).toJsonObject().value("column-width").toArray(),
                 QJsonArray({80, 140, 82}));
        // The report reached the configuration through the constructor argument alone, with no
        // connectWindowConfig call here.
        QVERIFY(config.isSavePending());
        QCOMPARE(config.tableProperties().value("device-table").toObject().value("column-width").toArray(),
                 QJsonArray({80, 140, 82}));
    }

    // Two tables of one name, one of them hiding a column (as the compact
    // viewers do): the hidden column is never reported at 0, so the other
    // table keeps it when the configuration is handed out again (a show
    // opened, a login), and it comes back at its width when shown.
    void hiddenColumnKeepsItsWidth()
    {
        WindowConfig config;
        TableWidget full("device-table", nullptr, &config);
        TableWidget compact("device-table", nullptr, &config);
        for (TableWidget *table : {&full, &compact}) {
            table->setColumnCount(3);
            for (int c = 0; c < 3; ++c)
                table->horizontalHeader()->resizeSection(c, 80 + c);
        }
        QSignalSpy reports(&compact, &TableWidget::tablePropertyUpdate);
        compact.setColumnHidden(2, true);
        QCOMPARE(reports.count(), 0); // hiding is no resize by the user
        compact.horizontalHeader()->resizeSection(0, 140);
        QCOMPARE(reports.count(), 1);
        // The header gives a hidden section the size 0, so the 82 must come from the width the
        // table remembers.
        QCOMPARE(config.tableProperties().value("device-table").toObject().value("column-width").toArray(),
                 QJsonArray({140, 81, 82}));
        // Hands the stored widths out again to both tables. The full one takes the 140 set in the
        // compact one and keeps its third column.
        config.setTableProperties(config.tableProperties());
        QCOMPARE(full.horizontalHeader()->sectionSize(0), 140);
        QCOMPARE(full.horizontalHeader()->sectionSize(2), 82);
        compact.setColumnHidden(2, false);
        QCOMPARE(compact.horizontalHeader()->sectionSize(2), 82);
    }
};

// Widgets need a full application object, which the guiless variant would not create.
QTEST_MAIN(TableWidgetTest)
#include "tst_tablewidget.moc"
