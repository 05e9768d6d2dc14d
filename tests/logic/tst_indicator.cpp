/*
 * Drives single indicators through setters, remote commands, JSON and status calls, and checks the
 * texts, signals, dashboard entries and measurements that come out. The tests build them in mode 0
 * to act as the back end and in mode 1 to act as the mirror, against a real world of models and a
 * recording store that stands in for the dashboards. Qt Test runs init before and cleanup after
 * every test function and data row, so the world and the store start fresh each time. Indicators
 * live in scoped pointers inside the test functions and are therefore gone before cleanup deletes
 * the world they were built on. Outgoing commands are caught by signal spies, while measurements
 * are copied out during the emission by collect.
 */
#include <QtTest>

#include "core/measurementlog.h"
#include "core/utils.h"
#include "framework/logicworld.h"
#include "logic/indicator.h"
#include "logic/indicatordatastore.h"
#include "logic/input.h"
#include "motion/device.h"

#include <QSignalSpy>

namespace {
// Records what an indicator asks of its dashboard store.
class RecordingStore final : public IndicatorDataStore
{
public:
    struct Parameter
    {
        QString label, unit, description;
    };
    struct Sample
    {
        QUuid uuid;
        // Seconds since the start of the UTC day, with fractions, as mirrorValueSample checks.
        double time;
        // Two numbers packed into one: the kind in the upper 32 bits and the indicator's int
        // value, as its 32-bit pattern, in the lower ones.
        quint64 value;
    };
    // Returns false for a uuid that is already present and leaves the earlier entry as it was.
    // showFile relies on this: a twin loaded with the uuid of an indicator that is still alive
    // ends up without a parameter of its own.
    bool registerParameter(const QUuid &uuid, const QString &label, const QString &unit,
                           const QString &description) override
    {
        if (parameters.contains(uuid))
            return false;
        parameters.insert(uuid, {label, unit, description});
        return true;
    }
    // Replaces the texts of a known uuid and ignores an unknown one, so an update can't bring back
    // a parameter that was refused or already removed.
    void updateParameter(const QUuid &uuid, const QString &label, const QString &unit,
                         const QString &description) override
    {
        if (parameters.contains(uuid))
            parameters[uuid] = {label, unit, description};
    }
    void unregisterParameter(const QUuid &uuid) override { parameters.remove(uuid); }
    // Keeps samples in the order of arrival and doesn't ask whether the uuid is registered, so a
    // test sees every sample an indicator sends, even one sent without a parameter.
    void addSample(const QUuid &uuid, double time, quint64 value) override
    {
        samples.append({uuid, time, value});
    }
    // Counts calls and stores nothing else. Tests compare the count before and after a step,
    // because creating indicators may already have raised it.
    void announceSettingChange() override { ++announcements; }

    QHash<QUuid, Parameter> parameters;
    QVector<Sample> samples;
    int announcements = 0;
};

// A flat copy of one logged measurement, holding its first field as a double. It shares nothing
// with the MeasurementLog it came from, so it can be checked after the emission is over.
struct Measured
{
    QString name;
    // A list of pairs and not a map, so comparing it also checks the order of the tags.
    QVector<QPair<QString, QString>> tags;
    double value;
};
} // namespace

// One indicator on its own: texts, setters and commands, status transfer,
// the dashboard parameter and the measurements.
class IndicatorTest : public QObject
{
    Q_OBJECT
private:
    // Owned by the test object from init to cleanup; the raw pointer is replaced by the next init.
    LogicWorld *m_world = nullptr;
    // Shared with the indicators that are given it. Tests keep this reference so that they can
    // still look into the store after an indicator is destroyed.
    QSharedPointer<RecordingStore> m_store;

    Logic::Models models() const { return m_world->models(); }
    // Returns an indicator without a parent, so the caller owns it and has to put it into a scoped
    // pointer. Mode 0 plays the back end and mode 1 the mirror; both get the same store.
    Indicator *make(int mode, const QString &name = QStringLiteral("Tank"))
    {
        return new Indicator(nullptr, name, models(), mode, m_store, QString());
    }
    // Makes the input watch the position of the world's device with the condition "greater than
    // 100". Every setter gets false for remote, so the change applies at once instead of being
    // sent as a request. A reported position of 150.7 then makes the indicator active, as
    // statusFromDeviceToMirror shows.
    void watchDevicePosition(Indicator *indicator)
    {
        Input *input = indicator->getInput();
        input->setType(Input::TypeDevice, false);
        input->setId(Logic::TargetId{m_world->device->uuid(), -1, QUuid(), 0}, false);
        input->setVariable(Input::Position, false);
        input->setActiveWhen(Input::Greater, false);
        input->setValue(100, false);
    }
    // Copies what the indicator logs into a new vector that the caller owns. The connection keeps
    // a plain pointer to that vector, so the indicator must not log once the vector is deleted.
    // Callers declare the vector after the indicator, which deletes it first, and log nothing
    // after that.
    static QVector<Measured> *collect(Indicator *indicator)
    {
        auto *out = new QVector<Measured>;
        // The log signal is overloaded, so qOverload picks the variant that carries a
        // MeasurementLog. The direct connection runs the lambda inside the emission, where the log
        // is read and copied without keeping its pointer.
        QObject::connect(
            indicator, qOverload<MeasurementLog *>(&Indicator::log), indicator,
            [out](MeasurementLog *log) {
                // Takes just the first measurement of a log and its first field, so each emission
                // adds one entry. That is why the size of the vector can be read as the number of
                // logs sent.
                const MeasurementLog::Measurement &m = log->at(0);
                out->append({m.name, m.tags, m.fields.at(0).second.toDouble()});
            },
            Qt::DirectConnection);
        return out;
    }

private slots:
    void init()
    {
        m_world = new LogicWorld;
        m_store = QSharedPointer<RecordingStore>::create();
    }
    // Runs after a failed test too, since a failing check merely returns from the test function.
    // By then the scoped indicators have been destroyed, so the world can be deleted.
    void cleanup()
    {
        m_store.reset();
        delete m_world;
    }

    // Name, display name and unit texts follow the enable flags and the
    // input's automatic texts; the mirror's parameter follows the texts.
    void textsAndParameter()
    {
        // With no input chosen and the enable flags off, there is no automatic text to show, so
        // both name texts fall back to the indicator's own name.
        QScopedPointer<Indicator> indicator(make(1));
        QCOMPARE(indicator->getNameText(), QStringLiteral("Tank"));
        QCOMPARE(indicator->getDisplayNameText(), QStringLiteral("Tank"));
        QCOMPARE(indicator->getUnitText(), QString());
        QVERIFY(indicator->hasDataParameter());
        QCOMPARE(m_store->parameters.value(indicator->getUuid()).description, QStringLiteral("*"));
        QCOMPARE(m_store->parameters.value(indicator->getUuid()).label, QStringLiteral("Tank"));

        // Choosing an input supplies automatic texts. As the enable flags are still off, these now
        // win over "Tank", and the stored parameter follows without a further call.
        watchDevicePosition(indicator.data());
        const QString automatic = indicator->getInput()->getAutomaticName();
        QVERIFY(!automatic.isEmpty());
        QCOMPARE(indicator->getNameText(), automatic);
        QCOMPARE(indicator->getDisplayNameText(), automatic);
        QCOMPARE(indicator->getUnitText(), QStringLiteral("mm"));
        // This is a copy of the stored entry, so it has to be fetched again below after the texts
        // change.
        RecordingStore::Parameter p = m_store->parameters.value(indicator->getUuid());
        QCOMPARE(p.label, automatic);
        QCOMPARE(p.unit, QStringLiteral("mm"));
        QCOMPARE(p.description,
                 Input::variableLabel(Input::Position) + "/" + Input::typeLabel(Input::TypeDevice));

        indicator->setEnableName(true, false);
        QCOMPARE(indicator->getNameText(), QStringLiteral("Tank"));
        // enable-name does not refresh the parameter; the display flag does.
        QCOMPARE(m_store->parameters.value(indicator->getUuid()).label, automatic);
        // The text alone is not shown until its flag is on, so each text is set together with its
        // flag before the parameter is read again.
        indicator->setDisplayName("Tank level", false);
        indicator->setEnableDisplayName(true, false);
        indicator->setUnit("cm", false);
        indicator->setEnableUnit(true, false);
        p = m_store->parameters.value(indicator->getUuid());
        QCOMPARE(p.label, QStringLiteral("Tank level"));
        QCOMPARE(p.unit, QStringLiteral("cm"));

        // Taken beforehand because the indicator is gone after the reset; its destruction must
        // take the parameter out of the store.
        const QUuid uuid = indicator->getUuid();
        indicator.reset();
        QVERIFY(!m_store->parameters.contains(uuid));

        // The back end publishes nothing; a program without dashboards has
        // no store at all.
        QScopedPointer<Indicator> back(make(0));
        // The store has been used by the indicator above, so the check is for an unchanged count
        // and not for zero.
        const int announced = m_store->announcements;
        back->setDisplayName("X", false);
        QCOMPARE(m_store->announcements, announced);
        // Mode 1 would publish to a store, so this covers the null store: setting a text and
        // taking a status must both work without one, and the value is still applied.
        QScopedPointer<Indicator> bare(new Indicator(nullptr, "Bare", models(), 1, nullptr, QString()));
        bare->setUnit("kg", false);
        bare->statusFromJson({{"input-value", 3}});
        QVERIFY(!bare->hasDataParameter());
        QCOMPARE(bare->getInputValue(), 3);
    }

    // Setters: remote only asks; local applies and announces, a name set
    // while the display name is empty announces the display name first.
    void settersAnnounce()
    {
        // Starts with empty names so that the first local setName also has a display name to fill
        // in.
        QScopedPointer<Indicator> indicator(make(0, QString()));
        QSignalSpy client(indicator.data(), &Indicator::clientRemoteCommand);
        QSignalSpy server(indicator.data(), &Indicator::serverRemoteCommand);
        QSignalSpy changed(indicator.data(), &Indicator::settingsChanged);

        // With remote set, the name stays as it was and one client command goes out, carrying the
        // uuid so that the receiver can tell which indicator is meant.
        indicator->setName("Pump", true);
        QCOMPARE(indicator->getName(), QString());
        QCOMPARE(client.count(), 1);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("indicator-set-name"));
        QCOMPARE(client.at(0).at(1).toJsonObject(),
                 (QJsonObject{{"uuid", Utils::uuidToText(indicator->getUuid())}, {"name", "Pump"}}));
        QCOMPARE(server.count(), 0);

        indicator->setName("Pump", false);
        // One local call gives two server commands and two settingsChanged signals: the display
        // name is empty, so it takes "Pump" first, and the name follows.
        QCOMPARE(server.count(), 2);
        QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("indicator-set-display-name"));
        QCOMPARE(server.at(1).at(0).toString(), QStringLiteral("indicator-set-name"));
        QCOMPARE(indicator->getDisplayName(), QStringLiteral("Pump"));
        QCOMPARE(changed.count(), 2);

        // Unchanged values are announced again.
        indicator->setEnableRemoteLogging(false, false);
        QCOMPARE(server.last().at(0).toString(), QStringLiteral("indicator-enable-remote-logging"));
        QCOMPARE(server.last().at(1).toJsonObject().value("enable"), QJsonValue(false));
    }

    // Commands with their keys and types; the input's commands pass through.
    void commands_data()
    {
        // Each row gives a command, its data, the getter to look at, the value expected afterwards
        // and whether the command is applied. A refused row expects the starting value, such as
        // "Tank" for the name or 500 for the interval.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("applied");
        QTest::newRow("name") << "indicator-set-name" << QJsonObject{{"name", "A"}} << "name" << QVariant("A")
                              << true;
        QTest::newRow("name not string")
            << "indicator-set-name" << QJsonObject{{"name", 1}} << "name" << QVariant("Tank") << false;
        QTest::newRow("display") << "indicator-set-display-name" << QJsonObject{{"display-name", "D"}}
                                 << "display" << QVariant("D") << true;
        QTest::newRow("unit") << "indicator-set-unit" << QJsonObject{{"unit", "bar"}} << "unit"
                              << QVariant("bar") << true;
        QTest::newRow("enable name") << "indicator-enable-name" << QJsonObject{{"enable", true}}
                                     << "enable-name" << QVariant(true) << true;
        // Only a JSON boolean counts for the flags; the text "true" is refused and not converted.
        QTest::newRow("enable name string") << "indicator-enable-name" << QJsonObject{{"enable", "true"}}
                                            << "enable-name" << QVariant(false) << false;
        QTest::newRow("cloud") << "indicator-enable-custom-cloud-logging" << QJsonObject{{"enable", true}}
                               << "cloud" << QVariant(true) << true;
        // Fractions are cut off, not rounded: 250.9 becomes 250.
        QTest::newRow("interval") << "indicator-set-logging-interval" << QJsonObject{{"interval", 250.9}}
                                  << "interval" << QVariant(250) << true;
        QTest::newRow("interval string")
            << "indicator-set-logging-interval" << QJsonObject{{"interval", "250"}} << "interval"
            << QVariant(500) << false;
        QTest::newRow("interval zero") << "indicator-set-logging-interval" << QJsonObject{{"interval", 0}}
                                       << "interval" << QVariant(500) << false;
        QTest::newRow("interval negative")
            << "indicator-set-logging-interval" << QJsonObject{{"interval", -20}} << "interval"
            << QVariant(500) << false;
        // 99.9 is not rounded up to 100, so it stays below the limit and is refused.
        QTest::newRow("interval 99") << "indicator-set-logging-interval" << QJsonObject{{"interval", 99.9}}
                                     << "interval" << QVariant(500) << false;
        // A number far outside the range of int has to be refused before any conversion, because
        // converting such a double to int is undefined in C++.
        QTest::newRow("interval huge") << "indicator-set-logging-interval" << QJsonObject{{"interval", 1e300}}
                                       << "interval" << QVariant(500) << false;
        QTest::newRow("input") << "indicator-input-set-value" << QJsonObject{{"value", 42}} << "input-value"
                               << QVariant(42) << true;
        QTest::newRow("unknown") << "indicator-set-colour" << QJsonObject{{"name", "B"}} << "name"
                                 << QVariant("Tank") << false;
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QJsonObject, data);
        QFETCH(QString, getter);
        QFETCH(QVariant, expected);
        QFETCH(bool, applied);
        QScopedPointer<Indicator> indicator(make(0));
        // The uuid is known only once the indicator exists, so it is added here to the row's data,
        // which is a local copy.
        data.insert("uuid", Utils::uuidToText(indicator->getUuid()));
        QSignalSpy server(indicator.data(), &Indicator::serverRemoteCommand);
        indicator->processMessageFromRemote(command, data);
        // Reads all the getters into one table, so that a row can name the one it wants by text. A
        // misspelt getter name would yield an invalid QVariant.
        const QHash<QString, QVariant> values{
            {"name", indicator->getName()},
            {"display", indicator->getDisplayName()},
            {"unit", indicator->getUnit()},
            {"enable-name", indicator->getEnableName()},
            {"cloud", indicator->getEnableCustomCloudLogging()},
            {"interval", indicator->getLoggingInterval()},
            {"input-value", indicator->getInput()->getValue()},
        };
        QCOMPARE(values.value(getter), expected);
        // Whatever is refused announces nothing.
        QCOMPARE(server.count() > 0, applied);
        // The input's change is announced under the same prefixed name the command came in with.
        if (getter == "input-value")
            QCOMPARE(server.last().at(0).toString(), QStringLiteral("indicator-input-set-value"));
    }

    // A short interval is refused for the setter and the show file too,
    // with the earlier interval kept.
    void shortIntervalRefusedEverywhere()
    {
        // 200 differs from the default of 500, so keeping the earlier interval can be told apart
        // from falling back to the default.
        QScopedPointer<Indicator> indicator(make(0));
        indicator->setLoggingInterval(200, false);
        QSignalSpy client(indicator.data(), &Indicator::clientRemoteCommand);
        // The remote path checks the value before asking: no client command goes out for 0. The
        // local call with -1 leaves the interval alone as well.
        indicator->setLoggingInterval(0, true);
        indicator->setLoggingInterval(-1, false);
        QCOMPARE(client.count(), 0);
        QCOMPARE(indicator->getLoggingInterval(), 200);

        QJsonObject json = indicator->toJson();
        // The saved 200 is overwritten with 0. A loaded indicator has no earlier interval to keep,
        // so it ends up with the default of 500.
        json.insert("log-interval", 0);
        json.insert("uuid", Utils::uuidToText(QUuid::createUuid()));
        QScopedPointer<Indicator> loaded(Indicator::fromJson(json, models(), 0, m_store, nullptr));
        QVERIFY(loaded);
        QCOMPARE(loaded->getLoggingInterval(), 500);
    }

    // Saves an indicator, loads it again and expects equal JSON, although the first has mode 0 and
    // the twin mode 1; the mode therefore leaves no trace in the show file. Missing or unreadable
    // identity keys make fromJson return null, whereas optional keys of the wrong type are
    // tolerated.
    void showFile()
    {
        QScopedPointer<Indicator> indicator(make(0));
        watchDevicePosition(indicator.data());
        indicator->setDisplayName("Level", false);
        indicator->setUnit("%", false);
        indicator->setEnableUnit(true, false);
        indicator->setEnableRemoteLogging(true, false);
        indicator->setLoggingInterval(1500, false);
        const QJsonObject json = indicator->toJson();
        QCOMPARE(json.value("log-interval").toInt(), 1500);
        QCOMPARE(json.value("enable-r-log").toBool(), true);

        QScopedPointer<Indicator> twin(Indicator::fromJson(json, models(), 1, m_store, nullptr));
        QVERIFY(twin);
        QCOMPARE(twin->toJson(), json);
        QVERIFY(!twin->hasDataParameter()); // its uuid is taken in the store

        QJsonObject broken = json;
        broken.remove("name");
        QVERIFY(!Indicator::fromJson(broken, models(), 0, m_store, nullptr));
        // Starts again from the good JSON, so that the unreadable uuid is the sole reason for the
        // refusal.
        broken = json;
        broken.insert("uuid", "!!not base64!!");
        QVERIFY(!Indicator::fromJson(broken, models(), 0, m_store, nullptr));
        // Ill-typed optional keys keep their defaults.
        const QJsonObject odd{{"name", "Odd"}, {"uuid", ""}, {"unit", 5}, {"enable-c-log", "yes"}};
        QScopedPointer<Indicator> oddOne(Indicator::fromJson(odd, models(), 0, m_store, nullptr));
        QVERIFY(oddOne);
        QVERIFY(!oddOne->getUuid().isNull());
        QCOMPARE(oddOne->getUnit(), QString());
        // The text "yes" is not taken as true.
        QVERIFY(!oddOne->getEnableCustomCloudLogging());
    }

    // Copy order: display name text, unit text, the enable flags, remote
    // logging, then the input; never the name, cloud logging or interval.
    void copyOrder()
    {
        QScopedPointer<Indicator> source(make(0, "Source"));
        watchDevicePosition(source.data());
        // Cloud logging and the interval are moved away from their defaults on the source;
        // otherwise the checks that they are not copied would pass by accident.
        source->setEnableCustomCloudLogging(true, false);
        source->setLoggingInterval(800, false);
        source->setEnableRemoteLogging(true, false);
        QScopedPointer<Indicator> copy(make(0, "Copy"));
        QSignalSpy server(copy.data(), &Indicator::serverRemoteCommand);
        copy->copySettings(source.data());
        QStringList commands;
        for (const QList<QVariant> &c : server)
            commands << c.at(0).toString();
        // The first six commands are fixed in content and order. Whatever follows has to come from
        // the input, and how many commands that takes is left open; the comparison of the inputs'
        // JSON below checks their result.
        QCOMPARE(commands.mid(0, 6),
                 QStringList({"indicator-set-display-name", "indicator-set-unit", "indicator-enable-name",
                              "indicator-enable-unit", "indicator-enable-display-name",
                              "indicator-enable-remote-logging"}));
        for (const QString &c : commands.mid(6))
            QVERIFY2(c.startsWith("indicator-input-"), qPrintable(c));
        QCOMPARE(copy->getName(), QStringLiteral("Copy"));
        // The copy receives the text the source shows and not its stored field. The source's
        // display name is not enabled, so this is the automatic name of its input, and likewise
        // the unit "mm", which was never set on the source.
        QCOMPARE(copy->getDisplayName(), source->getDisplayNameText());
        QCOMPARE(copy->getUnit(), QStringLiteral("mm"));
        QVERIFY(!copy->getEnableCustomCloudLogging());
        QCOMPARE(copy->getLoggingInterval(), 500);
        QCOMPARE(copy->getInput()->toJson(), source->getInput()->toJson());
    }

    // Back end: reports of a real device set the status; a delta carries it
    // once; a mirror takes it.
    void statusFromDeviceToMirror()
    {
        QScopedPointer<Indicator> back(make(0));
        watchDevicePosition(back.data());
        QVERIFY(back->statusToJson(false).isEmpty());
        // 150.7 is above the limit of 100, so the indicator becomes active, and the value is cut
        // to 150.
        m_world->device->statusFromJson(deviceStatusGroup(150.7, Utils::StatusOK));
        QVERIFY(back->isActive());
        QCOMPARE(back->getInputValue(), 150);
        // Passing false asks for changes only and marks them as sent, which is why the same call
        // returns nothing further down. Passing true returns the whole status whether or not
        // anything changed.
        const QJsonObject status = back->statusToJson(false);
        QCOMPARE(status.value("input-value").toInt(), 150);
        QCOMPARE(status.value("active-time").toString(), back->getActiveTime().toString("HH:mm:ss"));
        QCOMPARE(status.value("deactive-time").toString(), QString());
        QVERIFY(back->statusToJson(false).isEmpty());
        QCOMPARE(back->statusToJson(true), status);
        QVERIFY(back->statusToJson(false).isEmpty()); // full leaves the flag alone

        // The mirror gets a uuid of its own, as it shares the store with the back end's indicator.
        // No link exists between the two; the status is handed over by hand.
        QScopedPointer<Indicator> mirror(
            new Indicator(nullptr, "Tank", models(), 1, m_store, Utils::uuidToText(QUuid::createUuid())));
        QSignalSpy update(mirror.data(), &Indicator::statusUpdate);
        QSignalSpy value(mirror.data(), &Indicator::newValue);
        mirror->statusFromJson(status);
        QVERIFY(mirror->isActive() && mirror->isActiveTriggered() && !mirror->isDeactiveTriggered());
        QCOMPARE(mirror->getActiveTime(), QTime::fromString(status.value("active-time").toString()));
        QCOMPARE(mirror->getActiveTime().msec(), 0); // whole seconds
        QCOMPARE(update.count(), 1);
        QCOMPARE(value.count(), 1);
        // Taking the same status twice raises no further signal, since nothing changed, but it
        // still adds a sample.
        mirror->statusFromJson(status);
        QCOMPARE(update.count(), 1);
        QCOMPARE(value.count(), 1);
        QCOMPARE(m_store->samples.size(), 2); // a sample for every status with a value

        // A flag without its time leaves both.
        mirror->statusFromJson({{"deactive-triggered", true}});
        QVERIFY(!mirror->isDeactiveTriggered());
        QCOMPARE(update.count(), 1);
    }

    // The mirror's value: truncated, newValue, a kind-4 sample at the UTC
    // seconds of the day, and no statusUpdate.
    void mirrorValueSample()
    {
        QScopedPointer<Indicator> mirror(make(1));
        QSignalSpy update(mirror.data(), &Indicator::statusUpdate);
        QSignalSpy value(mirror.data(), &Indicator::newValue);
        // The clock is read before and after the call in the unit of the sample's time, so the
        // sample must fall between the two, give or take a millisecond.
        const double before = QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay() / 1000.0;
        mirror->statusFromJson({{"uuid", Utils::uuidToText(mirror->getUuid())}, {"input-value", 12.9}});
        const double after = QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay() / 1000.0;
        QCOMPARE(mirror->getInputValue(), 12);
        QCOMPARE(value.count(), 1);
        QCOMPARE(value.at(0).at(0).toInt(), 12);
        QCOMPARE(update.count(), 0);
        QCOMPARE(m_store->samples.size(), 1);
        const RecordingStore::Sample s = m_store->samples.first();
        QCOMPARE(s.uuid, mirror->getUuid());
        // Kind 4 in the upper half and 12 in the lower half give 4 * 4294967296 + 12 =
        // 17179869196.
        QCOMPARE(s.value, (quint64(4) << 32) | 12u);
        QVERIFY(s.time >= before - 0.001 && (s.time <= after + 0.001 || after < before)); // midnight

        mirror->statusFromJson({{"input-value", -3.7}});
        // -3.7 is cut towards zero to -3. The cast to quint32 turns it into 4294967293; widening
        // -3 directly to 64 bits would set all the upper bits and overwrite the kind.
        QCOMPARE(m_store->samples.last().value, (quint64(4) << 32) | quint32(-3));
        mirror->statusFromJson({{"input-value", 1e12}}); // no int: refused
        QCOMPARE(mirror->getInputValue(), -3);
        // Still the two samples for 12 and -3: a refused value is not sampled either.
        QCOMPARE(m_store->samples.size(), 2);
    }

    // One measurement per destination for an interval with changes, with
    // the last value; nothing for an interval without; a first 0 is no
    // change.
    void loggingOnlyChangedIntervals()
    {
        // Ticks are made by hand with no return to the event loop in between, so timer events
        // can't add measurements of their own.
        QScopedPointer<Indicator> indicator(make(0));
        QScopedPointer<QVector<Measured>> logged(collect(indicator.data()));
        indicator->setDisplayName("Tank level", false);
        indicator->setEnableDisplayName(true, false);
        indicator->setUnit("l", false);
        indicator->setEnableUnit(true, false);
        indicator->setEnableRemoteLogging(true, false);

        // The value starts at 0, so reporting 0 changes nothing and the tick has nothing to log.
        indicator->inputNewValue(0);
        indicator->logTick();
        QVERIFY(logged->isEmpty());

        indicator->inputNewValue(4);
        indicator->inputNewValue(7);
        indicator->inputNewValue(9);
        // Three changes fall into one interval; the tick logs a single measurement with the last
        // value, 9, and forgets the change. The next tick without a new value therefore logs
        // nothing.
        indicator->logTick();
        QCOMPARE(logged->size(), 1);
        QCOMPARE(logged->at(0).name, QStringLiteral("Indicator"));
        QCOMPARE(logged->at(0).value, 9.0);
        QCOMPARE(logged->at(0).tags,
                 (QVector<QPair<QString, QString>>{{"Name", "Tank level"}, {"Unit", "l"}}));
        indicator->logTick();
        QCOMPARE(logged->size(), 1);

        indicator->setEnableCustomCloudLogging(true, false);
        indicator->inputNewValue(10);
        indicator->logTick();
        // One measurement from before plus two for the value 10, one for each enabled destination,
        // with remote logging first.
        QCOMPARE(logged->size(), 3);
        QCOMPARE(logged->at(1).name, QStringLiteral("Indicator"));
        QCOMPARE(logged->at(2).name, QStringLiteral("TARVEL"));
        QCOMPARE(logged->at(2).value, 10.0);

        // A change before logging was on is gone after a tick.
        indicator->setEnableRemoteLogging(false, false);
        indicator->setEnableCustomCloudLogging(false, false);
        indicator->inputNewValue(11);
        // The tick uses up the change to 11 even though no destination is enabled, so switching
        // logging on afterwards doesn't send an old value.
        indicator->logTick();
        indicator->setEnableRemoteLogging(true, false);
        indicator->logTick();
        QCOMPARE(logged->size(), 3);
    }

    // The back end's own log timer runs at the set interval.
    void logTimerRuns()
    {
        QScopedPointer<Indicator> indicator(make(0));
        QScopedPointer<QVector<Measured>> logged(collect(indicator.data()));
        indicator->setEnableRemoteLogging(true, false);
        indicator->setLoggingInterval(100, false);
        indicator->inputNewValue(5);
        // The macro processes events while it waits, which is what lets the timer fire. It returns
        // as soon as the size matches; 5000 ms is just the upper bound for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(logged->size(), 1, 5000);
        // Set only after the first measurement has arrived; if 5 and 6 fell into the same
        // interval, they would give one measurement and the size would not reach 2.
        indicator->inputNewValue(6);
        QTRY_COMPARE_WITH_TIMEOUT(logged->size(), 2, 5000);
        QCOMPARE(logged->at(1).value, 6.0);
    }
};

// Runs with a QCoreApplication, which is enough for timers and signals and needs no display. The
// moc include has to stay below, because a Q_OBJECT class defined in a .cpp file gets its
// meta-object code that way.
QTEST_GUILESS_MAIN(IndicatorTest)
#include "tst_indicator.moc"
