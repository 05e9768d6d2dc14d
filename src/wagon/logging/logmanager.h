#pragma once

#include "wagon/logging/loglevel.h"
#include "wagon/logging/logrecords.h"
#include "wagon/logging/metainfo.h"
#include "wagon/logging/metainfopathitem.h"
#include "wagon/logging/sampleseries.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstddef>
#include <deque>

namespace KX {

// The wagon client's in-memory diagnostics store: free-text messages with a
// level and a category, integer "state" and floating-point "value" series
// keyed by "/"-separated log names, and a catalogue of meta information for
// log-name patterns arranged as a tree of path components. It writes no
// file and sends nothing.
//
// A sample is recorded only when it differs from the last one of its name
// (floating-point equality: NaN always differs, 0 equals -0). Records are
// bounded: the newest `maxMessages` messages and the newest
// `maxSamplesPerSeries` samples of each series are kept, older ones are
// dropped silently (no signal); at most `maxNamesPerKind` state names and
// as many value names are held, and a sample under a further name is not
// recorded (one debug line says so, again only after that kind was
// cleared whole). Messages stay in arrival order and series oldest first.
//
// Threads: no lock. Use a store from one thread at a time; every signal is
// emitted synchronously on the calling thread before the operation returns.
// Only the first construction in getInstance is safe against concurrent
// callers.
class LogManager : public QObject
{
    Q_OBJECT

public:
    static constexpr std::size_t maxMessages = 10000;
    static constexpr std::size_t maxSamplesPerSeries = 4096;
    static constexpr int maxNamesPerKind = 100000;

    // The process-wide store, created empty on the first call and destroyed
    // at process exit.
    static LogManager &getInstance();

    // An empty store of its own (tests, tools); the system's writers use
    // getInstance.
    LogManager();
    ~LogManager() override;

    void message(KX::LogLevel level, const QString &message, const QString &category);
    void state(const QString &name, int state);
    void value(const QString &name, double value);

    // Copies of a series, oldest first; empty for the empty or an absent
    // name (a sample under the empty name is stored and announced, but not
    // given out).
    QVector<StateSample> states(const QString &name) const;
    QVector<ValueSample> values(const QString &name) const;

    // A copy of the kept messages, in arrival order.
    QVector<LogEntry> messages() const;

    void clearMessages();
    void clearStates();
    // False, and no signal, for the empty or an absent name.
    bool clearStates(const QString &name);
    void clearValues();
    bool clearValues(const QString &name);
    // Messages, states and values; the meta information stays.
    void clear();

    // Stores `info` under its path (replacing an entry there whole, with a
    // debug warning) and adds the path's nodes to the tree. False, with
    // nothing changed, when the path or the name is empty.
    bool setMetaInfo(const KX::MetaInfo &info);
    // Adds the missing tree nodes of the path; empty components are kept
    // ("a/" gives "a" and "").
    void checkMetaInfoPath(const QString &path);
    void clearMetaInfo();
    // The entry stored under exactly `path`, else a shared empty entry. The
    // reference holds until the catalogue next changes.
    const KX::MetaInfo &metaInfo(const QString &path) const;
    // The tree node of `path`, else a shared empty node. The reference
    // holds until the catalogue next changes.
    const KX::MetaInfoPathItem &metaInfoPathItem(const QString &path) const;

    // Bytes held by the records' arrays, for diagnostics: the series'
    // sample arrays and the messages (without the texts' own storage).
    std::size_t recordBytes() const;

    // The texts go by reference (the signatures are those of by-value
    // QString arguments): no reference count is touched per sample when no
    // receiver keeps them.
signals:
    void messageLogged(qlonglong timestamp, KX::LogLevel level, const QString &message,
                       const QString &category);
    void messagesCleared();
    void stateLogged(const QString &name, qlonglong timestamp, int state);
    void statesCleared(const QString &name = QString());
    void valueLogged(const QString &name, qlonglong timestamp, double value);
    void valuesCleared(const QString &name = QString());
    void metaInfoChanged();

private:
    // A sample under `name` in `series`, or nullptr when the name is new and
    // its kind is full (`warned` then says whether the line was written).
    template <typename T>
    SampleSeries<T> *seriesFor(QHash<QString, SampleSeries<T>> &series, const QString &name, bool *warned,
                               const char *kind);

    std::deque<LogEntry> _messages;
    QHash<QString, SampleSeries<qint32>> _states;
    bool _recordOnlyStateChanges = true;
    QHash<QString, SampleSeries<double>> _values;
    bool _recordOnlyValueChanges = true;
    QMap<QString, MetaInfo> _metaInfos;
    MetaInfoPathItem _metaInfoRoot;
    bool _stateNamesFullWarned = false;
    bool _valueNamesFullWarned = false;
};

} // namespace KX
