// SPDX-License-Identifier: LicenseRef-Quor
// Callbacks that do nothing once the object that made them is gone.
#pragma once

#include <memory>
#include <utility>

namespace quor::inbox {

/// Held as a member by an object whose callbacks may be answered after it was
/// destroyed: the network, the keychain and the library answer on a later turn of
/// the event loop, and an answer queued before its owner went must not reach
/// freed memory. `guard` wraps a callback so that it runs only while the token
/// lives. Copies of the owner do not share its token. Main thread.
class AliveToken {
public:
    AliveToken() = default;
    AliveToken(const AliveToken&) : AliveToken() {}
    AliveToken& operator=(const AliveToken&) { return *this; }

    /// `callback`, which the returned function calls with its arguments while the token lives.
    template <typename Callback>
    auto guard(Callback callback) const
    {
        return [alive = std::weak_ptr<const int>(m_alive), callback = std::move(callback)](auto&&... args) mutable {
            if (!alive.expired())
                callback(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

} // namespace quor::inbox
