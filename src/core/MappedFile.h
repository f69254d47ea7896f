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
/// Every mapping is guarded: when another process shortens the file while it is
/// mapped, a read past the new end no longer ends the process (SIGBUS) but finds
/// zero bytes from there on, and `intact()` turns false for good. A reader of
/// outside input therefore tests `intact()` once it is done (and before it trusts
/// a result) and reports the file as unreadable when it is false. Thread-safe for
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

    /// No limit on the size of a file.
    static constexpr std::uint64_t anySize = UINT64_MAX;

    /// Maps the file. An empty file gives an empty mapping. Errors are the
    /// system's (no such file, no access, a folder, ...); anything but a regular
    /// file is `invalid_argument` (a named pipe is refused without waiting for a
    /// writer), and a file larger than `maxBytes` is `file_too_large`, both told
    /// from the opened file itself.
    [[nodiscard]] static std::expected<std::shared_ptr<const MappedFile>, std::error_code>
    open(const std::filesystem::path& path, std::uint64_t maxBytes = anySize);

    /// Maps the file and returns its bytes; the buffer keeps the mapping alive.
    [[nodiscard]] static std::expected<ByteBuffer, std::error_code> map(const std::filesystem::path& path,
                                                                        std::uint64_t maxBytes = anySize);

    /// Reads the whole file into an owned buffer (no mapping). The size is taken
    /// from the open file and the read stops at the file's real end, so a file
    /// that changes while it is read gives the bytes that were there. Refuses as
    /// `open` does.
    [[nodiscard]] static std::expected<ByteBuffer, std::error_code> readWhole(const std::filesystem::path& path,
                                                                              std::uint64_t maxBytes = anySize);

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    const std::filesystem::path& path() const { return m_path; }

    /// False once a read found the file shorter than when it was mapped: the bytes
    /// read since then may be zeros in place of the file's.
    bool intact() const;

    /// The error a reader reports for a file that is no longer intact (an I/O error).
    static std::error_code shrunkError();

    /// All bytes of the file, sharing the mapping.
    ByteBuffer bytes() const;

    /// Lets the system drop the loaded pages that lie wholly inside [offset, offset +
    /// length), so that reading a large file once from front to back does not keep
    /// it resident. The bytes stay readable: they are loaded again when touched.
    void release(std::uint64_t offset, std::uint64_t length) const;

private:
    MappedFile(std::filesystem::path path, const std::uint8_t* data, std::size_t size, int guardSlot,
               ByteBuffer copied);

    std::filesystem::path m_path;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    int m_guardSlot = -1;  ///< the guard watching the mapping; -1 when the bytes were read instead
    ByteBuffer m_copied{}; ///< the bytes when every guard was taken and the file was read instead
};

} // namespace quor::core
