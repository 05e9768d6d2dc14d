#include <QtTest>

#include "show/logfilewriter.h"
#include "show/logger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

// The writer thread of the log files: complete rows, in order, and nothing
// left behind at a clean stop.
namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

LogFileWriter::Row row(quint64 number, const QStringList &fields, const QTime &time = QTime(9, 5, 7))
{
    LogFileWriter::Row row{number, time, {}, qMin(int(fields.size()), LogFileWriter::MaxFields)};
    for (int i = 0; i < row.fieldCount; ++i)
        row.fields[size_t(i)] = fields.at(i);
    return row;
}

int g_warnings = 0;
void countWarnings(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type == QtWarningMsg)
        ++g_warnings;
}

} // namespace

class LogFileWriterTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    // Threads queue rows for two files (the second also copied to a third)
    // while the writer writes; the writer is destroyed without a flush.
    // Every row is in its files whole, each thread's rows in their order.
    void severalThreadsCompleteInOrder_data()
    {
        QTest::addColumn<int>("intervalMs");
        QTest::newRow("writes during the run") << 1;
        QTest::newRow("the production period") << int(LogFileWriter::WriteIntervalMs);
        QTest::newRow("only the stop writes") << 3600000;
    }

    void severalThreadsCompleteInOrder()
    {
        QFETCH(int, intervalMs);
        constexpr int kThreads = 4;
        constexpr int kRows = 3000;
        const QString first = m_dir->filePath("first.csv");
        const QString second = m_dir->filePath("second.csv");
        const QString copy = m_dir->filePath("copy.csv");
        {
            LogFileWriter writer(intervalMs);
            std::vector<std::unique_ptr<QThread>> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back(QThread::create([&writer, &first, &second, &copy, t] {
                    for (int i = 0; i < kRows; ++i) {
                        // Quoting, a line break and text beyond Latin-1 in
                        // the rows, so a torn or reordered write shows.
                        const QStringList fields{
                            QString::number(t), QString::number(i),
                            QStringLiteral("Is Active: [%1u 0u/s] (\"A\", B\nC) Bühne").arg(i)};
                        if (t % 2 == 0)
                            writer.append(first, QString(), row(quint64(t * kRows + i), fields));
                        else
                            writer.append(second, copy, row(quint64(t * kRows + i), fields));
                    }
                }));
                threads.back()->start();
            }
            for (auto &thread : threads)
                QVERIFY(thread->wait(60000));
        }
        QCOMPARE(readAll(copy), readAll(second));
        for (const QString &path : {first, second}) {
            const QList<QStringList> rows = Logger::readCsv(readAll(path));
            QCOMPARE(rows.size(), kThreads / 2 * kRows);
            QMap<int, int> next;
            for (const QStringList &fields : rows) {
                QCOMPARE(fields.size(), 5);
                const int t = fields.at(2).toInt();
                const int i = fields.at(3).toInt();
                QCOMPARE(i, next.value(t));
                next[t] = i + 1;
                QCOMPARE(fields.at(0), QString::number(t * kRows + i));
                QCOMPARE(fields.at(1), QStringLiteral("09:05:07"));
                QCOMPARE(fields.at(4), QStringLiteral("Is Active: [%1u 0u/s] (\"A\", B\nC) Bühne").arg(i));
            }
            QCOMPARE(next.size(), kThreads / 2);
        }
    }

    // Without a flush a row reaches its file within the period; a flush
    // writes at once.
    void writtenWithinThePeriodOrAtAFlush()
    {
        const QString path = m_dir->filePath("log.csv");
        LogFileWriter writer;
        writer.append(path, QString(), row(1, {"a"}));
        QTRY_COMPARE_WITH_TIMEOUT(readAll(path), QByteArray("1,09:05:07,a\n"), 10000);

        LogFileWriter slow(3600000);
        slow.append(path, QString(), row(2, {"b"}));
        slow.append(path, QString(), row(3, {"c"}));
        slow.flush();
        QCOMPARE(readAll(path), QByteArray("1,09:05:07,a\n2,09:05:07,b\n3,09:05:07,c\n"));
    }

    void rowText_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("text");
        QTest::newRow("midnight") << QTime(0, 0) << QStringList{"Log APP", "", "x"}
                                  << "7,00:00:00,Log APP,,x\n";
        QTest::newRow("last second") << QTime(23, 59, 59, 999) << QStringList{"a"} << "7,23:59:59,a\n";
        QTest::newRow("quoted") << QTime(12, 3, 4) << QStringList{"a,b", "say \"hi\""}
                                << "7,12:03:04,\"a,b\",\"say \"\"hi\"\"\"\n";
        QTest::newRow("compact JSON") << QTime(10, 20, 30) << QStringList{"{\"uuid\":\"u\",\"position\":5}"}
                                      << "7,10:20:30,\"{\"\"uuid\"\":\"\"u\"\",\"\"position\"\":5}\"\n";
    }

    // The same text as the log rows always had: Qt's HH:mm:ss and csvRow.
    void rowText()
    {
        QFETCH(QTime, time);
        QFETCH(QStringList, fields);
        QFETCH(QString, text);
        const QString written = LogFileWriter::rowText(row(7, fields, time));
        QCOMPARE(written, text);
        QCOMPARE(written,
                 Logger::csvRow(QStringList{"7", time.toString("HH:mm:ss")} + fields) + QLatin1Char('\n'));
    }

    // A file that cannot be written is reported once; the other files of
    // the same batch are written.
    void unwritableFileReportedOnce()
    {
        const QString good = m_dir->filePath("good.csv");
        const QString bad = m_dir->filePath("missing/folder/bad.csv");
        g_warnings = 0;
        const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
        {
            LogFileWriter writer(3600000);
            writer.append(bad, good, row(1, {"a"}));
            writer.flush();
            writer.append(bad, good, row(2, {"b"}));
        }
        qInstallMessageHandler(previous);
        QCOMPARE(g_warnings, 1);
        QCOMPARE(readAll(good), QByteArray("1,09:05:07,a\n2,09:05:07,b\n"));
        QVERIFY(!QFile::exists(bad));
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(LogFileWriterTest)
#include "tst_logfilewriter.moc"
