// The status transfer of ShowData: the show-level status object gathered
// from the parts (back end) and handed back to them (front end).
//
// Each part's writer keeps its own changed flags and makes its own reads of
// values that other threads (engine, drive links) write safe; nothing is
// locked here.

#include "show/showdata.h"

#include "show/area.h"
#include "cues/pbholder.h"
#include "cues/simplecue.h"
#include "cues/timecodes.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "cues/timerengine.h"
#include "logic/keypad.h"
#include "logic/paneldisplay.h"
#include "logic/rules.h"
#include "motion/engine.h"
#include "motion/items.h"

#include <QJsonValue>

namespace {

// The status keys; they differ from the keys of the show file.
const QString kItems = QStringLiteral("items");
const QString kTimeCue = QStringLiteral("timecue");
const QString kTimeLine = QStringLiteral("timeline");
const QString kSimpleCue = QStringLiteral("simplecue");
const QString kPlaybackHolder = QStringLiteral("playbackholder");
const QString kTimer = QStringLiteral("timer");
const QString kTimecode = QStringLiteral("timecode");
const QString kRules = QStringLiteral("rules");
const QString kDisplay = QStringLiteral("display");
const QString kKeypad = QStringLiteral("keypad");
const QString kArea = QStringLiteral("area");
const QString kEngine = QStringLiteral("engine");

} // namespace

QJsonObject ShowData::statusToJson(bool full)
{
    QJsonObject status;
    const auto put = [&status](const QString &key, const QJsonObject &part) {
        if (!part.isEmpty())
            status.insert(key, part);
    };
    put(kItems, m_items->statusToJson(full));
    put(kTimeCue, m_timeCue->statusJson(full));
    put(kTimeLine, m_timeLine->statusJson(full));
    put(kSimpleCue, m_simpleCue->statusJson(full));
    put(kPlaybackHolder, m_pbHolder->statusJson(full));
    put(kTimer, m_timerEngine->statusJson(full));
    put(kTimecode, m_timecodes->statusJson(full));
    put(kRules, m_rules->statusToJson(full));
    put(kDisplay, m_panelDisplay->statusToJson(full));
    put(kKeypad, m_keypad->statusToJson(full));
    put(kArea, m_area->statusToJson(full));
    put(kEngine, m_engine->statusToJson(full));
    return status;
}

void ShowData::statusFromJson(const QJsonObject &status)
{
    const auto take = [&status](const QString &key, auto apply) {
        const QJsonValue value = status.value(key);
        if (value.isObject())
            apply(value.toObject());
    };
    take(kItems, [this](const QJsonObject &part) { m_items->statusFromJson(part); });
    take(kTimeCue, [this](const QJsonObject &part) { m_timeCue->statusFromJson(part); });
    take(kTimeLine, [this](const QJsonObject &part) { m_timeLine->statusFromJson(part); });
    take(kSimpleCue, [this](const QJsonObject &part) { m_simpleCue->statusFromJson(part); });
    take(kPlaybackHolder, [this](const QJsonObject &part) { m_pbHolder->statusFromJson(part); });
    take(kTimer, [this](const QJsonObject &part) { m_timerEngine->statusFromJson(part); });
    take(kTimecode, [this](const QJsonObject &part) { m_timecodes->statusFromJson(part); });
    take(kRules, [this](const QJsonObject &part) { m_rules->statusFromJson(part); });
    take(kDisplay, [this](const QJsonObject &part) { m_panelDisplay->statusFromJson(part); });
    take(kKeypad, [this](const QJsonObject &part) { m_keypad->statusFromJson(part); });
    take(kArea, [this](const QJsonObject &part) { m_area->statusFromJson(part); });
    take(kEngine, [this](const QJsonObject &part) { m_engine->statusFromJson(part); });
}
