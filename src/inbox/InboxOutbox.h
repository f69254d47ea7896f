// SPDX-License-Identifier: LicenseRef-Quor
// The shipments that have not reached the colleague yet, kept on disk so that a program
// that was closed or killed while sending lists them again at its next start.
#pragma once

#include "core/Uuid.h"
#include "inbox/InboxMeta.h"
#include "inbox/InboxRecordFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::inbox {

/// One unfinished shipment as the departures list shows it and a retry sends it.
struct InboxOutboxEntry {
    core::Uuid id;
    std::string title;
    std::string details;
    std::string code;
    std::vector<InboxOutgoingFile> files;
    InboxMeta::Study study;
    std::string note;
    std::optional<std::string> shownKey;
    bool operator==(const InboxOutboxEntry&) const = default;
};

/// The file "inbox-outbox.json" of the application folder. Each entry names the
/// running copy of the program that sends it (its process id); another copy takes
/// over only the entries of a copy that is no longer running, so two running copies
/// never list each other's shipments. Main thread.
class InboxOutbox {
public:
    explicit InboxOutbox(std::filesystem::path file);

    static std::filesystem::path standardFile();

    /// The entries left by copies that are gone, now this copy's own.
    std::vector<InboxOutboxEntry> takeOver();
    /// Adds or replaces the entry of `entry.id`.
    void keep(const InboxOutboxEntry& entry);
    /// Forgets the entry of `id` (sent, cancelled or removed).
    void drop(const core::Uuid& id);

private:
    InboxRecordFile m_file;
};

} // namespace quor::inbox
