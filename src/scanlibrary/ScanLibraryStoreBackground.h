// SPDX-License-Identifier: LicenseRef-Quor
// How the scan library store hands file work to the thread pool and takes the result back.
#pragma once

#include "desktop/BackgroundTask.h"
#include "library/MainThreadMailbox.h"
#include "scanlibrary/ScanLibraryStore.h"

#include <QtCore/QThreadPool>

#include <memory>

namespace quor::scanlibrary {

template <typename Work, typename Done>
void ScanLibraryStore::inBackground(Work work, Done done)
{
    std::weak_ptr<library::MainThreadMailbox> mailbox = m_mailbox;
    QThreadPool::globalInstance()->start([mailbox, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<desktop::BackgroundResult<decltype(work())>>(desktop::runGuarded("scan library", work));
        if (const auto box = mailbox.lock())
            box->post([done = std::move(done), result]() mutable { done(std::move(*result)); });
    });
}

} // namespace quor::scanlibrary
