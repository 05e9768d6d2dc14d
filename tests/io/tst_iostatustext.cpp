// test-labels: unit
#include <QtTest>

#include "core/jsontextwriter.h"
#include "core/utils.h"
#include "framework/testenv.h"
#include "io/io.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>
#include <memory>

namespace {

constexpr int kBlocks = 2;
constexpr int kCellsPerBlock = 6;

QString cellUuid(int index)
{
    return Utils::uuidToText(
        QUuid(QStringLiteral("{3c9e7a10-52d4-4b6f-8e21-7a0c4d5e6f%1}").arg(index, 2, 10, QChar('0'))));
}

// Cell formats in turn: bits, 16 and 32-bit integers, 3 and 6 tracking values.
QString cellFormat(int index)
{
    static const char *const formats[] = {"bool", "int16", "int32", "array3-32", "array6-32"};
    return QString::fromLatin1(formats[index % 5]);
}

// A back-end device without transport (a position receiver protocol: no
// Modbus link traffic, no MQTT connection).
QJsonObject deviceJson()
{
    QJsonArray blocks;
    for (int b = 0; b < kBlocks; ++b) {
        QJsonArray cells;
        for (int c = 0; c < kCellsPerBlock; ++c) {
            const int index = b * kCellsPerBlock + c;
            cells.append(QJsonObject{{"cell-uuid", cellUuid(index)}, {"format", cellFormat(index)}});
        }
        blocks.append(QJsonObject{{"datablock-uuid", cellUuid(90 + b)}, {"cells", cells}});
    }
    return QJsonObject{{"name", "Rack"}, {"uuid", cellUuid(99)},  {"ip", "127.0.14.40"},
                       {"port", 1},      {"protocol", "mpr-psn"}, {"datablocks", blocks}};
}

// One cell's values as the status gives them.
QJsonObject cellStatus(int index, bool bit, double integer, const QJsonArray &tracking = {})
{
    QJsonObject cell{{"cell-uuid", cellUuid(index)}, {"cell-data-bool", bit}, {"cell-data-int", integer}};
    if (!tracking.isEmpty())
        cell.insert("cell-data-6d", tracking);
    return cell;
}

} // namespace

// The IO device's status written straight as text must be the bytes Qt's
// compact writer gives for its status object, with the same change flags
// consumed: two twin devices get the same changes, one is read as an
// object, the other as text.
class IOStatusTextTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<IO> m_object;
    std::unique_ptr<IO> m_text;

    static QByteArray compact(const QJsonObject &status)
    {
        return QJsonDocument(status).toJson(QJsonDocument::Compact);
    }

    // Applies a status (as the back end's own sources would change it) to
    // both twins.
    void apply(const QJsonObject &status)
    {
        m_object->statusFromJson(status);
        m_text->statusFromJson(status);
    }

    // The changed-only status, then the full one, then a changed-only read
    // that must find every flag lowered; returns the delta's text.
    QByteArray compareDeltaAndFull()
    {
        const QJsonObject delta = m_object->statusToJson(false);
        QByteArray text("kept:");
        const bool written = m_text->appendStatusText(false, text);
        [&] {
            QCOMPARE(written, !delta.isEmpty());
            QCOMPARE(text, QByteArray("kept:") + (written ? compact(delta) : QByteArray()));
            if (written)
                QCOMPARE(text.mid(5), JsonTextWriter::compact(delta));

            QByteArray full("[");
            QVERIFY(m_text->appendStatusText(true, full));
            QCOMPARE(full, QByteArray("[") + compact(m_object->statusToJson(true)));

            QCOMPARE(m_object->statusToJson(false), QJsonObject());
            QByteArray again;
            QVERIFY(!m_text->appendStatusText(false, again));
            QVERIFY(again.isEmpty());
        }();
        return written ? text.mid(5) : QByteArray();
    }

private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    void init()
    {
        for (auto *device : {&m_object, &m_text}) {
            device->reset(IO::fromJson(deviceJson(), false, nullptr));
            QVERIFY(*device);
            QCOMPARE((*device)->getDatablocks().size(), kBlocks);
            // What the construction raised goes out with a first delta.
            (*device)->statusToJson(false);
        }
        QCOMPARE(m_object->statusToJson(false), QJsonObject());
        QByteArray none;
        QVERIFY(!m_text->appendStatusText(false, none));
    }
    void cleanup()
    {
        for (auto *device : {&m_object, &m_text}) {
            if (*device)
                device->release()->shutdown();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void sameBytesAsTheObject_data()
    {
        QTest::addColumn<QJsonObject>("status");
        const auto cells = [](std::initializer_list<QJsonObject> list) {
            QJsonArray array;
            for (const QJsonObject &cell : list)
                array.append(cell);
            return array;
        };
        const double intMin = std::numeric_limits<qint32>::min();
        const double intMax = std::numeric_limits<qint32>::max();
        QTest::newRow("nothing changed") << QJsonObject();
        QTest::newRow("one integer cell") << QJsonObject{{"cells", cells({cellStatus(1, false, 1234)})}};
        QTest::newRow("negatives and the integer range")
            << QJsonObject{{"cells", cells({cellStatus(1, false, -1), cellStatus(2, false, intMin),
                                            cellStatus(6, false, intMax), cellStatus(7, false, -32768)})}};
        // Numbers that are no 32-bit integers reach both twins alike.
        QTest::newRow("fractions and out of range")
            << QJsonObject{{"cells", cells({cellStatus(1, false, 2.75), cellStatus(2, false, -0.5),
                                            cellStatus(6, false, 1e10), cellStatus(7, false, 1e-9)})}};
        QTest::newRow("bit cells") << QJsonObject{
            {"cells", cells({cellStatus(0, false, 0), cellStatus(10, false, 0)})}};
        QTest::newRow("tracking values")
            << QJsonObject{{"cells", cells({cellStatus(3, false, 0, {1, -2, 3}),
                                            cellStatus(4, false, 0, {intMin, intMax, 0, -7, 8, 900000}),
                                            cellStatus(9, false, 0, {0, 0, 0, 0, 0, -1})})}};
        QTest::newRow("status text escapes and non-ASCII")
            << QJsonObject{{"status", QString::fromUtf8("\"q\" \\ / \n\t\x01 \xc3\xa9 \xf0\x9f\x8e\xad")},
                           {"info", "Error"}};
        QTest::newRow("lone surrogate in the status text")
            << QJsonObject{{"status", QString(QChar(0xdc00)) + "x"}, {"info", "Warning"}};
        QTest::newRow("empty status text") << QJsonObject{{"status", ""}, {"info", "OK"}};
        QTest::newRow("status and cells") << QJsonObject{
            {"status", "CONNECTED"}, {"info", "OK"}, {"cells", cells({cellStatus(11, false, 5)})}};
        QTest::newRow("every cell") << [] {
            QJsonArray all;
            for (int i = 0; i < kBlocks * kCellsPerBlock; ++i)
                all.append(cellStatus(i, i % 2 == 0, -i * 1000, {i, -i, i * 7, 1, 2, 3}));
            return QJsonObject{{"status", "CONNECTED"}, {"info", "OK"}, {"cells", all}};
        }();
        QTest::newRow("every cell back to zero") << [] {
            QJsonArray zeros;
            for (int i = 0; i < kBlocks * kCellsPerBlock; ++i)
                zeros.append(cellStatus(i, false, 0, {0, 0, 0, 0, 0, 0}));
            return QJsonObject{{"cells", zeros}};
        }();
    }

    void sameBytesAsTheObject()
    {
        QFETCH(QJsonObject, status);
        // Values away from zero first, so that a row's zeros are changes.
        QJsonArray start;
        for (int i = 0; i < kBlocks * kCellsPerBlock; ++i)
            start.append(cellStatus(i, true, 77, {5, 5, 5, 5, 5, 5}));
        apply(QJsonObject{{"cells", start}});
        compareDeltaAndFull();
        if (QTest::currentTestFailed())
            return;

        apply(status);
        const QByteArray delta = compareDeltaAndFull();
        QCOMPARE(delta.isEmpty(), status.isEmpty());
    }

    // A device whose change is read by the text path alone keeps no change
    // for the object path, and the other way round.
    void eitherPathConsumesTheFlags()
    {
        apply(QJsonObject{{"cells", QJsonArray{cellStatus(2, false, 9)}}});
        QByteArray text;
        QVERIFY(m_object->appendStatusText(false, text));
        QCOMPARE(m_object->statusToJson(false), QJsonObject());
        QCOMPARE(text, compact(m_text->statusToJson(false)));
        QByteArray again;
        QVERIFY(!m_text->appendStatusText(false, again));
    }

    // Cells added and removed between deltas (the hash may walk in another
    // order then): the text lists the same cells in the same order, a
    // removed cell's change goes with it, an added cell's values appear.
    void cellsAddedAndRemovedBetweenDeltas()
    {
        const QUuid block = Utils::textToUuid(cellUuid(90));
        const auto both = [this](auto change) {
            change(m_object.get());
            change(m_text.get());
        };
        for (int round = 0; round < 3; ++round) {
            QJsonArray changes;
            for (int i = 0; i < kBlocks * kCellsPerBlock; ++i)
                changes.append(cellStatus(i, round % 2 == 0, 100 * round + i, {round, i, 0, 0, 0, 1}));
            apply(QJsonObject{{"cells", changes}});
            // Enough new cells that the hash grows.
            QJsonArray added;
            for (int n = 0; n < 20; ++n) {
                const int index = 20 + round * 20 + n;
                both([&](IO *io) {
                    auto *cell = new IOCommon::Cell;
                    cell->uuid = Utils::textToUuid(cellUuid(index));
                    cell->format = n % 2 ? IOCommon::Int32 : IOCommon::Bool;
                    QCOMPARE(io->addCell(block, cell), cell->uuid);
                });
                if (n % 3 == 0)
                    added.append(cellStatus(index, true, -n));
            }
            apply(QJsonObject{{"cells", added}});
            compareDeltaAndFull();
            if (QTest::currentTestFailed())
                return;
            // A changed cell removed before the delta.
            const int removed = round == 2 ? 6 : round + 1; // integer cells
            apply(QJsonObject{
                {"cells", QJsonArray{cellStatus(removed, false, -999), cellStatus(5, round % 2 == 1, 0)}}});
            both([&](IO *io) { io->removeCell(block, Utils::textToUuid(cellUuid(removed)), false); });
            compareDeltaAndFull();
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Consecutive deltas follow every change of the same cells: no text kept
    // from an earlier delta but the uuids.
    void consecutiveDeltasFollowEveryChange()
    {
        for (int step = 0; step < 6; ++step) {
            apply(QJsonObject{
                {"status", QStringLiteral("s%1").arg(step)},
                {"info", step % 2 ? "OK" : "Offline"},
                {"cells", QJsonArray{cellStatus(0, step % 2 == 1, 0), cellStatus(1, false, step * -3),
                                     cellStatus(4, false, 0, {step, 0, 0, 0, 0, step})}}});
            const QByteArray delta = compareDeltaAndFull();
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!delta.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(IOStatusTextTest)
#include "tst_iostatustext.moc"
