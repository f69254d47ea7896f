// SPDX-License-Identifier: LicenseRef-Quor
// The cancellation flag shared by a requester and the worker of volume work.
#pragma once

#include <atomic>

namespace quor::volume {

/// One flag, shared (through std::shared_ptr) between whoever asked for volume
/// work (a volume build, a ceph projection) and the worker that polls it. Once
/// cancelled it stays cancelled. Thread-safe: cancel and query may race freely;
/// a cancel is seen by every later query on any thread (release/acquire).
class VolumeWorkCancellation {
public:
    void cancel() noexcept { m_cancelled.store(true, std::memory_order_release); }
    bool isCancelled() const noexcept { return m_cancelled.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_cancelled{false};
};

} // namespace quor::volume
