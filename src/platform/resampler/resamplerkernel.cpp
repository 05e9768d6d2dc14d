#include "platform/resampler/resamplerkernel.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

ResamplerKernel::ResamplerKernel(double sourceRate, double targetRate, int maxInLength)
{
    if (!(sourceRate > 0.0) || !(targetRate > 0.0))
        return;
    m_ratio = targetRate / sourceRate;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ | SOXR_LINEAR_PHASE, 0);
    soxr_error_t error = nullptr;
    m_soxr = soxr_create(sourceRate, targetRate, 1, &error, &io, &quality, nullptr);
    if (error) {
        soxr_delete(m_soxr);
        m_soxr = nullptr;
        return;
    }
    // Room for one full block and what the filter may still hold back.
    m_out.resize(static_cast<size_t>(std::ceil(std::max(0, maxInLength) * m_ratio)) + 1024);
}

ResamplerKernel::~ResamplerKernel()
{
    soxr_delete(m_soxr);
}

int ResamplerKernel::process(double *in, int length, double *&out)
{
    out = m_out.data();
    if (!m_soxr || length < 0)
        return 0;
    // soxr takes only as much input as the output room allows: feed the
    // rest and grow the room until the whole block is in and the filter
    // had room to spare.
    size_t consumed = 0;
    size_t produced = 0;
    for (;;) {
        size_t inDone = 0;
        size_t outDone = 0;
        const size_t room = m_out.size() - produced;
        if (soxr_process(m_soxr, in + consumed, static_cast<size_t>(length) - consumed, &inDone,
                         m_out.data() + produced, room, &outDone))
            break;
        consumed += inDone;
        produced += outDone;
        if (consumed >= static_cast<size_t>(length) && outDone < room)
            break;
        if (inDone == 0 && outDone == 0)
            break;
        if (outDone == room)
            m_out.resize(m_out.size() * 2);
    }
    out = m_out.data();
    return static_cast<int>(produced);
}
