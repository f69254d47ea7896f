// SPDX-License-Identifier: LicenseRef-Quor
// The Qt-free way in for "cannot read or write my file" sentences.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quor::planning {

/// Where the engine's stores post the complete Russian sentence that tells the user
/// that a file could not be read or written. The interface installs a sink (the app's
/// persistence-failure announcement, whose alerts are shown one after another); until
/// then sentences wait here in order and are handed over when the sink arrives, so none
/// is lost. Main thread only.
class PersistenceNotices {
public:
    using Sink = std::function<void(const std::string& message)>;

    static PersistenceNotices& shared();

    void post(std::string message);
    /// Installs the sink and hands it every waiting sentence, oldest first.
    void setSink(Sink sink);
    const std::vector<std::string>& waiting() const { return m_waiting; }

private:
    Sink m_sink;
    std::vector<std::string> m_waiting;
};

/// Posts `message` through the shared instance.
void postPersistenceFailure(std::string message);

} // namespace quor::planning
