/*
 * Builds the parts of one show, passes their signals on and steers each incoming command to the
 * part that handles it. A command enters at processMessageFromRemote(), route() reads the text
 * before its first hyphen and checks the module switches, and deliver() makes the part's call;
 * what the parts announce comes back through the two receive slots. The parts share raw pointers
 * to one another, so both the order of construction and that of deletion matter. In the back end,
 * changes of the show settings also remove content that the new setting rules out.
 */
#include "show/showdata.h"

#include "core/measurementlog.h"
#include "core/showsettings.h"
#include "core/version.h"
#include "cues/pbholder.h"
#include "cues/simplecue.h"
#include "cues/timecodes.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "cues/timerengine.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvproject.h"
#include "io/io.h"
#include "logic/indicatordatastore.h"
#include "logic/keypad.h"
#include "logic/logic.h"
#include "logic/paneldisplay.h"
#include "logic/rules.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/motiongate.h"
#include "motion/scenicobject.h"
#include "platform/logcategories.h"
#include "show/area.h"

#include <QDebug>
#include <QHash>
#include <QMetaMethod>

#include <type_traits>

namespace {

const QString kCommandDashboard = QStringLiteral("dashboard");
const QString kCommandItems = QStringLiteral("items");

// Removes every member of a list through remove(member), last in the list
// first. Works on a snapshot, so a removal that takes other members along (or
// leaves the list untouched) can neither loop forever nor reach a member
// twice.
template <typename T, typename Remove> void removeLastFirst(const QList<T *> *list, Remove remove)
{
    const QList<T *> snapshot = *list;
    for (int i = snapshot.size() - 1; i >= 0; --i) {
        T *member = snapshot.at(i);
        // The live list is searched by address, so a member already deleted is not touched: with
        // A, B, C, if removing C also takes B, the pass for B finds it gone and goes on to A.
        if (member && list->contains(member))
            remove(member);
    }
}

} // namespace

ShowData::ShowData(int clientMode, QUuid appId, QObject *parent) : QObject(parent)
{
    if (clientMode != BackEnd && clientMode != FrontEnd)
        qCWarning(lcShow) << "@ShowData unknown mode" << clientMode << "- built as a front-end mirror";
    // In doubt the document becomes a mirror: mode 7 is logged and stored as FrontEnd, so only an
    // explicit 0 gives a back end.
    m_clientMode = clientMode == BackEnd ? BackEnd : FrontEnd;
    const bool mirror = m_clientMode != BackEnd;

    // Parts get pointers to parts built before them, so these lines cannot be reordered freely:
    // the settings come first, then the items, then the cues, and the timer engine only after the
    // time cues and time line it is given.
    m_showSettings = new ShowSettings(this);
    m_items = new Items(mirror, m_showSettings, this);
    m_simpleCue = new SimpleCue(m_items, m_showSettings, this);
    m_timeCue = new TimeCue(m_items, m_showSettings, this);
    m_timeLine = new TimeLine(m_items, m_showSettings, this);
    m_pbHolder = new PBHolder(m_simpleCue, m_timeCue, m_showSettings, this);
    m_timerEngine = new TimerEngine(m_clientMode, m_timeCue, m_timeLine, this);
    m_timecodes = new Timecodes(m_clientMode, m_timerEngine, this);
    m_engine = new Engine(mirror, m_items, m_timerEngine, this);
    // The items take the engine mutex around their own list changes; here it
    // is held only around clear, load and "items" commands (see Items).
    m_items->setEngineMutex(m_engine->mutex());
    // The back-end engine opens and closes the items' motion gate; a play of
    // the show timer asks it too.
    m_timerEngine->setMotionGate(m_items->motionGate());

    Logic::Models models;
    models.items = m_items;
    models.simpleCue = m_simpleCue;
    models.timeCue = m_timeCue;
    models.timerEngine = m_timerEngine;
    models.pbHolder = m_pbHolder;
    m_rules = new Rules(models, m_clientMode, this);
    // Every show document has the dashboards' data manager, unless the
    // program chose none (the server program) before building any.
    IndicatorDataStore::setDefaultFactory(&DbvDataManager::createStore);
    m_panelDisplay = new PanelDisplay(models, m_clientMode, this);
    m_keypad = new Keypad(models, m_clientMode, this);
    m_area = new Area(models, appId, m_clientMode, this);
    // A new item starts in zone; the station's zones decide at once whether it stays there.
    connect(m_items, &Items::deviceAdded, m_area, &Area::recomputeInZone);
    connect(m_items, &Items::groupAdded, m_area, &Area::recomputeInZone);
    connect(m_items, &Items::constructAdded, m_area, &Area::recomputeInZone);

    m_dashboardProject = QSharedPointer<DbvProject>::create();
    connect(m_dashboardProject.data(), &DbvProject::pageSaved, this, &ShowData::dashboardPageSaved,
            Qt::DirectConnection);

    // Takes the class from the pointer passed in, as connect() needs the signal's address in that
    // class. A part without both signals does not compile here.
    const auto relay = [this](auto *part) {
        using Part = std::remove_pointer_t<decltype(part)>;
        connect(part, &Part::clientRemoteCommand, this, &ShowData::receiveCommandForClient);
        connect(part, &Part::serverRemoteCommand, this, &ShowData::receiveCommandForServer);
    };
    relay(m_items);
    relay(m_simpleCue);
    relay(m_timeCue);
    relay(m_timeLine);
    relay(m_rules);
    relay(m_panelDisplay);
    relay(m_keypad);
    relay(m_area);
    relay(m_pbHolder);
    relay(m_timerEngine);
    relay(m_showSettings);
    relay(m_timecodes);
    // A whole member written out for nobody is skipped (see Items::setEchoRelay).
    m_items->setEchoRelay(
        [this] { return isSignalConnected(QMetaMethod::fromSignal(&ShowData::serverRemoteCommand)); });

    if (m_clientMode == BackEnd) {
        connect(m_showSettings, &ShowSettings::showTypeChanged, this, &ShowData::showSettingsShowTypeChanged);
        connect(m_showSettings, &ShowSettings::logicModuleChanged, this,
                &ShowData::showSettingsLogicModuleChanged);
        connect(m_showSettings, &ShowSettings::timeModuleChanged, this,
                &ShowData::showSettingsTimeModuleChanged);
    }

    const auto textLog = qOverload<QString, QString, QString>(&ShowData::processLog);
    connect(m_items, qOverload<QString, QString, QString>(&Items::log), this, textLog);
    connect(m_rules, &Rules::log, this, textLog);
    connect(m_panelDisplay, qOverload<QString, QString, QString>(&PanelDisplay::log), this, textLog);
    connect(m_keypad, &Keypad::log, this, textLog);
    connect(m_pbHolder, &PBHolder::log, this, textLog);
    connect(m_timecodes, &Timecodes::log, this, textLog);
    // The measurement lives only for the emit: direct calls only.
    const auto measurementLog = qOverload<MeasurementLog *>(&ShowData::processLog);
    connect(m_items, qOverload<MeasurementLog *>(&Items::log), this, measurementLog, Qt::DirectConnection);
    connect(m_panelDisplay, qOverload<MeasurementLog *>(&PanelDisplay::log), this, measurementLog,
            Qt::DirectConnection);

    if (m_clientMode == BackEnd)
        m_versionText = QStringLiteral(TARVEL_VERSION_TEXT);
    // An empty show counts as saved.
    m_savedShow = comparable(toJson());
}

// Deletes by hand instead of leaving it to the QObject parent, because the parts hold pointers to
// each other and this code has to choose the order. Each member is set to null at once, so an
// accessor called during the rest of the teardown gives null, not a dangling pointer.
ShowData::~ShowData()
{
    // The engine goes first so that no tick walks the items while they go.
    m_items->setEngineMutex(nullptr);
    delete m_engine;
    m_engine = nullptr;
    delete m_pbHolder;
    m_pbHolder = nullptr;
    delete m_timerEngine;
    m_timerEngine = nullptr;
    delete m_timecodes;
    m_timecodes = nullptr;
    delete m_simpleCue;
    m_simpleCue = nullptr;
    delete m_timeCue;
    m_timeCue = nullptr;
    delete m_timeLine;
    m_timeLine = nullptr;
    delete m_rules;
    m_rules = nullptr;
    delete m_panelDisplay;
    m_panelDisplay = nullptr;
    delete m_keypad;
    m_keypad = nullptr;
    delete m_area;
    m_area = nullptr;
    // The cues, rules, panel display, keypad and area were built with this pointer, so the items
    // outlive them all; the settings, handed to items and cues alike, go after them.
    delete m_items;
    m_items = nullptr;
    delete m_showSettings;
    m_showSettings = nullptr;
    m_dashboardProject.reset();
}

QSharedPointer<DbvDataManager> ShowData::dataManager() const
{
    // The cast gives null both when the panel display has no store and when its store is of
    // another class.
    return qSharedPointerDynamicCast<DbvDataManager>(m_panelDisplay->getDataManager());
}

bool ShowData::processMessageFromRemote(const QString &command, const QJsonObject &data, const QString &user)
{
    // Lives across route(), so a refusal made anywhere in that synchronous call can be read
    // afterwards; route() itself returns nothing, which makes this the way the caller learns of
    // it.
    const MotionGate::CommandScope scope(command);
    route(command, data, user);
    return !scope.refused();
}

void ShowData::route(const QString &command, const QJsonObject &data, const QString &user)
{
    // A command without a hyphen is its own first word. "timecue-go" gives "timecue"; "-go" gives
    // an empty word, which no table holds, so it is dropped.
    const int hyphen = command.indexOf(QLatin1Char('-'));
    const QString firstWord = hyphen < 0 ? command : command.left(hyphen);

    static const QHash<QString, Route> alwaysOpen{
        {QStringLiteral("newshow"), Route::NewShow},
        {kCommandItems, Route::Items},
        {QStringLiteral("group"), Route::Items},
        {QStringLiteral("device"), Route::Items},
        {QStringLiteral("wagon"), Route::Items},
        {QStringLiteral("wagoncontroller"), Route::Items},
        {QStringLiteral("construct"), Route::Items},
        {QStringLiteral("scenicobject"), Route::Items},
        {QStringLiteral("simplecue"), Route::SimpleCue},
        {QStringLiteral("zone"), Route::Area},
        {QStringLiteral("playback"), Route::Playback},
        {QStringLiteral("showsettings"), Route::ShowSettings},
    };
    static const QHash<QString, Route> timeModule{
        {QStringLiteral("timer"), Route::Timer},
        {QStringLiteral("timecue"), Route::TimeCue},
        {QStringLiteral("timeline"), Route::TimeLine},
        {QStringLiteral("timecode"), Route::Timecode},
    };
    static const QHash<QString, Route> logicModule{
        {QStringLiteral("io"), Route::Items},
        {QStringLiteral("action"), Route::Rules},
        {QStringLiteral("indicator"), Route::PanelDisplay},
        {QStringLiteral("button"), Route::Keypad},
    };

    auto found = alwaysOpen.constFind(firstWord);
    if (found != alwaysOpen.constEnd()) {
        // Only "items" commands lock here. "newshow" must not, since replacing a show goes through
        // clear(), which takes the same mutex; the other item words reach Items unlocked, and it
        // locks around its own list changes.
        if (firstWord == kCommandItems) {
            PriorityMutexLocker locker(m_engine->mutex());
            deliver(found.value(), command, data, user);
        } else {
            deliver(found.value(), command, data, user);
        }
        return;
    }
    found = timeModule.constFind(firstWord);
    if (found != timeModule.constEnd()) {
        // A known word ends here even while its module is off: the command is dropped without a
        // trace, and the sender is not told.
        if (m_showSettings->timeModule())
            deliver(found.value(), command, data, user);
        return;
    }
    found = logicModule.constFind(firstWord);
    if (found != logicModule.constEnd()) {
        if (m_showSettings->logicModule())
            deliver(found.value(), command, data, user);
        return;
    }
    if (firstWord == kCommandDashboard)
        deliver(Route::Dashboard, command, data, user);
}

void ShowData::deliver(Route route, const QString &command, const QJsonObject &data, const QString &user)
{
    switch (route) {
    case Route::NewShow:
        applyNewShow(data);
        break;
    case Route::Items:
        m_items->processMessageFromRemote(command, data);
        break;
    case Route::SimpleCue:
        m_simpleCue->processCommand(command, data);
        break;
    case Route::Area:
        m_area->processMessageFromRemote(command, data);
        break;
    case Route::Playback:
        m_pbHolder->processCommand(command, data, user);
        break;
    case Route::ShowSettings:
        m_showSettings->processMessageFromRemote(command, data);
        break;
    case Route::Timer:
        m_timerEngine->processCommand(command, data);
        break;
    case Route::TimeCue:
        m_timeCue->processCommand(command, data);
        break;
    case Route::TimeLine:
        m_timeLine->processCommand(command, data);
        break;
    case Route::Timecode:
        m_timecodes->processCommand(command, data);
        break;
    case Route::Rules:
        m_rules->processMessageFromRemote(command, data);
        break;
    case Route::PanelDisplay:
        m_panelDisplay->processMessageFromRemote(command, data);
        break;
    case Route::Keypad:
        m_keypad->processMessageFromRemote(command, data);
        break;
    case Route::Dashboard:
        // The project takes the data first, then the back end announces its own toJson(), so
        // receivers get what was kept, not what was sent. A mirror stays silent, or the
        // announcement would travel back and forth.
        m_dashboardProject->fromJson(data);
        if (m_clientMode == BackEnd)
            emit serverRemoteCommand(kCommandDashboard, m_dashboardProject->toJson());
        break;
    }
}

// The cues and the time line are emptied first, while the items they were built on still exist.
// The caller must not hold the engine mutex, as it is taken inside.
void ShowData::clear()
{
    m_timeCue->clear();
    m_timeLine->clear();
    m_simpleCue->clear();
    {
        PriorityMutexLocker locker(m_engine->mutex());
        m_items->clear();
    }
    m_timerEngine->clear();
    m_timecodes->clear();
    m_rules->clear();
    m_panelDisplay->clear();
    m_keypad->clear();
    m_area->clear();
    m_pbHolder->clear();
    // Comes after the parts: if the defaults change the show type or a module, the back end's
    // slots run on lists that are already empty.
    m_showSettings->clear();
    // Emptied in place, not replaced, so holders of a shared pointer and the pageSaved connection
    // keep the same project.
    m_dashboardProject->clear();
}

void ShowData::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(command, jsonObject);
}

void ShowData::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(command, jsonObject);
}

void ShowData::processLog(QString from, QString to, QString data)
{
    emit log(from, to, data);
}

void ShowData::processLog(MeasurementLog *measurement)
{
    if (!measurement) {
        qCWarning(lcShow) << "@ShowData null measurement dropped";
        return;
    }
    // Tags the sender's own object before the emit, so every direct receiver finds the show name
    // on it; Logger::processLog() is connected this way and works on the same object.
    measurement->tag(QStringLiteral("Show"), m_showSettings->name());
    emit log(measurement);
}

void ShowData::dashboardPageSaved()
{
    emit clientRemoteCommand(kCommandDashboard, m_dashboardProject->toJson());
}

void ShowData::showSettingsShowTypeChanged()
{
    if (m_clientMode != BackEnd)
        return;
    switch (m_showSettings->showType()) {
    case ShowSettings::Direct:
        // Constructs go before scenic objects, and only then do the cues drop their construct
        // targets; groups and device targets are left alone in this case.
        removeLastFirst(m_items->constructs(), [this](Construct *c) { m_items->removeConstruct(c, false); });
        removeLastFirst(m_items->scenicObjects(),
                        [this](ScenicObject *s) { m_items->removeScenicObject(s, false); });
        m_simpleCue->clearConstructTargets();
        m_timeCue->clearConstructTargets();
        break;
    case ShowSettings::Object:
        // The opposite case: groups go and the cues lose their device targets, while the device
        // list itself is not touched here.
        removeLastFirst(m_items->groups(), [this](Group *g) { m_items->removeGroup(g, false); });
        m_simpleCue->clearDeviceTargets();
        m_timeCue->clearDeviceTargets();
        break;
    default:
        break;
    }
}

void ShowData::showSettingsLogicModuleChanged()
{
    // Acts only on switching off. Switching on again brings nothing back, since the content was
    // removed, not hidden.
    if (m_clientMode != BackEnd || m_showSettings->logicModule())
        return;
    removeLastFirst(m_items->ios(), [this](IO *io) { m_items->removeIo(io, false); });
    m_rules->clear();
    m_panelDisplay->clear();
    m_keypad->clear();
    m_simpleCue->clearIoTargets();
    m_timeCue->clearIoTargets();
}

void ShowData::showSettingsTimeModuleChanged()
{
    if (m_clientMode != BackEnd || m_showSettings->timeModule())
        return;
    // The timer engine was built on the time cues and the time line, so it is emptied before them.
    // Simple cues do not depend on this module and stay.
    m_timerEngine->clear();
    m_timeCue->clear();
    m_timeLine->clear();
}
