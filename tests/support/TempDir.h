// SPDX-License-Identifier: LicenseRef-Quor
// A fresh folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quor::test {

/// Creates a unique folder under the system's temporary folder and removes it,
/// with everything inside, when destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

    /// Writes `bytes` into a file below the folder (creating parent folders).
    std::filesystem::path write(std::string_view relativePath, std::string_view bytes) const;
    static std::string read(const std::filesystem::path& file);

private:
    std::filesystem::path m_path;
};

} // namespace quor::test
