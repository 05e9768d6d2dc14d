/*
 * Holds JsonTextWriter to the bytes of QJsonDocument's compact form, first on documents whose text
 * is mostly spelled out and then on random ones. RandomJson draws the random documents and numbers
 * from a seeded generator, and Qt's text for the same object serves as the reference. Some objects
 * take a trip through CBOR bytes first, because their strings are then held in another form in
 * memory. The random test also checks that Utils::jsonToPacket gives what escaping Qt's text and
 * appending the separator gives.
 */
#include <QtTest>

#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include "core/jsontextwriter.h"
#include "core/utils.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

QByteArray qtCompact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Takes raw UTF-16 units, so that a test can hold lone surrogates, which a string literal cannot
// spell portably. The length is passed along, so a zero unit would not end the string.
QString fromUnits(std::initializer_list<ushort> units)
{
    return QString::fromUtf16(units.begin(), int(units.size()));
}

// The same object with its strings held the way a CBOR decoder leaves them
// (UTF-8 instead of UTF-16).
QJsonObject throughCbor(const QJsonObject &object)
{
    // The detour through bytes matters: it makes the decoder create the strings anew instead of
    // passing on those of the object.
    return QCborValue::fromCbor(QCborValue(QCborMap::fromJsonObject(object)).toCbor()).toMap().toJsonObject();
}

// Random JSON documents whose numbers and strings reach every form the
// writer has: any bit pattern of a double, whole numbers around 2^53 and
// 2^64, decimal fractions, control characters, non-ASCII text, surrogate
// pairs, lone surrogates and the packet separator.
class RandomJson
{
public:
    // The seed fixes the whole sequence, so one build makes the same documents on every run and a
    // reported failure can be repeated.
    explicit RandomJson(quint32 seed) : m_random(seed) {}

    double number()
    {
        switch (m_random.bounded(6)) {
        case 0: {
            const quint64 bits = m_random.generate64();
            double d;
            // Copying the bytes reinterprets the bits without breaking the aliasing rules. NaN,
            // infinities and subnormal numbers can all come out.
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case 1:
            // The shift of 0 to 63 keeps the sign and spreads the magnitudes; unshifted 64-bit
            // numbers would nearly all be huge.
            return double(qint64(m_random.generate64()) >> m_random.bounded(64));
        case 2:
            return (m_random.generateDouble() - 0.5) * std::pow(10.0, int(m_random.bounded(60)) - 30);
        case 3:
            // Makes short decimals: 123456 divided by 10^3 gives 123.456. The divisor runs from 1
            // to 10^7.
            return std::round(m_random.generateDouble() * 1e6) / std::pow(10.0, m_random.bounded(8));
        case 4:
            // A power of two from 2^-10 to 2^129 with either sign, moved by -1, 0 or 1. That gives
            // 2^53 - 1, for example, while 2^53 + 1 rounds back to 2^53 in a double.
            return std::ldexp(m_random.bounded(2) ? 1.0 : -1.0, int(m_random.bounded(140)) - 10) +
                   int(m_random.bounded(3)) - 1;
        default:
            return std::pow(10.0, int(m_random.bounded(50)) - 25) * int(m_random.bounded(100));
        }
    }

    QString text()
    {
        QString s;
        const int units = int(m_random.bounded(12));
        for (int i = 0; i < units; ++i) {
            switch (m_random.bounded(5)) {
            case 0:
                s += QChar(ushort(m_random.bounded(0x80)));
                break;
            case 1:
                // Covers 0xd800 to 0xdfff, both halves of surrogate pairs. Two neighbours form a
                // pair only if a high half happens to come before a low one; otherwise they stay
                // lone.
                s += QChar(ushort(0xd800 + m_random.bounded(0x800)));
                break;
            case 2:
                s += QChar(ushort(m_random.bounded(0x10000)));
                break;
            case 3:
                s += QStringLiteral("{_}");
                break;
            default:
                s += QChar(ushort('a' + m_random.bounded(26)));
                break;
            }
        }
        return s;
    }

    // Draws up to five keys. An equal key replaces the earlier value, so the object may end up
    // with fewer.
    QJsonObject object(int depth = 0)
    {
        QJsonObject o;
        const int keys = int(m_random.bounded(6));
        for (int i = 0; i < keys; ++i)
            o.insert(text(), value(depth + 1));
        return o;
    }

    QJsonValue value(int depth)
    {
        // Below depth 4 only the first six cases are drawn, which leaves out arrays and objects
        // and so ends the recursion: a container met at depth 4 holds plain values at depth 5.
        switch (m_random.bounded(depth > 4 ? 6 : 8)) {
        case 0:
            return QJsonValue();
        case 1:
            return m_random.bounded(2) == 1;
        case 2:
            return number();
        case 3:
            // Stays an integer on its way into the QJsonValue, unlike the whole numbers from
            // number(), which are doubles already.
            return qint64(m_random.generate64()) >> m_random.bounded(64);
        case 4:
        case 5:
            return text();
        case 6: {
            QJsonArray a;
            const int values = int(m_random.bounded(5));
            for (int i = 0; i < values; ++i)
                a.append(value(depth + 1));
            return a;
        }
        default:
            // The depth is passed on unchanged because object() adds the 1 itself.
            return object(depth);
        }
    }

private:
    // All draws share this state, so one more or one fewer draw anywhere changes everything
    // generated after it.
    QRandomGenerator m_random;
};

} // namespace

class JsonTextWriterTest : public QObject
{
    Q_OBJECT
private slots:
    void matchesQt_data();
    void matchesQt();
    void appendsAfterExistingBytes();
    void randomDocumentsMatchQt_data();
    void randomDocumentsMatchQt();
};

void JsonTextWriterTest::matchesQt_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QByteArray>("expected");

    const double inf = std::numeric_limits<double>::infinity();

    QTest::newRow("empty") << QJsonObject() << QByteArray("{}");
    // Keys are sorted by code unit, not by length or alphabet: B (0x42), _ (0x5f), a (0x61), b
    // (0x62), é (0xe9). So "aa" comes before "b".
    QTest::newRow("key order")
        << QJsonObject{{"b", 1}, {"B", 2}, {"_", 3}, {"aa", 4}, {QStringLiteral("é"), 5}}
        << QByteArray("{\"B\":2,\"_\":3,\"aa\":4,\"b\":1,\"\xc3\xa9\":5}");
    // An undefined value inside an array is written as null.
    QTest::newRow("literals and empty containers")
        << QJsonObject{{"t", true},          {"f", false},
                       {"n", QJsonValue()},  {"a", QJsonArray()},
                       {"o", QJsonObject()}, {"u", QJsonArray{QJsonValue(QJsonValue::Undefined)}}}
        << QByteArray("{\"a\":[],\"f\":false,\"n\":null,\"o\":{},\"t\":true,\"u\":[null]}");
    QTest::newRow("nested") << QJsonObject{{"x", QJsonArray{1, QJsonArray{QJsonObject{{"y", "z"}}},
                                                            QJsonObject()}}}
                            << QByteArray("{\"x\":[1,[{\"y\":\"z\"}],{}]}");
    // Integers go through their double, as Qt 5.15 writes them.
    QTest::newRow("integers") << QJsonObject{{"a", QJsonArray{0, -1, 7, qint64(9007199254740993LL),
                                                              std::numeric_limits<qint64>::max(),
                                                              std::numeric_limits<qint64>::min(),
                                                              qint64(123456789012345678LL)}}}
                              << QByteArray("{\"a\":[0,-1,7,9007199254740992,9223372036854776000,"
                                            "-9223372036854776000,123456789012345680]}");
    // Whole numbers below 2^64 in fixed notation, everything else in the
    // shorter of fixed and exponent form (exponent form below 1e-4).
    QTest::newRow("doubles") << QJsonObject{{"a", QJsonArray{0.1, -0.0, 1e-5, 1e-4, 0.00025, 1e19, 1e20,
                                                             1.5e300, 5e-324, 1.7976931348623157e308,
                                                             18446744073709551616.0, 98765432101234500000.0,
                                                             9.8765432101234e19, 2.5e19, 1234567890123.5,
                                                             -12345.678}}}
                             << QByteArray("{\"a\":[0.1,0,1e-05,0.0001,0.00025,10000000000000000000,1e+20,"
                                           "1.5e+300,5e-324,1.7976931348623157e+308,18446744073709552000,"
                                           "98765432101234500000,9.8765432101234e+19,2.5e+19,1234567890123.5,"
                                           "-12345.678]}");
    // JSON has no notation for these numbers, so null takes their place.
    QTest::newRow("non-finite") << QJsonObject{{"a", QJsonArray{std::nan(""), inf, -inf}}}
                                << QByteArray("{\"a\":[null,null,null]}");
    QTest::newRow("ascii escapes")
        << QJsonObject{{"s", QString::fromLatin1("\"\\/\b\f\n\r\t\x01\x1f\x7f {_}")}}
        << QByteArray("{\"s\":\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f {_}\"}");
    // The units 0xd83d and 0xde00 are one character and give four bytes, f0 9f 98 80; 0xe9 gives
    // two and 0x20ac three.
    QTest::newRow("non-ascii")
        << QJsonObject{{"s", fromUnits({0x80, 0xe9, 0x20ac, 0xd83d, 0xde00, 0xfffe, 0xffff})}}
        << QByteArray("{\"s\":\"\xc2\x80\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbe\xef\xbf\xbf\"}");
    // 0xdc00 followed by 0xd800 is the wrong order for a pair, so both are escaped singly, as is a
    // high half at the end of the text.
    QTest::newRow("lone surrogates") << QJsonObject{{"s", fromUnits({0xd800, 'x', 0xdc00, 'y', 0xdc00, 0xd800,
                                                                     0xd800})}}
                                     << QByteArray("{\"s\":\"\\ud800x\\udc00y\\udc00\\ud800\\ud800\"}");
    QTest::newRow("escaped key") << QJsonObject{{QString::fromLatin1("k\n\""), 1}}
                                 << QByteArray("{\"k\\n\\\"\":1}");

    // Long strings are written in chunks: a surrogate pair across a chunk
    // boundary, and text that grows sixfold when escaped.
    for (const int at : {510, 511, 512, 1023}) {
        // The high half lands at index at and the low half right after it. With 511 letters in
        // front they are units 511 and 512, so a boundary after 512 units parts them; 1023 does
        // the same for 1024.
        QString text(at, QLatin1Char('a'));
        text += fromUnits({0xd83d, 0xde00});
        text += QStringLiteral("\xe9\x01");
        QTest::addRow("surrogate pair at unit %d", at)
            << QJsonObject{{"s", text}} << qtCompact(QJsonObject{{"s", text}});
    }
    const QString controls(3000, QChar(0x01));
    QTest::newRow("escaped long text") << QJsonObject{{"s", controls}, {"t", controls + QChar(0xe9)}}
                                       << qtCompact({{"s", controls}, {"t", controls + QChar(0xe9)}});
    QJsonArray many;
    for (int i = 0; i < 5000; ++i)
        many.append(i * 1.25);
    QTest::newRow("large document") << QJsonObject{{"a", many}} << qtCompact(QJsonObject{{"a", many}});

    // Strings held as UTF-8 (decoded from CBOR) and ASCII ones as Latin-1.
    const QJsonObject mixed{{QStringLiteral("é"), fromUnits({0xe9, 0xd83d, 0xde00, 0x01})},
                            {"plain", "x\ty"}};
    QTest::newRow("decoded from CBOR")
        << throughCbor(mixed)
        << QByteArray("{\"plain\":\"x\\ty\",\"\xc3\xa9\":\"\xc3\xa9\xf0\x9f\x98\x80\\u0001\"}");
}

void JsonTextWriterTest::matchesQt()
{
    QFETCH(QJsonObject, object);
    QFETCH(QByteArray, expected);

    // Qt's own output is checked first, so a Qt that writes differently shows up here and not as a
    // difference of the writer. Where the row took its expected text from qtCompact, only the
    // second comparison tells anything.
    QCOMPARE(qtCompact(object), expected);
    QCOMPARE(JsonTextWriter::compact(object), expected);
}

void JsonTextWriterTest::appendsAfterExistingBytes()
{
    QByteArray out("prefix:");
    JsonTextWriter::appendCompact(QJsonObject{{"a", QJsonArray{1, "b"}}}, out);
    QCOMPARE(out, QByteArray("prefix:{\"a\":[1,\"b\"]}"));
    // The top-level value may be an array too, and the second call continues right behind the
    // first without any separator.
    JsonTextWriter::appendCompact(QJsonArray{QJsonObject{{"c", 0.5}}, QJsonArray()}, out);
    QCOMPARE(out, QByteArray("prefix:{\"a\":[1,\"b\"]}[{\"c\":0.5},[]]"));

    // Spare room: the separator appended afterwards needs no reallocation.
    QByteArray text = JsonTextWriter::compact(QJsonObject{{"a", 1}}, 4);
    QCOMPARE(text, QByteArray("{\"a\":1}"));
    // The text has 7 bytes, so the 4 spare ones asked for require a capacity of at least 11.
    QVERIFY(text.capacity() >= text.size() + 4);
}

void JsonTextWriterTest::randomDocumentsMatchQt_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("viaCbor");

    // The casts are needed because the streamed type must be exactly that of the column.
    QTest::newRow("strings as built") << quint32(20261217) << false;
    QTest::newRow("strings decoded from CBOR") << quint32(4242) << true;
}

void JsonTextWriterTest::randomDocumentsMatchQt()
{
    QFETCH(quint32, seed);
    QFETCH(bool, viaCbor);

    RandomJson random(seed);
    for (int i = 0; i < 1500; ++i) {
        QJsonObject object = random.object();
        if (viaCbor)
            object = throughCbor(object);
        // The reference is taken after the CBOR trip, so whatever the trip changes in the object
        // reaches both writers alike.
        const QByteArray expected = qtCompact(object);
        const QByteArray written = JsonTextWriter::compact(object);
        // Percent-encoding keeps control characters readable in the message. Both texts go into
        // one arg() call, since a second call would take a %20 in the first text for a
        // placeholder.
        if (written != expected)
            QFAIL(qPrintable(QStringLiteral("document %1 of seed %2:\n Qt:   %3\n ours: %4")
                                 .arg(i)
                                 .arg(seed)
                                 .arg(QString::fromLatin1(expected.toPercentEncoding("{}[]\":,")),
                                      QString::fromLatin1(written.toPercentEncoding("{}[]\":,")))));
        // What a peer receives: the same bytes as before, separators escaped.
        QByteArray packet = expected;
        // The separators inside the text are escaped before the closing one is appended, so that
        // one stays intact.
        QCOMPARE(Utils::jsonToPacket(object),
                 Utils::appendPacketSeparator(Utils::escapePacketSeparators(packet)));
    }

    // Numbers alone, many more of them.
    for (int i = 0; i < 10000; ++i) {
        // Continues with the generator where the documents left it. The viaCbor flag has no effect
        // here; the two rows differ only in their numbers.
        const QJsonObject object{{"n", random.number()}};
        const QByteArray expected = qtCompact(object);
        const QByteArray written = JsonTextWriter::compact(object);
        // 17 significant digits identify a double exactly, so the message is enough to reproduce
        // the number.
        if (written != expected)
            QFAIL(qPrintable(QStringLiteral("number %1 of seed %2 (%3): Qt %4, ours %5")
                                 .arg(i)
                                 .arg(seed)
                                 .arg(object.value("n").toDouble(), 0, 'g', 17)
                                 .arg(QString::fromLatin1(expected), QString::fromLatin1(written))));
    }
}

// Nothing here needs a window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(JsonTextWriterTest)
#include "tst_jsontextwriter.moc"
