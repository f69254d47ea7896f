// SPDX-License-Identifier: LicenseRef-Quor
// A scratch folder for extraction fuzzers that aborts the run when an extraction
// reaches outside its destination or leaves a link behind.
#pragma once

#include "ScratchFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <string>

namespace quor::fuzz {

/// Lays out <root>/archive (the input), <root>/bait (a file that must stay as it
/// is) and <root>/dest (where the extraction goes). `check` walks the whole root
/// without following links and aborts on any new name outside dest, any symbolic
/// link, a changed or extra-linked bait or archive, or a file under dest that has
/// a hard link outside dest. One instance per fuzzing process.
class ExtractionScratch {
public:
    ExtractionScratch() : m_scratch("quor-fuzz-extract"), m_root(m_scratch.path()) {}

    const std::filesystem::path& archive() const { return m_archive; }
    std::filesystem::path destination() const { return m_root / "dest"; }

    /// Writes the input and the bait, and empties the destination.
    void prepare(std::span<const std::uint8_t> input)
    {
        std::filesystem::remove_all(destination());
        std::ofstream(m_root / "bait", std::ios::binary) << kBait;
        std::ofstream out(m_archive = m_root / "archive", std::ios::binary);
        out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }

    void check() const
    {
        std::map<std::uint64_t, std::uintmax_t> namesPerInode;
        std::map<std::uint64_t, nlink_t> linksPerInode;
        for (auto it = std::filesystem::recursive_directory_iterator(m_root); it != std::filesystem::recursive_directory_iterator(); ++it) {
            const auto& path = it->path();
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0)
                fail("cannot stat", path);
            if (S_ISLNK(info.st_mode))
                fail("a symbolic link was created", path);
            const auto relative = std::filesystem::relative(path, m_root).string();
            const bool inside = relative == "dest" || relative.starts_with("dest/");
            if (!inside && relative != "archive" && relative != "bait")
                fail("a file was created outside the destination", path);
            if (!inside && info.st_nlink != 1)
                fail("a file outside the destination gained a link", path);
            if (inside && S_ISREG(info.st_mode)) {
                ++namesPerInode[info.st_ino];
                linksPerInode[info.st_ino] = info.st_nlink;
            }
        }
        for (const auto& [inode, names] : namesPerInode) {
            if (linksPerInode[inode] > names)
                fail("a file in the destination is linked from outside it", destination());
        }
        std::ifstream bait(m_root / "bait", std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(bait)), std::istreambuf_iterator<char>());
        if (content != kBait)
            fail("the file beside the destination was overwritten", m_root / "bait");
    }

private:
    static constexpr const char* kBait = "bait";

    [[noreturn]] static void fail(const char* what, const std::filesystem::path& path)
    {
        std::fprintf(stderr, "extraction escaped: %s: %s\n", what, path.c_str());
        std::abort();
    }

    ScratchFolder m_scratch;
    std::filesystem::path m_root;
    std::filesystem::path m_archive;
};

} // namespace quor::fuzz
