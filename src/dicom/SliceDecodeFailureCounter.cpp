// SPDX-License-Identifier: LicenseRef-Quor
// The count of slices that failed to decode during one volume build.
#include "dicom/SliceDecodeFailureCounter.h"

#include "dicom/FrameDecoder.h"

namespace quor::dicom {

// Counts failed slices and remembers whether precision was lost in one of them, with both values
// in one state behind one mutex.
void SliceDecodeFailureCounter::recordFailure(bool precisionLost)
{
    const std::lock_guard lock(m_mutex);
    ++m_state.count;
    m_state.precisionLost = m_state.precisionLost || precisionLost;
}

void SliceDecodeFailureCounter::recordFailure(const FrameDecodeError& error)
{
    // Takes no lock itself: the mutex is not recursive, and the other overload acquires it.
    recordFailure(error.isPrecisionLost());
}

SliceDecodeFailureCounter::State SliceDecodeFailureCounter::state() const
{
    // One lock covers both values, so the returned pair matches.
    const std::lock_guard lock(m_mutex);
    return m_state;
}

std::int64_t SliceDecodeFailureCounter::count() const
{
    const std::lock_guard lock(m_mutex);
    return m_state.count;
}

bool SliceDecodeFailureCounter::precisionLost() const
{
    const std::lock_guard lock(m_mutex);
    return m_state.precisionLost;
}

} // namespace quor::dicom
