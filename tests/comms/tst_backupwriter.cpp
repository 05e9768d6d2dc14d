#include <QtTest>

#include "comms/backupwriter.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QTemporaryDir>

// Backups written on the writer's thread: the show file's own bytes, in the
// order queued, results reported in that order, nothing dropped at the end.
namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject namedShow(const QString &name)
{
    return QJsonObject{{"show-settings", QJsonObject{{"name", name}}}, {"devices", QJsonArray{1, 2, 3}}};
}

} // namespace

class BackupWriterTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A new show's default scenery arrives by a timer; on a loaded
        // machine it could land between the backup and the show file that
        // it is compared with. Without it the show stays as built.
        Items::setDefaultSceneryDelayForTests(-1);
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void sameBytesAsTheShowFile()
    {
        ShowData show(ShowData::BackEnd, QUuid::createUuid());
        const QString primary = m_dir->filePath("backups/show.kx");
        QVERIFY(QDir().mkpath(m_dir->filePath("backups")));
        const QString copy = m_dir->filePath("user/folder/show.kx");
        BackupWriter writer;
        // resultsReady() comes from the writer's thread, maybe before this
        // one would start waiting for it: it is counted in this thread
        // (queued), and the receiver goes before the count does.
        int ready = 0;
        QObject receiver;
        connect(&writer, &BackupWriter::resultsReady, &receiver, [&ready] { ++ready; });
        writer.write(show.toJson(), primary, copy);
        QTRY_VERIFY_WITH_TIMEOUT(ready > 0, 60000);
        const QList<BackupWriter::Result> results = writer.takeResults();
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).primary, primary);
        QVERIFY(results.at(0).primaryWritten);
        QCOMPARE(results.at(0).copy, copy);
        QVERIFY(results.at(0).copyWritten);
        QCOMPARE(readAll(primary), show.writeFile(m_dir->filePath("direct.kx")));
        QCOMPARE(readAll(copy), readAll(primary));
        QVERIFY(writer.takeResults().isEmpty());
    }

    // Many backups, two of them to one name: written in order (the later
    // one stands), results in order; destruction writes what is queued.
    void inOrderAndNothingDroppedAtTheEnd()
    {
        const QString same = m_dir->filePath("same.kx");
        {
            BackupWriter writer;
            for (int i = 0; i < 20; ++i)
                writer.write(namedShow(QString::number(i)), m_dir->filePath(QString("%1.kx").arg(i)),
                             QString());
            writer.write(namedShow("earlier"), same, QString());
            writer.write(namedShow("later"), same, QString());
            writer.waitForWritten();
            const QList<BackupWriter::Result> results = writer.takeResults();
            QCOMPARE(results.size(), 22);
            for (int i = 0; i < 20; ++i)
                QCOMPARE(results.at(i).primary, m_dir->filePath(QString("%1.kx").arg(i)));
            QCOMPARE(readAll(same), ShowData::writeJson(m_dir->filePath("x.kx"), namedShow("later")));

            for (int i = 0; i < 20; ++i)
                writer.write(namedShow("last"), m_dir->filePath(QString("last-%1.kx").arg(i)), QString());
        }
        for (int i = 0; i < 20; ++i)
            QVERIFY(QFile::exists(m_dir->filePath(QString("last-%1.kx").arg(i))));
    }

    void failuresReported_data()
    {
        QTest::addColumn<bool>("primaryFails");
        QTest::newRow("primary: the copy is not tried") << true;
        QTest::newRow("copy only") << false;
    }

    void failuresReported()
    {
        QFETCH(bool, primaryFails);
        // A folder that cannot be made: its parent is a file.
        const QString blocker = m_dir->filePath("blocker");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString good = m_dir->filePath("good.kx");
        const QString bad = blocker + "/sub/show.kx";
        const QString primary = primaryFails ? bad : good;
        const QString copy = primaryFails ? m_dir->filePath("copy.kx") : bad;
        if (primaryFails)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot write show file"));
        BackupWriter writer;
        writer.write(namedShow("x"), primary, copy);
        writer.waitForWritten();
        const QList<BackupWriter::Result> results = writer.takeResults();
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).primaryWritten, !primaryFails);
        QVERIFY(!results.at(0).copyWritten);
        QCOMPARE(QFile::exists(m_dir->filePath("copy.kx")), false);
        QCOMPARE(QFile::exists(good), !primaryFails);
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(BackupWriterTest)
#include "tst_backupwriter.moc"
