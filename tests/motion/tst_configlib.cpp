/*
 * Exercises a device configuration entry through the library that creates it, and reads results
 * back through getSetting(), toJson() and change reports. Each test function and each data row
 * starts with an emptied data folder and a new Library, so names such as "Config 1" and the folder
 * checks depend on init() and cleanup() running around it. Expected numbers come from one table of
 * defaults, indexed like the settings. Import rows are described as JSON, turned into an XML file
 * by a Python process, read by importPersonality() and compared setting by setting. Warnings
 * belong to the expected result: a row that announces one fails if it does not come.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/utils.h"
#include "framework/kxzippeer.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "motion/library/configlib.h"
#include "motion/library/library.h"
#include "motion/library/personalityparser.h"

namespace {

// The text that each of the three link keys holds in the JSON of a new entry, while getSetting()
// on such a link gives a null QUuid.
const QString kZeroUuidText = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==");

// The defaults of a new entry by index 0 to 22.
const double kDefaults[23] = {0,   0,   0,    0, 0,      0, 10000, 10000, 10000, 100, 100, 100,
                              250, 500, 1000, 0, 100000, 5, 50,    2,     1,     0,   0.35};

// Writes a personality document with Python's own XML writer.
bool writePersonality(const QString &path, const QJsonObject &model, int cut = 0)
{
    // Everything here blocks until the process has ended, so the file at path is complete when the
    // function returns true.
    QProcess process;
    // The arguments go as a list without a shell, so a path with blanks stays one argument.
    process.start(KxzipPeer::python(), {TestEnv::sourceDir() + "/tests/framework/personality_writer.py",
                                        "--out", path, "--cut", QString::number(cut)});
    // A Python that cannot be started ends here as false, and the caller's QVERIFY reports it.
    if (!process.waitForStarted(30000))
        return false;
    // The model goes to the script's standard input. Closing the write channel afterwards gives
    // the script its end of input; a reader that waits for the end would otherwise hang until the
    // timeout below.
    process.write(QJsonDocument(model).toJson(QJsonDocument::Compact));
    process.closeWriteChannel();
    // A process still running after 60 seconds is killed, so one stuck row cannot hold up the
    // whole test run.
    if (!process.waitForFinished(60000)) {
        process.kill();
        return false;
    }
    // The script's own error text goes to the log, since the caller learns no more than false.
    if (process.exitCode() != 0)
        qWarning() << process.readAllStandardError();
    // The exit code has a meaning only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// [name, content] as a value: a braced list of these is a list of
// elements whatever its length (a braced list holding one array would copy
// that array instead under some compilers).
QJsonValue element(const QString &name, const QJsonValue &content)
{
    // The content is either text or an array of further elements, which is how nesting is written:
    // element("Other", QJsonArray{element("EncoderScaling", "1")}) puts one element inside
    // another.
    return QJsonArray{name, content};
}

// Waits until a report that is under way has come, then forgets it.
void settle(QSignalSpy &spy)
{
    // qWait() keeps the event loop running, which a delayed report needs in order to arrive. A
    // report later than 150 ms would be counted against the next step of the test.
    QTest::qWait(150);
    spy.clear();
}

} // namespace

// Device configuration entries: settings by index with their number rule,
// JSON, copies, and the motor personality import.
class ConfigLibTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Library> m_library;
    // The cast is not checked at run time, so the type asked for here has to stay
    // OneLib::ConfigLib.
    ConfigLib *newEntry() { return static_cast<ConfigLib *>(m_library->createOneLib(OneLib::ConfigLib)); }

private slots:
    // Qt Test calls this before each test function and again for each data row.
    void init()
    {
        // The folder is emptied before the new Library exists. personalityMissingFile() relies on
        // this: it expects no "personalities" folder, which the import tests leave behind. The
        // whole folder is deleted, so dataLocation() must point to a place that holds nothing but
        // test data.
        QDir(Library::dataLocation()).removeRecursively();
        m_library = std::make_unique<Library>();
    }
    // Runs after a failed test too, so the old Library is gone before init() empties the folder
    // again.
    void cleanup() { m_library.reset(); }

    // Fixes the JSON form of an untouched entry: the number of keys, their names and their
    // defaults.
    void newEntryJson()
    {
        ConfigLib *entry = newEntry();
        const QJsonObject json = entry->toJson();
        // 27 keys are settings: numbers at 0 to 22, the unit at 23 and three links at 24 to 26.
        // The other 6 describe the entry itself. A new key of either sort has to be counted here.
        QCOMPARE(json.size(), 6 + 27);
        // The loop asks settingKey() for the names, so it would still pass if a key were renamed.
        for (int i = 0; i < 23; ++i)
            QCOMPARE(json.value(ConfigLib::settingKey(i)).toDouble(), kDefaults[i]);
        // Written-out names pin what the loop cannot: stored files depend on these exact keys.
        // They match indexes 6, 20 and 22 of the defaults table.
        QCOMPARE(json.value("estopdecel").toDouble(), 10000.0);
        QCOMPARE(json.value("kd").toDouble(), 1.0);
        QCOMPARE(json.value("clamp-pi").toDouble(), 0.35);
        QCOMPARE(json.value("units").toString(), QStringLiteral("mm"));
        for (const char *link : {"machine-uuid", "controller-uuid", "safety-uuid"})
            QCOMPARE(json.value(QLatin1String(link)).toString(), kZeroUuidText);
        QCOMPARE(json.value("libtype").toString(), QStringLiteral("configlib"));
        // An index outside 0 to 26 gives an invalid QVariant rather than a zero, so a caller can
        // tell the two apart.
        QCOMPARE(entry->getSetting(27), QVariant());
        QCOMPARE(entry->getSetting(-1), QVariant());
        QCOMPARE(entry->getSetting(24).toUuid(), QUuid());
    }

    // "before" is a value set in advance, and an invalid one means that the entry keeps its
    // defaults. "accepted" is what setSetting() returns, "reported" whether settingsChanged
    // follows. The two differ when a valid value changes nothing.
    void setters_data()
    {
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QVariant>("after");
        const QUuid tag = QUuid::createUuid();
        // Numbers count to the hundredth: 1.004 differs from 1.0 by 0.004, so the call succeeds
        // but the stored 1.0 stays and no report is sent.
        QTest::newRow("1.004 over 1.0")
            << QVariant(1.0) << 0 << QVariant(1.004) << true << false << QVariant(1.0);
        QTest::newRow("2.504 over 2.5")
            << QVariant(2.5) << 0 << QVariant(2.504) << true << false << QVariant(2.5);
        // A step of one hundredth is the smallest change tried here that is stored and reported.
        QTest::newRow("1.01 over 1.0")
            << QVariant(1.0) << 0 << QVariant(1.01) << true << true << QVariant(1.01);
        QTest::newRow("text 12.5") << QVariant() << 0 << QVariant("12.5") << true << true << QVariant(12.5);
        QTest::newRow("text with blanks")
            << QVariant() << 8 << QVariant(" 450 ") << true << true << QVariant(450.0);
        // Text that is no number is refused and the old 10000 stays. Were it read as 0, a typing
        // error would take away the emergency stop's deceleration.
        QTest::newRow("abc keeps the e-stop decel")
            << QVariant() << 6 << QVariant("abc") << false << false << QVariant(10000.0);
        QTest::newRow("empty keeps the dead-man decel")
            << QVariant() << 8 << QVariant("") << false << false << QVariant(10000.0);
        // The decimal sign is a point whatever the locale, so "2,5" becomes neither 2.5 nor 25.
        QTest::newRow("decimal comma")
            << QVariant() << 7 << QVariant("2,5") << false << false << QVariant(10000.0);
        QTest::newRow("inf") << QVariant() << 7 << QVariant("inf") << false << false << QVariant(10000.0);
        QTest::newRow("kd") << QVariant() << 20 << QVariant(3) << true << true << QVariant(3.0);
        QTest::newRow("clamp-pi") << QVariant() << 22 << QVariant(0.5) << true << true << QVariant(0.5);
        QTest::newRow("unit cdeg") << QVariant() << 23 << QVariant("cdeg") << true << true
                                   << QVariant("cdeg");
        // A new entry already has "mm", so the same unit again is accepted without a report.
        QTest::newRow("unit mm again")
            << QVariant() << 23 << QVariant("mm") << true << false << QVariant("mm");
        // Unit names are case-sensitive. An unrecognised one is not refused but reads back as
        // "unknown".
        QTest::newRow("unit MM") << QVariant() << 23 << QVariant("MM") << true << true << QVariant("unknown");
        // The second "MM" is reported although the entry reads "unknown" before and after. The
        // next row shows that the text "unknown" itself, set over that state, is silent.
        QTest::newRow("unit MM twice")
            << QVariant("MM") << 23 << QVariant("MM") << true << true << QVariant("unknown");
        QTest::newRow("unit unknown over unknown")
            << QVariant("MM") << 23 << QVariant("unknown") << true << false << QVariant("unknown");
        QTest::newRow("link") << QVariant() << 24 << QVariant(tag) << true << true << QVariant(tag);
        // A link may be given as a QUuid or as the text form from Utils; both read back as a
        // QUuid.
        QTest::newRow("link as text")
            << QVariant() << 26 << QVariant(Utils::uuidToText(tag)) << true << true << QVariant(tag);
        QTest::newRow("same link") << QVariant(tag) << 25 << QVariant(tag) << true << false << QVariant(tag);
        // Empty text clears a link, whereas for a number, as in the dead-man row above, it is
        // refused.
        QTest::newRow("link cleared")
            << QVariant(tag) << 25 << QVariant("") << true << true << QVariant(QUuid());
        QTest::newRow("index 27") << QVariant() << 27 << QVariant(5) << false << false << QVariant();
        QTest::newRow("index -1") << QVariant() << -1 << QVariant(5) << false << false << QVariant();
    }
    // Brings the entry into its starting state, lets the reports of that die down, then makes the
    // one call under test.
    void setters()
    {
        QFETCH(QVariant, before);
        QFETCH(int, index);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(bool, reported);
        QFETCH(QVariant, after);
        ConfigLib *entry = newEntry();
        QSignalSpy changed(entry, &OneLib::settingsChanged);
        if (before.isValid())
            QVERIFY(entry->setSetting(index, before));
        // Creating the entry and setting "before" may each have a report under way; counted later,
        // it would spoil the count of 1 or 0.
        settle(changed);
        // Taken after the preparation, so that the comparison at the end covers the tested call
        // alone.
        const QJsonObject json = entry->toJson();
        // The warning is expected for refused numbers, indexes 0 to 22, and not for an index out
        // of range. ignoreMessage() also fails the test if the message does not come.
        if (!accepted && index >= 0 && index < 23)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is no number; kept"));
        QCOMPARE(entry->setSetting(index, value), accepted);
        // The spy must see the signal after setSetting() has returned, so this also requires that
        // the report is sent later from the event loop. A signal sent inside the call would be
        // missed by wait(), which looks for a new one.
        if (reported)
            QVERIFY(changed.wait(5000));
        else
            QTest::qWait(200);
        QCOMPARE(changed.count(), reported ? 1 : 0);
        QCOMPARE(entry->getSetting(index), after);
        // Without a report the whole JSON must be unchanged, its version included, and not just
        // the setting that was addressed.
        if (!reported)
            QCOMPARE(entry->toJson(), json);
    }

    // "keys" are laid over the JSON of a new entry, and a null value there means that the key is
    // taken out. "after" is the setting at "index" once the JSON has been read.
    void json_data()
    {
        QTest::addColumn<QJsonObject>("keys");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("after");
        const QUuid tag = QUuid::createUuid();
        QTest::newRow("number") << QJsonObject{{"maxspeed", 100}} << true << 0 << QVariant(100.0);
        // JSON is read more strictly than setSetting(): the text "100" is not converted, the
        // default 0 stays, and the document as a whole is still accepted.
        QTest::newRow("number as text") << QJsonObject{{"maxspeed", "100"}} << true << 0 << QVariant(0.0);
        // The hundredths rule holds here too: 0.004 over the default 0 leaves 0.
        QTest::newRow("below hundredths") << QJsonObject{{"maxspeed", 0.004}} << true << 0 << QVariant(0.0);
        QTest::newRow("units") << QJsonObject{{"units", "cdeg"}} << true << 23 << QVariant("cdeg");
        // A unit of the wrong JSON type leaves "mm", again without refusing the document.
        QTest::newRow("units as number") << QJsonObject{{"units", 2}} << true << 23 << QVariant("mm");
        QTest::newRow("link") << QJsonObject{{"safety-uuid", Utils::uuidToText(tag)}} << true << 26
                              << QVariant(tag);
        QTest::newRow("link no uuid") << QJsonObject{{"safety-uuid", "x"}} << true << 26 << QVariant(QUuid());
        // Without a name the whole document is refused, so the valid speed of 100 beside it must
        // not be applied either.
        QTest::newRow("no name") << QJsonObject{{"name", QJsonValue()}, {"maxspeed", 100}} << false << 0
                                 << QVariant(0.0);
    }
    void json()
    {
        QFETCH(QJsonObject, keys);
        QFETCH(bool, accepted);
        QFETCH(int, index);
        QFETCH(QVariant, after);
        ConfigLib *entry = newEntry();
        QJsonObject json = entry->toJson();
        // A version unlike that of a new entry shows afterwards whether the document was taken.
        json.insert("version", 4);
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            if (it.value().isNull())
                json.remove(it.key());
            else
                json.insert(it.key(), it.value());
        }
        QCOMPARE(entry->fromJson(json), accepted);
        QCOMPARE(entry->getSetting(index), after);
        // After a refusal the version is still NoVersion, which shows that nothing was applied
        // halfway.
        QCOMPARE(entry->version(), accepted ? 4 : OneLib::NoVersion);
        if (accepted) {
            // What was written reads back the same.
            ConfigLib *other = newEntry();
            QVERIFY(other->fromJson(entry->toJson()));
            // Covers all 27 settings, so a key that is written under one name and read under
            // another would show up.
            for (int i = 0; i < 27; ++i)
                QCOMPARE(other->getSetting(i), entry->getSetting(i));
        }
    }

    // A copy takes over the settings but not the identity: it gets its own uuid, the id 0 and a
    // name with "Copy of " in front.
    void copy()
    {
        ConfigLib *source = newEntry();
        source->setName("Hoist A");
        source->setId(42);
        // The values run from 10.25 to 32.25. No two are equal and none is a default, so a setting
        // that was left out or swapped cannot pass unnoticed.
        for (int i = 0; i < 23; ++i)
            source->setSetting(i, 10.25 + i);
        source->setSetting(23, "cdeg");
        // Each link gets a uuid of its own, so that a mix-up between the three would be seen.
        for (int i = 24; i < 27; ++i)
            source->setSetting(i, QUuid::createUuid());
        auto *copy = static_cast<ConfigLib *>(m_library->copyOneLib(OneLib::ConfigLib, source));
        QVERIFY(copy);
        QCOMPARE(copy->name(), QStringLiteral("Copy of Hoist A"));
        QCOMPARE(copy->id(), 0);
        QVERIFY(copy->uuid() != source->uuid());
        for (int i = 0; i < 27; ++i)
            QCOMPARE(copy->getSetting(i), source->getSetting(i));
    }

    // Personality documents written by Python's XML writer, imported into a
    // new entry: its name, id and settings afterwards (settings not named
    // keep their defaults).
    void personality_data()
    {
        // "settings" maps an index, written as text, to its expected value; indexes not in the map
        // must have their defaults. "warnings" is the number of log messages the import has to
        // give.
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<int>("cut");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<int>("warnings");
        // The entry's id is made of both numbers, the manufacturer times 1000 plus the product: 12
        // * 1000 + 34 = 12034.
        const QJsonObject ids{{"ManufacturerId", "12"}, {"ProductId", "34"}};
        // Wraps children in the speed-control block, since some element names count inside it and
        // others outside it.
        auto vsc = [](const QJsonArray &children) { return element("VariableSpeedControl", children); };
        QTest::newRow("only ids") << QJsonObject{{"attributes", ids},
                                                 {"children", QJsonArray{element("Name", "M1")}}}
                                  << 0 << "M1" << 12034 << QVariantMap() << 0;
        // With just one of the two ids the entry keeps 0, and this is no reason for a warning.
        // "Config 1" is the name the library gave the new entry.
        QTest::newRow("one id missing") << QJsonObject{{"attributes", QJsonObject{{"ManufacturerId", "12"}}}}
                                        << 0 << "Config 1" << 0 << QVariantMap() << 0;
        QTest::newRow("id no integer")
            << QJsonObject{{"attributes", QJsonObject{{"ManufacturerId", "x"}, {"ProductId", "34"}}}} << 0
            << "Config 1" << 0 << QVariantMap() << 1;
        // 2147484 * 1000 = 2147484000 lies above the 32-bit limit of 2147483647. The id must stay
        // 0 with a warning instead of wrapping round to a negative number.
        QTest::newRow("id outside 32 bits")
            << QJsonObject{{"attributes", QJsonObject{{"ManufacturerId", "2147484"}, {"ProductId", "0"}}}}
            << 0 << "Config 1" << 0 << QVariantMap() << 1;
        // Negative parts are calculated like others: -2 * 1000 + 5 = -1995.
        QTest::newRow("negative id") << QJsonObject{{"attributes", QJsonObject{{"ManufacturerId", "-2"},
                                                                               {"ProductId", "5"}}}}
                                     << 0 << "Config 1" << -1995 << QVariantMap() << 0;
        // An empty name does not replace the one the entry already has.
        QTest::newRow("empty name") << QJsonObject{{"children", QJsonArray{element("Name", "")}}} << 0
                                    << "Config 1" << 0 << QVariantMap() << 0;
        // Each unreadable number brings its own warning, the empty one included, so two are
        // expected and both defaults stay.
        QTest::newRow("non-number") << QJsonObject{{"children",
                                                    QJsonArray{vsc({element("DefaultSpeed", "fast"),
                                                                    element("EstopDecel", "")})}}}
                                    << 0 << "Config 1" << 0 << QVariantMap() << 2;
        // Both elements are in the wrong place, DefaultSpeed outside the block and LoadcellScaling
        // inside it. They are passed over without a warning, as unknown elements are.
        QTest::newRow("misplaced DefaultSpeed")
            << QJsonObject{{"children", QJsonArray{element("DefaultSpeed", "5"),
                                                   vsc(QJsonArray() << element("LoadcellScaling", "7"))}}}
            << 0 << "Config 1" << 0 << QVariantMap() << 0;
        // These two names have no setting to go to, so even valid numbers leave the defaults and
        // cause no warning.
        QTest::newRow("decel clamps")
            << QJsonObject{{"children",
                            QJsonArray{vsc({element("MaxDecelClamp", "5"), element("MinDecelClamp", "6")})}}}
            << 0 << "Config 1" << 0 << QVariantMap() << 0;
        // This one value counts as absent: the scaling stays at its default of 100000, without the
        // warning that an unreadable number brings.
        QTest::newRow("not-given marker")
            << QJsonObject{{"children", QJsonArray{element("EncoderScaling", "-1234567890")}}} << 0
            << "Config 1" << 0 << QVariantMap() << 0;
        // When an element is repeated the later one wins, so setting 16 ends at 300.
        QTest::newRow("two EncoderScaling")
            << QJsonObject{{"children",
                            QJsonArray{element("EncoderScaling", "200"), element("EncoderScaling", "300")}}}
            << 0 << "Config 1" << 0 << QVariantMap{{"16", 300.0}} << 0;
        // A later element replaces the value only if it can be read: 200 stays and "x" brings one
        // warning.
        QTest::newRow("a damaged second keeps the first")
            << QJsonObject{{"children",
                            QJsonArray{element("EncoderScaling", "200"), element("EncoderScaling", "x")}}}
            << 0 << "Config 1" << 0 << QVariantMap{{"16", 200.0}} << 1;
        // An element where a number should be costs that one setting, so 17 keeps its default.
        // Reading must go on behind it, which the 9 for setting 18 proves.
        QTest::newRow("number with a child first")
            << QJsonObject{{"children", QJsonArray{element("WindowStatic", QJsonArray{element("Unit", "mm")}),
                                                   element("WindowDynamic", "9")}}}
            << 0 << "Config 1" << 0 << QVariantMap{{"18", 9.0}} << 1;
        // Holds traps beside the plain values: an EncoderScaling nested in "Other" that must not
        // count, blanks around 4096, the exponent form 2e3 for 2000, and an unknown element in the
        // block.
        const QJsonArray all{
            element("Name", "Winch 9"),
            element("Other", QJsonArray{element("EncoderScaling", "1")}),
            element("EncoderScaling", " 4096 "),
            element("LoadcellScaling", "1.5"),
            element("LoadcellTare", "3"),
            element("OverloadLimit", "900"),
            element("UnderloadLimit", "-20"),
            element("PreMoveBrakeDelay", "120"),
            element("PostMoveBrakeDelay", "130"),
            element("WindowStatic", "2"),
            element("WindowDynamic", "20"),
            vsc({element("DefaultSpeed", "50"), element("DefaultAccel", "60"), element("DefaultDecel", "70"),
                 element("MaxSpeedClamp", "800"), element("MaxAccelClamp", "400"),
                 element("MaxDecelClamp", "1"), element("EstopDecel", "2e3"), element("DeadmanDecel", "1500"),
                 element("ErrorDecel", "1200"), element("MinSpeedClamp", "0.5"),
                 element("MinAccelClamp", "0.25"), element("MinDecelClamp", "1"), element("Unknown", "4")})};
        // 19 of the 23 numbers have an element. Settings 19 to 22 are not in the map, so they are
        // checked against their defaults 2, 1, 0 and 0.35.
        const QVariantMap allSettings{{"16", 4096.0}, {"14", 1.5},   {"15", 3.0},   {"2", 900.0},
                                      {"5", -20.0},   {"12", 120.0}, {"13", 130.0}, {"17", 2.0},
                                      {"18", 20.0},   {"9", 50.0},   {"10", 60.0},  {"11", 70.0},
                                      {"0", 800.0},   {"1", 400.0},  {"6", 2000.0}, {"8", 1500.0},
                                      {"7", 1200.0},  {"3", 0.5},    {"4", 0.25}};
        QTest::newRow("every value") << QJsonObject{{"attributes", ids}, {"children", all}} << 0 << "Winch 9"
                                     << 12034 << allSettings << 0;
        // Cut inside the speed-control block: what came before is applied.
        QVariantMap before = allSettings;
        // Takes out the ten settings that come from the speed-control block, leaving the nine from
        // outside it.
        for (const char *speed : {"9", "10", "11", "0", "1", "6", "8", "7", "3", "4"})
            before.remove(QLatin1String(speed));
        // The cut depends on the length of the written document, so a change to the elements above
        // can move it to another place. The import still succeeds, with one warning.
        QTest::newRow("truncated") << QJsonObject{{"attributes", ids}, {"children", all}} << 430 << "Winch 9"
                                   << 12034 << before << 1;
        // Under another root the same ids and children must have no effect, yet the import returns
        // true and gives no warning.
        QTest::newRow("other root") << QJsonObject{{"root", "Motor"}, {"attributes", ids}, {"children", all}}
                                    << 0 << "Config 1" << 0 << QVariantMap() << 0;
    }
    void personality()
    {
        QFETCH(QJsonObject, document);
        QFETCH(int, cut);
        QFETCH(QString, name);
        QFETCH(int, id);
        QFETCH(QVariantMap, settings);
        QFETCH(int, warnings);
        QTemporaryDir dir;
        const QString path = dir.path() + "/motor.xml";
        QVERIFY(writePersonality(path, document, cut));
        ConfigLib *entry = newEntry();
        // Each call covers one message, so two expected warnings need two calls, made before the
        // import.
        for (int i = 0; i < warnings; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Motor personality"));
        // True is expected in each row, damaged documents included; unreadable parts are reported
        // by warnings and not by the result.
        QVERIFY(entry->importPersonality(path));
        QCOMPARE(entry->name(), name);
        QCOMPARE(entry->id(), id);
        for (int i = 0; i < 23; ++i)
            QCOMPARE(entry->getSetting(i).toDouble(),
                     settings.value(QString::number(i), kDefaults[i]).toDouble());
        // No row changes the unit, not even the one that contains a Unit element.
        QCOMPARE(entry->getSetting(23).toString(), QStringLiteral("mm"));
    }

    // An import also puts a copy of the file into the data folder under its own file name. A
    // second file of the same name has to replace that copy.
    void personalityCopyReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/drive.xml";
        const QString copy = Library::dataLocation() + "/personalities/drive.xml";
        ConfigLib *entry = newEntry();
        QVERIFY(writePersonality(path, QJsonObject{{"children", QJsonArray{element("Name", "First")}}}));
        QVERIFY(entry->importPersonality(path));
        QFile first(copy);
        QVERIFY(first.open(QIODevice::ReadOnly));
        QVERIFY(first.readAll().contains("First"));
        // Closed before the second import, because on Windows an open file can keep its copy from
        // being replaced.
        first.close();
        // Same path and file name, but new content.
        QVERIFY(writePersonality(path, QJsonObject{{"children", QJsonArray{element("Name", "Second")}}}));
        // Through the library's file import: a new entry of its own.
        QVERIFY(m_library->importFiles(path));
        // The new entry is expected at the end of the list, so last() finds it and not the first
        // test entry.
        QCOMPARE(m_library->libsOfType(OneLib::ConfigLib).last()->name(), QStringLiteral("Second"));
        QFile second(copy);
        QVERIFY(second.open(QIODevice::ReadOnly));
        const QByteArray content = second.readAll();
        QVERIFY(content.contains("Second"));
        // Together with the check before it, this rules out both a copy that was kept and one that
        // was appended to.
        QVERIFY(!content.contains("First"));
    }

    // A file that cannot be opened gives false, one warning and one message to the user, and
    // leaves both the entry and the data folder as they were.
    void personalityMissingFile()
    {
        ScriptedPrompt prompt;
        ConfigLib *entry = newEntry();
        // A value other than the default, so that an import that reset the entry would be noticed.
        entry->setSetting(0, 5);
        const QJsonObject before = entry->toJson();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Motor personality: cannot open"));
        QVERIFY(!entry->importPersonality(QDir::tempPath() + "/no-such-motor.xml"));
        QCOMPARE(prompt.texts(), QStringList{"Couldn't find the file."});
        QCOMPARE(entry->toJson(), before);
        // The folder must not be created before the source file is known to be readable.
        QVERIFY(!QDir(Library::dataLocation() + "/personalities").exists());
    }
};

// Supplies main(). The moc file has to be included below because the class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_MAIN(ConfigLibTest)
#include "tst_configlib.moc"
