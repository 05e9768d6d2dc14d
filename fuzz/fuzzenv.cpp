#include "fuzzenv.h"

#include "core/systemconfig.h"
#include "cues/timecodes.h"
#include "cues/timerengine.h"
#include "io/iomodbus.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

// Where a simulator keeps its resting position (see MotionControl).
const QString kStoredPositions = QStringLiteral("motioncontrol");

// Rounds of delivery in settle(): a queued call may queue another.
constexpr int kSettleRounds = 4;

QSettings *storedState = nullptr;

// What a new show document writes out: its whole show and its full status.
struct Written
{
    QJsonObject show;
    QJsonObject status;
};
QHash<const ShowData *, Written> *newShows = nullptr;
// What a show wrote out at its last FuzzEnv::noteState.
QHash<const ShowData *, Written> *notedStates = nullptr;

// What stays after a reset as it is no part of the show: the text of the
// last clock action ("Timer Stopped") and the engine's load (on a mirror,
// the back end's figure from the last status transfer).
QJsonObject withoutRunningState(QJsonObject status)
{
    status.remove(QStringLiteral("engine"));
    for (const QString &clock : {QStringLiteral("timer"), QStringLiteral("timecode")}) {
        QJsonObject part = status.value(clock).toObject();
        if (part.isEmpty())
            continue;
        part.remove(QStringLiteral("status-text"));
        status.insert(clock, part);
    }
    return status;
}

Written writtenBy(ShowData *show)
{
    return Written{show->toJson(), withoutRunningState(show->statusToJson(true))};
}

// TARVEL_FUZZ_CHECK_RESET=1: resetShow checks its result (slow: the
// whole show and its status are written out twice per input).
bool checkResets()
{
    static const bool on = qEnvironmentVariableIntValue("TARVEL_FUZZ_CHECK_RESET") == 1;
    return on;
}

[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "fuzzenv: %s\n", why);
    std::abort();
}

// Names, on stderr, the parts (top-level keys) in which two written
// documents differ, with both versions of each, then fails with why.
[[noreturn]] void failWithDifference(const char *why, const QJsonObject &fresh, const QJsonObject &now)
{
    QStringList keys = fresh.keys() + now.keys();
    keys.removeDuplicates();
    for (const QString &key : qAsConst(keys)) {
        const QJsonValue before = fresh.value(key);
        const QJsonValue after = now.value(key);
        if (before == after)
            continue;
        const auto text = [](const QJsonValue &value) {
            return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        };
        std::fprintf(stderr, "fuzzenv: \"%s\" new: %s\nfuzzenv: \"%s\" emptied: %s\n", qPrintable(key),
                     text(before).constData(), qPrintable(key), text(after).constData());
    }
    fail(why);
}

} // namespace

namespace FuzzEnv {

void init(int *argc, char ***argv)
{
    static QCoreApplication *app = nullptr;
    if (app)
        return;
    if (qEnvironmentVariableIsEmpty("TARVEL_FUZZ_VERBOSE"))
        qInstallMessageHandler(dropMessages);
    app = new QCoreApplication(*argc, *argv);
    Engine::setStartDelayForTests(24 * 3600 * 1000);
    Items::setDefaultSceneryDelayForTests(-1);
    // Nothing answers an IO device's Modbus link here; its thread would only
    // fail to connect, at a time no input controls.
    IOModbus::setThreadsStartForTests(false);
    Device::setDriverFactory([](Device *device) {
        Device::Drivers drivers;
        drivers.simulator = new MotionControl(device->uuid(), device);
        return drivers;
    });
    // The same store the simulators open; every QSettings object of it
    // shares one cache, so this one sees their unsaved values too.
    storedState = new QSettings(SystemConfig::organisationName(), SystemConfig::applicationName(), app);
}

void settle()
{
    for (int round = 0; round < kSettleRounds; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

ShowData *newShow(int clientMode, const QUuid &appId)
{
    if (!newShows)
        newShows = new QHash<const ShowData *, Written>;
    auto *show = new ShowData(clientMode, appId);
    settle();
    if (checkResets())
        newShows->insert(show, writtenBy(show));
    return show;
}

void resetShow(ShowData *show)
{
    show->clear();
    // The show clock's state is no part of the show: clear() leaves it.
    show->timerEngine()->stop(false);
    show->timecodes()->release(false);
    settle();
    if (storedState->childGroups().contains(kStoredPositions))
        storedState->remove(kStoredPositions);
    if (!checkResets())
        return;
    if (!newShows || !newShows->contains(show))
        fail("resetShow needs a show built by newShow");
    const Written &fresh = (*newShows)[show];
    const Written now = writtenBy(show);
    if (now.show != fresh.show)
        failWithDifference("the emptied show writes out another show than a new one", fresh.show, now.show);
    if (now.status != fresh.status)
        failWithDifference("the emptied show writes out another status than a new one", fresh.status,
                           now.status);
}

void noteState(ShowData *show)
{
    if (!checkResets())
        return;
    if (!notedStates)
        notedStates = new QHash<const ShowData *, Written>;
    notedStates->insert(show, writtenBy(show));
}

void checkUnchanged(ShowData *show, const char *why)
{
    if (!checkResets())
        return;
    if (!notedStates || !notedStates->contains(show))
        fail("checkUnchanged needs a state noted by noteState");
    const Written &noted = (*notedStates)[show];
    const Written now = writtenBy(show);
    if (now.show != noted.show)
        failWithDifference(why, noted.show, now.show);
    if (now.status != noted.status)
        failWithDifference(why, noted.status, now.status);
}

QJsonObject object(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace FuzzEnv
