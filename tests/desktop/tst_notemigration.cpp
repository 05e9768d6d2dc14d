// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "desktop/notes/dbmanager.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// The older tool's note files, written with QSettings under the application
// names "Notes" and "Trash" as that tool wrote them, moved into a real
// notes.db in the same folder, which Debian's sqlite3 then reads.
class TestNoteMigration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void notesAndTrash();
    void noteMissingKeysCostsNoOther_data();
    void noteMissingKeysCostsNoOther();
    void notesAlreadyStoredStillRename();

private:
    QString peer(const QString &sql);
    // Runs the migration job and waits for its report.
    QList<QVariant> migrate();
    void writeOldFile(const QString &application, const QList<QStringList> &notes, int counter = -1);

    QTemporaryDir m_base;
    QString m_folder;
    std::unique_ptr<DBManager> m_store;
};

void TestNoteMigration::initTestCase()
{
    QVERIFY(m_base.isValid());
    // The older tool's settings: INI, user scope, organisation "Lumenfold"
    // (the user folder is read once per process).
    qputenv("XDG_CONFIG_HOME", m_base.path().toUtf8());
    m_folder = m_base.filePath(QStringLiteral("Lumenfold"));
}

void TestNoteMigration::init()
{
    QVERIFY(QDir(m_folder).removeRecursively());
    QVERIFY(QDir().mkpath(m_folder));
    QTest::ignoreMessage(QtDebugMsg, "Database: connection ok");
    m_store = std::make_unique<DBManager>(nullptr, m_folder + QStringLiteral("/notes.db"), true);
    m_store->getLastRowID();
}

void TestNoteMigration::cleanup()
{
    m_store.reset();
}

QString TestNoteMigration::peer(const QString &sql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"),
                                             m_folder + QStringLiteral("/notes.db"), sql});
    if (!sqlite.waitForFinished(60000)) {
        sqlite.kill();
        sqlite.waitForFinished();
        return QStringLiteral("<timeout>");
    }
    if (sqlite.exitCode() != 0) {
        qWarning("sqlite3: %s", sqlite.readAllStandardError().constData());
        return QStringLiteral("<error>");
    }
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

QList<QVariant> TestNoteMigration::migrate()
{
    // The report is emitted on the store thread; it reaches this thread
    // queued, however soon the job ends.
    QList<QVariant> report;
    const QMetaObject::Connection connection = connect(
        m_store.get(), &DBManager::migrateOldFilesDone, this,
        [&report](int counter, int read, int notMoved) {
            report = {counter, read, notMoved};
        },
        Qt::QueuedConnection);
    m_store->requestMigrateOldFiles(m_folder);
    QDeadlineTimer deadline(60000);
    while (report.isEmpty() && !deadline.hasExpired())
        QTest::qWait(10);
    disconnect(connection);
    return report;
}

// Each note: group name, then key=value texts.
void TestNoteMigration::writeOldFile(const QString &application, const QList<QStringList> &notes, int counter)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lumenfold"), application);
    for (const QStringList &note : notes) {
        settings.beginGroup(note.first());
        for (int i = 1; i < note.size(); ++i) {
            const int equals = note.at(i).indexOf(QLatin1Char('='));
            settings.setValue(note.at(i).left(equals), note.at(i).mid(equals + 1));
        }
        settings.endGroup();
    }
    if (counter >= 0)
        settings.setValue(QStringLiteral("notesCounter"), counter);
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
    QCOMPARE(settings.fileName(), m_folder + QLatin1Char('/') + application + QStringLiteral(".ini"));
}

void TestNoteMigration::notesAndTrash()
{
    writeOldFile(QStringLiteral("Notes"),
                 {{"noteID_3", "dateCreated=2024-03-05T21:07:33", "dateEdited=2024-03-06T08:00:00",
                   "content=Fly cue 12\nslow at 3 m"},
                  {"noteID_7", "dateCreated=2024-01-02T10:00:00", "content=\n\nRig check\nall pipes"}},
                 12);
    writeOldFile(QStringLiteral("Trash"), {{"noteID_2", "dateCreated=2023-05-01T09:00:00",
                                            "dateEdited=2023-05-02T09:00:00", "content=Old idea"}});

    const QList<QVariant> report = migrate();
    QCOMPARE(report, QList<QVariant>({12, 2, 0}));

    const qint64 created3 = QDateTime(QDate(2024, 3, 5), QTime(21, 7, 33)).toMSecsSinceEpoch();
    const qint64 edited3 = QDateTime(QDate(2024, 3, 6), QTime(8, 0)).toMSecsSinceEpoch();
    const qint64 created7 = QDateTime(QDate(2024, 1, 2), QTime(10, 0)).toMSecsSinceEpoch();
    // noteID_7 has no dateEdited: its modification date is its creation date.
    QCOMPARE(
        peer(QStringLiteral("SELECT id, creation_date, modification_date, deletion_date, full_title FROM "
                            "active_notes ORDER BY id")),
        QStringLiteral("3|%1|%2|-1|Fly cue 12\n7|%3|%3|-1|Rig check")
            .arg(created3)
            .arg(edited3)
            .arg(created7));
    QCOMPARE(peer(QStringLiteral("SELECT content FROM active_notes WHERE id = 3")),
             QStringLiteral("Fly cue 12\nslow at 3 m"));
    QCOMPARE(peer(QStringLiteral("SELECT id, full_title, deletion_date > 0 FROM deleted_notes")),
             QStringLiteral("2|Old idea|1"));

    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/Notes.ini")));
    QVERIFY(QFile::exists(m_folder + QStringLiteral("/oldNotes.ini")));
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/Trash.ini")));
    QVERIFY(QFile::exists(m_folder + QStringLiteral("/oldTrash.ini")));
}

void TestNoteMigration::noteMissingKeysCostsNoOther_data()
{
    QTest::addColumn<QStringList>("damaged");
    QTest::addColumn<QString>("title");
    QTest::newRow("no content") << QStringList({"noteID_5", "dateCreated=2024-01-01T00:00:00",
                                                "dateEdited=2024-01-01T00:00:00"})
                                << "Error";
    QTest::newRow("no dates") << QStringList({"noteID_5", "content=Only text"}) << "Only text";
    QTest::newRow("only content") << QStringList({"noteID_5", "content="}) << "New Note";
}

void TestNoteMigration::noteMissingKeysCostsNoOther()
{
    QFETCH(QStringList, damaged);
    QFETCH(QString, title);
    // The damaged note sorts between the others, where walking the sorted
    // keys three at a time would shift onto the next note.
    writeOldFile(
        QStringLiteral("Notes"),
        {{"noteID_4", "dateCreated=2024-02-01T00:00:00", "dateEdited=2024-02-01T00:00:00", "content=Four"},
         damaged,
         {"noteID_6", "dateCreated=2024-02-03T00:00:00", "dateEdited=2024-02-03T00:00:00", "content=Six"},
         {"noteID_8", "dateCreated=2024-02-04T00:00:00", "dateEdited=2024-02-04T00:00:00", "content=Eight"}},
        8);
    QCOMPARE(migrate(), QList<QVariant>({8, 4, 0}));
    QCOMPARE(peer(QStringLiteral("SELECT id, full_title FROM active_notes ORDER BY id")),
             QStringLiteral("4|Four\n5|%1\n6|Six\n8|Eight").arg(title));
    // No date at all: a number all the same, never a null or zero.
    QCOMPARE(peer(QStringLiteral("SELECT count(*) FROM active_notes WHERE creation_date > 0 AND "
                                 "modification_date > 0")),
             QStringLiteral("4"));
}

void TestNoteMigration::notesAlreadyStoredStillRename()
{
    // A file whose rename failed last time: its notes are in the store.
    writeOldFile(
        QStringLiteral("Notes"),
        {{"noteID_1", "dateCreated=2024-02-01T00:00:00", "dateEdited=2024-02-01T00:00:00", "content=One"}},
        1);
    QCOMPARE(migrate(), QList<QVariant>({1, 1, 0}));
    QVERIFY(
        QFile::rename(m_folder + QStringLiteral("/oldNotes.ini"), m_folder + QStringLiteral("/Notes.ini")));
    QCOMPARE(migrate(), QList<QVariant>({1, 1, 0}));
    QCOMPARE(peer(QStringLiteral("SELECT id, full_title FROM active_notes")), QStringLiteral("1|One"));
    QVERIFY(QFile::exists(m_folder + QStringLiteral("/oldNotes.ini")));
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/Notes.ini")));
}

QTEST_GUILESS_MAIN(TestNoteMigration)
#include "tst_notemigration.moc"
