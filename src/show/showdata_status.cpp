// The status transfer of ShowData: the show-level status object gathered
// from the parts (back end) and handed back to them (front end).
//
// Each part's writer keeps its own changed flags and makes its own reads of
// values that other threads (engine, drive links) write safe; nothing is
// locked here.

#include "show/showdata.h"

#include "core/jsontextwriter.h"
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
#include "show/area.h"

#include <QJsonValue>

namespace {

// The status keys; they differ from the keys of the show file.
const QString kStatusItems = QStringLiteral("items");
// Both writers and statusFromJson() share these names, so the sending and receiving sides must
// agree on them. Time cues, for example, are "timecue" here but "time_cue" in the show file. The
// engine has a status but no part in the show file.
const QString kStatusTimeCue = QStringLiteral("timecue");
const QString kStatusTimeLine = QStringLiteral("timeline");
const QString kStatusSimpleCue = QStringLiteral("simplecue");
const QString kStatusPlaybackHolder = QStringLiteral("playbackholder");
const QString kStatusTimer = QStringLiteral("timer");
const QString kStatusTimecode = QStringLiteral("timecode");
const QString kStatusRules = QStringLiteral("rules");
const QString kStatusDisplay = QStringLiteral("display");
const QString kStatusKeypad = QStringLiteral("keypad");
const QString kStatusArea = QStringLiteral("area");
const QString kStatusEngine = QStringLiteral("engine");

} // namespace

// Asks each part for its status and passes full on unchanged. The result is an empty object when
// no part has anything to report.
QJsonObject ShowData::statusToJson(bool full)
{
    QJsonObject status;
    // Parts with nothing to report are left out, and statusFromJson() leaves a part alone when its
    // key is missing.
    const auto put = [&status](const QString &key, const QJsonObject &part) {
        if (!part.isEmpty())
            status.insert(key, part);
    };
    put(kStatusItems, m_items->statusToJson(full));
    put(kStatusTimeCue, m_timeCue->statusJson(full));
    put(kStatusTimeLine, m_timeLine->statusJson(full));
    put(kStatusSimpleCue, m_simpleCue->statusJson(full));
    put(kStatusPlaybackHolder, m_pbHolder->statusJson(full));
    put(kStatusTimer, m_timerEngine->statusJson(full));
    put(kStatusTimecode, m_timecodes->statusJson(full));
    put(kStatusRules, m_rules->statusToJson(full));
    put(kStatusDisplay, m_panelDisplay->statusToJson(full));
    put(kStatusKeypad, m_keypad->statusToJson(full));
    put(kStatusArea, m_area->statusToJson(full));
    put(kStatusEngine, m_engine->statusToJson(full));
    return status;
}

// Builds the same kind of status as statusToJson(), but as compact text appended to out. Returns
// false with out untouched when there is nothing to report. devicesGathered is only passed through
// to the items.
bool ShowData::appendStatusText(bool full, QByteArray &out, const QByteArray *devicesGathered)
{
    // The items, by far the largest part, straight as text; the rest through
    // their objects.
    QByteArray items;
    // Goes to a buffer of its own, because its place in the text depends on which other keys turn
    // out to be present.
    const bool haveItems = m_items->appendStatusText(full, items, devicesGathered);
    QJsonObject others;
    // Same rule as in statusToJson(). A new part has to be added to both methods, or the object
    // and the text would differ.
    const auto put = [&others](const QString &key, const QJsonObject &part) {
        if (!part.isEmpty())
            others.insert(key, part);
    };
    put(kStatusTimeCue, m_timeCue->statusJson(full));
    put(kStatusTimeLine, m_timeLine->statusJson(full));
    put(kStatusSimpleCue, m_simpleCue->statusJson(full));
    put(kStatusPlaybackHolder, m_pbHolder->statusJson(full));
    put(kStatusTimer, m_timerEngine->statusJson(full));
    put(kStatusTimecode, m_timecodes->statusJson(full));
    put(kStatusRules, m_rules->statusToJson(full));
    put(kStatusDisplay, m_panelDisplay->statusToJson(full));
    put(kStatusKeypad, m_keypad->statusToJson(full));
    put(kStatusArea, m_area->statusToJson(full));
    put(kStatusEngine, m_engine->statusToJson(full));
    // Tested before the first append, so a false result leaves no half-open object behind. Past
    // this point at least one entry is written, which also guarantees the opening brace.
    if (!haveItems && others.isEmpty())
        return false;
    // Key order as the object keeps it: "items" among the others.
    char separator = '{';
    // Starts as true when there are no items, so that neither check below writes an empty entry.
    bool itemsWritten = !haveItems;
    // The separator is the opening brace for the first entry and a comma from then on, so
    // whichever entry comes first opens the object.
    const auto writeItems = [&] {
        out.append(separator);
        separator = ',';
        JsonTextWriter::appendString(kStatusItems, out);
        out.append(':').append(items);
        itemsWritten = true;
    };
    // QJsonObject iterates in key order, so the items go in before the first key that sorts after
    // "items". With area, engine and keypad present the order is area, engine, items, keypad.
    for (auto it = others.constBegin(); it != others.constEnd(); ++it) {
        if (!itemsWritten && kStatusItems < it.key())
            writeItems();
        out.append(separator);
        separator = ',';
        JsonTextWriter::appendString(it.key(), out);
        out.append(':');
        JsonTextWriter::appendCompact(it.value().toObject(), out);
    }
    // Reached with the items still open when no other key sorts after them, for example with only
    // area and display, or when the items are the only entry.
    if (!itemsWritten)
        writeItems();
    out.append('}');
    return true;
}

// Reverse of statusToJson(): hands each part its own object. A part whose key is missing or not an
// object gets no call and keeps its last status, so a partial status updates only what it names.
// Unknown keys are ignored.
void ShowData::statusFromJson(const QJsonObject &status)
{
    // The handler runs at once, inside the call, so the lambdas below can capture this without
    // outliving the object.
    const auto take = [&status](const QString &key, auto apply) {
        const QJsonValue value = status.value(key);
        if (value.isObject())
            apply(value.toObject());
    };
    take(kStatusItems, [this](const QJsonObject &part) { m_items->statusFromJson(part); });
    take(kStatusTimeCue, [this](const QJsonObject &part) { m_timeCue->statusFromJson(part); });
    take(kStatusTimeLine, [this](const QJsonObject &part) { m_timeLine->statusFromJson(part); });
    take(kStatusSimpleCue, [this](const QJsonObject &part) { m_simpleCue->statusFromJson(part); });
    take(kStatusPlaybackHolder, [this](const QJsonObject &part) { m_pbHolder->statusFromJson(part); });
    take(kStatusTimer, [this](const QJsonObject &part) { m_timerEngine->statusFromJson(part); });
    take(kStatusTimecode, [this](const QJsonObject &part) { m_timecodes->statusFromJson(part); });
    take(kStatusRules, [this](const QJsonObject &part) { m_rules->statusFromJson(part); });
    take(kStatusDisplay, [this](const QJsonObject &part) { m_panelDisplay->statusFromJson(part); });
    take(kStatusKeypad, [this](const QJsonObject &part) { m_keypad->statusFromJson(part); });
    take(kStatusArea, [this](const QJsonObject &part) { m_area->statusFromJson(part); });
    take(kStatusEngine, [this](const QJsonObject &part) { m_engine->statusFromJson(part); });
}
