// SPDX-License-Identifier: LicenseRef-Quor
// The count of slices that failed to decode during one volume build.
#pragma once

#include <cstdint>
#include <mutex>

namespace quor::dicom {

class FrameDecodeError;

/// Shared by the parallel slice decoders of one volume build (hold it in a
/// `std::shared_ptr`). Thread-safe: the lock guards only one update or one read
/// of the pair, never a decode.
class SliceDecodeFailureCounter {
public:
    struct State {
        std::int64_t count = 0;
        /// A failure was the platform decoder's loss of precision; never goes back to false.
        bool precisionLost = false;
        bool operator==(const State&) const = default;
    };

    /// One failed slice; `precisionLost` when its failure was `JpegDecodeError::precisionLost`.
    void recordFailure(bool precisionLost);
    /// One failed slice, judged by its error.
    void recordFailure(const FrameDecodeError& error);

    State state() const;
    std::int64_t count() const;
    bool precisionLost() const;

private:
    mutable std::mutex m_mutex;
    State m_state;
};

} // namespace quor::dicom
