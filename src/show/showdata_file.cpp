// The whole-show object, its loading with the announcements around it, the
// "Show Info" measurement and the show file operations of ShowData.

#include "show/showdata.h"

#include "core/jsonshape.h"
#include "core/measurementlog.h"
#include "core/showsettings.h"
#include "cues/pbholder.h"
#include "cues/simplecue.h"
#include "cues/timecodes.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "cues/timerengine.h"
#include "dashboard/dbvproject.h"
#include "logic/keypad.h"
#include "logic/paneldisplay.h"
#include "logic/rules.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "platform/logcategories.h"
#include "show/area.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMetaMethod>
#include <QSaveFile>

namespace {

// A show travels wrapped as {"show": {...}}, while the file on disk holds the bare inner object.
// parseShowText() adds the wrapper when a file or text is read.
const QString kShow = QStringLiteral("show");
const QString kNewShow = QStringLiteral("newshow");
// Sent with an empty object ahead of a load; the "newshow" that announceNewShow() sends afterwards
// carries the result.
const QString kIgnoreMessages = QStringLiteral("ignore-messages");
// In the login "newshow" only: the back end's show is changed since it was
// last saved or loaded.
const QString kModified = QStringLiteral("modified");

// toJson() writes and loadParts() reads under these same keys. Changing a string makes loadParts()
// skip that part of existing files without a warning.
const QString kSimpleCue = QStringLiteral("simple_cue");
const QString kTimeCue = QStringLiteral("time_cue");
const QString kTimeLine = QStringLiteral("time_line");
const QString kItems = QStringLiteral("items");
const QString kScenicObjects = QStringLiteral("scenicobjects");
const QString kTimer = QStringLiteral("timer");
const QString kTimecode = QStringLiteral("timecode");
const QString kRules = QStringLiteral("rules");
const QString kPanelDisplay = QStringLiteral("panel_display");
const QString kKeypad = QStringLiteral("keypad");
const QString kArea = QStringLiteral("area");
const QString kPlaybackHolder = QStringLiteral("playback_holder");
const QString kShowSettings = QStringLiteral("show_settings");
const QString kDashboard = QStringLiteral("dashboard");
// Read from older files only, never written.
const QString kLegacyShowName = QStringLiteral("showname");
const QString kLegacyLogic = QStringLiteral("logic");

// Number of elements of the array under key of a part's JSON form.
int arraySize(const QJsonObject &json, const QString &key)
{
    // A missing key or a value that is not an array counts as 0, because toArray() then returns an
    // empty array.
    return json.value(key).toArray().size();
}

} // namespace

// Takes a fresh snapshot by asking each part for its JSON form. Only the items get usedLibraries;
// the other parts ignore it.
QJsonObject ShowData::toJson(QList<QUuid> *usedLibraries) const
{
    // Built once, on the first call. It lists the same 13 keys as the inserts below, so a new part
    // belongs in both places and in loadParts().
    static const JsonShape shape({kSimpleCue, kTimeCue, kTimeLine, kItems, kTimer, kTimecode, kRules,
                                  kPanelDisplay, kKeypad, kArea, kPlaybackHolder, kShowSettings, kDashboard});
    QJsonObject show = shape.object();
    show.insert(kSimpleCue, m_simpleCue->toJson());
    show.insert(kTimeCue, m_timeCue->toJson());
    show.insert(kTimeLine, m_timeLine->toJson());
    show.insert(kItems, m_items->toJson(usedLibraries));
    show.insert(kTimer, m_timerEngine->toJson());
    show.insert(kTimecode, m_timecodes->toJson());
    show.insert(kRules, m_rules->toJson());
    show.insert(kPanelDisplay, m_panelDisplay->toJson());
    show.insert(kKeypad, m_keypad->toJson());
    show.insert(kArea, m_area->toJson());
    show.insert(kPlaybackHolder, m_pbHolder->toJson());
    show.insert(kShowSettings, m_showSettings->toJson());
    show.insert(kDashboard, m_dashboardProject->toJson());
    return show;
}

// Gives the same wrapped form that announceNewShow() sends, but leaves the saved baseline alone.
QJsonObject ShowData::newShowData() const
{
    return QJsonObject{{kShow, toJson()}};
}

// Like newShowData(), plus the modified mark. One snapshot serves both the comparison and the
// message, so the mark fits the show it travels with.
QJsonObject ShowData::loginShowData() const
{
    const QJsonObject show = toJson();
    QJsonObject data{{kShow, show}};
    // The flag is tested first and spares the comparison when it is set. An unchanged show carries
    // no key at all, which applyNewShow() reads as false.
    if (m_unsaved || comparable(show) != m_savedShow)
        data.insert(kModified, true);
    return data;
}

// Takes the bare show object and loads it over the present parts without a clear(), so a part
// missing from it keeps its content. applyNewShow() is the variant that replaces everything.
void ShowData::fromJson(const QJsonObject &show)
{
    emit serverRemoteCommand(kIgnoreMessages, QJsonObject());
    loadParts(show);
    announceNewShow();
    if (m_clientMode == BackEnd)
        emitShowInfo();
}

// Takes the wrapped form and replaces the whole show. An empty show object passes the check and
// leaves just the cleared show, which is what newShow() relies on.
void ShowData::applyNewShow(const QJsonObject &data)
{
    const QJsonValue show = data.value(kShow);
    if (!show.isObject()) {
        qCWarning(lcShow) << "@ShowData \"newshow\" without a show object ignored; the show is unchanged";
        return;
    }
    // The removals the clear announces are covered by "ignore-messages": the
    // show server holds them back, and the front ends replace their mirror on
    // "newshow" anyway.
    emit serverRemoteCommand(kIgnoreMessages, QJsonObject());
    // loadParts() skips parts that are missing from the data, so without this clear the old show's
    // parts would mix with the new ones.
    clear();
    loadParts(show.toObject());
    announceNewShow();
    // Must follow announceNewShow(), which resets m_unsaved. A front end that logs in to a changed
    // show thus counts it as unsaved although it matches the fresh baseline.
    if (m_clientMode != BackEnd && data.value(kModified).toBool())
        m_unsaved = true;
    if (m_clientMode == BackEnd) {
        emitShowInfo();
    } else if (!m_pendingFilePath.isEmpty()) {
        // The server accepted the show that was sent; a refused one never
        // comes back as "newshow" (the link drops the pending file on the
        // server's access error).
        m_filePath = m_pendingFilePath;
        // Cleared once used, so that a later "newshow" from elsewhere does not set this path
        // again.
        m_pendingFilePath.clear();
    }
}

// Makes the present state the baseline for isModified(). The baseline comes from toJson() after
// the load, not from the received data, so whatever the parts fill in or convert while loading
// does not count as a change.
void ShowData::announceNewShow()
{
    const QJsonObject show = toJson();
    m_savedShow = comparable(show);
    m_unsaved = false;
    // Without a receiver the message is not built. The snapshot above is needed either way, for
    // the baseline.
    if (isSignalConnected(QMetaMethod::fromSignal(&ShowData::serverRemoteCommand)))
        emit serverRemoteCommand(kNewShow, QJsonObject{{kShow, show}});
}

// Modified means either the flag is set or the content differs from the baseline. An edit that is
// taken back compares equal again, but the flag stays. Unless the flag is set, each call
// serializes the whole show.
bool ShowData::isModified() const
{
    return m_unsaved || comparable(toJson()) != m_savedShow;
}

// Moves the baseline to the present state without announcing anything or touching the file path.
void ShowData::keepAsLoaded()
{
    m_savedShow = comparable(toJson());
    m_unsaved = false;
}

// For changes the comparison cannot show. The mark stays until a load, a save, keepAsLoaded() or a
// matching takeSaved() resets it.
void ShowData::markUnsaved()
{
    m_unsaved = true;
}

// The hex form of SHA-256, 64 characters. QJsonObject keeps its keys sorted, so equal objects give
// the same text whatever the order of insertion. The argument must already have gone through
// comparable(), or fingerprints of the same show may differ.
QByteArray ShowData::fingerprintOf(const QJsonObject &comparableShow)
{
    return QCryptographicHash::hash(QJsonDocument(comparableShow).toJson(QJsonDocument::Compact),
                                    QCryptographicHash::Sha256)
        .toHex();
}

QByteArray ShowData::showFingerprint() const
{
    return fingerprintOf(comparable(toJson()));
}

// Counterpart of the saved() signal: if the fingerprint matches the show held here, that show
// becomes the baseline. On an empty or different fingerprint nothing changes, so edits made since
// that save still count as modified.
bool ShowData::takeSaved(const QByteArray &fingerprint)
{
    const QJsonObject show = comparable(toJson());
    if (fingerprint.isEmpty() || fingerprintOf(show) != fingerprint)
        return false;
    m_savedShow = show;
    m_unsaved = false;
    return true;
}

// Reduces a show to what counts as a change: the playback holder and default scenery are left out.
// The argument is a copy, so the caller's show keeps both.
QJsonObject ShowData::comparable(QJsonObject show)
{
    show.remove(kPlaybackHolder);
    QJsonObject items = show.value(kItems).toObject();
    const QJsonArray scenery = items.value(kScenicObjects).toArray();
    QJsonArray kept;
    for (const QJsonValue &object : scenery) {
        if (!Items::isDefaultScenery(object.toObject()))
            kept.append(object);
    }
    // Written back only if something was dropped: three objects with one default give 2 against 3
    // and are replaced. With equal sizes, also 0 and 0 for a show without items, no empty entries
    // are added that would make the comparison differ.
    if (kept.size() != scenery.size()) {
        items.insert(kScenicObjects, kept);
        show.insert(kItems, items);
    }
    return show;
}

// Hands each part its object. A part that is missing or not an object is skipped and keeps its
// state, so a caller that wants a replacement clears first.
void ShowData::loadParts(const QJsonObject &show)
{
    // Writes to out only on success. The shared variable below may still hold an earlier part, so
    // it is valid only after a true result.
    const auto object = [&show](const QString &key, QJsonObject *out) {
        const QJsonValue value = show.value(key);
        if (!value.isObject())
            return false;
        *out = value.toObject();
        return true;
    };
    QJsonObject part;

    // First, so that the back end's reactions to a changed show type or
    // module run before any other part is loaded.
    if (object(kShowSettings, &part))
        m_showSettings->fromJson(part);
    // The engine's mutex is held while the items are loaded, and the braces release it before the
    // next part.
    if (object(kItems, &part)) {
        PriorityMutexLocker locker(m_engine->mutex());
        m_items->fromJson(part);
    }
    if (object(kSimpleCue, &part))
        m_simpleCue->fromJson(part);
    if (object(kTimeCue, &part))
        m_timeCue->fromJson(part);
    if (object(kTimeLine, &part))
        m_timeLine->fromJson(part);
    if (object(kTimer, &part))
        m_timerEngine->fromJson(part);
    if (object(kTimecode, &part))
        m_timecodes->fromJson(part);
    if (object(kRules, &part))
        m_rules->fromJson(part);
    if (object(kPanelDisplay, &part))
        m_panelDisplay->fromJson(part);
    if (object(kKeypad, &part))
        m_keypad->fromJson(part);
    // The zones name items by uuid: after the items.
    if (object(kArea, &part))
        m_area->fromJson(part);
    if (object(kPlaybackHolder, &part))
        m_pbHolder->fromJson(part);
    if (object(kDashboard, &part))
        m_dashboardProject->fromJson(part);

    // Comes after the show settings, so that in a file with both, the older name key wins.
    const QJsonValue legacyName = show.value(kLegacyShowName);
    if (legacyName.isString())
        m_showSettings->setName(legacyName.toString(), false);
    // Goes to the same reader as the rules and after them, so in a file with both keys this object
    // is applied last.
    if (object(kLegacyLogic, &part))
        m_rules->fromJson(part);
}

// Runs after a load and reads the counts from the loaded parts. Actions, buttons, indicators and
// zones are counted in the arrays of each part's JSON form.
void ShowData::emitShowInfo()
{
    // Both counts are kept because they are reported singly and as a sum: 12 tree cues and 30 time
    // cues give 42 under "Cues".
    const int treeCues = m_simpleCue->cueCount();
    const int timeCues = m_timeCue->cueCount();

    MeasurementLog info;
    info.measurement(QStringLiteral("Show Info"))
        .field(QStringLiteral("Devices"), m_items->devices()->size())
        .field(QStringLiteral("Moving Objects"), m_items->constructs()->size())
        .field(QStringLiteral("Scenic Objects"), m_items->scenicObjects()->size())
        .field(QStringLiteral("IO"), m_items->ios()->size())
        .field(QStringLiteral("Tree Top Cues"), m_simpleCue->topCueCount())
        .field(QStringLiteral("Tree Cues"), treeCues)
        .field(QStringLiteral("Time Cue Stores"), m_timeCue->storeCount())
        .field(QStringLiteral("Time Cues"), timeCues)
        .field(QStringLiteral("Cues"), timeCues + treeCues)
        .field(QStringLiteral("Actions"), arraySize(m_rules->toJson(), QStringLiteral("actions")))
        .field(QStringLiteral("Buttons"), arraySize(m_keypad->toJson(), QStringLiteral("buttons")))
        .field(QStringLiteral("Indicator"), arraySize(m_panelDisplay->toJson(), QStringLiteral("indicators")))
        .field(QStringLiteral("Zones"), arraySize(m_area->toJson(), QStringLiteral("zones")))
        .field(QStringLiteral("Timecode Enable"), m_timecodes->isEnabled())
        .field(QStringLiteral("Time Active"), m_showSettings->timeModule())
        .field(QStringLiteral("Logic Active"), m_showSettings->logicModule())
        .field(QStringLiteral("Type"), m_showSettings->showTypeTitle())
        .field(QStringLiteral("Complete Window"), m_showSettings->cueCompleteWindow())
        .tag(QStringLiteral("Show"), m_showSettings->name())
        .timeNow();
    // Receivers are connected directly and copy what they need now.
    emit log(&info);
}

// Only asks for an empty show; the local one changes when "newshow" comes back to applyNewShow().
// The pending path is dropped first, or that answer would attach it to the empty show.
void ShowData::newShow()
{
    m_pendingFilePath.clear();
    emit clientRemoteCommand(kNewShow, QJsonObject{{kShow, QJsonObject()}});
}

// Does nothing when no file is waiting for an answer. m_filePath is left as it was, since the show
// it belongs to is still loaded.
void ShowData::dropPendingFilePath()
{
    if (m_pendingFilePath.isEmpty())
        return;
    qCWarning(lcShow) << "@ShowData show file" << m_pendingFilePath
                      << "was not accepted by the show server; the file path stays" << m_filePath;
    m_pendingFilePath.clear();
}

// With remote set, true means only that the show was sent, not that it was accepted. Sending drops
// the pending path, because this data did not come from openFile() and must not inherit its path.
bool ShowData::openShowObject(const QJsonObject &data, bool remote)
{
    if (!data.value(kShow).isObject()) {
        qCWarning(lcShow) << "@ShowData show data without a show object refused; the show is unchanged";
        return false;
    }
    if (remote) {
        m_pendingFilePath.clear();
        emit clientRemoteCommand(kNewShow, data);
    } else {
        applyNewShow(data);
    }
    return true;
}

// Writes to data only on success. Text that parses but has an array at the top is refused by the
// second check.
bool ShowData::parseShowText(const QByteArray &text, QJsonObject *data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcShow) << "@ShowData show text refused, it does not parse:" << error.errorString()
                          << "at offset" << error.offset << "- the show is unchanged";
        return false;
    }
    if (!document.isObject()) {
        qCWarning(lcShow) << "@ShowData show text refused, it is not a JSON object; the show is unchanged";
        return false;
    }
    *data = QJsonObject{{kShow, document.object()}};
    return true;
}

bool ShowData::openShowData(const QByteArray &text, bool remote)
{
    QJsonObject data;
    return parseShowText(text, &data) && openShowObject(data, remote);
}

// Writes a copy only: m_filePath, the baseline and the unsaved flag stay, and saved() is not
// emitted. An empty result means failure.
QByteArray ShowData::writeFile(const QString &path)
{
    if (path.isEmpty())
        return QByteArray();
    return writeJson(path, toJson());
}

// Returns the written text, or an empty array on failure. The two cannot be confused, since even
// an empty object serializes to a pair of braces.
QByteArray ShowData::writeJson(const QString &path, const QJsonObject &show)
{
    if (path.isEmpty())
        return QByteArray();
    const QByteArray text = QJsonDocument(show).toJson(QJsonDocument::Indented);

    // Written beside the target and renamed over it only when complete, so
    // a failure at any point leaves the previous file whole. Unbuffered:
    // QSaveFile::commit() does not see an error of the final buffer flush
    // (a full disk would then replace the file by a truncated one), while a
    // short or failed unbuffered write shows in write()'s result.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCWarning(lcShow) << "@ShowData cannot write show file" << path << ":" << file.errorString();
        return QByteArray();
    }
    if (file.write(text) != text.size() || file.error() != QFileDevice::NoError) {
        qCWarning(lcShow) << "@ShowData writing show file" << path << "failed:" << file.errorString();
        file.cancelWriting();
        return QByteArray();
    }
    if (!file.commit()) {
        qCWarning(lcShow) << "@ShowData saving show file" << path << "failed:" << file.errorString();
        return QByteArray();
    }
    return text;
}

// One snapshot serves the file, the baseline and the fingerprint, so all three describe the same
// show. The path and the baseline change only after the write succeeded; a failed save leaves the
// show modified.
bool ShowData::saveFileAs(const QString &path)
{
    if (path.isEmpty()) {
        qCWarning(lcShow) << "@ShowData no file path to save the show to";
        return false;
    }
    const QJsonObject show = toJson();
    if (writeJson(path, show).isEmpty())
        return false;
    m_filePath = path;
    m_savedShow = comparable(show);
    m_unsaved = false;
    emit saved(fingerprintOf(m_savedShow));
    return true;
}

// With no path known yet, saveFileAs() refuses with a warning.
bool ShowData::saveFile()
{
    return saveFileAs(m_filePath);
}

// Reads and checks only; the loaded show is not touched. On success data holds the wrapped form,
// ready for openShowObject() or openFile().
bool ShowData::readShowFile(const QString &path, QJsonObject *data)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcShow) << "@ShowData cannot open show file" << path << ":" << file.errorString();
        return false;
    }
    if (file.size() <= 0) {
        qCWarning(lcShow) << "@ShowData show file" << path << "is empty; the show is unchanged";
        return false;
    }
    const QByteArray text = file.readAll();
    // readAll() returns whatever it got and reports no failure itself, so the error state is
    // checked before the text is parsed.
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcShow) << "@ShowData cannot read show file" << path << ":" << file.errorString()
                          << "- the show is unchanged";
        return false;
    }
    if (!parseShowText(text, data)) {
        qCWarning(lcShow) << "@ShowData show file" << path << "refused";
        return false;
    }
    return true;
}

// Unlike openFile(), this does not record the path as the show's file.
bool ShowData::readFile(const QString &path, bool remote)
{
    QJsonObject data;
    return readShowFile(path, &data) && openShowObject(data, remote);
}

// True means the file was read and the show sent. The path becomes m_filePath only when
// applyNewShow() receives the answer.
bool ShowData::openFile(const QString &path)
{
    QJsonObject data;
    if (!readShowFile(path, &data))
        return false;
    openFile(path, data);
    return true;
}

// Expects the wrapped form from readShowFile(). Opening a second file before the first is answered
// replaces the pending path.
void ShowData::openFile(const QString &path, const QJsonObject &data)
{
    // Pending before the send: a link that cannot deliver it drops it while
    // sending.
    m_pendingFilePath = path;
    emit clientRemoteCommand(kNewShow, data);
}
