/*
 * Checks how a Logic target converts to JSON and one-line text and back, how it compares, and that
 * a Logic object keeps the model pointers it is given. The data-driven slots take their rows from
 * the function of the same name ending in _data, which Qt Test runs first. Writing is held to an
 * exact form, while reading is lenient: a key with an unusable value falls back to its default
 * instead of failing the whole target.
 */
#include <QtTest>

#include "logic/logic.h"

#include <QJsonDocument>

namespace {
// A null uuid is 16 zero bytes; in base64 that is 22 letters A plus two padding signs.
const QString kNullUuidText = QString(22, QLatin1Char('A')) + QStringLiteral("==");

QJsonObject parse(const char *json)
{
    // Malformed JSON yields an empty object here, so a typo in a row would read as a target with
    // no keys.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

// QFETCH and addColumn carry the target in a QVariant, which needs this declaration at global
// scope before its first use.
Q_DECLARE_METATYPE(Logic::TargetId)

// The target record's JSON and one-line text forms, and reading them back.
class LogicTargetTest : public QObject
{
    Q_OBJECT
private slots:
    void defaultTargetForms()
    {
        const Logic::TargetId target;
        QCOMPARE(target.axis, -1);
        QCOMPARE(target.index, 0);
        // The single arg() call fills both %1 places. Keys come out in alphabetical order, and
        // defaults are written too.
        QCOMPARE(Logic::targetIdToText(target),
                 QStringLiteral("{\"axis\":\"notset\",\"index\":0,\"sub-uuid\":\"%1\",\"uuid\":\"%1\"}")
                     .arg(kNullUuidText));
        QCOMPARE(Logic::targetIdFromJson(QJsonObject()), target);
    }

    void textRoundTrip_data()
    {
        QTest::addColumn<Logic::TargetId>("target");
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        QTest::newRow("default") << Logic::TargetId();
        QTest::newRow("io cell") << Logic::TargetId{a, -1, b, 0};
        QTest::newRow("construct axis") << Logic::TargetId{a, 6, QUuid(), 0};
        QTest::newRow("playback") << Logic::TargetId{QUuid(), -1, QUuid(), 32};
        // The lowest int32, written as a subtraction because 2147483648 does not fit in an int.
        QTest::newRow("negative index") << Logic::TargetId{QUuid(), 3, QUuid(), -2147483647 - 1};
    }
    void textRoundTrip()
    {
        QFETCH(Logic::TargetId, target);
        const QString text = Logic::targetIdToText(target);
        QVERIFY(!text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char('\n')));
        for (const QChar c : text)
            QVERIFY(c.unicode() < 0x80);
        QCOMPARE(Logic::targetIdFromText(text), target);
        // All four keys must be present for every row, the default target included.
        QCOMPARE(Logic::targetIdToJson(target).keys(), QStringList({"axis", "index", "sub-uuid", "uuid"}));
    }

    void readingKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("axis");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("nullUuid");
        QTest::addColumn<bool>("refused");
        // A fraction is neither rounded nor truncated to 3: the index stays 0, and no warning is
        // expected.
        QTest::newRow("fraction index") << QByteArray(R"({"index":3.5})") << -1 << 0 << true << false;
        QTest::newRow("string index") << QByteArray(R"({"index":"7"})") << -1 << 0 << true << false;
        QTest::newRow("whole index") << QByteArray(R"({"index":7.0})") << -1 << 7 << true << false;
        // This is 2^32 + 3, so cutting it to 32 bits would give 3; the expected 0 shows that the
        // range is checked first.
        QTest::newRow("index above int32")
            << QByteArray(R"({"index":4294967299})") << -1 << 0 << true << true;
        QTest::newRow("index below int32")
            << QByteArray(R"({"index":-2147483649})") << -1 << 0 << true << true;
        QTest::newRow("unknown axis") << QByteArray(R"({"axis":"roll"})") << -1 << 0 << true << false;
        // Axis names match by exact case, so this one reads as not set.
        QTest::newRow("axis case") << QByteArray(R"({"axis":"Pitch"})") << -1 << 0 << true << false;
        QTest::newRow("axis number") << QByteArray(R"({"axis":3})") << -1 << 0 << true << false;
        QTest::newRow("circuit axis") << QByteArray(R"({"axis":"circuit"})") << 6 << 0 << true << false;
        QTest::newRow("uuid of 15 bytes")
            << QByteArray(R"({"uuid":"AAAAAAAAAAAAAAAAAAAA"})") << -1 << 0 << true << false;
        QTest::newRow("uuid of 16 bytes")
            << QByteArray(R"({"uuid":"AQIDBAUGBwgJCgsMDQ4PEA=="})") << -1 << 0 << false << false;
        QTest::newRow("uuid not a string") << QByteArray(R"({"uuid":12})") << -1 << 0 << true << false;
    }
    void readingKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, axis);
        QFETCH(int, index);
        QFETCH(bool, nullUuid);
        QFETCH(bool, refused);
        // Must be registered before the read that logs it. Qt Test also fails the row if the
        // warning never comes, so refused rows prove that it is logged.
        if (refused)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "^Logic: target index .* outside the int32 range")));
        const Logic::TargetId target = Logic::targetIdFromJson(parse(json.constData()));
        QCOMPARE(target.axis, axis);
        QCOMPARE(target.index, index);
        QCOMPARE(target.uuid.isNull(), nullUuid);
        // No row sets the sub-uuid, so a value from "uuid" must not end up in it.
        QVERIFY(target.subUuid.isNull());
    }

    void unparsableTextGivesDefault()
    {
        // The object is cut off before its closing brace; the 5 already seen must not survive into
        // the result.
        QCOMPARE(Logic::targetIdFromText(QStringLiteral("{\"index\":5")), Logic::TargetId());
        // Valid JSON, but an array rather than an object.
        QCOMPARE(Logic::targetIdFromText(QStringLiteral("[5]")), Logic::TargetId());
        QCOMPARE(Logic::targetIdFromText(QString()), Logic::TargetId());
    }

    void targetsDifferInAnyField()
    {
        const QUuid device = QUuid::createUuid();
        const Logic::TargetId construct{device, -1, QUuid(), 0};
        // The inner parentheses keep the commas in the braces from splitting the macro's argument.
        QVERIFY(construct != (Logic::TargetId{device, 0, QUuid(), 0}));
        const Logic::TargetId cellA{device, -1, QUuid::createUuid(), 0};
        const Logic::TargetId cellB{device, -1, QUuid::createUuid(), 0};
        QVERIFY(cellA != cellB);
        QVERIFY(cellA == cellA);
        QVERIFY((Logic::TargetId{QUuid(), -1, QUuid(), 1}) != (Logic::TargetId{QUuid(), -1, QUuid(), 2}));
    }

    void keepsModelPointers()
    {
        Logic::Models models;
        // Made-up addresses that are only compared, so the Logic constructor and destructor must
        // not dereference these models.
        models.items = reinterpret_cast<Items *>(0x10);
        models.pbHolder = reinterpret_cast<PBHolder *>(0x20);
        const Logic logic(models);
        QCOMPARE(logic.items, models.items);
        QCOMPARE(logic.pbHolder, models.pbHolder);
        // Models that were never set must arrive as null.
        QVERIFY(!logic.simpleCue && !logic.timeCue && !logic.timerEngine);
        QVERIFY(!logic.parent());
    }
};

QTEST_GUILESS_MAIN(LogicTargetTest)
#include "tst_logictarget.moc"
