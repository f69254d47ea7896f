// SPDX-License-Identifier: LicenseRef-Quor
// A read-only memory mapping of a source file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace quor::dicom {

/// Maps a regular file read-only for the life of the object, so that large vendor
/// volumes are read without being copied into memory. Move-only; the bytes stay valid
/// until the object is destroyed. A file changed by someone else while mapped is the
/// caller's risk, as with any mapping.
class MappedSourceFile {
public:
    /// Maps `path`; a folder or other non-regular file gives EISDIR / EINVAL.
    static std::expected<MappedSourceFile, std::error_code> open(const std::filesystem::path& path);

    MappedSourceFile(MappedSourceFile&& other) noexcept;
    MappedSourceFile& operator=(MappedSourceFile&& other) noexcept;
    MappedSourceFile(const MappedSourceFile&) = delete;
    MappedSourceFile& operator=(const MappedSourceFile&) = delete;
    ~MappedSourceFile();

    std::span<const std::uint8_t> bytes() const { return {m_data, m_size}; }
    std::string_view text() const { return {reinterpret_cast<const char*>(m_data), m_size}; }
    std::size_t size() const { return m_size; }

private:
    MappedSourceFile(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace quor::dicom
