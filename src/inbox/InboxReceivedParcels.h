// SPDX-License-Identifier: LicenseRef-Quor
// The parcels this workstation has imported, so that none is imported twice.
#pragma once

#include "core/IsoDate.h"
#include "inbox/InboxRecordFile.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quor::inbox {

/// The record of the parcels imported here, kept in "inbox-received.json" in the
/// application folder. A parcel is named by its envelope, the SHA-256 of the
/// sender's one-time key and the salt, which are new for every parcel, and not by
/// the service's item id: a parcel that the service lists twice, under another
/// id, again after "done", or after a restart is known as received. Look-ups read
/// the file again when it changed and additions merge into it under the folder's
/// lock, so a parcel imported by another running copy counts too; an addition that
/// cannot be written still holds in this run and goes out with the next one. The
/// newest `limit` parcels are kept: far more than are ever waiting on the service,
/// which lists a parcel only until it is done. Main thread.
class InboxReceivedParcels {
public:
    static constexpr std::size_t defaultLimit = 10000;

    explicit InboxReceivedParcels(std::filesystem::path file, std::size_t limit = defaultLimit);
    /// Application Support/"Marbelquist2"/"inbox-received.json".
    static std::filesystem::path standardFile();

    /// The envelope of a listed parcel (64 hex digits); nothing when its sender key
    /// or salt is no Base64.
    static std::optional<std::string> envelopeOf(const std::string& senderKey, const std::string& salt);

    bool contains(const std::string& envelope) const;
    /// Records a parcel imported at `receivedAt`; false when the file could not be written.
    bool add(const std::string& envelope, core::SystemTime receivedAt);

private:
    using Parcels = std::map<std::string, core::SystemTime>;
    static Parcels decode(const nlohmann::json& document);
    void keepNewest(Parcels& parcels) const;
    void refresh() const;

    mutable InboxRecordFile m_file;
    std::size_t m_limit;
    /// The parcels as last read, with the additions not yet written.
    mutable Parcels m_parcels;
    Parcels m_unsaved;
};

} // namespace quor::inbox
