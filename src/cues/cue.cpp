/*
 * Builds cues, keeps their run status and loop counters, finds targets and relatives, and turns
 * cues into text and JSON and back. Loading takes two stages: fromJson creates a cue and puts it
 * in the owner list, then linksFromJson places it in the tree and connects its link, which needs
 * the other cues to exist already. A status change goes through setStatus, whose signal also
 * raises the flag that statusJson reads and clears. Tree and list members are plain pointers, so
 * the walks guard against repeats and the caller keeps the lists in step with deletions.
 */
#include "cues/cue.h"

#include "core/utils.h"
#include "cues/playback.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "platform/logcategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// 24 hours in milliseconds: 24 x 3600 x 1000.
constexpr double kMaxPeriodMs = 86400000.0;

// The pointer types that the signals of cues, stores and playbacks carry,
// known by name from the start: QSignalSpy, QVariant and callers through
// QMetaMethod look them up by name.
void registerCueMetaTypes()
{
    qRegisterMetaType<Cue *>();
    qRegisterMetaType<Target *>();
    qRegisterMetaType<Playback *>();
    qRegisterMetaType<TimeCue::TimeCueStore *>();
    qRegisterMetaType<TimeLine::TimeLineStore *>();
}

// The ranges of one device or axis. Both callers fill it by position in a braced list, so a change
// in the field order must be made there too.
struct Limits
{
    double minPosition, maxPosition, minSpeed, maxSpeed, minAccel, maxAccel;
};

// Clamps a target value to the ranges, keeping position, speed and both accelerations 5 units
// inside their ends. With positions from 0 to 1000, 1200 becomes 995 and -3 becomes 5. Amplitude,
// phase and period have no margin, and an unknown parameter passes through unchanged.
double limitValue(const Limits &l, int parameter, double value)
{
    // The lower bound is applied last, so it wins when the margins cross: a range of 0 to 8 gives
    // bounds 5 and 3, and the result is 5.
    const auto within = [](double low, double high, double v) { return std::max(low, std::min(high, v)); };
    switch (parameter) {
    case Target::Position:
        return within(l.minPosition + 5, l.maxPosition - 5, value);
    case Target::Speed:
        return within(l.minSpeed + 5, l.maxSpeed - 5, value);
    case Target::Accel:
    case Target::Decel:
        return within(l.minAccel + 5, l.maxAccel - 5, value);
    case Target::Phase:
        return within(0, 100, value);
    case Target::Amplitude:
        return within(0, l.maxPosition, value);
    case Target::Period:
        return within(0, kMaxPeriodMs, value);
    default:
        return value;
    }
}

// Indexed by CueStatus, so the order must follow the enum. The texts are also what statusFromText
// reads back, so renaming one changes how stored or sent statuses are understood.
const QStringList &statusNames()
{
    static const QStringList names{QStringLiteral("released"),  QStringLiteral("loaded"),
                                   QStringLiteral("triggered"), QStringLiteral("skipped"),
                                   QStringLiteral("holding"),   QStringLiteral("interrupted"),
                                   QStringLiteral("completed")};
    return names;
}

// Indexed by ActiveWhen from Equal to Different. NotSetWhen (4) lies past the end on purpose of
// the look-ups, which supply their own default for it.
const QStringList &activeWhenNames()
{
    static const QStringList names{QStringLiteral("equal"), QStringLiteral("greater"),
                                   QStringLiteral("lower"), QStringLiteral("different")};
    return names;
}

// A whole number that fits an unsigned 32-bit field.
bool readUnsigned(const QString &text, quint32 *value)
{
    // A text that does not read leaves 0 in the output, not the former value, so callers read into
    // a local variable and copy it only on success.
    bool ok = false;
    *value = text.toUInt(&ok, 10);
    return ok;
}

} // namespace

// Run when the application object is built: this object file comes with
// every program that uses cues.
Q_COREAPP_STARTUP_FUNCTION(registerCueMetaTypes)

Cue::Cue(QObject *parent, const QString &name, int kind, QList<Cue *> *ownerList, QList<Device *> *devices,
         ShowSettings *settings, const QString &uuidText)
    : QObject(parent), m_settings(settings), m_name(name), m_kind(kind), m_ownerList(ownerList),
      m_devices(devices)
{
    // The text is made from the uuid and not copied from the argument, so every payload carries
    // the same spelling whatever form the caller passed.
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
    m_uuidText = Utils::uuidToText(m_uuid);
    if (m_ownerList)
        m_ownerList->append(this);
    // Every status change marks the cue for the next statusJson(false), whichever method caused
    // it.
    connect(this, &Cue::cueStatusChanged, this, &Cue::markStatusChanged);
}

// Nothing here takes the cue out of its owner list, its parent's children or another cue's link.
// Whoever deletes a cue has to clear those pointers.
Cue::~Cue() = default;

// Pads with zeros to fixed widths, so 40 ms is written "040". timeFromText depends on that
// padding: it reads "04" as 40 ms but "040" as 40 ms too, while "4" would be 400.
QString Cue::timeText() const
{
    return QStringLiteral("%1:%2:%3.%4")
        .arg(m_time.hours, 2, 10, QLatin1Char('0'))
        .arg(m_time.minutes, 2, 10, QLatin1Char('0'))
        .arg(m_time.seconds, 2, 10, QLatin1Char('0'))
        .arg(m_time.milliseconds, 3, 10, QLatin1Char('0'));
}

// The cast only matches the list's element type; the cue is not changed. Gives -1 for a cue that
// is not a direct child.
int Cue::childIndex(const Cue *cue) const
{
    return m_children.indexOf(const_cast<Cue *>(cue));
}

// The type is tested before the object, so a target of another type never matches. The first match
// counts, and -1 means none.
int Cue::deviceTargetIndex(const Device *device) const
{
    for (int i = 0; i < m_targets.size(); ++i) {
        const Target *t = m_targets.at(i);
        if (t->isDevice() && t->motionObject() == device)
            return i;
    }
    return -1;
}

// A construct can have a target for each of its axes, so the axis belongs to the key.
int Cue::constructTargetIndex(const Construct *construct, int axisType) const
{
    for (int i = 0; i < m_targets.size(); ++i) {
        const Target *t = m_targets.at(i);
        if (t->isConstruct() && t->motionObject() == construct && t->axis() == axisType)
            return i;
    }
    return -1;
}

// Here the output uuid is part of the key, so one IO device can have several targets in the same
// cue.
int Cue::ioTargetIndex(const IO *io, const QUuid &output) const
{
    for (int i = 0; i < m_targets.size(); ++i) {
        const Target *t = m_targets.at(i);
        if (t->isIo() && t->motionObject() == io && t->output() == output)
            return i;
    }
    return -1;
}

// An index of -1 is passed on deliberately: targetAt turns any index outside the list into null.
Target *Cue::deviceTarget(const Device *device) const
{
    return targetAt(deviceTargetIndex(device));
}

// A cue with a parent is counted among its siblings, otherwise in the owner list. Each call
// searches the list, so a loop over many cues should pass a known index to toJson instead.
int Cue::index() const
{
    if (m_parent)
        return m_parent->childIndex(this);
    return m_ownerList ? m_ownerList->indexOf(const_cast<Cue *>(this)) : -1;
}

// A null cue has no ancestors and gives false.
bool Cue::isAncestorOf(const Cue *cue) const
{
    QList<Cue *> ancestors;
    if (cue)
        collectAncestors(ancestors, cue);
    return ancestors.contains(const_cast<Cue *>(this));
}

// With a loop count the passes done are derived from those left: 3 loops with 1 left gives 2. With
// a count of 0, meaning endless, there is nothing to subtract from, so the separate counter is
// used.
int Cue::loopsDone() const
{
    return m_loops != 0 ? m_loops - m_loopsLeft : m_loopsDone;
}

// The new value is stored before the signal goes out, so receivers already read it through
// status().
void Cue::setStatus(int status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit cueStatusChanged(this);
}

// Rearms the cue and its whole subtree, so that loops nested inside a repeated cue start afresh as
// well. A count of 0 becomes -1, the endless mark that nextLoop tests.
void Cue::resetLoops()
{
    QList<Cue *> tree;
    collectTree(tree, this);
    for (Cue *cue : qAsConst(tree)) {
        cue->m_loopsLeft = cue->m_loops == 0 ? -1 : cue->m_loops;
        cue->m_loopsDone = 0;
    }
}

// Uses up one repetition and tells whether there was one. After resetLoops a count of 2 gives
// true, true, then false; the endless mark -1 gives true each time and is not counted down.
bool Cue::nextLoop()
{
    if (m_loopsLeft > 0) {
        --m_loopsLeft;
        ++m_loopsDone;
        return true;
    }
    if (m_loopsLeft == -1) {
        ++m_loopsDone;
        return true;
    }
    return false;
}

// An index equal to the child count also appends. A cue already in the list is not detected and
// would be entered twice.
void Cue::insertChild(Cue *cue, int index)
{
    if (index < 0 || index >= m_children.size())
        m_children.append(cue);
    else
        m_children.insert(index, cue);
    emit cueModified(this);
}

// Takes out the first entry only and emits nothing. The child is not deleted and its parent
// pointer stays as it was, so the caller has to update that.
void Cue::removeChild(Cue *cue)
{
    m_children.removeOne(cue);
}

void Cue::removeTarget(Target *target)
{
    m_targets.removeOne(target);
}

QString Cue::kindText(int kind)
{
    switch (kind) {
    case SimpleCueKind:
        return QStringLiteral("simplecue");
    case TimeCueKind:
        return QStringLiteral("timecue");
    case TimeLineKind:
        return QStringLiteral("timeline");
    default:
        return QStringLiteral("none");
    }
}

// A status outside the enum gives an empty text.
QString Cue::statusToText(int status)
{
    return statusNames().value(status);
}

// An unknown text is looked up as -1 and raised to 0, which is Released.
int Cue::statusFromText(const QString &text)
{
    return std::max(0, statusNames().indexOf(text));
}

QString Cue::activeWhenToText(int activeWhen)
{
    return activeWhenNames().value(activeWhen, QStringLiteral("not-set"));
}

// The text "not-set" is not in the table and so takes the same path as an unknown one, ending at
// NotSetWhen.
int Cue::activeWhenFromText(const QString &text)
{
    const int value = activeWhenNames().indexOf(text);
    return value < 0 ? NotSetWhen : value;
}

// Wording for display only; activeWhenFromText does not read these labels back.
QString Cue::activeWhenToLabel(int activeWhen)
{
    static const QStringList labels{QStringLiteral("Equal to"), QStringLiteral("Greater than"),
                                    QStringLiteral("Lower than"), QStringLiteral("Different than")};
    return labels.value(activeWhen, QStringLiteral("Not Set"));
}

// The part after the dot and the part before it are read independently, so one can be taken while
// the other keeps its values. Within the hours, minutes and seconds, nothing is written until
// every field of the form has been read.
void Cue::timeFromText(const QString &text, CueTime &time)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() == 2) {
        const QString &ms = parts.at(1);
        quint32 value = 0;
        // The digits are a decimal fraction, so their number sets the scale: "5" gives 500, "05"
        // gives 50 and "005" gives 5.
        if (ms.size() >= 1 && ms.size() <= 3 && readUnsigned(ms, &value) && value <= 999) {
            static const int scale[] = {0, 100, 10, 1};
            time.milliseconds = quint16(value * scale[ms.size()]);
        }
    } else {
        // Without a dot the milliseconds are cleared, so "12" means exactly 12 s even if the old
        // time had a fraction. A text with several dots also ends up here.
        time.milliseconds = 0;
    }

    // Hours are clamped to 99 before they go into the 16-bit field.
    const auto setHours = [&time](quint64 hours) { time.hours = quint16(std::min<quint64>(hours, 99)); };
    const QStringList fields = parts.at(0).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    quint32 m = 0, s = 0;
    switch (fields.size()) {
    case 1:
        // Bare seconds may exceed a minute and are spread upwards: 3725 gives 1 h, 2 min, 5 s.
        if (readUnsigned(fields.at(0), &s)) {
            time.seconds = quint16(s % 60);
            time.minutes = quint16((s / 60) % 60);
            setHours(s / 3600);
        }
        break;
    case 2:
        // Minutes come first here and may exceed 59, while seconds may not: "90:15" gives 1 h, 30
        // min, 15 s.
        if (readUnsigned(fields.at(0), &m) && readUnsigned(fields.at(1), &s) && s <= 59) {
            time.seconds = quint16(s);
            time.minutes = quint16(m % 60);
            setHours(m / 60);
        }
        break;
    case 3: {
        bool ok = false;
        // Hours are read in 64 bits, so a count too large for 32 bits is still clamped to 99 and
        // does not make the whole text unreadable.
        const qint64 hours = fields.at(0).toLongLong(&ok, 10);
        if (ok && readUnsigned(fields.at(1), &m) && readUnsigned(fields.at(2), &s) && m <= 59 && s <= 59) {
            setHours(hours < 0 ? 99 : quint64(hours));
            time.minutes = quint16(m);
            time.seconds = quint16(s);
        }
        break;
    }
    default:
        break;
    }
}

// Stricter than the parser, so that a typing error is noticed and not half applied: "1.", ".5" and
// "1:75" all fail.
bool Cue::isTimeText(const QString &text)
{
    // Compares with the characters 0 to 9 directly, which keeps out signs, blanks and digits of
    // other scripts. An empty field fails too.
    const auto digitsOnly = [](const QString &field, int maxLength) {
        if (field.isEmpty() || field.size() > maxLength)
            return false;
        for (const QChar c : field) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        return true;
    };
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() > 2 || (parts.size() == 2 && !digitsOnly(parts.at(1), 3)))
        return false;
    // Nine digits keep every first field inside timeFromText's 32-bit read.
    const QStringList fields = parts.at(0).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (fields.size() > 3 || !digitsOnly(fields.at(0), 9))
        return false;
    for (int i = 1; i < fields.size(); ++i) {
        if (!digitsOnly(fields.at(i), 2) || fields.at(i).toInt() > 59)
            return false;
    }
    return true;
}

// Lists the nearest parent first. The cue must not be null, as it is read at once; isAncestorOf
// tests for that before calling.
void Cue::collectAncestors(QList<Cue *> &list, const Cue *cue)
{
    // Bounded by the cues already met, so that a cycle could never loop.
    QSet<const Cue *> seen{cue};
    for (Cue *parent = cue->m_parent; parent && !seen.contains(parent); parent = parent->m_parent) {
        seen.insert(parent);
        list.append(parent);
    }
}

void Cue::collectTree(QList<Cue *> &list, Cue *cue)
{
    if (!cue)
        return;
    // A cue without children is the whole result, so the set and the stack need not be built.
    if (cue->m_children.isEmpty()) {
        list.append(cue);
        return;
    }
    // Bounded by the cues already met, so that a cycle could never loop.
    QSet<const Cue *> seen;
    QList<Cue *> stack{cue};
    while (!stack.isEmpty()) {
        Cue *next = stack.takeLast();
        if (!next || seen.contains(next))
            continue;
        seen.insert(next);
        list.append(next);
        // Children are pushed last to first because the stack hands out its newest entry: with
        // children B and C, B is popped first and its whole subtree is listed before C.
        for (int i = next->m_children.size() - 1; i >= 0; --i)
            stack.append(next->m_children.at(i));
    }
}

// Cues with equal times keep their relative order in both directions, because descending order
// negates the keys and does not reverse the result.
void Cue::sortByTime(QList<Cue *> &list, bool descending)
{
    // Keys computed once; a list already in order (the common case of a
    // store re-sorted after each insertion) costs one pass.
    std::vector<std::pair<qint64, Cue *>> keyed;
    keyed.reserve(size_t(list.size()));
    for (Cue *cue : qAsConst(list))
        keyed.emplace_back(descending ? -cue->timeMs() : cue->timeMs(), cue);
    const auto byTime = [](const std::pair<qint64, Cue *> &a, const std::pair<qint64, Cue *> &b) {
        return a.first < b.first;
    };
    if (std::is_sorted(keyed.begin(), keyed.end(), byTime))
        return;
    std::stable_sort(keyed.begin(), keyed.end(), byTime);
    // Written back only after sorting, so the list holds the same cues as before, merely
    // rearranged.
    for (int i = 0; i < list.size(); ++i)
        list[i] = keyed[size_t(i)].second;
}

// The limits are read from the device's settings on each call, so a changed setting applies to the
// next value. Without a device there is nothing to limit against and the value is returned as it
// is.
double Cue::limitDeviceValue(const Device *device, int parameter, double value)
{
    if (!device)
        return value;
    const auto s = [device](int index) { return device->getSetting(index).toDouble(); };
    return limitValue({s(Device::MinPosition), s(Device::MaxPosition), s(Device::MinSpeed),
                       s(Device::MaxSpeed), s(Device::MinAccel), s(Device::MaxAccel)},
                      parameter, value);
}

double Cue::limitAxisValue(const Construct *construct, int axisType, int parameter, double value)
{
    // A missing construct and a construct without that axis are treated alike: the value stays
    // unlimited.
    const Axis *axis = construct ? construct->getAxis(axisType) : nullptr;
    if (!axis)
        return value;
    const auto s = [axis](int index) { return axis->getSetting(index).toDouble(); };
    return limitValue({s(Axis::MinPosition), s(Axis::MaxPosition), s(Axis::MinSpeed), s(Axis::MaxSpeed),
                       s(Axis::MinAccel), s(Axis::MaxAccel)},
                      parameter, value);
}

Cue *Cue::findCueIn(const QUuid &uuid, const QList<Cue *> *list)
{
    if (!list)
        return nullptr;
    for (Cue *cue : *list) {
        if (cue->m_uuid == uuid)
            return cue;
    }
    return nullptr;
}

// The numbered argument must bring its own separator: "Cue 7" with "Cue " gives "Cue 8". "Cue x"
// gives the fallback, and two blanks between the words make three parts, which gives first.
QString Cue::nextName(const QString &lastName, bool hasLast, const QString &numbered, const QString &fallback,
                      const QString &first)
{
    if (!hasLast)
        return first;
    const QStringList parts = lastName.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return first;
    bool ok = false;
    const qlonglong n = parts.at(1).toLongLong(&ok, 10);
    // The largest 64-bit number is refused because adding 1 to it would overflow.
    if (!ok || n == std::numeric_limits<qlonglong>::max())
        return fallback;
    return numbered + QString::number(n + 1);
}

// With context as the receiver, the connections end when it is destroyed. Each one holds its own
// copy of clearOn, so whatever that captures must live as long as context.
void Cue::watchItemRemovals(Items *items, QObject *context, const std::function<void(QObject *)> &clearOn)
{
    if (!items)
        return;
    // The signal brings only a uuid, so the object is looked up when the handler runs, and that
    // must happen before items drops it.
    QObject::connect(items, &Items::deviceRemoved, context,
                     [items, clearOn](QUuid uuid) { clearOn(items->findDevice(uuid)); });
    QObject::connect(items, &Items::constructRemoved, context,
                     [items, clearOn](QUuid uuid) { clearOn(items->findConstruct(uuid)); });
    QObject::connect(items, &Items::ioRemoved, context,
                     [items, clearOn](QUuid uuid) { clearOn(items->findIo(uuid)); });
}

// The full form leaves the flag alone, so a complete status report does not swallow a change that
// the next partial one should send. The partial form clears it, so it serves a single reader: a
// second one would get an empty object.
QJsonObject Cue::statusJson(bool all)
{
    if (!all) {
        if (!m_statusChanged)
            return QJsonObject();
        m_statusChanged = false;
    }
    return QJsonObject{{QStringLiteral("status"), statusText()}, {QStringLiteral("uuid"), m_uuidText}};
}

// A missing status or one that is not a string leaves the cue as it is, but an unknown word sets
// it to released.
void Cue::statusFromJson(const QJsonObject &json)
{
    const QJsonValue status = json.value(QStringLiteral("status"));
    if (status.isString())
        setStatus(statusFromText(status.toString()));
}

QJsonObject Cue::toJson() const
{
    return toJson(index());
}

// Parent, link and hold device are written as uuids, with an empty text for none, because pointers
// mean nothing outside this run. linksFromJson and fromJson resolve them again.
QJsonObject Cue::toJson(int index) const
{
    QJsonArray targets;
    for (const Target *target : m_targets)
        targets.append(target->toJson());
    return QJsonObject{
        {QStringLiteral("name"), m_name},
        {QStringLiteral("time"), timeText()},
        {QStringLiteral("checkpoint"), m_checkpoint},
        {QStringLiteral("uuid"), m_uuidText},
        {QStringLiteral("parent_uuid"), m_parent ? m_parent->m_uuidText : QString()},
        {QStringLiteral("index"), index},
        {QStringLiteral("link"), QJsonObject{{QStringLiteral("cue"), m_link ? m_link->m_uuidText : QString()},
                                             {QStringLiteral("loops"), m_loops},
                                             {QStringLiteral("autorun"), m_autorun}}},
        {QStringLiteral("heldby_uuid"),
         m_heldBy.device ? Utils::uuidToText(m_heldBy.device->uuid()) : QString()},
        {QStringLiteral("heldby_activewhen"), activeWhenToText(m_heldBy.activeWhen)},
        {QStringLiteral("heldby_value"), m_heldBy.value},
        {QStringLiteral("targets"), targets},
    };
}

namespace {
// Both loading stages use this test, so an entry that fromJson turned down for its keys is skipped
// by linksFromJson as well. A missing key counts as a wrong type. Time, checkpoint, link and hold
// condition are optional and tested where they are read.
bool hasCueKeys(const QJsonObject &json)
{
    return json.value(QStringLiteral("name")).isString() && json.value(QStringLiteral("uuid")).isString() &&
           json.value(QStringLiteral("parent_uuid")).isString() &&
           json.value(QStringLiteral("index")).isDouble() && json.value(QStringLiteral("targets")).isArray();
}
} // namespace

Cue *Cue::fromJson(const QJsonObject &json, int kind, Items *items, QList<Cue *> *ownerList,
                   ShowSettings *settings, QObject *parent)
{
    if (!items || !hasCueKeys(json))
        return nullptr;
    const QString uuidText = json.value(QStringLiteral("uuid")).toString();
    // Tested before the cue is built, since the constructor already enters it in the owner list.
    // An empty uuid is accepted and gets a new random one; only a text that is present but
    // unreadable is refused.
    if (!uuidText.isEmpty() && Utils::textToUuid(uuidText).isNull()) {
        qCWarning(lcCues) << "@Cue a cue whose uuid does not read was not created:" << uuidText;
        return nullptr;
    }
    auto *cue = new Cue(parent, json.value(QStringLiteral("name")).toString(), kind, ownerList,
                        items->devices(), settings, uuidText);
    const QJsonArray targets = json.value(QStringLiteral("targets")).toArray();
    for (const QJsonValue &element : targets) {
        // The target read here is temporary. Its values are copied through the set-target
        // operations, so they take the same path as later edits, and then it is deleted. An
        // unreadable target is left out without losing the cue.
        Target *target = Target::fromJson(element.toObject(), items, cue);
        if (!target)
            continue;
        cue->copyTargetFrom(target);
        delete target;
    }
    const QJsonValue time = json.value(QStringLiteral("time"));
    if (time.isString())
        cue->setTime(time.toString(), false);
    const QJsonValue checkpoint = json.value(QStringLiteral("checkpoint"));
    if (checkpoint.isBool())
        cue->setCheckpoint(checkpoint.toBool(), false);
    const QJsonValue heldUuid = json.value(QStringLiteral("heldby_uuid"));
    const QJsonValue heldWhen = json.value(QStringLiteral("heldby_activewhen"));
    const QJsonValue heldValue = json.value(QStringLiteral("heldby_value"));
    // The three parts are only taken together; if one is missing or of the wrong type, the new cue
    // keeps its default of no hold condition. The device is looked up in items, so devices must be
    // loaded before cues.
    if (heldUuid.isString() && heldWhen.isString() && heldValue.isDouble()) {
        HoldCondition condition;
        condition.device = items->findDevice(Utils::textToUuid(heldUuid));
        condition.activeWhen = activeWhenFromText(heldWhen.toString());
        condition.value = heldValue.toDouble();
        cue->setHeldBy(condition, false);
    }
    return cue;
}

void Cue::linksFromJson(const QJsonObject &json, const QList<Cue *> *list)
{
    linksFromJson(json, [list](const QUuid &uuid) { return findCueIn(uuid, list); });
}

// Expects the cues to have been created by fromJson, as parents and links are found by uuid. An
// entry whose own cue is not found is skipped.
void Cue::linksFromJson(const QJsonObject &json, const std::function<Cue *(const QUuid &)> &find)
{
    if (!hasCueKeys(json))
        return;
    Cue *cue = find(Utils::textToUuid(json.value(QStringLiteral("uuid"))));
    if (!cue)
        return;
    const QString parentText = json.value(QStringLiteral("parent_uuid")).toString();
    const int index = Utils::truncateToInt(json.value(QStringLiteral("index")).toDouble());
    // An empty parent text means the top level. A parent that is named but not found causes no
    // move, so the cue stays where it is.
    if (parentText.isEmpty()) {
        cue->move(nullptr, index, false);
    } else if (Cue *parent = find(Utils::textToUuid(parentText))) {
        cue->move(parent, index, false);
    }
    const QJsonObject link = json.value(QStringLiteral("link")).toObject();
    const QJsonValue linkCue = link.value(QStringLiteral("cue"));
    const QJsonValue loops = link.value(QStringLiteral("loops"));
    const QJsonValue autorun = link.value(QStringLiteral("autorun"));
    // This comes after the move because only a cue with a parent can hold a link. An empty link
    // text and a uuid that find does not know both pass null to setLoop, while the loop count and
    // autorun are still applied.
    if (linkCue.isString() && loops.isDouble() && autorun.isBool()) {
        const QString linkText = linkCue.toString();
        Cue *linked = linkText.isEmpty() ? nullptr : find(Utils::textToUuid(linkText));
        cue->setLoop(linked, Utils::truncateToInt(loops.toDouble()), false);
        cue->setAutorun(autorun.toBool(), false);
    }
}
