/*
 * Holds log messages, state and value series and a catalogue of meta information in memory, and
 * announces changes by signal. A sample first gets its series from seriesFor, is then compared
 * with the last one, and is stored and announced only if it passes. Signals are emitted after the
 * store has changed, so a directly connected receiver that queries it sees the new content. Meta
 * information lives twice, in a flat map by full path and in a tree of path components, and
 * setMetaInfo fills both.
 */
#include "wagon/logging/logmanager.h"

#include "wagon/wagontraces.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QStringList>

namespace KX {

namespace {

const MetaInfo &logManagerEmptyMetaInfo()
{
    // Static, because the lookups return references that must outlive the call.
    static const MetaInfo empty;
    return empty;
}

const MetaInfoPathItem &logManagerEmptyPathItem()
{
    static const MetaInfoPathItem empty;
    return empty;
}

qint64 logManagerNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

LogManager &LogManager::getInstance()
{
    // Function-local statics: their first construction is serialised by the
    // language, so concurrent first callers all get the one store. A store
    // first asked for on another thread still belongs to the application's.
    static LogManager &instance = []() -> LogManager & {
        static LogManager store;
        const QCoreApplication *application = QCoreApplication::instance();
        // Qt lets an object be moved only from the thread it lives in, which is this one, as the
        // store was just built here. Without an application object it stays on this thread.
        if (application && store.thread() != application->thread())
            store.moveToThread(application->thread());
        return store;
    }();
    return instance;
}

LogManager::LogManager()
{
    qRegisterMetaType<KX::LogLevel>("KX::LogLevel");
}

LogManager::~LogManager() = default;

void LogManager::message(LogLevel level, const QString &message, const QString &category)
{
    const qint64 timestamp = logManagerNow();
    // Dropping before adding keeps the limit exact: with 10000 messages held, the oldest goes and
    // the count stays 10000.
    if (_messages.size() >= maxMessages)
        _messages.pop_front();
    _messages.push_back(LogEntry{timestamp, level, message, category});
    emit messageLogged(timestamp, level, message, category);
}

template <typename T>
SampleSeries<T> *LogManager::seriesFor(QHash<QString, SampleSeries<T>> &series, const QString &name,
                                       bool *warned, const char *kind)
{
    const auto found = series.find(name);
    // Looked up before the limit is checked, so known names keep recording when the kind is full.
    // The pointer is for use before the hash next changes.
    if (found != series.end())
        return &found.value();
    if (series.size() >= maxNamesPerKind) {
        if (!*warned) {
            *warned = true;
            qCDebug(lcWagon) << "LogManager:" << maxNamesPerKind << kind
                             << "names held; samples under further names are not recorded, the first being"
                             << name;
        }
        return nullptr;
    }
    return &series[name];
}

void LogManager::state(const QString &name, int state)
{
    SampleSeries<qint32> *series = seriesFor(_states, name, &_stateNamesFullWarned, "state");
    if (!series)
        return;
    // The first sample of a name has nothing to compare with and is recorded. The sequence 3, 3,
    // 4, 3 is kept as 3, 4, 3, each with the time at which the change arrived.
    if (_recordOnlyStateChanges && !series->isEmpty() && series->last() == state)
        return;
    const qint64 timestamp = logManagerNow();
    series->append(timestamp, state, maxSamplesPerSeries);
    // The series pointer must not be used after this, since a receiver may clear the series.
    emit stateLogged(name, timestamp, state);
}

void LogManager::value(const QString &name, double value)
{
    SampleSeries<double> *series = seriesFor(_values, name, &_valueNamesFullWarned, "value");
    if (!series)
        return;
    // Floating-point equality: a NaN differs from everything, 0 equals -0.
    if (_recordOnlyValueChanges && !series->isEmpty() && series->last() == value)
        return;
    const qint64 timestamp = logManagerNow();
    series->append(timestamp, value, maxSamplesPerSeries);
    emit valueLogged(name, timestamp, value);
}

QVector<StateSample> LogManager::states(const QString &name) const
{
    if (name.isEmpty())
        return {};
    const auto found = _states.constFind(name);
    if (found == _states.constEnd())
        return {};
    return found->samples<StateSample>([](StateSample &s, qint32 v) { s.state = v; });
}

QVector<ValueSample> LogManager::values(const QString &name) const
{
    if (name.isEmpty())
        return {};
    const auto found = _values.constFind(name);
    if (found == _values.constEnd())
        return {};
    return found->samples<ValueSample>([](ValueSample &s, double v) { s.value = v; });
}

QVector<LogEntry> LogManager::messages() const
{
    QVector<LogEntry> out;
    out.reserve(int(_messages.size()));
    for (const LogEntry &entry : _messages)
        out.append(entry);
    return out;
}

void LogManager::clearMessages()
{
    _messages.clear();
    emit messagesCleared();
}

void LogManager::clearStates()
{
    _states.clear();
    _stateNamesFullWarned = false;
    // An empty name in the signal means all names. The overload for one name rejects the empty
    // name, so the two cases cannot be confused.
    emit statesCleared(QString());
}

bool LogManager::clearStates(const QString &name)
{
    if (name.isEmpty() || _states.remove(name) == 0)
        return false;
    emit statesCleared(name);
    return true;
}

void LogManager::clearValues()
{
    _values.clear();
    _valueNamesFullWarned = false;
    emit valuesCleared(QString());
}

bool LogManager::clearValues(const QString &name)
{
    // Removing one name frees a place for a new one but leaves the warning flag as it is.
    if (name.isEmpty() || _values.remove(name) == 0)
        return false;
    emit valuesCleared(name);
    return true;
}

void LogManager::clear()
{
    clearMessages();
    clearStates();
    clearValues();
}

bool LogManager::setMetaInfo(const MetaInfo &info)
{
    if (info.path.isEmpty() || info.name.isEmpty())
        return false;
    if (_metaInfos.contains(info.path))
        qCDebug(lcWagon) << "Warning: overwriting meta-data for" << info.path;
    _metaInfos.insert(info.path, info);
    // Done before the signal, so that receivers already find the path in the tree.
    checkMetaInfoPath(info.path);
    emit metaInfoChanged();
    return true;
}

void LogManager::checkMetaInfoPath(const QString &path)
{
    MetaInfoPathItem *node = &_metaInfoRoot;
    QString prefix;
    // For "a/b" this adds "a" with an empty parent path, then "b" below it with parent path "a".
    // Nodes that exist are kept as they are.
    for (const QString &component : path.split(QLatin1Char('/'))) {
        auto child = node->children.find(component);
        if (child == node->children.end()) {
            MetaInfoPathItem item;
            item.name = component;
            item.parentPath = prefix;
            child = node->children.insert(component, item);
        }
        // Points at the copy stored in the tree, not at the local item, so the next component is
        // added below it.
        node = &child.value();
        if (!prefix.isEmpty())
            prefix += QLatin1Char('/');
        prefix += component;
    }
}

void LogManager::clearMetaInfo()
{
    // Nodes added through checkMetaInfoPath alone do not count: they are removed without a signal.
    const bool held = !_metaInfos.isEmpty();
    _metaInfos.clear();
    _metaInfoRoot.children.clear();
    if (held)
        emit metaInfoChanged();
}

const MetaInfo &LogManager::metaInfo(const QString &path) const
{
    const auto found = _metaInfos.constFind(path);
    return found == _metaInfos.constEnd() ? logManagerEmptyMetaInfo() : found.value();
}

const MetaInfoPathItem &LogManager::metaInfoPathItem(const QString &path) const
{
    const MetaInfoPathItem *node = &_metaInfoRoot;
    // Splitting an empty path still gives one empty component, so "" looks for a child of that
    // name and does not return the root.
    for (const QString &component : path.split(QLatin1Char('/'))) {
        const auto child = node->children.constFind(component);
        if (child == node->children.constEnd())
            return logManagerEmptyPathItem();
        node = &child.value();
    }
    return *node;
}

std::size_t LogManager::recordBytes() const
{
    // Counts the messages held, not the deque's spare room; the hash tables and the meta
    // information are left out too.
    std::size_t bytes = _messages.size() * sizeof(LogEntry);
    for (const SampleSeries<qint32> &series : _states)
        bytes += series.heapBytes();
    for (const SampleSeries<double> &series : _values)
        bytes += series.heapBytes();
    return bytes;
}

} // namespace KX
