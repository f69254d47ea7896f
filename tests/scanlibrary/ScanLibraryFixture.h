// SPDX-License-Identifier: LicenseRef-Quor
// A scan library in a fresh folder, and helpers that wait for its background work.
#pragma once

#include "scanlibrary/ScanLibraryStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace quor::test {

/// A text STL of one triangle shifted along x by `offset`.
std::string triangleSTL(float offset = 0);

class ScanLibraryFixture : public ::testing::Test {
protected:
    ScanLibraryFixture();

    /// Spins the event loop until `done` holds (fails the test after 20 s).
    static void waitUntil(const std::function<bool()>& done);
    /// Imports and waits for the whole import, opening included.
    void importAndWait(const std::filesystem::path& source, bool allowDuplicate = false);
    void openAndWait(const scans::ScanRecord& record);
    /// A store reading the same folder anew (as the next start of the program).
    std::unique_ptr<scanlibrary::ScanLibraryStore> reopened() const;
    /// The selected record (an import selects what it made); records made within one
    /// second keep their order, so the newest is not always first.
    const scans::ScanRecord& selected() const;
    std::filesystem::path root() const { return m_library.path(); }
    std::filesystem::path folderOf(const scans::ScanRecord& record) const { return root() / record.folderName; }
    /// Folders in the library root, hidden ones included.
    std::vector<std::string> rootEntries() const;

    TempDir m_sources;
    TempDir m_library;
    std::unique_ptr<scanlibrary::ScanLibraryStore> m_store;
};

} // namespace quor::test
