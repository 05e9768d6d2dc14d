#pragma once

#include <QVector>
#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace KX {

// One stored sample: its time and value side by side, so that recording a
// sample touches one place of the series' array. Packed to 4 bytes, an
// integer sample takes 12 bytes and a floating-point one 16.
#pragma pack(push, 4)
template <typename T> struct StoredSample
{
    qint64 timestamp;
    T value;
};
#pragma pack(pop)

// One series of the log store: the newest samples of one log name, at most
// `limit` of them, oldest first. Once full, a new sample takes the place of
// the oldest. The newest value is also kept beside the array, for the
// store's change test.
template <typename T> class SampleSeries
{
public:
    bool isEmpty() const { return _samples.empty(); }
    std::size_t size() const { return _samples.size(); }
    // The newest sample's value; the series must not be empty.
    T last() const { return _last; }

    void append(qint64 timestamp, T value, std::size_t limit)
    {
        _last = value;
        if (_samples.size() < limit) {
            // Grow by doubling, but never beyond the limit, so that a full
            // series holds no spare capacity.
            if (_samples.size() == _samples.capacity())
                _samples.reserve(qMin(limit, qMax<std::size_t>(8, 2 * _samples.capacity())));
            _samples.push_back({timestamp, value});
            return;
        }
        _samples[_first] = {timestamp, value};
        _first = (_first + 1) % _samples.size();
    }

    // The samples, oldest first, as records with `timestamp` and a value
    // member written by `set`.
    template <typename Sample, typename Set> QVector<Sample> samples(Set set) const
    {
        QVector<Sample> out;
        const std::size_t n = _samples.size();
        out.reserve(int(n));
        for (std::size_t k = 0; k < n; ++k) {
            const StoredSample<T> stored = _samples[(_first + k) % n];
            Sample sample;
            sample.timestamp = stored.timestamp;
            set(sample, stored.value);
            out.append(sample);
        }
        return out;
    }

    // Bytes held by the array.
    std::size_t heapBytes() const { return _samples.capacity() * sizeof(StoredSample<T>); }

private:
    std::vector<StoredSample<T>> _samples;
    std::size_t _first = 0; // index of the oldest sample once the series is full
    T _last = T();
};

static_assert(sizeof(StoredSample<qint32>) == 12, "an integer sample takes 12 bytes");
static_assert(sizeof(StoredSample<double>) == 16, "a floating-point sample takes 16 bytes");

} // namespace KX
