// Input: source wiring and evaluation (engine instance only).
#include "logic/input.h"

#include "core/utils.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/timecue.h"
#include "cues/timerengine.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"

namespace {
// A status level as an InputState; false for Info and unknown levels.
bool levelToState(int level, int *state)
{
    // A level without a case leaves *state untouched, so callers must test the return value before
    // they use it. A match writes the number that m_value is held against; StatusWarning, for
    // example, gives Warning, which is 4.
    switch (level) {
    case Utils::StatusOK:
        *state = Input::Ok;
        return true;
    case Utils::StatusError:
        *state = Input::Error;
        return true;
    case Utils::StatusWarning:
        *state = Input::Warning;
        return true;
    case Utils::StatusOffline:
        *state = Input::Offline;
        return true;
    case Utils::StatusActive:
        *state = Input::Active;
        return true;
    default:
        return false;
    }
}

// Serves both playbacks and the timer, whose status uses the same set of values. The results are
// the InputState numbers 9 to 12, so PlaybackPaused reads as 10.
bool playbackStateToState(int status, int *state)
{
    switch (status) {
    case Utils::PlaybackPlaying:
        *state = Input::Playing;
        return true;
    case Utils::PlaybackPaused:
        *state = Input::Paused;
        return true;
    case Utils::PlaybackStopped:
        *state = Input::Stopped;
        return true;
    case Utils::PlaybackAtStart:
        *state = Input::AtStart;
        return true;
    default:
        return false;
    }
}

// Gives 7 for loaded and 8 for released. Playbacks and time cue stores share it, since both report
// a store state next to, or instead of, a running status.
bool storeStateToState(int storeState, int *state)
{
    switch (storeState) {
    case Utils::StoreLoaded:
        *state = Input::Loaded;
        return true;
    case Utils::StoreReleased:
        *state = Input::Released;
        return true;
    default:
        return false;
    }
}

// Position, speed or weight of a device or an axis, truncated toward zero.
template <typename T> bool motionValue(const T *object, int variable, int *current)
{
    // Status ends in the default branch, so an input on an axis gets no reading for it; a device
    // has its status handled before this call. Truncation makes 12.9 read as 12 and -0.7 as 0.
    switch (variable) {
    case Input::Position:
        *current = Utils::truncateToInt(object->position());
        return true;
    case Input::Speed:
        *current = Utils::truncateToInt(object->speed());
        return true;
    case Input::Weight:
        *current = Utils::truncateToInt(object->weight());
        return true;
    default:
        return false;
    }
}

// The last drive parameter value or a diagnostics counter of a device, by
// variable (Parameter to DiagnosticsLoadUa).
bool driveCounter(const ::Device *device, int variable, int *current)
{
    using Getter = int (::Device::*)() const;
    // The entries must stay in the order of InputVariable from Parameter (4) to DiagnosticsLoadUa
    // (10), because the position is computed and not looked up. A variable inserted in that enum
    // range needs its getter at the same place here.
    static const Getter getters[] = {
        &::Device::parameterValue, &::Device::runningTime, &::Device::brake1Cycles, &::Device::brake2Cycles,
        &::Device::ptcResistance,  &::Device::watchdog,    &::Device::loadMicroAmps};
    // DiagnosticsWatchdog, for example, is 9, and 9 - 4 = 5 selects watchdog(). Variables below
    // Parameter give a negative index and are refused by the next check.
    const int index = variable - Input::Parameter;
    if (index < 0 || index >= int(sizeof(getters) / sizeof(getters[0])))
        return false;
    *current = (device->*getters[index])();
    return true;
}
} // namespace

// Picks the source by m_type and m_id. A target that can't be found gets no connections here, and
// checkValue returns early as long as m_source is null. The wiring reflects the settings at the
// time of the call, so a changed type or target needs another call.
void Input::createConnection()
{
    // Has to come first: the connection members are overwritten below, and the handles of the old
    // connections would be lost with them.
    disconnectSource();
    Items *items = m_logic->items;
    switch (m_type) {
    case TypeDigitalInput:
        // Just the IO is looked up here. Its cell, named by subUuid, is resolved at each reading,
        // so a missing cell shows up as no value and not as a missing source.
        if (IO *io = items ? items->findIo(m_id.uuid) : nullptr) {
            m_source = io;
            m_statusConnection = connect(io, &IO::statusUpdate, this, &Input::checkValue);
            m_settingsConnection = connect(io, &IO::settingsChanged, this, &Input::checkSettingsChanged);
            // Removal is reported by the collection and not by the IO itself, so checkDeleted is
            // called with a uuid and has to tell whether it is its own target.
            m_removedConnection = connect(items, &Items::ioRemoved, this, &Input::checkDeleted);
        }
        break;
    case TypeDevice:
        if (::Device *device = items ? items->findDevice(m_id.uuid) : nullptr) {
            m_source = device;
            m_statusConnection = connect(device, &::Device::statusUpdate, this, &Input::checkValue);
            m_settingsConnection =
                connect(device, &::Device::settingsChanged, this, &Input::checkSettingsChanged);
            m_removedConnection = connect(items, &Items::deviceRemoved, this, &Input::checkDeleted);
        }
        break;
    case TypeConstruct:
        if (::Construct *construct = items ? items->findConstruct(m_id.uuid) : nullptr) {
            // An axis number without an axis, such as the -1 that stands for the whole object,
            // falls back to the construct as source. This choice decides what readCurrent can
            // deliver: motion values from an axis, the status level from a construct.
            if (Axis *axis = construct->getAxis(m_id.axis)) {
                m_source = axis;
                m_statusConnection = connect(axis, &Axis::statusUpdate, this, &Input::checkValue);
            } else {
                m_source = construct;
                m_statusConnection =
                    connect(construct, &::Construct::statusChanged, this, &Input::checkValue);
            }
            // Settings and removal are watched on the construct even when an axis is the source,
            // because the target's uuid is that of the construct.
            m_settingsConnection =
                connect(construct, &::Construct::settingsChanged, this, &Input::checkSettingsChanged);
            m_removedConnection = connect(items, &Items::constructRemoved, this, &Input::checkDeleted);
        }
        break;
    case TypePlayback:
        if (m_logic->pbHolder) {
            for (::Playback *playback : m_logic->pbHolder->playbacks()) {
                // Playbacks are matched by their number, not by a uuid; the first match wins and
                // ends the search.
                if (playback->id() != m_id.index)
                    continue;
                m_source = playback;
                m_statusConnection = connect(playback, &::Playback::statusUpdate, this, &Input::checkValue);
                m_settingsConnection =
                    connect(playback, &::Playback::settingsChanged, this, &Input::checkSettingsChanged);
                break;
            }
        }
        break;
    case TypeTimer:
        // There is one timer engine, so m_id plays no part, and the status signal is the one thing
        // watched.
        if (TimerEngine *timer = m_logic->timerEngine) {
            m_source = timer;
            m_statusConnection = connect(timer, &TimerEngine::statusUpdate, this, &Input::checkValue);
        }
        break;
    case TypeTimeStore:
        // The source is the time cue that holds the store, while the store pointer is used just
        // for this existence test and not kept. readCurrent finds the store again by uuid.
        if (TimeCue *timeCue = m_logic->timeCue; timeCue && timeCue->findStore(m_id.uuid)) {
            m_source = timeCue;
            m_statusConnection = connect(timeCue, &TimeCue::storeStatusUpdate, this, &Input::checkValue);
            m_settingsConnection =
                connect(timeCue, &TimeCue::storeModified, this, &Input::checkSettingsChanged);
            m_removedConnection = connect(timeCue, &TimeCue::storeRemoved, this, &Input::checkDeleted);
        }
        break;
    default:
        break;
    }
}

// Returns true only after writing *current. The type selects the cast, and qobject_cast gives null
// for a null or differently typed source, so both cases end in false.
bool Input::readCurrent(int *current) const
{
    // The source is checked for its kind: a type changed without a
    // reconnection leaves the old source wired, which then gives nothing.
    switch (m_type) {
    case TypeDigitalInput: {
        const auto *io = qobject_cast<const IO *>(m_source);
        const IO::CellValue *cell = io ? io->cellValue(m_id.subUuid) : nullptr;
        if (!cell)
            return false;
        // The results 1 and 0 equal InputState On and Off, so a boolean cell can be compared with
        // a state number as well as with a plain value.
        if (cell->format == IOCommon::Bool) {
            *current = cell->boolValue ? 1 : 0;
            return true;
        }
        // Cells of another format give no reading, and no comparison takes place for them.
        if (cell->format == IOCommon::Int16 || cell->format == IOCommon::Int32) {
            *current = cell->intValue;
            return true;
        }
        return false;
    }
    case TypeDevice: {
        const auto *device = qobject_cast<const ::Device *>(m_source);
        if (!device)
            return false;
        // Status becomes a state number, variables 4 to 10 go to the getter table, and the rest go
        // to motionValue, which refuses State and the not-set value.
        if (m_variable == Status)
            return levelToState(device->status(), current);
        if (m_variable >= Parameter && m_variable <= DiagnosticsLoadUa)
            return driveCounter(device, m_variable, current);
        return motionValue(device, m_variable, current);
    }
    case TypeConstruct:
        // Follows the choice made in createConnection: one of the two casts fits, depending on
        // whether an axis was found when the wiring was built.
        if (const auto *axis = qobject_cast<const Axis *>(m_source))
            return motionValue(axis, m_variable, current);
        if (const auto *construct = qobject_cast<const ::Construct *>(m_source))
            return m_variable == Status && levelToState(construct->statusLevel(), current);
        return false;
    case TypePlayback: {
        const auto *playback = qobject_cast<const ::Playback *>(m_source);
        // Status tells whether the playback runs, is paused or is stopped; State tells whether it
        // is loaded or released. Both yield state numbers, from separate ranges.
        if (playback && m_variable == Status)
            return playbackStateToState(playback->status(), current);
        if (playback && m_variable == State)
            return storeStateToState(playback->state(), current);
        return false;
    }
    case TypeTimer: {
        const auto *timer = qobject_cast<const TimerEngine *>(m_source);
        return timer && m_variable == Status && playbackStateToState(timer->status(), current);
    }
    case TypeTimeStore: {
        const auto *timeCue = qobject_cast<const TimeCue *>(m_source);
        // Looked up anew for each reading, so a store that has gone gives null and no value
        // instead of a stale pointer.
        const TimeCue::TimeCueStore *store = timeCue ? timeCue->findStore(m_id.uuid) : nullptr;
        return m_variable == State && store && storeStateToState(store->state, current);
    }
    default:
        return false;
    }
}

// Slot behind the status signals wired in createConnection. When the variable can't be read,
// compare is skipped, so neither toggle nor newValue goes out and listeners keep their last
// result.
void Input::checkValue()
{
    if (!m_source || m_type == TypeNotSet)
        return;
    int current = 0;
    if (readCurrent(&current))
        compare(current);
}
