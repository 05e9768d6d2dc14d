// test-labels: integration
#include <QtTest>

#include "wagon/pythonpeer.h"

#include "wagon/crc32.h"

#include <QTemporaryDir>

// The CRC-32 of the wagon frames against Python's zlib.crc32: instances by
// id, kept apart from their values, and the CRC of files read in blocks.
class WagonCrcTest : public QObject
{
    Q_OBJECT

    static QByteArray pythonCrc(const QByteArray &input)
    {
        return PythonPeer::run(QStringLiteral("framepeer.py"), {QStringLiteral("crc")}, input).trimmed();
    }

private slots:
    void crcInstances()
    {
        Crc32 crc;
        const QByteArray check("123456789");
        // Ids that never existed: nothing happens, 0 comes back.
        crc.pushData(5, check.constData(), check.size());
        QCOMPARE(crc.releaseInstance(5), 0u);

        crc.initInstance(1);
        crc.initInstance(-2);
        crc.pushData(1, check.constData(), 4);
        crc.pushData(-2, check.constData(), check.size());
        crc.pushData(1, check.constData() + 4, check.size() - 4);
        QCOMPARE(crc.releaseInstance(1), 0xCBF43926u);
        QCOMPARE(crc.releaseInstance(-2), 0xCBF43926u);
        QCOMPARE(crc.releaseInstance(1), 0u);

        // Restarting a running instance starts it over.
        crc.initInstance(3);
        crc.pushData(3, "xyz", 3);
        crc.initInstance(3);
        crc.pushData(3, check.constData(), check.size());
        QCOMPARE(crc.releaseInstance(3), 0xCBF43926u);
    }

    // A running value of 0 is an ordinary value: "abc" and these four
    // bytes bring it to 0, and the instance goes on from there.
    void crcThroughZero()
    {
        const QByteArray zeroing = QByteArray("abc") + QByteArray::fromHex("3dbedbca");
        Crc32 crc;
        crc.initInstance(0);
        crc.pushData(0, zeroing.constData(), zeroing.size());
        QCOMPARE(crc.releaseInstance(0), 0xFFFFFFFFu);
        crc.initInstance(0);
        crc.pushData(0, zeroing.constData(), zeroing.size());
        crc.pushData(0, "def", 3);
        const QByteArray python = pythonCrc(zeroing + "def");
        QCOMPARE(QByteArray::number(crc.releaseInstance(0), 16).rightJustified(8, '0'), python);
    }

    void crcOfFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("check string") << QByteArray("123456789");
        QTest::newRow("empty") << QByteArray();
        QByteArray blocks;
        for (int i = 0; i < 40000; ++i)
            blocks += char(i * 7 + i / 256);
        QTest::newRow("several blocks of 16000") << blocks;
        QTest::newRow("exactly one block") << blocks.left(16000);
    }

    // The file's CRC is Python's CRC of its bytes, whatever their blocks.
    void crcOfFiles()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile file(folder.filePath(QStringLiteral("data")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        Crc32 crc;
        crc.initInstance(9);
        crc.pushData(9, "1", 1);
        const quint32 value = crc.calculateFromFile(file.fileName());
        QCOMPARE(QByteArray::number(value, 16).rightJustified(8, '0'), pythonCrc(content));
        if (content == "123456789")
            QCOMPARE(value, 0xCBF43926u);
        // The running instance was left alone.
        QCOMPARE(crc.releaseInstance(9), 0x83DCEFB7u);
    }

    void crcOfMissingFile()
    {
        QTemporaryDir folder;
        Crc32 crc;
        QCOMPARE(crc.calculateFromFile(folder.filePath(QStringLiteral("absent"))), 0u);
        QCOMPARE(crc.calculateFromFile(folder.path()), 0u);
    }
};

QTEST_GUILESS_MAIN(WagonCrcTest)
#include "tst_wagoncrc.moc"
