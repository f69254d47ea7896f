// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/MappedSourceFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quor::dicom {

// Opens the path, checks that it is a regular file, maps it and closes the descriptor, so the
// object owns just the mapping. Moves hand that mapping over and leave the source empty, which
// makes one `munmap` per mapping.
std::expected<MappedSourceFile, std::error_code> MappedSourceFile::open(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, because `close` may overwrite errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(std::error_code(error, std::generic_category()));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(std::error_code(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, std::generic_category()));
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // `mmap` rejects a zero length, so an empty file becomes a valid object with a null pointer
    // and size 0.
    if (size == 0) {
        ::close(fd);
        return MappedSourceFile(nullptr, 0);
    }
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping outlives the descriptor, so closing here is fine on both outcomes.
    const int mapError = errno;
    ::close(fd);
    if (address == MAP_FAILED)
        return std::unexpected(std::error_code(mapError, std::generic_category()));
    return MappedSourceFile(static_cast<const std::uint8_t*>(address), size);
}

MappedSourceFile::MappedSourceFile(MappedSourceFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

MappedSourceFile& MappedSourceFile::operator=(MappedSourceFile&& other) noexcept
{
    // Without this test a self-move would unmap the bytes it is about to keep.
    if (this != &other) {
        if (m_data)
            ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

MappedSourceFile::~MappedSourceFile()
{
    if (m_data)
        ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
}

} // namespace quor::dicom
