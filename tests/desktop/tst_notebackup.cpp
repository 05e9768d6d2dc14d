// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "desktop/notes/notebackup.h"
#include "desktop/notes/notedata.h"
#include "framework/testenv.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

// The independent producer and reader of the backup layout:
// tests/framework/note_backup_peer.py.

struct BackupNote
{
    QString id;
    QString title;
    // The sample dates carry no time zone, so they are local times, and both sides of the exchange
    // work with wall-clock values.
    QDateTime created;
    QDateTime modified;
    QString content;
};

// Seven numbers from year down to milliseconds: 5 March 2024, 21:07:33.250 becomes [2024, 3, 5,
// 21, 7, 33, 250]. The time zone is not passed on.
QJsonArray backupMomentJson(const QDateTime &d)
{
    return {d.date().year(),   d.date().month(),  d.date().day(), d.time().hour(),
            d.time().minute(), d.time().second(), d.time().msec()};
}

// The first `count` samples are returned; 0 gives an empty list. Between them they cover line
// breaks, tabs, quotes, non-ASCII text, the last millisecond of a year, a leap day and empty
// content.
QList<BackupNote> backupSampleNotes(int count)
{
    const QList<BackupNote> all = {
        {"noteID_4", "Fly cue 12", QDateTime(QDate(2024, 3, 5), QTime(21, 7, 33, 250)),
         QDateTime(QDate(2024, 3, 6), QTime(8, 0)), "Fly cue 12\nslow the pipe at 3 m"},
        {"noteID_9", "Ünïcode ✓", QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999)),
         QDateTime(QDate(2024, 1, 1), QTime(0, 0)), "Ünïcode ✓\n\ttab and \"quotes\""},
        {"noteID_11", "New Note", QDateTime(QDate(2020, 2, 29), QTime(12, 0)),
         QDateTime(QDate(2020, 2, 29), QTime(12, 0, 1)), ""},
    };
    return all.mid(0, count);
}

} // namespace

// NoteBackup is tested against a separate Python script and not against itself, so a mistake made
// alike in its reader and its writer cannot cancel out. In one direction the script writes a file
// that NoteBackup::read must accept or reject; in the other, NoteBackup::write makes a file that
// the script reads back as JSON. Two further tests cover a folder that cannot be written and a
// file that is absent.
class TestNoteBackup : public QObject
{
    Q_OBJECT

private slots:
    void readsPeerFiles_data();
    void readsPeerFiles();
    void exportReadByPeer();
    void writeFailureKeepsOldFile();
    void missingFileCannotOpen();

private:
    QByteArray runPeer(const QStringList &arguments);
    QString peerWrite(const QList<BackupNote> &notes, int count, int cut);

    QTemporaryDir m_dir;
};

// What the script prints is returned. A timeout of 60 seconds, a crash or a non-zero exit code
// gives an empty array and a warning with the script's error output, so callers notice a failure
// by the result they lack.
QByteArray TestNoteBackup::runPeer(const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 QStringList{TestEnv::sourceDir() + QStringLiteral("/tests/framework/note_backup_peer.py")} +
                     arguments);
    // The order counts: the exit status and code mean something only once the process has
    // finished, and the code only after a normal exit.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        qWarning() << "python3:" << python.readAllStandardError();
        return QByteArray();
    }
    return python.readAllStandardOutput();
}

// Each note becomes an array in the order id, title, created, modified, content, the same order in
// which exportReadByPeer takes the records apart. The count is passed separately from the notes so
// that a file can claim a number it does not hold.
QString TestNoteBackup::peerWrite(const QList<BackupNote> &notes, int count, int cut)
{
    QJsonArray list;
    for (const BackupNote &note : notes)
        list.append(QJsonArray{note.id, note.title, backupMomentJson(note.created),
                               backupMomentJson(note.modified), note.content});
    const QString path = m_dir.filePath(QStringLiteral("peer.nbk"));
    runPeer({QStringLiteral("write"), path,
             QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)), QString::number(count),
             QString::number(cut)});
    return path;
}

void TestNoteBackup::readsPeerFiles_data()
{
    QTest::addColumn<int>("notes");
    QTest::addColumn<int>("count"); // -1: the number of notes
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("valid");
    QTest::newRow("one note") << 1 << -1 << 0 << true;
    QTest::newRow("three notes") << 3 << -1 << 0 << true;
    // A backup without notes is expected to be invalid, not a successful read of an empty list.
    QTest::newRow("no note") << 0 << -1 << 0 << false;
    QTest::newRow("cut in the last record") << 3 << -1 << 7 << false;
    QTest::newRow("cut in the count") << 0 << -1 << 2 << false;
    QTest::newRow("negative count") << 1 << -5 << 0 << false;
    // The claimed number is far beyond what one record's file can contain, so the reader must
    // reject it instead of relying on it.
    QTest::newRow("count the file cannot hold") << 1 << 2000000000 << 0 << false;
    // Both records are complete here; the failure comes only when a third is looked for.
    QTest::newRow("count above the notes") << 2 << 3 << 0 << false;
}

void TestNoteBackup::readsPeerFiles()
{
    QFETCH(int, notes);
    QFETCH(int, count);
    QFETCH(int, cut);
    QFETCH(bool, valid);
    const QList<BackupNote> written = backupSampleNotes(notes);
    const QString path = peerWrite(written, count, cut);
    QVERIFY(QFileInfo::exists(path));

    NoteBackup::ReadResult result = NoteBackup::read(path);
    // The notes come back without a parent, so the test adopts them. The scoped owner then deletes
    // them on every later exit, including the early return of a failed check.
    const QScopedPointer<QObject> owner(new QObject);
    for (NoteData *note : qAsConst(result.notes)) {
        QVERIFY(note->parent() == nullptr);
        note->setParent(owner.data());
    }
    if (!valid) {
        QCOMPARE(result.status, NoteBackup::Status::Invalid);
        // No partial result is allowed: even if the first records were complete and only the last
        // is cut, the list must be empty.
        QVERIFY(result.notes.isEmpty());
        return;
    }
    QCOMPARE(result.status, NoteBackup::Status::Ok);
    // The sizes are compared first because the loop indexes both lists by the same position.
    QCOMPARE(result.notes.size(), written.size());
    for (int i = 0; i < written.size(); ++i) {
        const NoteData *note = result.notes.at(i);
        QCOMPARE(note->id(), written.at(i).id);
        QCOMPARE(note->fullTitle(), written.at(i).title);
        QCOMPARE(note->creationDate(), written.at(i).created);
        QCOMPARE(note->modificationDate(), written.at(i).modified);
        QCOMPARE(note->content(), written.at(i).content);
    }
}

void TestNoteBackup::exportReadByPeer()
{
    QObject owner;
    QList<NoteData *> notes;
    for (const BackupNote &sample : backupSampleNotes(3)) {
        auto *note = new NoteData(&owner);
        note->setId(sample.id);
        note->setFullTitle(sample.title);
        note->setContent(sample.content);
        // As read from the store: milliseconds, local time when asked.
        note->setCreationMsecs(sample.created.toMSecsSinceEpoch());
        // The creation date was given as milliseconds and this one as a date-time, so a single
        // export covers both ways of setting a date.
        note->setModificationDate(sample.modified);
        notes << note;
    }
    const QString path = m_dir.filePath(QStringLiteral("export.nbk"));
    QString error;
    QCOMPARE(NoteBackup::write(path, notes, &error), NoteBackup::Status::Ok);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file starts with the number of notes as a 32-bit big-endian integer, so three notes give
    // the bytes 00 00 00 03.
    QCOMPARE(file.read(4).toHex(), QByteArray("00000003"));
    file.close();

    const QJsonArray read = QJsonDocument::fromJson(runPeer({QStringLiteral("read"), path})).array();
    // If the script failed, its empty output parses to an empty array and the test stops here.
    QCOMPARE(read.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const BackupNote sample = backupSampleNotes(3).at(i);
        const QJsonArray record = read.at(i).toArray();
        QCOMPARE(record.at(0).toString(), sample.id);
        QCOMPARE(record.at(1).toString(), sample.title);
        QJsonArray created = backupMomentJson(sample.created);
        // When reading, the script reports an eighth number per date that its input form does not
        // have. It must be 0 for these local times.
        created.append(0);
        QJsonArray modified = backupMomentJson(sample.modified);
        modified.append(0);
        QCOMPARE(record.at(2).toArray(), created);
        QCOMPARE(record.at(3).toArray(), modified);
        QCOMPARE(record.at(4).toString(), sample.content);
    }
}

void TestNoteBackup::writeFailureKeepsOldFile()
{
    // A folder where nothing can be made (immutable even for the super
    // user) holding an older backup.
    const QString folder = m_dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/notes.nbk");
    {
        // The inner block closes the file, so the old content is written out before the folder is
        // locked.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old backup");
    }
    // The flag on a folder stops entries from being made, removed or renamed in it, but an
    // existing file can still be written. A writer that truncated the old backup in place would
    // thus be caught by the last check. Setting the flag needs privileges and a file system that
    // supports it, hence the skip.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) != 0)
        QSKIP("chattr cannot lock the folder here");
    // The destructor clears the flag on every way out, including a skip or a failed check.
    // Otherwise the temporary folder could not be deleted.
    struct Unlock
    {
        QString folder;
        ~Unlock() { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder}); }
    } unlock{folder};
    // A successful chattr is not taken as proof; the test goes on only if creating a file in the
    // folder really fails.
    QFile probe(folder + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly))
        QSKIP("the locked folder still takes files");

    QObject owner;
    auto *note = new NoteData(&owner);
    note->setFullTitle(QStringLiteral("x"));
    note->setCreationDate(QDateTime::currentDateTime());
    note->setModificationDate(QDateTime::currentDateTime());
    QString error;
    // Which failure status is returned is left open; what counts is that it is not Ok and that an
    // error text comes with it.
    QVERIFY(NoteBackup::write(path, {note}, &error) != NoteBackup::Status::Ok);
    QVERIFY(!error.isEmpty());
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old backup"));
}

void TestNoteBackup::missingFileCannotOpen()
{
    const NoteBackup::ReadResult result = NoteBackup::read(m_dir.filePath(QStringLiteral("absent.nbk")));
    // A file that cannot be opened has its own status, distinct from Invalid, which stands for one
    // that opens but does not hold a proper backup.
    QCOMPARE(result.status, NoteBackup::Status::CannotOpen);
    QVERIFY(!result.errorText.isEmpty());
    QVERIFY(result.notes.isEmpty());
}

QTEST_GUILESS_MAIN(TestNoteBackup)
#include "tst_notebackup.moc"
