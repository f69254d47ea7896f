// SPDX-License-Identifier: LicenseRef-Quor
// The identity of a background task of the workspace model: series, generation, cancel flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace quor::workspace {

/// Handed to every background task the workspace model starts. The task polls
/// `isCancelled` (any thread); the model applies its result only when the ticket still
/// belongs to the model's present series and generation (`DentalViewModel::accepts`).
/// Copies share the cancel flag.
class TaskTicket {
public:
    TaskTicket() = default;
    TaskTicket(std::string seriesId, std::uint64_t generation)
        : m_seriesId(std::move(seriesId)), m_generation(generation), m_cancelled(std::make_shared<std::atomic<bool>>(false))
    {
    }

    const std::string& seriesId() const { return m_seriesId; }
    std::uint64_t generation() const { return m_generation; }
    bool isCancelled() const { return !m_cancelled || m_cancelled->load(std::memory_order_relaxed); }
    void cancel() const
    {
        if (m_cancelled)
            m_cancelled->store(true, std::memory_order_relaxed);
    }
    /// The shared flag, for work that takes a plain atomic.
    const std::atomic<bool>* flag() const { return m_cancelled.get(); }
    bool isValid() const { return m_cancelled != nullptr; }
    bool sameTask(const TaskTicket& other) const { return m_cancelled == other.m_cancelled; }

private:
    std::string m_seriesId;
    std::uint64_t m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

} // namespace quor::workspace
