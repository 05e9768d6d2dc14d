// test-labels: unit
#include <QtTest>

#include "desktop/notes/notedata.h"

#include <QDataStream>
#include <QProcess>

namespace {

// An independent writer of the backup record: big-endian byte lengths and
// UTF-16 code units for strings (0xFFFFFFFF for a null one), a date-time as
// Julian day (64 bits), milliseconds since midnight (32 bits) and the
// `Qt::TimeSpec` (8 bits, 0 = local time). Arguments: JSON list of the five
// fields, a date-time as [y, m, d, h, min, s, ms].
const char *const kRecordWriter = R"PY(
import datetime, json, struct, sys
fields = json.loads(sys.argv[1])
out = b''
def text(s):
    if s is None:
        return struct.pack('>I', 0xFFFFFFFF)
    b = s.encode('utf-16-be')
    return struct.pack('>I', len(b)) + b
def moment(v):
    y, m, d, h, mi, s, ms = v
    jd = datetime.date(y, m, d).toordinal() + 1721425
    return struct.pack('>qIb', jd, ((h * 60 + mi) * 60 + s) * 1000 + ms, 0)
out = text(fields[0]) + text(fields[1]) + moment(fields[2]) + moment(fields[3]) + text(fields[4])
sys.stdout.write(out.hex())
)PY";

// The order must match the tuple that the script's moment() unpacks. For 5 January 2024,
// 9:05:07.123, the script derives Julian day 2460315 and ((9 * 60 + 5) * 60 + 7) * 1000 + 123 =
// 32707123 milliseconds.
QJsonArray momentJson(const QDateTime &d)
{
    return {d.date().year(),   d.date().month(),  d.date().day(), d.time().hour(),
            d.time().minute(), d.time().second(), d.time().msec()};
}

// A null string becomes JSON null and so the 0xFFFFFFFF marker, whereas an empty one stays a
// string and gets length 0. Passing both as "" would lose that difference.
QJsonValue textJson(const QString &s)
{
    return s.isNull() ? QJsonValue() : QJsonValue(s);
}

} // namespace

// A note's stream record is checked in both directions: the bytes written must equal those of the
// Python writer above, and reading them must give the same five fields back. The other tests cover
// a note with nothing set and a record that ends too early.
class TestNoteData : public QObject
{
    Q_OBJECT

private slots:
    void freshNote();
    void record_data();
    void record();
    void shortRecordIsAStreamError();
};

void TestNoteData::freshNote()
{
    NoteData note(nullptr);
    QVERIFY(note.id().isEmpty());
    QVERIFY(note.fullTitle().isEmpty());
    // Dates that were never set must be null. Since a date can also be given as milliseconds, an
    // unset one must not turn up as the start of 1970.
    QVERIFY(note.creationDate().isNull());
    QVERIFY(note.modificationDate().isNull());
    QVERIFY(note.deletionDate().isNull());
    QVERIFY(note.content().isEmpty());
    QCOMPARE(note.scrollPosition(), 0);
}

void TestNoteData::record_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QDateTime>("created");
    QTest::addColumn<QDateTime>("modified");

    const QDateTime created(QDate(2024, 1, 5), QTime(9, 5, 7, 123));
    // The modified date is three days and 17 ms later, 8 January 2024, 9:05:07.140, so swapping
    // the two dates in the record would be noticed.
    QTest::newRow("plain") << "noteID_42"
                           << "Shopping"
                           << "Shopping\nmilk" << created << created.addDays(3).addMSecs(17);
    // Non-ASCII: code units, not bytes, and a surrogate pair for the emoji.
    QTest::newRow("unicode") << "noteID_7" << QString::fromUtf8("it's caf\u00e9 \U0001F3AD")
                             << QString::fromUtf8("\u00fcber\r\n\u4e2d\U0001F3AD") << created
                             << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999));
    // A null id and content stand beside an empty title. QString treats null and empty as equal,
    // so the comparison of bytes, not the getters further down, tells them apart.
    QTest::newRow("null and empty texts")
        << QString() << QString("") << QString() << created << QDateTime(QDate(2030, 6, 1), QTime(0, 0));
}

void TestNoteData::record()
{
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QDateTime, created);
    QFETCH(QDateTime, modified);

    // Dates set as date-times, or as the store's milliseconds (converted
    // when first asked for): the same record either way.
    QByteArray bytes;
    // The first pass only produces the bytes; the second, with the dates given as milliseconds,
    // must produce the same ones.
    for (const bool fromStore : {false, true}) {
        NoteData note(nullptr);
        note.setId(id);
        note.setFullTitle(title);
        note.setContent(content);
        if (fromStore) {
            note.setCreationMsecs(created.toMSecsSinceEpoch());
            note.setModificationMsecs(modified.toMSecsSinceEpoch());
        } else {
            note.setCreationDate(created);
            note.setModificationDate(modified);
        }
        // The deletion date and scroll position get values other than their defaults although the
        // record has no place for them. If either were written, the bytes would differ from the
        // script's five fields.
        note.setDeletionDate(modified.addDays(1));
        note.setScrollPosition(77);
        QByteArray written;
        {
            QDataStream out(&written, QIODevice::WriteOnly);
            // How a date-time is laid out depends on the stream version, so writer and reader are
            // both pinned to the same one.
            out.setVersion(QDataStream::Qt_5_6);
            out << &note;
        }
        if (fromStore)
            QCOMPARE(written.toHex(), bytes.toHex());
        bytes = written;
    }

    const QJsonArray fields{textJson(id), textJson(title), momentJson(created), momentJson(modified),
                            textJson(content)};
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kRecordWriter),
                  QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact))});
    QVERIFY2(python.waitForFinished(60000), "python3 did not finish");
    QCOMPARE(python.exitCode(), 0);
    // Both sides are lowercase hex, which keeps a mismatch readable in the test output.
    QCOMPARE(bytes.toHex(), python.readAllStandardOutput());

    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_6);
    NoteData *read = nullptr;
    in >> read;
    // Reading creates a new note without a parent, so the caller owns it; the scoped pointer
    // deletes it even if a check below fails.
    QScopedPointer<NoteData> owner(read);
    QCOMPARE(in.status(), QDataStream::Ok);
    // Together with the Ok status this shows that the reader took exactly one record, with no
    // bytes left over.
    QVERIFY(in.atEnd());
    QVERIFY(read->parent() == nullptr);
    QCOMPARE(read->id(), id);
    QCOMPARE(read->fullTitle(), title);
    QCOMPARE(read->content(), content);
    QCOMPARE(read->creationDate(), created);
    QCOMPARE(read->modificationDate(), modified);
    // These two are back at their defaults, not the values set before writing, because the record
    // does not carry them.
    QVERIFY(read->deletionDate().isNull());
    QCOMPARE(read->scrollPosition(), 0);
}

void TestNoteData::shortRecordIsAStreamError()
{
    NoteData note(nullptr);
    note.setId(QStringLiteral("noteID_1"));
    note.setContent(QStringLiteral("some text"));
    note.setCreationDate(QDateTime::currentDateTime());
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_6);
        out << &note;
    }
    // The content comes last: "some text" takes 9 * 2 = 18 bytes, and its length field still says
    // so while only 15 remain. The cut also falls in the middle of a UTF-16 code unit.
    bytes.chop(3);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_6);
    NoteData *read = nullptr;
    in >> read;
    // The pointer takes over whatever the failed read left behind, and a null one does no harm.
    QScopedPointer<NoteData> owner(read);
    QVERIFY(in.status() != QDataStream::Ok);
}

QTEST_GUILESS_MAIN(TestNoteData)
#include "tst_notedata.moc"
