// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/RefusedSaveRetry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quor::planning {

namespace {

/// The retries of the screens open in this run.
std::vector<RefusedSaveRetry*>& openRetries()
{
    static std::vector<RefusedSaveRetry*> retries;
    return retries;
}

} // namespace

RefusedSaveRetry::RefusedSaveRetry(std::function<void()> writeAgain) : m_writeAgain(std::move(writeAgain))
{
    openRetries().push_back(this);
}

RefusedSaveRetry::~RefusedSaveRetry()
{
    std::erase(openRetries(), this);
}

void RefusedSaveRetry::close()
{
    std::erase(openRetries(), this);
    std::function<void()> writeAgain = std::exchange(m_writeAgain, nullptr);
    if (!m_dropped && writeAgain)
        writeAgain();
}

void RefusedSaveRetry::writeAgainOnOpenScreens()
{
    // A copy: a write may post a notice whose alert closes a screen meanwhile.
    for (RefusedSaveRetry* retry : std::vector<RefusedSaveRetry*>(openRetries()))
        if (std::ranges::find(openRetries(), retry) != openRetries().end() && retry->m_writeAgain)
            retry->m_writeAgain();
}

void RefusedSaveRetry::dropOnOpenScreens()
{
    for (RefusedSaveRetry* retry : openRetries())
        retry->m_dropped = true;
}

} // namespace quor::planning
