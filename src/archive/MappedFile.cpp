// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace quor::archive {

// Maps a file once and hands the mapping from owner to owner until the last one unmaps it. open()
// closes the descriptor on every path, because a mapping outlives it. A null m_data stands for
// both an empty file and a moved-from object, and release() and the destructor do nothing then.
std::expected<MappedFile, std::error_code> MappedFile::open(const std::filesystem::path& file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = S_ISREG(status.st_mode) ? errno : EINVAL;
        ::close(descriptor);
        return std::unexpected(std::error_code(error, std::generic_category()));
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    // mmap rejects a length of zero.
    if (size == 0) {
        ::close(descriptor);
        return MappedFile(nullptr, 0);
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    // Saved at once, since close may overwrite errno.
    const int error = errno;
    ::close(descriptor);
    if (data == MAP_FAILED)
        return std::unexpected(std::error_code(error, std::generic_category()));
    return MappedFile(static_cast<const std::uint8_t*>(data), size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

void MappedFile::release(std::uint64_t offset, std::uint64_t length) const
{
    if (!m_data || offset >= m_size)
        return;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // Limiting length first keeps offset + length from overflowing.
    const std::uint64_t end = std::min<std::uint64_t>(m_size, offset + std::min(length, m_size - offset));
    const std::uint64_t first = (offset + page - 1) / page * page;
    // Partly covered pages are kept, except the file's last page, which holds nothing beyond the
    // end. With 4096-byte pages and a 10000-byte file, release(100, 9900) drops 4096 to 12288,
    // while release(100, 8000) drops nothing.
    const std::uint64_t last = end == m_size ? (end + page - 1) / page * page : end / page * page;
    if (last > first)
        ::madvise(const_cast<std::uint8_t*>(m_data) + first, static_cast<std::size_t>(last - first), MADV_DONTNEED);
}

MappedFile::~MappedFile()
{
    if (m_data)
        ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
}

} // namespace quor::archive
