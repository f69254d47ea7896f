// SPDX-License-Identifier: LicenseRef-Quor
// A private folder under the temporary folder for one fuzzing process, removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quor::fuzz {

class ScratchFolder {
public:
    explicit ScratchFolder(const char* stem)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    /// Empties the folder for the next input.
    void clear() const
    {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }

private:
    std::filesystem::path m_path;
};

} // namespace quor::fuzz
