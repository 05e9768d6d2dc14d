// test-labels: unit
#include <QtTest>

#include "comms/statusencoder.h"
#include "core/jsontextwriter.h"
#include "core/utils.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>
#include <memory>

namespace {

// The index fills the last two digits of the uuid, padded with a zero: 7 ends in "5b07". It must
// stay within 0 to 99, as a third digit would make the last group too long. The tests keep the
// numbers apart: devices from 0, drivers from 42, the IO device and its datablock at 70 and 71,
// its cells at 80 and 81.
QString statusTextDeviceUuid(int index)
{
    return Utils::uuidToText(
        QUuid(QStringLiteral("{5d1f0c2a-7b34-4e8f-9a61-0c2e3f4a5b%1}").arg(index, 2, 10, QChar('0'))));
}

// An IO device without transport (a position receiver protocol) with one
// datablock of an integer cell and a bit cell.
QJsonObject statusTextIo()
{
    // ioDevicesKeepTheirPlace() addresses these two cells by the same uuids, 80 for the integer
    // and 81 for the bit, so both places must change together.
    const QJsonArray cells{QJsonObject{{"cell-uuid", statusTextDeviceUuid(80)}, {"format", "int32"}},
                           QJsonObject{{"cell-uuid", statusTextDeviceUuid(81)}, {"format", "bool"}}};
    return QJsonObject{{"name", "Rack"},
                       {"uuid", statusTextDeviceUuid(70)},
                       {"ip", "127.0.14.41"},
                       {"port", 1},
                       {"protocol", "mpr-psn"},
                       {"datablocks", QJsonArray{QJsonObject{{"datablock-uuid", statusTextDeviceUuid(71)},
                                                             {"cells", cells}}}}};
}

// The position in the list is also the number in the device's uuid and name. The one IO device is
// there whatever the count, so a full status has more than one kind of item to put in order.
QJsonObject statusTextShow(int devices)
{
    QJsonArray list;
    for (int i = 0; i < devices; ++i) {
        list.append(QJsonObject{{"name", QStringLiteral("Hoist %1").arg(i)},
                                {"uuid", statusTextDeviceUuid(i)},
                                {"ip", "127.0.0.2"},
                                {"port", 502}});
    }
    return QJsonObject{{"show", QJsonObject{{"items", QJsonObject{{"devices", list},
                                                                  {"ios", QJsonArray{statusTextIo()}}}}}}};
}

// Acceleration and weight are fixed, so two calls differ only in what the caller passes. Applying
// a second group to the same device therefore changes just those values.
QJsonObject statusGroup(double position, double speed, const QString &text, const QString &level = "Ok")
{
    return QJsonObject{{"position", position}, {"speed", speed}, {"accel", 250.5},
                       {"weight", 1200},       {"status", text}, {"info", level}};
}

const QJsonObject kParameters{
    {"parameter-number", 7}, {"parameter-value", -123456}, {"parameter-request", 3}};
// 2147483647 is the largest 32-bit int; the smallest is among the diagnostics below.
const QJsonObject kApc{
    {"apc-config", 1}, {"apc-controller", 2}, {"apc-machine", 2147483647}, {"apc-safety", 0}};
// The watchdog value is the smallest int. It is written as a subtraction because 2147483648 alone
// does not fit an int, so negating it would give a wider type.
const QJsonObject kDiagnostics{{"serial-number", 99001},
                               {"running-time", 3600},
                               {"brake-1-cycle", 12},
                               {"brake-2-cycle", 13},
                               {"last-maintenance-day", -1},
                               {"watchdog", -2147483647 - 1},
                               {"travelled-distance", 120000},
                               {"ptc-resistance", 410},
                               {"load-ua", 5},
                               {"load-kg", 801},
                               {"last-inspection-day", 1700000000}};

// Insert replaces an existing key, so a later part wins over an earlier one. The groups merged in
// these tests share no key, and the result holds them all.
QJsonObject merged(std::initializer_list<QJsonObject> parts)
{
    QJsonObject all;
    for (const QJsonObject &part : parts) {
        for (auto it = part.begin(); it != part.end(); ++it)
            all.insert(it.key(), it.value());
    }
    return all;
}

using DeviceChanges = QVector<QPair<int, QJsonObject>>;

} // namespace

// The test data table stores its values as QVariant, which needs the type declared. The macro has
// to stand at global scope, and the alias is needed because the comma inside QPair would split the
// macro's argument.
Q_DECLARE_METATYPE(DeviceChanges)

// The status written straight as text must be the bytes the status object
// gives through the JSON writer, with the same change flags consumed: two
// twin shows get the same changes, one is read as an object, the other as
// text.
class StatusTextTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, ahead of the first init(), so the driver factory is in place before any show
    // creates its devices.
    void initTestCase()
    {
        // The IO device's link thread reports its start and end.
        TestEnv::keepThreadMessagesOutOfTestLog();
        // No drive link and no simulator: the values stay as applied.
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    }

    // Runs before every test function and every data row, so each row starts from two fresh shows
    // with no change left over from the row before.
    void init()
    {
        // The loop goes over addresses because a unique_ptr cannot be copied into a braced list.
        for (auto *show : {&m_object, &m_text}) {
            show->reset(new ShowData(ShowData::BackEnd, QUuid::createUuid()));
            (*show)->applyNewShow(statusTextShow(kDevices));
            // The tests index devices up to kDevices - 1 without a check of their own; a failure
            // here keeps the test function from running.
            QCOMPARE((*show)->items()->devices()->size(), kDevices);
            // What the load raised goes out with a first delta.
            (*show)->statusToJson(false);
        }
    }
    // Also runs after a failed comparison, which returns early from the test, so the shows are
    // released for each row.
    void cleanup()
    {
        m_object.reset();
        m_text.reset();
    }

    // Each row lists pairs of a device index and the status keys applied to it, in that order, to
    // both shows.
    void sameBytesAsTheObject_data()
    {
        QTest::addColumn<DeviceChanges>("changes");
        const double tiny = 0.000012345;
        QTest::newRow("nothing changed") << DeviceChanges();
        QTest::newRow("status of one device") << DeviceChanges{{1, statusGroup(812.25, -40, "Moving")}};
        // These values leave the plain integer range or need many digits: 18446744073709551616 is
        // 2^64, 4294967296 is 2^32, and 1/3 has no finite decimal form, so its shortest round-trip
        // digits must match.
        QTest::newRow("number forms")
            << DeviceChanges{{0, statusGroup(1e21, tiny, "a")},
                             {1, statusGroup(-0.1, 123456789.125, "b")},
                             {2, statusGroup(1.0 / 3.0, 18446744073709551616.0, "c")},
                             {3, statusGroup(-1e-7, 4294967296.0, "d")}};
        // Covers two-byte and four-byte UTF-8, quotes, a backslash, named and numeric control
        // characters, and the packet separator. The four-byte character is a surrogate pair in the
        // QString.
        QTest::newRow("status text escapes and non-ASCII") << DeviceChanges{
            {2,
             statusGroup(1, 2, QString::fromUtf8("\xc3\xa9t\xc3\xa9 \"q\" \\ \n\t\x01 {_} \xf0\x9f\x8e\xad"),
                         "Error")}};
        // Half of a surrogate pair has no valid UTF-8 form, so both writers must agree on what
        // they put in its place.
        QTest::newRow("lone surrogate in the status text")
            << DeviceChanges{{0, statusGroup(1, 2, QString(QChar(0xd800)) + "x")}};
        QTest::newRow("driver only") << DeviceChanges{{3, {{"driver-uuid", statusTextDeviceUuid(42)}}}};
        QTest::newRow("parameters only") << DeviceChanges{{0, kParameters}};
        QTest::newRow("brake controller only") << DeviceChanges{{1, kApc}};
        QTest::newRow("diagnostics (status flagged too)") << DeviceChanges{{2, kDiagnostics}};
        // A QJsonObject is written with its keys sorted, so with all groups on one device the text
        // has to bring them out in that same order.
        QTest::newRow("every group") << DeviceChanges{
            {1, merged({statusGroup(5, 6, "All"),
                        kParameters,
                        kApc,
                        kDiagnostics,
                        {{"driver-uuid", statusTextDeviceUuid(43)}}})}};
        // Devices 1 to 3 stay unchanged between the two, so the text must skip them and still
        // separate its entries correctly.
        QTest::newRow("first and last of several")
            << DeviceChanges{{0, statusGroup(10, 0, "first")}, {kDevices - 1, kParameters}};
        // The lambda is called on the spot to build the row. Device 3, for example, gets position
        // 4.5, speed -3 and text "3".
        QTest::newRow("every device") << [] {
            DeviceChanges all;
            for (int i = 0; i < kDevices; ++i)
                all.append({i, statusGroup(i * 1.5, -i, QString::number(i))});
            return all;
        }();
    }

    // Changed-only (the status cycle's delta), then the full status, then
    // a second changed-only read that must find every flag lowered.
    void sameBytesAsTheObject()
    {
        QFETCH(DeviceChanges, changes);
        for (const auto &change : changes) {
            m_object->items()->devices()->at(change.first)->statusFromJson(change.second);
            m_text->items()->devices()->at(change.first)->statusFromJson(change.second);
        }

        // Reading with false lowers the change flags, so each show is read once here and the
        // result is kept for the comparisons below.
        const QJsonObject delta = m_object->statusToJson(false);
        // The five bytes already in the buffer show that the text is appended and nothing before
        // it is touched. They are cut off again with mid(5).
        QByteArray text("kept:");
        const bool written = m_text->appendStatusText(false, text);
        QCOMPARE(written, !delta.isEmpty());
        QCOMPARE(text, QByteArray("kept:") + (written ? JsonTextWriter::compact(delta) : QByteArray()));
        // And Qt's own writer, which the peers were first served by.
        if (written)
            QCOMPARE(text.mid(5), QJsonDocument(delta).toJson(QJsonDocument::Compact));
        // Ties the result to the row: without this, two shows that both ignored a change would
        // still compare equal.
        QCOMPARE(written, !changes.isEmpty());

        // The packet the connections receive, separator escape included.
        QByteArray statusText = text.mid(5);
        if (written)
            QCOMPARE(StatusEncoder::packetFromText(statusText), StatusEncoder::packet(delta));

        // The full status is read after the delta has lowered the flags, so it must hold the
        // values whether or not they are flagged.
        QByteArray full;
        QVERIFY(m_text->appendStatusText(true, full));
        const QJsonObject fullObject = m_object->statusToJson(true);
        QCOMPARE(full, JsonTextWriter::compact(fullObject));
        QCOMPARE(full, QJsonDocument(fullObject).toJson(QJsonDocument::Compact));

        QCOMPARE(m_object->statusToJson(false), QJsonObject());
        QByteArray again;
        QVERIFY(!m_text->appendStatusText(false, again));
        QVERIFY(again.isEmpty());
    }

    // Consecutive deltas of the same devices: each one's text follows what
    // changed since the last (the status text, its level, numbers and the
    // driver), never a string kept from an earlier delta.
    void consecutiveDeltasFollowEveryChange()
    {
        // Each step changes a different mix: the second only the position, the third the text and
        // numbers, the fourth the text and its level. The sixth keeps the text "OK" but changes
        // level and driver, the seventh only the driver, and the last has an empty text and a
        // negative zero.
        const QVector<QJsonObject> steps{
            statusGroup(1, 2, "MOVING UP | ACCEL", "Active"),
            statusGroup(1.5, 2, "MOVING UP | ACCEL", "Active"),
            statusGroup(2, 0, "MOVING UP | CRUISING", "Active"),
            statusGroup(2, 0, QString::fromUtf8("\"r\xc3\xa9\" {_}"), "Warning"),
            statusGroup(-3, 0.25, "OK", "OK"),
            merged({statusGroup(-3, 0.25, "OK", "Error"), {{"driver-uuid", statusTextDeviceUuid(44)}}}),
            {{"driver-uuid", statusTextDeviceUuid(45)}},
            statusGroup(1e-9, -0.0, "", "Info"),
        };
        // The shows are not reset between steps, so the order of the list matters: each delta is
        // relative to the step before.
        for (int step = 0; step < steps.size(); ++step) {
            for (int device : {0, kDevices - 1}) {
                m_object->items()->devices()->at(device)->statusFromJson(steps.at(step));
                m_text->items()->devices()->at(device)->statusFromJson(steps.at(step));
            }
            const QJsonObject delta = m_object->statusToJson(false);
            QByteArray text;
            QCOMPARE(m_text->appendStatusText(false, text), !delta.isEmpty());
            QCOMPARE(text,
                     delta.isEmpty() ? QByteArray() : QJsonDocument(delta).toJson(QJsonDocument::Compact));
            // The full text also covers values that were not part of this step's delta.
            QByteArray full;
            QVERIFY(m_text->appendStatusText(true, full));
            QCOMPARE(full, JsonTextWriter::compact(m_object->statusToJson(true)));
        }
    }

    // The devices gathered in steps of any size (as the server does between
    // commands) give the same text as in one go.
    void gatheredInStepsGivesTheSameBytes_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("one by one") << 1;
        QTest::newRow("two at a time") << 2;
        QTest::newRow("all at once") << kDevices;
        QTest::newRow("more than there are") << kDevices * 10;
    }
    // A step counts positions in the device list, not changed devices. With 0, 2 and 4 changed,
    // going one by one has steps that add nothing and must still move on.
    void gatheredInStepsGivesTheSameBytes()
    {
        QFETCH(int, step);
        for (int changed : {0, 2, kDevices - 1}) {
            for (auto *show : {&m_object, &m_text})
                (*show)->items()->devices()->at(changed)->statusFromJson(
                    statusGroup(changed + 0.5, -changed, QStringLiteral("s%1").arg(changed)));
        }
        QByteArray devices;
        int next = 0;
        int steps = 0;
        while (next < kDevices) {
            const int after = m_text->items()->appendDeviceStatusText(next, step, false, devices);
            // Without progress the loop would never end, so this stops the test instead.
            QVERIFY(after > next);
            next = after;
            ++steps;
        }
        // The division rounds up: 5 devices take (5 + 2 - 1) / 2 = 3 steps of two, and (5 + 50 -
        // 1) / 50 = 1 step of fifty.
        QCOMPARE(steps, (kDevices + step - 1) / step);
        // A call at the end returns the same index. It gets the real buffer, so anything it added
        // would show in the comparison below.
        QCOMPARE(m_text->items()->appendDeviceStatusText(next, step, false, devices), next);
        QByteArray text;
        QVERIFY(m_text->appendStatusText(false, text, &devices));
        QCOMPARE(text, QJsonDocument(m_object->statusToJson(false)).toJson(QJsonDocument::Compact));
        // Nothing gathered and nothing else changed: no delta.
        const QByteArray none;
        QByteArray empty;
        QVERIFY(!m_text->appendStatusText(false, empty, &none));
        QVERIFY(empty.isEmpty());
    }

    // A part other than the items sorts around "items" by its key.
    void otherPartsKeepTheirPlace()
    {
        m_object->items()->devices()->at(0)->statusFromJson(statusGroup(1, 2, "x"));
        m_text->items()->devices()->at(0)->statusFromJson(statusGroup(1, 2, "x"));
        const QJsonObject full = m_object->statusToJson(true);
        // With "items" alone there would be no order to check, and the comparison would prove
        // nothing.
        QVERIFY2(full.keys().size() > 1, "the full status holds parts besides the items");
        QByteArray text;
        QVERIFY(m_text->appendStatusText(true, text));
        QCOMPARE(text, JsonTextWriter::compact(full));
        QCOMPARE(text, QJsonDocument(full).toJson(QJsonDocument::Compact));
    }

    // The IO devices, written as text too, sort among the other kinds.
    void ioDevicesKeepTheirPlace_data()
    {
        QTest::addColumn<bool>("deviceToo");
        QTest::newRow("IO device alone") << false;
        QTest::newRow("IO device and a device") << true;
    }
    void ioDevicesKeepTheirPlace()
    {
        QFETCH(bool, deviceToo);
        for (auto *show : {&m_object, &m_text}) {
            QCOMPARE((*show)->items()->ios()->size(), 1);
            (*show)->items()->ios()->at(0)->statusFromJson(QJsonObject{
                {"status", "CONNECTED"},
                {"info", "OK"},
                {"cells",
                 QJsonArray{
                     QJsonObject{{"cell-uuid", statusTextDeviceUuid(80)}, {"cell-data-int", -42}},
                     QJsonObject{{"cell-uuid", statusTextDeviceUuid(81)}, {"cell-data-bool", true}}}}});
            // "devices" sorts before "ios", so this row puts an entry ahead of the IO devices.
            if (deviceToo)
                (*show)->items()->devices()->at(1)->statusFromJson(statusGroup(3, 4, "y"));
        }
        const QJsonObject delta = m_object->statusToJson(false);
        // Makes sure the IO change reached the delta; otherwise the texts could match without any
        // IO device in them.
        QVERIFY(delta.value("items").toObject().contains("ios"));
        QByteArray text;
        QVERIFY(m_text->appendStatusText(false, text));
        QCOMPARE(text, QJsonDocument(delta).toJson(QJsonDocument::Compact));
        QByteArray full;
        QVERIFY(m_text->appendStatusText(true, full));
        QCOMPARE(full, QJsonDocument(m_object->statusToJson(true)).toJson(QJsonDocument::Compact));
        QByteArray again;
        QVERIFY(!m_text->appendStatusText(false, again));
    }

    // JSON has no form for NaN or the infinities, and Qt writes null for them.
    // 36893488147419103232 is 2^65, and 0.1 + 0.2 needs 17 digits, 0.30000000000000004, to read
    // back as the same double.
    void numbersAndStringsAlone_data()
    {
        QTest::addColumn<double>("number");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative zero") << -0.0;
        QTest::newRow("int min") << double(std::numeric_limits<int>::min());
        QTest::newRow("tiny") << 1e-300;
        QTest::newRow("huge") << 1.7976931348623157e308;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("negative infinity") << -std::numeric_limits<double>::infinity();
        QTest::newRow("integer") << 42.0;
        QTest::newRow("negative fraction") << -17.625;
        QTest::newRow("large exponent") << 1e21;
        QTest::newRow("past 2^64") << 36893488147419103232.0;
        QTest::newRow("small exponent") << -1.5e-7;
        QTest::newRow("shortest form") << 0.1 + 0.2;
    }

    // Brackets and comma are added by hand, since the two append calls each write a bare value.
    // The result must equal the whole array written by appendCompact() and by Qt.
    void numbersAndStringsAlone()
    {
        QFETCH(double, number);
        const QString text = QString::fromUtf8("n\xc3\xa9 \"%1\"").arg(number);
        QByteArray out("[");
        JsonTextWriter::appendNumber(number, out);
        out.append(',');
        JsonTextWriter::appendString(text, out);
        out.append(']');
        QByteArray expected;
        JsonTextWriter::appendCompact(QJsonArray{number, text}, expected);
        QCOMPARE(out, expected);
        QCOMPARE(out, QJsonDocument(QJsonArray{number, text}).toJson(QJsonDocument::Compact));
    }

private:
    // Rows name devices up to index 3 directly, so this cannot go below 4.
    static constexpr int kDevices = 5;
    // The twin read through statusToJson(), which gives the expected result. Whatever is applied
    // to it must be applied to m_text as well, or their flags and values drift apart.
    std::unique_ptr<ShowData> m_object;
    std::unique_ptr<ShowData> m_text;
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(StatusTextTest)
#include "tst_statustext.moc"
