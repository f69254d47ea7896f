// SPDX-License-Identifier: LicenseRef-Quor
// A libarchive reader over one archive file, seen from a starting offset.
#pragma once

#include <clocale>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

struct archive;

namespace quor::archive {

/// Switches the calling thread's character type to UTF-8 while it lives, so that
/// libarchive converts entry names to and from UTF-8 whatever the process locale is
/// (under the "C" locale it would refuse every non-ASCII name). Thread-local only.
class Utf8NameScope {
public:
    Utf8NameScope();
    ~Utf8NameScope();
    Utf8NameScope(const Utf8NameScope&) = delete;
    Utf8NameScope& operator=(const Utf8NameScope&) = delete;

private:
    locale_t m_previous = nullptr;
};

/// One libarchive read handle over an archive file whose first byte is taken to be
/// at `baseOffset` (a 7z archive inside a self-extracting executable is read as if
/// it began the file). Reads go through our own callbacks, so that a read error of
/// the file is told apart from damaged content. Not copyable; one thread at a time;
/// create and use it inside a `Utf8NameScope`.
class LibarchiveReader {
public:
    enum class Format { sevenZip, rar };

    /// Opens the file; a file-system failure is returned as its error code.
    [[nodiscard]] static std::expected<std::unique_ptr<LibarchiveReader>, std::error_code>
    open(const std::filesystem::path& file, Format format, std::uint64_t baseOffset = 0);

    ~LibarchiveReader();
    LibarchiveReader(const LibarchiveReader&) = delete;
    LibarchiveReader& operator=(const LibarchiveReader&) = delete;

    struct ::archive* handle() const { return m_archive; }
    /// What opening the libarchive handle answered (ARCHIVE_OK when it found the format).
    int openStatus() const { return m_openStatus; }
    /// True once reading the file itself failed (as opposed to decoding it).
    bool readFailed() const { return m_readFailed; }
    /// libarchive's own error text (English; for the log only).
    std::string errorText() const;

private:
    LibarchiveReader() = default;
    static long readCallback(struct ::archive*, void* self, const void** buffer);
    static std::int64_t seekCallback(struct ::archive*, void* self, std::int64_t offset, int whence);
    static std::int64_t skipCallback(struct ::archive*, void* self, std::int64_t request);

    int m_descriptor = -1;
    std::uint64_t m_base = 0;
    std::uint64_t m_size = 0;     ///< bytes from the base to the end of the file
    std::uint64_t m_position = 0; ///< relative to the base
    bool m_readFailed = false;
    int m_openStatus = 0;
    std::vector<std::uint8_t> m_buffer;
    struct ::archive* m_archive = nullptr;
};

} // namespace quor::archive
