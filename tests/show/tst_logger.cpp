/*
 * Drives the command and internal CSV logs of Logger and reads the files back with Logger::readCsv
 * to compare them row by row. For each test init() makes a fresh temporary folder, and the test
 * builds a Logger on it with the timers off. Added rows are queued at first, so a file is read
 * after flushLogFiles() or saveInternalLog(), or once the logger is gone. The internal rows also
 * reach their file unasked after a while, which one test waits for. The records in memory are
 * checked beside the files, as they are limited and the files are not.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "show/logger.h"
#include "show/showdata.h"

// The command and internal CSV logs.
namespace {

// A file that cannot be opened reads as empty, so a missing log shows up as a failed comparison of
// its rows.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// With startTimers off a test decides itself when the save and the size check run; the writer of
// the internal rows still works by itself.
Logger::Options optionsIn(const QString &folder)
{
    Logger::Options options;
    options.dataFolder = folder;
    options.startTimers = false;
    return options;
}

// The index numbers in the tests rest on this order: 0 number, 1 time, 2 user, 3 access, 4 group,
// 5 command, 6 data.
const QStringList kCommandHeader{"UUID", "Time", "User", "Access", "Group", "Command", "Data"};
const QStringList kInternalHeader{"UUID", "Time", "From", "To", "Data"};

} // namespace

class LoggerTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this before each test function and again for each data row, so row and file
    // counts start from nothing. Replacing the pointer deletes the former folder with its logs.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void commandLogHeaderAndRow()
    {
        Logger logger(nullptr, nullptr, nullptr, optionsIn(m_dir->path()));
        QSignalSpy spy(&logger, &Logger::newCommandLog);
        QVERIFY(logger.commandLogPath().startsWith(m_dir->path() + "/logs/BRX_command_log_"));
        QVERIFY(logger.commandLogPath().endsWith(".csv"));
        QVERIFY(logger.commandLogCopyPath().isEmpty());

        // The commas and quotes in this text force the writer to quote the field and double its
        // quotes; otherwise it would spill over into further columns.
        const QString data = "{\"device\":\"AAAA\",\"zone\":\"Stage, left \\\"A\\\"\"}";
        logger.addCommandLog("Op", "rigger", Logger::commandGroup("zone-add-device"),
                             Logger::commandAction("zone-add-device"), data);
        logger.flushLogFiles();

        const QByteArray text = readAll(logger.commandLogPath());
        // Checked on the raw bytes, as readCsv accepts CRLF as well and would not show a changed
        // line end.
        QVERIFY(text.startsWith("UUID,Time,User,Access,Group,Command,Data\n"));
        const QList<QStringList> rows = Logger::readCsv(text);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0), kCommandHeader);
        const QStringList row = rows.at(1);
        QCOMPARE(row.size(), 7);
        QCOMPARE(row.at(0), QStringLiteral("0"));
        QVERIFY(QTime::fromString(row.at(1), "HH:mm:ss").isValid());
        QCOMPARE(row.mid(2), (QStringList{"Op", "rigger", "zone", "add device", data}));

        QCOMPARE(spy.count(), 1);
        // The signal hands over a pointer to the very record that commandRecords() lists, so the
        // last comparison is one of addresses.
        auto *record = spy.at(0).at(0).value<Logger::CommandLogRecord *>();
        QCOMPARE(record->number, quint64(0));
        QCOMPARE(record->command, QStringLiteral("add device"));
        QCOMPARE(logger.commandRecords(), QList<Logger::CommandLogRecord *>{record});
    }

    void defaultServer()
    {
        // The shipped configuration names 127.0.0.1; production uses port 8086.
        Logger::Options options = optionsIn(m_dir->path());
        QCOMPARE(options.defaultServerPort, quint16(8086));
        Logger logger(nullptr, nullptr, nullptr, options);
        QCOMPARE(logger.defaultServerUrl(), QUrl("http://127.0.0.1:8086/write?db=brx"));
        QCOMPARE(logger.defaultUploadInterval(), 30000);
        QCOMPARE(logger.customUploadInterval(), 5000);
    }

    void commandGroupAndAction_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("action");
        QTest::newRow("zone-add-device") << "zone-add-device"
                                         << "zone"
                                         << "add device";
        QTest::newRow("no hyphen") << "newshow"
                                   << "newshow"
                                   << "";
        // The split is at the first hyphen only, and the hyphens after it turn into blanks: what
        // is left here is -stop, which becomes a blank and stop.
        QTest::newRow("two hyphens in a row") << "device--stop"
                                              << "device"
                                              << " stop";
        QTest::newRow("leading hyphen") << "-x"
                                        << ""
                                        << "x";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void commandGroupAndAction()
    {
        QFETCH(QString, command);
        QFETCH(QString, group);
        QFETCH(QString, action);
        QCOMPARE(Logger::commandGroup(command), group);
        QCOMPARE(Logger::commandAction(command), action);
    }

    // No user name, command or data text can add a row or a column.
    void csvRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Op";
        QTest::newRow("empty") << "";
        QTest::newRow("comma") << "a,b";
        QTest::newRow("quotes") << "say \"hi\"";
        QTest::newRow("only a quote") << "\"";
        QTest::newRow("line feed") << "one\ntwo";
        QTest::newRow("carriage return") << "one\r\ntwo\r";
        // Unquoted, this text would end its own row early and add a second one that looks like a
        // command of another user.
        QTest::newRow("forged row") << "Eve,administrator\n99,00:00:00,Mallory,designer,zone,add device,{}";
        QTest::newRow("blanks kept") << "  padded  ";
        QTest::newRow("utf-8") << "Bühne ☂";
    }

    void csvRoundTrip()
    {
        QFETCH(QString, text);
        Logger logger(nullptr, nullptr, nullptr, optionsIn(m_dir->path()));
        // The text goes into user, group, command and data at once, so the quoting is tried in the
        // middle of a row and in its last field.
        logger.addCommandLog(text, "designer", text, text, text);
        logger.flushLogFiles();
        const QList<QStringList> rows = Logger::readCsv(readAll(logger.commandLogPath()));
        // Header and one row: a line break in the text that was taken for a row end would raise
        // this count.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).size(), 7);
        QCOMPARE(rows.at(1).at(2), text);
        QCOMPARE(rows.at(1).at(4), text);
        QCOMPARE(rows.at(1).at(6), text);
    }

    void readCsvForms()
    {
        // CRLF line ends, a doubled quote, a quoted line break, a last row
        // without a line end, and an empty last field.
        const QByteArray text = "a,b\r\n\"x\"\"y\",\"1\n2\"\r\nlast,";
        const QList<QStringList> rows = Logger::readCsv(text);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0), (QStringList{"a", "b"}));
        QCOMPARE(rows.at(1), (QStringList{"x\"y", "1\n2"}));
        QCOMPARE(rows.at(2), (QStringList{"last", ""}));
        // Empty input gives no row at all, not one row with an empty field.
        QVERIFY(Logger::readCsv(QByteArray()).isEmpty());
    }

    // Internal rows reach the file by themselves within the writer's
    // period, without waiting for the save timer.
    void internalLogWrittenWithoutASave()
    {
        // The logger is built on this show and records what its log signal carries, so the emit
        // below needs no call to the logger.
        ShowData show(ShowData::FrontEnd, QUuid());
        Logger logger(&show, nullptr, nullptr, optionsIn(m_dir->path()));
        QSignalSpy spy(&logger, &Logger::newInternalLog);
        emit show.log("Device: Hoist 1", "KX-NET", "Reference, done");
        logger.addCommandLog("Op", "rigger", "device", "stop", "{}");

        const QList<Logger::InternalLogRecord *> records = logger.internalRecords();
        // The first record is the start message the logger adds about itself during construction.
        // The spy came later, which is why it counts one signal for two records.
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0)->number, quint64(0));
        QCOMPARE(records.at(0)->from, QStringLiteral("Log APP"));
        QCOMPARE(records.at(0)->data, QStringLiteral("Log App starting. App Version 1.5.25"));
        QCOMPARE(records.at(1)->number, quint64(1));
        QCOMPARE(spy.count(), 1);
        // Counted apart from the commands.
        QCOMPARE(logger.commandRecords().at(0)->number, quint64(0));

        // Three rows are the header, the start message and the emitted row. The macro runs the
        // event loop while it waits and reads the file anew at each try.
        QTRY_COMPARE_WITH_TIMEOUT(Logger::readCsv(readAll(logger.internalLogPath())).size(), 3, 10000);
        const QByteArray saved = readAll(logger.internalLogPath());
        const QList<QStringList> rows = Logger::readCsv(saved);
        QCOMPARE(rows.at(2).mid(2), (QStringList{"Device: Hoist 1", "KX-NET", "Reference, done"}));
        QCOMPARE(rows.at(2).at(1), records.at(1)->time.toString("HH:mm:ss"));
        // Nothing new: a save writes nothing.
        logger.saveInternalLog();
        logger.flushLogFiles();
        QCOMPARE(readAll(logger.internalLogPath()), saved);
    }

    void pendingInternalRowsWrittenAtStop()
    {
        // The path is taken out of the inner block, because the file is read only after the logger
        // there is destroyed and has written its waiting rows.
        QString path;
        {
            Logger logger(nullptr, nullptr, nullptr, optionsIn(m_dir->path()));
            logger.processLog("Server slot", QString(), "Client machine disconnected");
            path = logger.internalLogPath();
        }
        const QList<QStringList> rows = Logger::readCsv(readAll(path));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(2).at(4), QStringLiteral("Client machine disconnected"));
    }

    void copiesInTheLogFolder()
    {
        Logger logger(nullptr, nullptr, nullptr, optionsIn(m_dir->path()));
        const QString folder = m_dir->path() + "/user/Logs/";
        QVERIFY(QDir().mkpath(folder));
        logger.setLogPath(folder);
        QCOMPARE(logger.logPath(), folder);
        logger.newCommandLogFile();
        logger.newInternalLogFile();
        QVERIFY(logger.commandLogCopyPath().startsWith(folder + "BRX_command_log_"));
        QVERIFY(logger.internalLogCopyPath().startsWith(folder + "BRX_internal_log_"));

        logger.addCommandLog("Op", "rigger", "device", "stop", "{}");
        logger.processLog("From", "To", "event");
        logger.saveInternalLog();
        logger.flushLogFiles();
        QCOMPARE(readAll(logger.commandLogCopyPath()), readAll(logger.commandLogPath()));
        QCOMPARE(readAll(logger.internalLogCopyPath()), readAll(logger.internalLogPath()));
        // Two unreadable files would also compare equal as empty arrays; the row count rules that
        // out.
        QCOMPARE(Logger::readCsv(readAll(logger.commandLogCopyPath())).size(), 2);
    }

    // A new file started within the same second never empties the last one.
    void newFileKeepsEarlierRows()
    {
        Logger logger(nullptr, nullptr, nullptr, optionsIn(m_dir->path()));
        logger.addCommandLog("Op", "rigger", "device", "stop", "{}");
        logger.flushLogFiles();
        const QString first = logger.commandLogPath();
        const QByteArray firstText = readAll(first);
        QStringList paths{first};
        for (int i = 0; i < 3; ++i) {
            logger.newCommandLogFile();
            QVERIFY(!paths.contains(logger.commandLogPath()));
            paths.append(logger.commandLogPath());
        }
        QCOMPARE(readAll(first), firstText);
        // value(0) gives an empty list when a file has no row, so a missing header fails the
        // comparison instead of reading past the end.
        for (const QString &path : paths)
            QCOMPARE(Logger::readCsv(readAll(path)).value(0), kCommandHeader);
        QCOMPARE(QDir(m_dir->path() + "/logs").entryList({"BRX_command_log_*.csv"}).size(), 4);
    }

    void rollOverPastTheLimit()
    {
        QCOMPARE(Logger::Options().maxLogFileBytes, qint64(5000000));

        Logger::Options options = optionsIn(m_dir->path());
        options.maxLogFileBytes = 3000;
        Logger logger(nullptr, nullptr, nullptr, options);
        const QString command = logger.commandLogPath();
        const QString internal = logger.internalLogPath();
        const QString data = QString(100, QLatin1Char('x'));
        // A row with this data takes about 135 bytes, so 19 rows and the header of 41 bytes come
        // to about 2,600, below the limit of 3,000.
        for (int i = 0; i < 19; ++i)
            logger.addCommandLog("Op", "rigger", "device", "stop", data);
        logger.checkLogSize();                      // measures with the queued rows written
        QCOMPARE(logger.commandLogPath(), command); // not past the limit yet
        QVERIFY(QFileInfo(command).size() <= 3000);

        // Four more rows bring the file to about 3,140 bytes. The 30 internal rows of some 120
        // bytes each take the other log past the limit too.
        for (int i = 0; i < 4; ++i)
            logger.addCommandLog("Op", "rigger", "device", "stop", data);
        for (int i = 0; i < 30; ++i)
            logger.processLog("From", "To", data);
        // This save puts the queued command rows on disk as well, so the size can be measured on
        // the next line.
        logger.saveInternalLog();
        QVERIFY(QFileInfo(command).size() > 3000);
        logger.checkLogSize();
        QVERIFY(logger.commandLogPath() != command);
        QVERIFY(logger.internalLogPath() != internal);

        logger.addCommandLog("Op", "rigger", "device", "stop", "{}");
        logger.flushLogFiles();
        const QList<QStringList> rows = Logger::readCsv(readAll(logger.commandLogPath()));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0), kCommandHeader);
        // The 23 rows in the old file took the numbers 0 to 22.
        QCOMPARE(rows.at(1).at(0), QStringLiteral("23")); // numbers go on
        QVERIFY(QFile::exists(command));
    }

    void credentialsKeptOut_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QStringList>("kept");
        // The key username counts as a secret here too: nothing inside the access object may stay,
        // while uuid beside it does.
        QTest::newRow("login object")
            << "{\"access\":{\"username\":\"Op\",\"password\":\"U2lnbmVk\"},\"uuid\":\"u1\"}"
            << QStringList{"U2lnbmVk", "username"} << QStringList{"u1"};
        QTest::newRow("nested password")
            << "{\"users\":[{\"name\":\"Op\",\"password\":\"hunter2\"}],\"usbkey\":\"K3y\"}"
            << QStringList{"hunter2", "K3y"} << QStringList{"Op", "users"};
        QTest::newRow("reply keys") << "{\"access-key\":\"k-123\",\"access-name\":\"Op\"}"
                                    << QStringList{"k-123"} << QStringList{"access-name", "Op"};
        // Text that does not parse as JSON has no members to take out, yet the password in it must
        // not get through.
        QTest::newRow("not JSON") << "broken \"password\":\"pw1" << QStringList{"pw1"} << QStringList{};
    }

    void credentialsKeptOut()
    {
        QFETCH(QString, data);
        QFETCH(QStringList, secrets);
        QFETCH(QStringList, kept);
        Logger logger(nullptr, nullptr, nullptr, optionsIn(m_dir->path()));
        logger.addCommandLog("Op", "designer", "user", "set", data);
        logger.flushLogFiles();
        const QString file = QString::fromUtf8(readAll(logger.commandLogPath()));
        // The data must already be redacted in the record, not just on its way to the file.
        const QString record = logger.commandRecords().at(0)->data;
        for (const QString &secret : secrets) {
            QVERIFY2(!file.contains(secret), qPrintable(file));
            QVERIFY(!record.contains(secret));
        }
        for (const QString &text : kept)
            QVERIFY2(file.contains(text), qPrintable(file));
    }

    // Writing the data again through QJsonDocument would sort the members, with a before z, so
    // equality shows that the text is passed on as it came. The word passwords stands in a value
    // here, and tokens is not taken for a credential.
    void ordinaryDataUnchanged()
    {
        // Members in the sender's order, no credentials: written as sent.
        const QString data = "{\"z\":1,\"a\":\"passwords are not keys\",\"tokens\":2}";
        QCOMPARE(Logger::redactCommandData(data), data);
    }

    // Memory keeps the newest records of each kind; the files keep all,
    // also internal rows that were trimmed from memory before the save.
    void memoryBoundedFilesComplete()
    {
        Logger::Options options = optionsIn(m_dir->path());
        options.maxRecordsInMemory = 50;
        Logger logger(nullptr, nullptr, nullptr, options);
        for (int i = 0; i < 120; ++i) {
            logger.addCommandLog("Op", "rigger", "cue", "go", QString::number(i));
            logger.processLog("A", "B", QString::number(i));
        }
        QCOMPARE(logger.commandRecords().size(), 50);
        // Numbers 0 to 119 with the newest 50 kept leave 70 as the oldest.
        QCOMPARE(logger.commandRecords().first()->number, quint64(70));
        QCOMPARE(logger.internalRecords().size(), 50);

        const QList<Logger::CommandLogRecord> newest = logger.newestCommandRecords(5);
        QCOMPARE(newest.size(), 5);
        QCOMPARE(newest.first().number, quint64(115));
        QCOMPARE(newest.last().data, QStringLiteral("119"));
        // Asking for more records than there are gives those there are.
        QCOMPARE(logger.newestInternalRecords(500).size(), 50);
        QCOMPARE(logger.newestInternalRecords(0).size(), 0);

        logger.saveInternalLog();
        QCOMPARE(Logger::readCsv(readAll(logger.commandLogPath())).size(), 121);
        QStringList saved;
        // The sender A picks the rows of the loop and passes over the header and the start
        // message.
        for (const QStringList &row : Logger::readCsv(readAll(logger.internalLogPath()))) {
            if (row.size() == 5 && row.at(2) == QLatin1String("A"))
                saved << row.at(4);
        }
        QCOMPARE(saved.size(), 120);
        // Row 0 left memory long before this save, so rows waiting for the file must be held apart
        // from the records.
        QCOMPARE(saved.first(), QStringLiteral("0"));
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(LoggerTest)
#include "tst_logger.moc"
