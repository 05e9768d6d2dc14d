// test-labels: gui
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include "app/ui/commandlogtable.h"
#include "app/ui/internallogtable.h"
#include "app/ui/logswidget.h"
#include "framework/screenshot.h"
#include "show/logger.h"

// The log viewers over a real logger.
namespace {

Logger::Options optionsIn(const QString &folder)
{
    Logger::Options options;
    options.dataFolder = folder;
    // Without timers the logger does nothing on its own, so the records are those that a case adds
    // plus any the logger writes for itself.
    options.startTimers = false;
    return options;
}

// Reads the record ids from the vertical header, where each row keeps its id under Qt::UserRole. A
// row without a header item would give a null pointer here, so the tables must set one for every
// row.
QList<quint64> idsOf(const QTableWidget *table)
{
    QList<quint64> ids;
    for (int row = 0; row < table->rowCount(); ++row)
        ids << table->verticalHeaderItem(row)->data(Qt::UserRole).toULongLong();
    return ids;
}

// Ids newest first, one apart, as a reload must show them.
bool consecutiveNewestFirst(const QList<quint64> &ids)
{
    // For 149, 148, 147 each older id plus one equals its newer neighbour; for 149, 147 the sum is
    // 148 and the run is broken. Adding to the older id avoids the unsigned wrap that subtracting
    // from 0 would cause. Empty and single-entry lists pass, so callers check the row count
    // separately where it matters.
    for (int i = 1; i < ids.size(); ++i) {
        if (ids.at(i) + 1 != ids.at(i - 1))
            return false;
    }
    return true;
}

} // namespace

class LogsWidgetTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void newestRecordsNewestFirst_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("rows");
        // The table shows at most 101 records: 150 lies above that limit, 101 exactly on it and 5
        // below it.
        QTest::newRow("150") << 150 << 101;
        QTest::newRow("101") << 101 << 101;
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("none") << 0 << 0;
    }

    void newestRecordsNewestFirst()
    {
        QFETCH(int, records);
        QFETCH(int, rows);
        Logger logger(nullptr, nullptr, nullptr, optionsIn(m_dir.path()));
        for (int i = 0; i < records; ++i)
            logger.addCommandLog("Op", "rigger", "cue", "go", QString("data %1").arg(i));
        LogsWidget page;
        // Binding the logger already fills the tables; no click on the refresh button is needed
        // for the first view.
        page.setLogger(&logger);
        CommandLogTable *table = page.commandTable();
        QCOMPARE(table->rowCount(), rows);
        QCOMPARE(table->columnCount(), 5);
        // With no rows, first() and last() have no element and item(0, 1) is null, so the checks
        // below apply only to a filled table.
        if (rows == 0)
            return;
        const QList<quint64> ids = idsOf(table);
        // Ids count from 0 in each new logger. With 150 records the newest is 149 and the last one
        // shown is 150 - 101 = 49.
        QCOMPARE(ids.first(), quint64(records - 1));
        QCOMPARE(ids.last(), quint64(records - rows));
        QVERIFY(consecutiveNewestFirst(ids));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Op"));
        QCOMPARE(table->item(0, 4)->text(), QString("data %1").arg(records - 1));
        QVERIFY(QTime::fromString(table->item(0, 0)->text(), "HH:mm:ss").isValid());
        QCOMPARE(table->rowForRecord(quint64(records - 1)), 0);
        QCOMPARE(table->rowForRecord(quint64(records + 7)), -1);
    }

    void refreshOnlyOnRequest()
    {
        Logger logger(nullptr, nullptr, nullptr, optionsIn(m_dir.path()));
        logger.addCommandLog("Op", "rigger", "cue", "go", "first");
        logger.processLog("Engine", "Show", "started");
        LogsWidget page;
        page.setLogger(&logger);
        QCOMPARE(page.windowTitle(), QStringLiteral("Logs"));
        // Remembered instead of assumed to be 1, so the later checks rest only on the difference
        // and hold even if the logger writes entries of its own.
        const int internalRows = page.internalTable()->rowCount();
        QVERIFY(internalRows >= 1);

        logger.addCommandLog("Op", "rigger", "cue", "go", "second");
        logger.processLog("Engine", "Show", "ready");
        QCOMPARE(page.commandTable()->rowCount(), 1);
        QCOMPARE(page.internalTable()->rowCount(), internalRows);

        QTest::mouseClick(page.findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        QCOMPARE(page.commandTable()->rowCount(), 2);
        QCOMPARE(page.commandTable()->item(0, 4)->text(), QStringLiteral("second"));
        QCOMPARE(page.internalTable()->rowCount(), internalRows + 1);
        QCOMPARE(page.internalTable()->item(0, 1)->text(), QStringLiteral("Engine"));
        QCOMPARE(page.internalTable()->item(0, 3)->text(), QStringLiteral("ready"));

        // Double-clicking a cell opens no editor.
        CommandLogTable *table = page.commandTable();
        page.show();
        // The cell's position is taken from the laid-out table, so the window has to be on screen
        // before the double click is aimed.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!(table->item(0, 4)->flags() & Qt::ItemIsEditable));
        const QRect cell = table->visualItemRect(table->item(0, 1));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        // Item views create their cell editors as children of the viewport, so a line edit found
        // there would mean that editing had started.
        QVERIFY(!table->viewport()->findChild<QLineEdit *>());
        QVERIFY(saveScreenshot(&page, "logs_page"));
    }

    // The logger appends in its worker thread while the page reloads: every
    // reload shows a consistent newest-first run.
    void reloadWhileTheWorkerAppends()
    {
        QThread worker;
        // Created without a parent, because a QObject that has one cannot be moved to another
        // thread.
        auto *logger = new Logger(nullptr, nullptr, nullptr, optionsIn(m_dir.path()));
        logger->moveToThread(&worker);
        // The logger belongs to the worker thread, so it is deleted there as the thread finishes,
        // not from the GUI thread.
        connect(&worker, &QThread::finished, logger, &QObject::deleteLater);
        QAtomicInt stop(0);
        QAtomicInt appended(0);
        worker.start();
        // The logger lives in the worker, so this call is queued and returns at once while the
        // loop runs over there. The lambda uses the two counters and the pointer by reference, so
        // they must outlive it; wait() at the end sees to that.
        QMetaObject::invokeMethod(logger, [&] {
            // The cap bounds the number of records however slowly the reloads run.
            while (!stop.loadAcquire() && appended.loadAcquire() < 200000) {
                logger->addCommandLog("Op", "rigger", "cue", "go", QStringLiteral("x"));
                logger->processLog("A", "B", QStringLiteral("y"));
                appended.fetchAndAddOrdered(1);
            }
        });
        LogsWidget page;
        page.setLogger(logger);
        for (int i = 0; i < 200; ++i) {
            page.on_pushButton_clicked();
            const QList<quint64> ids = idsOf(page.commandTable());
            // Only an upper bound can be checked here, since early reloads may come before the
            // worker has appended much or anything.
            QVERIFY(ids.size() <= CommandLogTable::ShownRecords);
            QVERIFY(consecutiveNewestFirst(ids));
            QVERIFY(consecutiveNewestFirst(idsOf(page.internalTable())));
        }
        // The counter is raised after both log calls, so a value above 101 means that at least 102
        // command records exist and the next reload must fill the table.
        QTRY_VERIFY_WITH_TIMEOUT(appended.loadAcquire() > 101, 30000);
        page.on_pushButton_clicked();
        QCOMPARE(page.commandTable()->rowCount(), CommandLogTable::ShownRecords);
        // Has to come before quit(): the appending loop occupies the worker's event loop, which
        // can end only once the lambda has returned.
        stop.storeRelease(1);
        worker.quit();
        QVERIFY(worker.wait(60000));
    }

private:
    // Shared by all cases and removed, with the logs in it, when the test object is destroyed.
    QTemporaryDir m_dir;
};

QTEST_MAIN(LogsWidgetTest)
#include "tst_logswidget.moc"
