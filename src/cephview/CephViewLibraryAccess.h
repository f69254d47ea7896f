// SPDX-License-Identifier: LicenseRef-Quor
// The ceph image library as the ceph screen reaches it.
#pragma once

#include "cephview/CephViewLibrary.h"

namespace quor::cephview {

class OrtoCephLibrary;

/// `CephViewLibrary` over the app's `OrtoCephLibrary`: entry ids, imports, the
/// adoption of pictures stored under a study and the claims (owners are UUID texts).
class CephViewLibraryAccess final : public CephViewLibrary {
    Q_OBJECT
public:
    explicit CephViewLibraryAccess(OrtoCephLibrary& library, QObject* parent = nullptr);

    std::expected<void, std::string> reload() override;
    std::vector<std::string> entryIDs() const override;
    std::expected<std::optional<std::string>, std::string> migrateSource(std::string_view ownerKey) override;
    std::expected<std::string, std::string> importImage(const CephImportedImage& image,
                                                        std::string_view fileName) override;
    std::expected<void, std::string> claimEntry(std::string_view id, std::string_view owner) override;
    void releaseClaims(std::string_view owner) override;

private:
    OrtoCephLibrary& m_library;
};

} // namespace quor::cephview
