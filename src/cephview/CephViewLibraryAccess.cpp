// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewLibraryAccess.h"

#include "cephview/OrtoCephLibrary.h"

namespace quor::cephview {

// Adapts the app's image library to the string-based interface of the ceph screen. Calls go
// straight to the library, with its errors reduced to their message text, its entries to their ids
// and owner texts parsed into UUIDs. The library's change signal is passed on as this object's
// own. The library is held by reference and must outlive the adapter.
CephViewLibraryAccess::CephViewLibraryAccess(OrtoCephLibrary& library, QObject* parent)
    : CephViewLibrary(parent), m_library(library)
{
    connect(&m_library, &OrtoCephLibrary::entriesChanged, this, &CephViewLibrary::entriesChanged);
}

std::expected<void, std::string> CephViewLibraryAccess::reload()
{
    if (auto reloaded = m_library.reload(); !reloaded)
        return std::unexpected(reloaded.error().message());
    return {};
}

std::vector<std::string> CephViewLibraryAccess::entryIDs() const
{
    std::vector<std::string> ids;
    for (const auto& entry : m_library.entries())
        ids.push_back(entry.id);
    return ids;
}

std::expected<std::optional<std::string>, std::string> CephViewLibraryAccess::migrateSource(std::string_view ownerKey)
{
    // Three outcomes are kept apart: an error, success without an entry, and success with one,
    // which yields its id.
    auto adopted = m_library.adoptStudySource(ownerKey);
    if (!adopted)
        return std::unexpected(adopted.error().message());
    if (!*adopted)
        return std::optional<std::string>();
    return std::optional<std::string>((*adopted)->id);
}

std::expected<std::string, std::string> CephViewLibraryAccess::importImage(const CephImportedImage& image,
                                                                           std::string_view fileName)
{
    auto entry = m_library.importImage(image, fileName);
    if (!entry)
        return std::unexpected(entry.error().message());
    return entry->id;
}

std::expected<void, std::string> CephViewLibraryAccess::claimEntry(std::string_view id, std::string_view owner)
{
    const auto uuid = core::Uuid::parse(owner);
    // An owner that is not a UUID is refused before the library is asked, with the message for a
    // missing entry.
    if (!uuid)
        return std::unexpected(OrtoCephLibraryError{OrtoCephLibraryError::Kind::missingEntry}.message());
    if (auto claimed = m_library.claimEntry(id, *uuid); !claimed)
        return std::unexpected(claimed.error().message());
    return {};
}

void CephViewLibraryAccess::releaseClaims(std::string_view owner)
{
    // An unparsable owner is ignored: claimEntry() refuses such a text, so it has no claims here.
    if (const auto uuid = core::Uuid::parse(owner))
        m_library.releaseClaims(*uuid);
}

} // namespace quor::cephview
