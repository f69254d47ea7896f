// SPDX-License-Identifier: LicenseRef-Quor
// What the ceph screen asks of the ceph image library.
#pragma once

#include "cephview/CephImport.h"

#include <QtCore/QObject>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::cephview {

/// The shared library of imported cephalograms as the ceph screen uses it: entry ids,
/// imports, the migration of old per-study pictures and the claims that keep one
/// picture open in one screen at a time. Failures carry the Russian sentence the
/// screen shows. Main thread only.
class CephViewLibrary : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CephViewLibrary() override = default;

    /// Rereads the index from disk.
    virtual std::expected<void, std::string> reload() = 0;
    /// The ids of the listed entries, in the library's order.
    virtual std::vector<std::string> entryIDs() const = 0;
    /// Copies an imported picture stored under `ownerKey` (a series id or
    /// "standalone-cephalostat") into an entry, or finds the entry of an earlier
    /// copy; none when the key holds no imported picture or that entry was deleted.
    virtual std::expected<std::optional<std::string>, std::string> migrateSource(std::string_view ownerKey) = 0;
    /// Stores a picture as a new entry and returns its id.
    virtual std::expected<std::string, std::string> importImage(const CephImportedImage& image,
                                                                std::string_view fileName) = 0;
    /// Records `owner` as the one screen that has entry `id` open (dropping its other claims).
    virtual std::expected<void, std::string> claimEntry(std::string_view id, std::string_view owner) = 0;
    /// Drops every claim of `owner`.
    virtual void releaseClaims(std::string_view owner) = 0;

signals:
    /// The list of entries changed (reload, import, removal).
    void entriesChanged();
};

} // namespace quor::cephview
