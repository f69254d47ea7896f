// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/PersistenceNotices.h"

namespace quor::planning {

// Passes failure sentences to the installed sink, or queues them until one arrives and then drains
// the queue in order. Setting an empty sink returns it to queueing.
PersistenceNotices& PersistenceNotices::shared()
{
    static PersistenceNotices notices;
    return notices;
}

void PersistenceNotices::post(std::string message)
{
    if (m_sink)
        m_sink(message);
    else
        m_waiting.push_back(std::move(message));
}

void PersistenceNotices::setSink(Sink sink)
{
    m_sink = std::move(sink);
    if (!m_sink)
        return;
    std::vector<std::string> waiting;
    // Emptied before the loop, so a sink that posts again cannot change the vector being walked.
    waiting.swap(m_waiting);
    for (const std::string& message : waiting)
        m_sink(message);
}

void postPersistenceFailure(std::string message)
{
    PersistenceNotices::shared().post(std::move(message));
}

} // namespace quor::planning
