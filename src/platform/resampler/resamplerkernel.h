#pragma once

#include <vector>

struct soxr;

// Stands in for the resampler of the r8brain-free-src kit
// (r8b::CDSPResampler24), which Debian does not package, with the kit's
// three calls: construction with the source rate, the target rate and the
// maximum input length; process; destruction. It runs over libsoxr: very
// high quality, linear phase, one channel per kernel, streaming.
//
// Like the kit, a kernel keeps the filter's state between calls, so a
// signal fed block by block comes out continuous. While the filter fills,
// a call may return fewer samples than the rate ratio gives, or none; the
// delay is the filter's and callers must not rely on exact counts.
//
// Not thread-safe: one thread at a time owns a kernel.
class ResamplerKernel
{
public:
    // Rates in Hz (both above 0); maxInLength is the largest `length` that
    // `process` is given.
    ResamplerKernel(double sourceRate, double targetRate, int maxInLength);
    ~ResamplerKernel();
    ResamplerKernel(const ResamplerKernel &) = delete;
    ResamplerKernel &operator=(const ResamplerKernel &) = delete;

    // Takes `length` samples of one channel (0 to maxInLength) and returns
    // the number of output samples now available; `out` points at them and
    // stays valid until the next call or the kernel's destruction. A kernel
    // whose filter could not be built (a rate of 0 or less) returns 0.
    int process(double *in, int length, double *&out);

    // False when the filter could not be built.
    bool isValid() const { return m_soxr != nullptr; }

private:
    soxr *m_soxr = nullptr;
    double m_ratio = 1.0;
    std::vector<double> m_out;
};
