/*
 * Exercises the Utils helpers: text forms of identities, packet framing, change detection, names
 * and colours, move times and signed messages. Most checks are table-driven, with rows of input
 * and expected output passed through the helper and compared. The framing tests send bytes through
 * in-memory devices, while the caller's buffer and packet list carry the state from one delivery
 * to the next. The signing tests share the key constants at the top. The test class has no fields,
 * so its slots do not depend on one another's results.
 */
#include <QtTest>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/utils.h"

#include <cmath>
#include <limits>

namespace {

// Ed25519 test vector 2 of RFC 8032: seed, public key, one-byte message 0x72
// and its signature. Test data only; the system's keys come from its
// configuration.
const QByteArray rfcSeedHex = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
const QByteArray rfcPublicHex = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
const QByteArray rfcSignatureHex = "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                                   "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00";
// The secret key as signMessage takes it: 64 hex digits of seed followed by 64 of public key. It
// must stay below both constants, since globals of one source file are initialised in the order
// they are written.
const QByteArray rfcSecretHex = rfcSeedHex + rfcPublicHex;

// Hands one delivery to readPackets the way a socket's readyRead would.
bool deliver(const QByteArray &bytes, QByteArray &buffer, QList<QByteArray> &packets,
             qint64 maxBuffer = Utils::MaxReceiveBuffer)
{
    // A fresh device per call, so what survives between deliveries is solely the caller's buffer
    // and packets. QBuffer accepts new data only while closed, hence setData before open.
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    // Success needs two things: readPackets reports no failure, and it leaves no byte unread in
    // the device.
    const bool ok = Utils::readPackets(&device, buffer, packets, maxBuffer);
    // Everything available has been consumed, whatever the outcome.
    return ok && device.atEnd();
}

// A sequential, unbuffered device (as a socket's raw reads are) that
// remembers the largest read it was asked for.
class CountingDevice final : public QIODevice
{
public:
    // Unbuffered makes QIODevice pass reads on without filling a buffer of its own. Otherwise the
    // sizes seen in readData could be its block size and not what the caller asked for.
    explicit CountingDevice(const QByteArray &data) : m_data(data) { open(ReadOnly | Unbuffered); }
    // Sequential means there is no position to seek to, so a reader has to go by bytesAvailable.
    bool isSequential() const override { return true; }
    // The base class count is added because QIODevice may hold bytes itself, such as those put
    // back by a reader.
    qint64 bytesAvailable() const override { return m_data.size() + QIODevice::bytesAvailable(); }
    // Raised by readData and read by the test once the packets are in.
    qint64 largestRead = 0;

protected:
    // Copies from the front of m_data and removes what was copied, so the remaining size is what
    // bytesAvailable reports next.
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Records the size requested, not the size delivered: a 1 MiB request answered with 6
        // bytes counts as 1 MiB.
        largestRead = qMax(largestRead, maxSize);
        const qint64 n = qMin<qint64>(maxSize, m_data.size());
        memcpy(data, m_data.constData(), size_t(n));
        m_data.remove(0, int(n));
        return n;
    }
    // The device is open for reading only; -1 is QIODevice's sign for a failed write.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // The bytes not read yet.
    QByteArray m_data;
};

// With Derived, gives the set-if-changed test a pointer variable whose type differs from that of
// the value assigned to it.
struct Base
{
    virtual ~Base() = default;
};
struct Derived : Base
{
};

} // namespace

// Slots ending in _data are no tests themselves. Qt Test calls them before the slot of the same
// name, which then runs once per row, so the two names must stay in step.
class UtilsTest : public QObject
{
    Q_OBJECT
private slots:
    void uuidText_data();
    void uuidText();
    void textToUuidRejects_data();
    void textToUuidRejects();

    void readPackets_data();
    void readPackets();
    void separatorInsideStringsRoundTrips();
    void receiveBufferIsCapped();
    void readsOnlyWhatIsAvailable();

    void setIfChangedDouble_data();
    void setIfChangedDouble();
    void setIfChangedOtherTypes();

    void numbersAndTexts();
    void nextMemberName_data();
    void nextMemberName();
    void unitsAndStates();
    void statusNamesAndColours_data();
    void statusNamesAndColours();

    void moveTime_data();
    void moveTime();
    void effectText_data();
    void effectText();

    void signMatchesReferenceAndOpens();
    void openRejects_data();
    void openRejects();
    void signRejectsBadInput_data();
    void signRejectsBadInput();
};

// --- Object identity -----------------------------------------------------

void UtilsTest::uuidText_data()
{
    QTest::addColumn<QUuid>("uuid");
    QTest::addColumn<QString>("text");
    // The null identity is encoded like any other: 16 bytes make 22 digits and two padding
    // characters.
    QTest::newRow("null") << QUuid() << "AAAAAAAAAAAAAAAAAAAAAA==";
    // The first bytes 00 11 22 give "ABEi". With the first field stored low byte first, the text
    // would begin with "MyIR".
    QTest::newRow("rfc byte order") << QUuid(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"))
                                    << "ABEiM0RVZneImaq7zN3u/w==";
    // The "+" here and the "/" in the row above pin the standard Base64 alphabet, not the URL-safe
    // one.
    QTest::newRow("v4") << QUuid(QStringLiteral("{12345678-9abc-4def-8123-456789abcdef}"))
                        << "EjRWeJq8Te+BI0VniavN7w==";
}

void UtilsTest::uuidText()
{
    QFETCH(QUuid, uuid);
    QFETCH(QString, text);
    QCOMPARE(Utils::uuidToText(uuid), text);
    QCOMPARE(Utils::textToUuid(text), uuid);
    // The overload for JSON values must agree with the one for strings.
    QCOMPARE(Utils::textToUuid(QJsonValue(text)), uuid);
    // Lenient decoding: characters outside the alphabet are skipped.
    QString noisy = text;
    // Inserted after the first group of four digits, so decoding has to continue past the foreign
    // characters and not stop there.
    noisy.insert(4, QStringLiteral(" \n*"));
    QCOMPARE(Utils::textToUuid(noisy), uuid);
    // A random identity has no fixed text to compare with, so the check is that it survives the
    // way out and back.
    const QUuid random = QUuid::createUuid();
    QCOMPARE(Utils::textToUuid(Utils::uuidToText(random)), random);
}

void UtilsTest::textToUuidRejects_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("empty") << QJsonValue(QString());
    // Valid Base64 of the wrong length: the decoded bytes must be exactly 16.
    QTest::newRow("15 bytes") << QJsonValue(QString::fromLatin1(QByteArray(15, 'x').toBase64()));
    // 17 bytes also encode to 24 characters, as 16 do, so the length of the text alone cannot tell
    // them apart.
    QTest::newRow("17 bytes") << QJsonValue(QString::fromLatin1(QByteArray(17, 'x').toBase64()));
    // With braces and hyphens skipped, 32 hex digits remain. They are valid Base64 digits too, but
    // decode to 24 bytes.
    QTest::newRow("brace form") << QJsonValue(QUuid::createUuid().toString());
    QTest::newRow("json number") << QJsonValue(12);
    QTest::newRow("json null") << QJsonValue();
}

void UtilsTest::textToUuidRejects()
{
    QFETCH(QJsonValue, value);
    // Failure is reported as the null identity, the same value that the encoded null identity
    // decodes to.
    QCOMPARE(Utils::textToUuid(value), QUuid());
    // Only string values have a counterpart for the string overload.
    if (value.isString())
        QCOMPARE(Utils::textToUuid(value.toString()), QUuid());
}

// --- Framing -----------------------------------------------------------------

void UtilsTest::readPackets_data()
{
    // The deliveries arrive in this order and share one buffer; "rest" is what must remain in it
    // after the last.
    QTest::addColumn<QList<QByteArray>>("deliveries");
    QTest::addColumn<QList<QByteArray>>("packets");
    QTest::addColumn<QByteArray>("rest");

    using L = QList<QByteArray>;
    // The separator is "{_}" without the space that follows it. That space therefore becomes the
    // first byte of the next packet or of the rest.
    QTest::newRow("two and a tail") << L{"A{_} B{_} C"} << L{"A", " B"} << QByteArray(" C");
    QTest::newRow("tail completed later")
        << L{"A{_} B{_} C", "{_} "} << L{"A", " B", " C"} << QByteArray(" ");
    QTest::newRow("ends in separator") << L{"A{_} B{_}"} << L{"A", " B"} << QByteArray();
    // Without a separator nothing is handed over; the two pieces are joined in the buffer.
    QTest::newRow("no separator") << L{"{\"a\":", "1}"} << L{} << QByteArray("{\"a\":1}");
    // Empty packets are handed over too: nothing before the first separator, one space before the
    // second.
    QTest::newRow("empty pieces") << L{"{_} {_} "} << L{"", " "} << QByteArray(" ");
    // An empty delivery in the middle of a separator must not disturb the part already kept.
    QTest::newRow("empty deliveries") << L{"", "A{_", "", "} B"} << L{"A"} << QByteArray(" B");
    // The separator begins in bytes kept from the last delivery, so searching the new bytes alone
    // would miss it.
    QTest::newRow("separator split 1+2") << L{"A{", "_} B"} << L{"A"} << QByteArray(" B");
    QTest::newRow("separator split 1+1+1") << L{"A{", "_", "}"} << L{"A"} << QByteArray();
    QTest::newRow("braces that are no separator") << L{"{_{_ _}}"} << L{} << QByteArray("{_{_ _}}");
    // A delivery larger than one read step, with the separator straddling
    // the step boundary (1 MiB).
    const QByteArray big(1024 * 1024 - 1, 'x');
    // big is one byte short of 1 MiB, so "{" is the last byte of the first step and "_}" opens the
    // second.
    QTest::newRow("across read steps") << L{big + "{_} y"} << L{big} << QByteArray(" y");
}

void UtilsTest::readPackets()
{
    QFETCH(QList<QByteArray>, deliveries);
    QFETCH(QList<QByteArray>, packets);
    QFETCH(QByteArray, rest);

    // Both live across all deliveries of a row: readPackets appends to the list and keeps the
    // unfinished tail in the buffer.
    QByteArray buffer;
    QList<QByteArray> received;
    for (const QByteArray &d : deliveries)
        QVERIFY(deliver(d, buffer, received));
    QCOMPARE(received, packets);
    QCOMPARE(buffer, rest);
}

void UtilsTest::separatorInsideStringsRoundTrips()
{
    QJsonObject inner;
    // The separator stands in a key and right after a backslash, where a wrong escape would change
    // the text or break the JSON.
    inner.insert(QStringLiteral("k{_}"), QStringLiteral("back\\{_}slash"));
    QJsonObject object;
    object.insert(QStringLiteral("name"), QStringLiteral("a{_} b{_}"));
    object.insert(QStringLiteral("list"), QJsonArray{QStringLiteral("{_}"), 3, QJsonObject()});
    object.insert(QStringLiteral("inner"), inner);

    for (const auto format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
        const QByteArray packet = Utils::jsonToPacket(object, format);
        QVERIFY(packet.endsWith("{_} "));
        // The one occurrence is the closing separator; those inside keys and strings must have
        // been written in another form.
        QCOMPARE(packet.count("{_}"), 1);

        QByteArray buffer;
        QList<QByteArray> received;
        // Two packets in one delivery: the second starts with the space that closed the first,
        // which the JSON parser skips as whitespace.
        QVERIFY(deliver(packet + packet, buffer, received));
        QCOMPARE(received.size(), 2);
        QCOMPARE(buffer, QByteArray(" "));
        for (const QByteArray &p : received) {
            QJsonParseError error;
            // The packet goes straight to the JSON parser, so the escaping has to be one that JSON
            // itself undoes.
            const QJsonDocument doc = QJsonDocument::fromJson(p, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(doc.object(), object);
        }
    }
    // Plain packets are byte for byte what the separator alone would give.
    const QJsonObject plain{{QStringLiteral("a"), 1}};
    QCOMPARE(Utils::jsonToPacket(plain), QByteArray("{\"a\":1}{_} "));
}

void UtilsTest::receiveBufferIsCapped()
{
    QByteArray buffer;
    QList<QByteArray> received;
    // Exactly the cap is kept; a separator in the same delivery still frees it.
    QVERIFY(deliver(QByteArray(16, 'x'), buffer, received, 16));
    QCOMPARE(buffer.size(), 16);
    // The 16 bytes kept and these 6 exceed the cap together, yet the call succeeds: what counts is
    // the tail left after the separator, " ab" with 3 bytes.
    QVERIFY(deliver("{_} ab", buffer, received, 16));
    QCOMPARE(received, QList<QByteArray>{QByteArray(16, 'x')});

    // Past the cap: complete packets are still handed over, the tail is
    // dropped and the call fails.
    received.clear();
    // Has to be announced before the call. Qt Test also fails the test if the expected warning
    // does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Utils: receive buffer passed"));
    // The buffer holds " ab", which "c" completes to " abc". The tail is a space and 16 letters,
    // 17 bytes against a cap of 16.
    QVERIFY(!deliver("c{_} " + QByteArray(16, 'y'), buffer, received, 16));
    QCOMPARE(received, QList<QByteArray>{" abc"});
    // The oversized tail is dropped whole, so the next delivery starts with an empty buffer.
    QVERIFY(buffer.isEmpty());

    // The default cap: 64 MiB without a separator is kept, one byte more is not.
    buffer.clear();
    received.clear();
    QVERIFY(deliver(QByteArray(int(Utils::MaxReceiveBuffer), 'z'), buffer, received));
    QCOMPARE(buffer.size(), int(Utils::MaxReceiveBuffer));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Utils: receive buffer passed"));
    // The buffer is exactly full from the call before, so a single byte passes the cap.
    QVERIFY(!deliver("z", buffer, received));
    QVERIFY(buffer.isEmpty());
    QVERIFY(received.isEmpty());
}

// A small delivery is read in a step of its own size: a step of the largest
// size would allocate a megabyte on every readyRead.
void UtilsTest::readsOnlyWhatIsAvailable()
{
    CountingDevice device("A{_} B");
    QByteArray buffer;
    QList<QByteArray> packets;
    QVERIFY(Utils::readPackets(&device, buffer, packets));
    QCOMPARE(packets, QList<QByteArray>{"A"});
    QCOMPARE(buffer, QByteArray(" B"));
    // The bound leaves room for a step somewhat larger than the 6 bytes available, while a 1 MiB
    // step would fail it.
    QVERIFY(device.largestRead <= 4096);
}

// --- Set-if-changed ------------------------------------------------------------

void UtilsTest::setIfChangedDouble_data()
{
    // "target" is the old number and "value" the new one. They count as different when their
    // hundredths, cut off toward zero, differ.
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("differs");
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // 250.4 and 250 are both cut to 250.
    QTest::newRow("same hundredths") << 2.504 << 2.5 << false;
    QTest::newRow("next hundredth") << 2.504 << 2.6 << true;
    // 2.51 * 100 is 250.99999...: a rounding error below 251 counts as 251.
    QTest::newRow("rounding error below the next hundredth") << 2.504 << 2.51 << true;
    // 250.99 is cut to 250; rounding would give 251 and report a change.
    QTest::newRow("truncated, not rounded") << 2.504 << 2.5099 << false;
    QTest::newRow("1.234 / 1.239") << 1.234 << 1.239 << false;
    QTest::newRow("1.23 / 1.24") << 1.23 << 1.24 << true;
    QTest::newRow("toward zero, negative") << -1.234 << -1.239 << false;
    // -0.9 and 0.9 both become 0. Rounding down would give -1 and 0 and report a change.
    QTest::newRow("around zero") << -0.009 << 0.009 << false;
    // Hundredths held in an int and limited to its range would make these two equal.
    QTest::newRow("outside int range") << 1e300 << 2e300 << true;
    // Times 100 this overflows a double to infinity, and equal numbers must still count as equal.
    QTest::newRow("huge, equal") << 1e307 << 1e307 << false;
    QTest::newRow("nan to number") << nan << 1.0 << true;
    // NaN is unequal to itself, so a plain comparison would report a change on every call.
    QTest::newRow("nan to nan") << nan << nan << false;
}

void UtilsTest::setIfChangedDouble()
{
    QFETCH(double, target);
    QFETCH(double, value);
    QFETCH(bool, differs);

    const double before = target;
    bool changed = false;
    // The outcome shows in three places that must agree: the return value, the flag and the
    // target.
    QCOMPARE(Utils::setIfChanged(value, target, changed), differs);
    QCOMPARE(changed, differs);
    // Without a change the target keeps its old number: 2.504 is not replaced by 2.5. An old NaN
    // is left out, as it does not equal itself.
    if (differs)
        QCOMPARE(target, value);
    else if (!std::isnan(before))
        QCOMPARE(target, before);

    // A raised flag is never lowered.
    changed = true;
    // Passing the target as its own value is no change, so the flag keeps what an earlier call
    // set. This lets one flag collect the outcome of several calls.
    Utils::setIfChanged(target, target, changed);
    QVERIFY(changed);
}

void UtilsTest::setIfChangedOtherTypes()
{
    bool changed = false;

    bool b = false;
    Utils::setIfChanged(false, b, changed);
    QVERIFY(!changed);
    Utils::setIfChanged(true, b, changed);
    QVERIFY(changed && b);

    // The helper does not lower the flag, so the caller resets it before each new case.
    changed = false;
    int i = 7;
    Utils::setIfChanged(7, i, changed);
    QVERIFY(!changed);
    Utils::setIfChanged(-7, i, changed);
    QVERIFY(changed);
    QCOMPARE(i, -7);

    changed = false;
    QString s = QStringLiteral("Hoist");
    Utils::setIfChanged(QStringLiteral("Hoist"), s, changed);
    QVERIFY(!changed);
    // Texts are compared case-sensitively, so a different first letter is a change.
    Utils::setIfChanged(QStringLiteral("hoist"), s, changed);
    QVERIFY(changed);
    QCOMPARE(s, QStringLiteral("hoist"));

    changed = false;
    QByteArray bytes("ab");
    Utils::setIfChanged(QByteArray("ab"), bytes, changed);
    QVERIFY(!changed);
    // The explicit length 3 keeps the zero byte, at which a plain C string would end. The
    // comparison must include it too.
    Utils::setIfChanged(QByteArray("ab\0", 3), bytes, changed);
    QVERIFY(changed);
    QCOMPARE(bytes.size(), 3);

    changed = false;
    QUuid u = QUuid::createUuid();
    // A copy, so that equal contents are compared and not one object with itself.
    Utils::setIfChanged(QUuid(u), u, changed);
    QVERIFY(!changed);
    Utils::setIfChanged(QUuid(), u, changed);
    QVERIFY(changed && u.isNull());

    changed = false;
    Derived d1, d2;
    Base *p = &d1;
    // The value is a Derived pointer and the target a Base pointer, so the helper must accept two
    // types of which one converts to the other.
    Utils::setIfChanged(&d1, p, changed);
    QVERIFY(!changed);
    Utils::setIfChanged(&d2, p, changed);
    QVERIFY(changed);
    QCOMPARE(p, static_cast<Base *>(&d2));
    changed = false;
    // nullptr has a type of its own and must be accepted as a value as well.
    Utils::setIfChanged(nullptr, p, changed);
    QVERIFY(changed && p == nullptr);
}

// --- Names, units, colours -------------------------------------------------------

void UtilsTest::numbersAndTexts()
{
    QCOMPARE(Utils::truncateToInt(2.9), 2);
    QCOMPARE(Utils::truncateToInt(-2.9), -2);
    // Cut toward zero, so -0.5 gives 0 where rounding down would give -1.
    QCOMPARE(Utils::truncateToInt(-0.5), 0);
    // 3e9 lies above the int range and yields its upper end. A plain cast of such a number is
    // undefined in C++.
    QCOMPARE(Utils::truncateToInt(3e9), std::numeric_limits<int>::max());
    QCOMPARE(Utils::truncateToInt(-3e9), std::numeric_limits<int>::min());
    // NaN has no nearest int, so it is given the value 0.
    QCOMPARE(Utils::truncateToInt(std::nan("")), 0);
    QCOMPARE(Utils::absolute(-3.5), 3.5);

    // The first letter is raised and the others lowered, so both spellings give the same text.
    QCOMPARE(Utils::capitalise(QStringLiteral("ACTIVE")), QStringLiteral("Active"));
    QCOMPARE(Utils::capitalise(QStringLiteral("active")), QStringLiteral("Active"));
    // Letters outside ASCII are raised too.
    QCOMPARE(Utils::capitalise(QStringLiteral("ä")), QStringLiteral("Ä"));
    QCOMPARE(Utils::capitalise(QString()), QString());
}

// The shared naming rule of the containers; the containers' own tables
// cover the usual names, this one the number's edges.
void UtilsTest::nextMemberName_data()
{
    QTest::addColumn<QString>("last"); // null: an empty container
    QTest::addColumn<QString>("next");
    QTest::newRow("empty") << QString() << "Item 1";
    // The minus belongs to the number: -1 and one more is 0.
    QTest::newRow("negative") << "Item -1"
                              << "Item 0";
    // The next number no longer fits an int, so the counting needs a wider type.
    QTest::newRow("largest int") << "Item 2147483647"
                                 << "Item 2147483648";
    QTest::newRow("past the int range") << "Item 4294967296"
                                        << "Item 4294967297";
    // The largest signed 64-bit number has no successor in that type, so the fallback name is used
    // in place of a wrapped one.
    QTest::newRow("largest 64-bit") << "Item 9223372036854775807"
                                    << "New item";
    QTest::newRow("past 64 bits") << "Item 9223372036854775808"
                                  << "New item";
    // Only whole numbers are counted on; a fraction leads to the fallback name.
    QTest::newRow("fraction") << "Item 2.5"
                              << "New item";
}

void UtilsTest::nextMemberName()
{
    QFETCH(QString, last);
    QFETCH(QString, next);
    // A null pointer stands for "no last member", which is how the row with the null string
    // reaches the helper.
    QCOMPARE(Utils::nextMemberName(last.isNull() ? nullptr : &last, QStringLiteral("Item"),
                                   QStringLiteral("New item")),
             next);
}

void UtilsTest::unitsAndStates()
{
    QCOMPARE(Utils::positionUnitText(1), QStringLiteral("mm"));
    QCOMPARE(Utils::speedUnitText(2), QStringLiteral("cdeg/s"));
    QCOMPARE(Utils::accelUnitText(1), QStringLiteral("mm/s²"));
    QCOMPARE(Utils::accelUnitText(2), QStringLiteral("cdeg/s²"));
    // Codes other than 1 and 2 give "--" in the display texts but "unknown" as the name.
    for (const int other : {0, 3, -1}) {
        QCOMPARE(Utils::positionUnitText(other), QStringLiteral("--"));
        QCOMPARE(Utils::speedUnitText(other), QStringLiteral("--"));
        QCOMPARE(Utils::accelUnitText(other), QStringLiteral("--"));
        QCOMPARE(Utils::unitName(other), QStringLiteral("unknown"));
    }
    // Name and code must convert into each other without loss for both valid units.
    for (const int unit : {1, 2})
        QCOMPARE(Utils::unitFromName(Utils::unitName(unit)), unit);
    // Names are matched case-sensitively, and 0 is the answer for one that is not known.
    QCOMPARE(Utils::unitFromName(QStringLiteral("MM")), 0);
    QCOMPARE(Utils::unitFromName(QJsonValue(QStringLiteral("cdeg"))), 2);
    // A JSON number is not taken as a unit code, although 1 would be a valid one.
    QCOMPARE(Utils::unitFromName(QJsonValue(1)), 0);

    // The position in the list is the state's number, so the order of the names matters.
    const QStringList playback{"playing", "paused", "stopped", "at-start"};
    for (int s = 0; s < playback.size(); ++s) {
        QCOMPARE(Utils::playbackStateName(s), playback.at(s));
        QCOMPARE(Utils::playbackStateFromName(playback.at(s)), s);
    }
    // 4 is the number after the last playback state. Larger numbers share its name, and names that
    // are not known lead back to it.
    QCOMPARE(Utils::playbackStateName(4), QStringLiteral("not-valid"));
    QCOMPARE(Utils::playbackStateName(9), QStringLiteral("not-valid"));
    QCOMPARE(Utils::playbackStateFromName(QStringLiteral("Playing")), 4);
    QCOMPARE(Utils::playbackStateFromName(QStringLiteral("not-valid")), 4);

    // Three store states, so here the not-valid number is 3 and not 4 as for playback.
    const QStringList store{"loaded", "partially-loaded", "released"};
    for (int s = 0; s < store.size(); ++s) {
        QCOMPARE(Utils::storeStateName(s), store.at(s));
        QCOMPARE(Utils::storeStateFromName(store.at(s)), s);
    }
    QCOMPARE(Utils::storeStateName(-1), QStringLiteral("not-valid"));
    QCOMPARE(Utils::storeStateFromName(QStringLiteral("LOADED")), 3);
}

void UtilsTest::statusNamesAndColours_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");
    // The suffixes 0 and 1 are the palette numbers. Only OK and Offline have colours that differ
    // between the two.
    QTest::addColumn<QString>("background0");
    QTest::addColumn<QString>("background1");
    QTest::addColumn<QString>("text0");
    QTest::addColumn<QString>("text1");
    QTest::newRow("OK") << 0 << "OK"
                        << "#ffffff"
                        << "#353535"
                        << "#000000"
                        << "#ffffff";
    QTest::newRow("Error") << 1 << "Error"
                           << "#ff4136"
                           << "#ff4136"
                           << "#ffffff"
                           << "#ffffff";
    QTest::newRow("Warning") << 2 << "Warning"
                             << "#ffdc00"
                             << "#ffdc00"
                             << "#000000"
                             << "#000000";
    QTest::newRow("Info") << 3 << "Info"
                          << "#0d13e1"
                          << "#0d13e1"
                          << "#ffffff"
                          << "#ffffff";
    QTest::newRow("Offline") << 4 << "Offline"
                             << "#6f7990"
                             << "#ffffff"
                             << "#ffffff"
                             << "#000000";
    QTest::newRow("Active") << 5 << "Active"
                            << "#2ecc40"
                            << "#2ecc40"
                            << "#000000"
                            << "#000000";
}

void UtilsTest::statusNamesAndColours()
{
    QFETCH(int, level);
    QFETCH(QString, name);
    QFETCH(QString, background0);
    QFETCH(QString, background1);
    QFETCH(QString, text0);
    QFETCH(QString, text1);

    QCOMPARE(Utils::statusName(level), name);
    QCOMPARE(Utils::statusFromName(name), level);
    // 4 is the level of Offline, which an unknown name such as "ok" falls back to.
    QCOMPARE(Utils::statusFromName(name.toLower()), 4); // names are case-sensitive
    QCOMPARE(Utils::statusColour(level, 0).name(), background0);
    QCOMPARE(Utils::statusColour(level, 1).name(), background1);
    QCOMPARE(Utils::statusColour(level, 2).name(), background0); // any other palette is the first
    QCOMPARE(Utils::statusTextColour(level, 0).name(), text0);
    QCOMPARE(Utils::statusTextColour(level, 1).name(), text1);
    QCOMPARE(Utils::statusTextColour(level, -1).name(), text0);
    // name() gives just the red, green and blue parts, so the opacity needs a check of its own.
    QCOMPARE(Utils::statusColour(level, 0).alpha(), 255);
    // A level outside the table is treated as Offline, like an unknown name.
    QCOMPARE(Utils::statusName(7), QStringLiteral("Offline"));
}

// --- Move time ---------------------------------------------------------------------

void UtilsTest::moveTime_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("accel");
    QTest::addColumn<double>("decel");
    QTest::addColumn<bool>("valid");
    // "reached" tells whether the wanted speed is attained at all, and "peak" is the highest speed
    // of the move. The two shapes of the text follow from "reached".
    QTest::addColumn<bool>("reached");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("accelTime");
    QTest::addColumn<double>("cruiseTime");
    QTest::addColumn<double>("decelTime");
    QTest::addColumn<double>("peak");
    QTest::addColumn<QString>("text");

    // Each ramp takes 100 / 50 = 2 s and covers 100. The remaining 800 at speed 100 take 8 s, 12 s
    // in all.
    QTest::newRow("trapezoid") << 0.0 << 1000.0 << 100.0 << 50.0 << 50.0 << true << true << 12.0 << 2.0 << 8.0
                               << 2.0 << 100.0 << "t: 12.0s /2.00s¯8.00s¯2.00s\\";
    // Speeding up takes 1 s over 50, braking 2 s over 100. The remaining 850 take 8.5 s, and the
    // direction has no influence.
    QTest::newRow("trapezoid, downward, asymmetric")
        << 1000.0 << 0.0 << 100.0 << 100.0 << 50.0 << true << true << 11.5 << 1.0 << 8.5 << 2.0 << 100.0
        << "t: 11.5s /1.00s¯8.50s¯2.00s\\";
    // The ramps need 100 + 100, exactly the distance. The speed counts as reached although the
    // cruise lasts 0 s.
    QTest::newRow("exactly reached") << 0.0 << 200.0 << 100.0 << 50.0 << 50.0 << true << true << 4.0 << 2.0
                                     << 0.0 << 2.0 << 100.0 << "t: 4.0s /2.00s¯0.00s¯2.00s\\";
    // Each ramp gets 50 of the 100, so the peak is the root of 2 * 50 * 50, about 70.7. That is
    // below 100, so there is no cruise.
    const double v = std::sqrt(5000.0);
    QTest::newRow("triangle") << 0.0 << 100.0 << 100.0 << 50.0 << 50.0 << true << false << 2 * v / 50
                              << v / 50 << 0.0 << v / 50 << v << "t: 2.8s (70.7mm/s) /1.41s|1.41s\\";
    // The two ramps cover w² / 2 * (1/50 + 1/25) = 100, which gives w² = 10000 / 3 and w of about
    // 57.7. Braking at half the rate takes twice as long.
    const double w = std::sqrt(2 * 50.0 * 100 / 3);
    QTest::newRow("triangle, asymmetric")
        << 0.0 << -100.0 << 100.0 << 50.0 << 25.0 << true << false << w / 50 + w / 25 << w / 50 << 0.0
        << w / 25 << w << "t: 3.5s (57.7mm/s) /1.15s|2.31s\\";
    // No distance is a valid move of 0 s even with all limits at 0, so this case must be settled
    // before the limits are examined or divided by.
    QTest::newRow("no distance") << 5.0 << 5.0 << 0.0 << 0.0 << 0.0 << true << false << 0.0 << 0.0 << 0.0
                                 << 0.0 << 0.0 << "t: 0.0s (0.0mm/s) /0.00s|0.00s\\";
    // With a distance to cover, a speed of 0 would never arrive: the result is invalid, its times
    // stay 0 and the text is a placeholder.
    QTest::newRow("zero speed") << 0.0 << 10.0 << 0.0 << 50.0 << 50.0 << false << false << 0.0 << 0.0 << 0.0
                                << 0.0 << 0.0 << " -- ";
    QTest::newRow("negative decel") << 0.0 << 10.0 << 10.0 << 50.0 << -5.0 << false << false << 0.0 << 0.0
                                    << 0.0 << 0.0 << 0.0 << " -- ";
    QTest::newRow("nan position") << std::nan("") << 10.0 << 10.0 << 50.0 << 50.0 << false << false << 0.0
                                  << 0.0 << 0.0 << 0.0 << 0.0 << " -- ";
    QTest::newRow("infinite target") << 0.0 << HUGE_VAL << 10.0 << 50.0 << 50.0 << false << false << 0.0
                                     << 0.0 << 0.0 << 0.0 << 0.0 << " -- ";
}

void UtilsTest::moveTime()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, speed);
    QFETCH(double, accel);
    QFETCH(double, decel);
    QFETCH(bool, valid);
    QFETCH(bool, reached);
    QFETCH(double, total);
    QFETCH(double, accelTime);
    QFETCH(double, cruiseTime);
    QFETCH(double, decelTime);
    QFETCH(double, peak);
    QFETCH(QString, text);

    const Utils::MoveTime t = Utils::moveTime(from, to, speed, accel, decel);
    QCOMPARE(t.valid, valid);
    QCOMPARE(t.speedReached, reached);
    // An absolute tolerance, because QCOMPARE compares doubles relatively and that is of little
    // use next to an expected 0.
    QVERIFY(qAbs(t.totalTime - total) < 1e-9);
    QVERIFY(qAbs(t.accelTime - accelTime) < 1e-9);
    QVERIFY(qAbs(t.cruiseTime - cruiseTime) < 1e-9);
    QVERIFY(qAbs(t.decelTime - decelTime) < 1e-9);
    QVERIFY(qAbs(t.speed - peak) < 1e-9);
    // The distance has no sign, so moves in both directions give a positive one. Invalid moves
    // report 0, even where a position is NaN or infinite.
    QCOMPARE(t.distance, valid ? std::fabs(from - to) : 0.0);
    QCOMPARE(Utils::moveTimeText(t), text);
}

void UtilsTest::effectText_data()
{
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("periodMs");
    QTest::addColumn<double>("phase");
    QTest::addColumn<QString>("text");
    // The period comes in milliseconds and is shown in seconds: 4000 becomes 4.0s.
    QTest::newRow("effect") << 20.0 << 4000.0 << 25.0 << "Effect ƒ4.0s φ25.0% Δ20mm";
    // Period and phase are rounded to one decimal, the amplitude to a whole number: 1.26 to 1.3,
    // -7.26 to -7.3 and 12.6 to 13.
    QTest::newRow("rounding") << 12.6 << 1260.0 << -7.26 << "Effect ƒ1.3s φ-7.3% Δ13mm";
    // Without amplitude or period there is no effect to describe, so the placeholder appears.
    QTest::newRow("no amplitude") << 0.0 << 4000.0 << 25.0 << " -- ";
    QTest::newRow("no period") << 20.0 << 0.0 << 25.0 << " -- ";
    QTest::newRow("nan amplitude") << std::nan("") << 4000.0 << 25.0 << " -- ";
}

void UtilsTest::effectText()
{
    QFETCH(double, amplitude);
    QFETCH(double, periodMs);
    QFETCH(double, phase);
    QFETCH(QString, text);
    QCOMPARE(Utils::effectText(amplitude, periodMs, phase), text);
}

// --- Signed messages -------------------------------------------------------------

void UtilsTest::signMatchesReferenceAndOpens()
{
    // Independent reference: the signature of RFC 8032.
    const QByteArray signedByte = Utils::signMessage(QByteArray(1, '\x72'), rfcSecretHex);
    // A signed message is the 64-byte signature followed by the message itself. Ed25519 signatures
    // are deterministic, so they can be compared byte for byte.
    QCOMPARE(signedByte.toHex(), rfcSignatureHex + "72");
    QCOMPARE(Utils::openSignedMessage(signedByte, rfcPublicHex), QByteArray(1, '\x72'));

    // Upper-case hex is the same key.
    const QByteArray record = QStringLiteral("{\"name\":\"Jörg\"}").toLatin1();
    // In Latin-1 the "ö" is a single byte that is not valid UTF-8 here, so the helpers must treat
    // messages as raw bytes.
    const QByteArray signedRecord = Utils::signMessage(record, rfcSecretHex.toUpper());
    QCOMPARE(signedRecord.size(), 64 + record.size());
    QCOMPARE(signedRecord.mid(64), record);
    QCOMPARE(Utils::openSignedMessage(signedRecord, rfcPublicHex.toUpper()), record);

    // The largest message the helpers take.
    const QByteArray largest(Utils::MaxSignedMessage, 'm');
    // The limit counts the message without its signature, so opening has to accept 64 bytes more
    // than signing does.
    const QByteArray signedLargest = Utils::signMessage(largest, rfcSecretHex);
    QCOMPARE(signedLargest.size(), Utils::MaxSignedMessage + 64);
    QCOMPARE(Utils::openSignedMessage(signedLargest, rfcPublicHex), largest);
}

void UtilsTest::openRejects_data()
{
    QTest::addColumn<QByteArray>("signedMessage");
    QTest::addColumn<QByteArray>("publicKeyHex");
    // Unusable keys and oversized input give a warning, while a signature that does not match is
    // rejected without one.
    QTest::addColumn<bool>("warns");

    const QByteArray good = Utils::signMessage("level=3;user=Ada", rfcSecretHex);
    QByteArray tamperedMessage = good;
    // The first 64 bytes are the signature, so byte 70 is the seventh of the message: the "3"
    // becomes a "2".
    tamperedMessage[70] = tamperedMessage[70] ^ 0x01;
    QByteArray tamperedSignature = good;
    // Byte 3 lies within the signature, so here the message itself is unchanged.
    tamperedSignature[3] = tamperedSignature[3] ^ 0x80;
    QByteArray otherPublic = rfcPublicHex;
    // Exchanged for another valid hex digit, so the key is well formed and the rejection has to
    // come from the verification.
    otherPublic[0] = otherPublic[0] == '3' ? '4' : '3';

    QTest::newRow("changed message byte") << tamperedMessage << rfcPublicHex << false;
    QTest::newRow("changed signature byte") << tamperedSignature << rfcPublicHex << false;
    QTest::newRow("wrong public key") << good << otherPublic << false;
    // One byte too short to hold even a signature.
    QTest::newRow("63 bytes") << good.left(63) << rfcPublicHex << false;
    QTest::newRow("empty") << QByteArray() << rfcPublicHex << false;
    // 62 digits are 31 bytes, one less than a public key has.
    QTest::newRow("short key") << good << rfcPublicHex.left(62) << true;
    QTest::newRow("non-hex key") << good << QByteArray(rfcPublicHex).replace(0, 1, "g") << true;
    // One byte more than the largest signed message, which is the limit plus 64.
    QTest::newRow("over the size limit")
        << QByteArray(Utils::MaxSignedMessage + 65, 's') << rfcPublicHex << true;
}

void UtilsTest::openRejects()
{
    QFETCH(QByteArray, signedMessage);
    QFETCH(QByteArray, publicKeyHex);
    QFETCH(bool, warns);
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Utils: "));
    // An empty result is how a rejection is reported, whatever its cause.
    QVERIFY(Utils::openSignedMessage(signedMessage, publicKeyHex).isEmpty());
}

void UtilsTest::signRejectsBadInput_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("secretKeyHex");

    // The last of the 128 digits belongs to the public half. The key keeps its length and its hex
    // form, so the mismatch shows only against the public key that the seed yields.
    QByteArray mismatched = rfcSecretHex;
    mismatched[127] = mismatched[127] == 'c' ? 'd' : 'c'; // public half not of this seed
    QTest::newRow("seed only") << QByteArray("m") << rfcSeedHex;
    // The length stays at 128 digits, so the character itself has to be noticed.
    QTest::newRow("odd digit") << QByteArray("m") << QByteArray(rfcSecretHex).replace(5, 1, "x");
    QTest::newRow("public half mismatched") << QByteArray("m") << mismatched;
    QTest::newRow("no key") << QByteArray("m") << QByteArray();
    // One byte above the largest message that signing accepts.
    QTest::newRow("over the size limit") << QByteArray(Utils::MaxSignedMessage + 1, 'm') << rfcSecretHex;
}

void UtilsTest::signRejectsBadInput()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, secretKeyHex);
    // Unlike when opening, a warning is expected for every row here, so the table needs no column
    // for it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Utils: "));
    QVERIFY(Utils::signMessage(message, secretKeyHex).isEmpty());
}

// No window system is needed: QColor is a plain value type that works without a GUI application.
QTEST_GUILESS_MAIN(UtilsTest)
#include "tst_utils.moc"
