#pragma once

#include <QVector>
#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace KX {

// One series of the log store: the newest samples of one log name, at most
// `limit` of them, oldest first. Times and values are kept in two arrays so
// that an integer sample takes 12 bytes and a floating-point one 16. Once
// full, a new sample takes the place of the oldest; the last sample stays
// reachable for the store's change test.
template <typename T> class SampleSeries
{
public:
    bool isEmpty() const { return _values.empty(); }
    std::size_t size() const { return _values.size(); }
    // The newest sample's value; the series must not be empty.
    T last() const { return _values[_last]; }

    void append(qint64 timestamp, T value, std::size_t limit)
    {
        if (_values.size() < limit) {
            // Grow by doubling, but never beyond the limit, so that a full
            // series holds no spare capacity.
            if (_values.size() == _values.capacity()) {
                const std::size_t next = qMin(limit, qMax<std::size_t>(8, 2 * _values.capacity()));
                _times.reserve(next);
                _values.reserve(next);
            }
            _times.push_back(timestamp);
            _values.push_back(value);
            _last = _values.size() - 1;
            return;
        }
        _last = _first;
        _times[_last] = timestamp;
        _values[_last] = value;
        _first = (_first + 1) % _values.size();
    }

    // The samples, oldest first, as records with `timestamp` and a value
    // member written by `set`.
    template <typename Sample, typename Set> QVector<Sample> samples(Set set) const
    {
        QVector<Sample> out;
        const std::size_t n = _values.size();
        out.reserve(int(n));
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (_first + k) % n;
            Sample sample;
            sample.timestamp = _times[i];
            set(sample, _values[i]);
            out.append(sample);
        }
        return out;
    }

    // Bytes held by the two arrays.
    std::size_t heapBytes() const
    {
        return _times.capacity() * sizeof(qint64) + _values.capacity() * sizeof(T);
    }

private:
    std::vector<qint64> _times;
    std::vector<T> _values;
    std::size_t _first = 0; // index of the oldest sample
    std::size_t _last = 0;  // index of the newest sample
};

} // namespace KX
