// SPDX-License-Identifier: LicenseRef-Quor
// What the receive-code panel shows for the code model's state and the receiver's counts.
#pragma once

#include "inbox/InboxModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::inboxui {

/// The panel's texts and buttons, derived without a window so tests read them.
struct InboxPanelContent {
    enum class Action { copyLink, changeCode, receiveHere, retry };

    std::string headline;
    /// The code as people read it ("123 459"); empty when none is known.
    std::string code;
    /// The share link (service address, "#", code); empty without a code or service.
    std::string link;
    /// A sentence under the code: failure, the other computer, loading.
    std::string message;
    /// The model's note (a failed refresh while a code is on display).
    std::string note;
    /// The parcels the service keeps elsewhere, one sentence each; none when zero.
    std::vector<std::string> counts;
    std::vector<Action> actions;
    bool busy = false;
};

/// The share link of `code`: the service address without a trailing "/", "#", the code.
std::string inboxShareLink(const std::string& serviceURL, const std::string& code);

InboxPanelContent inboxPanelContent(const inbox::InboxModel::State& state, const std::optional<std::string>& note,
                                    bool busy, std::int64_t otherMac, std::int64_t stale,
                                    const std::string& serviceURL);

/// "1 снимок", "2 снимка", "5 снимков" (Russian plural of the count).
std::string snapshotCount(std::int64_t count);

} // namespace quor::inboxui
