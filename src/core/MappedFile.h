// SPDX-License-Identifier: LicenseRef-Quor
// Read-only memory mappings of whole files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/ByteBuffer.h"

namespace quor::core {

/// A read-only, private memory mapping of one whole file. The mapping lives as
/// long as the `MappedFile` or any `ByteBuffer` made by `bytes()` (or sliced from
/// one) is alive, so parsed data can point into the file without copying it.
///
/// A mapped file that another process shortens while it is mapped makes reads
/// past the new end fault (SIGBUS); map only files the program controls or that
/// are not expected to change, and use `readWhole` otherwise. Thread-safe for
/// reading.
///
/// Cost: every first touch of a mapped page is a page fault, and mapping and
/// unmapping change the process's address space. For many files of a few
/// hundred kilobytes (DICOM slices) `readWhole` into owned memory is several
/// times faster, markedly so on virtual machines; mapping pays off for large
/// files of which only parts are read.
class MappedFile : public std::enable_shared_from_this<MappedFile> {
public:
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    /// Maps the file. An empty file gives an empty mapping. Errors are the
    /// system's (no such file, no access, a folder, ...).
    [[nodiscard]] static std::expected<std::shared_ptr<const MappedFile>, std::error_code>
    open(const std::filesystem::path& path);

    /// Maps the file and returns its bytes; the buffer keeps the mapping alive.
    [[nodiscard]] static std::expected<ByteBuffer, std::error_code> map(const std::filesystem::path& path);

    /// Reads the whole file into an owned buffer (no mapping). The size is taken
    /// from the open file and the read stops at the file's real end, so a file
    /// that changes while it is read gives the bytes that were there.
    [[nodiscard]] static std::expected<ByteBuffer, std::error_code> readWhole(const std::filesystem::path& path);

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    const std::filesystem::path& path() const { return m_path; }

    /// All bytes of the file, sharing the mapping.
    ByteBuffer bytes() const;

    /// Lets the system drop the loaded pages that lie wholly inside [offset, offset +
    /// length), so that reading a large file once from front to back does not keep
    /// it resident. The bytes stay readable: they are loaded again when touched.
    void release(std::uint64_t offset, std::uint64_t length) const;

private:
    MappedFile(std::filesystem::path path, const std::uint8_t* data, std::size_t size);

    std::filesystem::path m_path;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace quor::core
