// SPDX-License-Identifier: LicenseRef-Quor
// A whole file mapped read-only into memory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

namespace quor::archive {

/// A read-only, private mapping of a whole file, so that an archive of many
/// gigabytes is read without a copy and pages are loaded only when touched. An
/// empty file gives an empty span. Move-only; the bytes stay valid while it lives.
/// The file must not shrink while mapped (the import pipeline works on copies the
/// user picked; a file cut short underneath would end the process with SIGBUS).
class MappedFile {
public:
    [[nodiscard]] static std::expected<MappedFile, std::error_code> open(const std::filesystem::path& file);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    MappedFile(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const { return {m_data, m_size}; }

    /// Lets the system drop the loaded pages that lie wholly inside [offset, offset +
    /// length), so that reading a large archive once does not keep it resident. The
    /// bytes stay readable (they are loaded again when touched).
    void release(std::uint64_t offset, std::uint64_t length) const;

private:
    MappedFile(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace quor::archive
