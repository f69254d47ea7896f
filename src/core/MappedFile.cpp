// SPDX-License-Identifier: LicenseRef-Quor
#include "core/MappedFile.h"

#include "core/MappingGuard.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::core {

namespace {

// Opens regular files and hands their bytes out either as a guarded memory mapping or as a buffer
// filled by reading. open and readWhole both start with openRegular, which checks the opened
// descriptor, and a FileDescriptor then closes it on every way out. open registers the mapping
// with MappingGuard and falls back to readWhole when no slot is free. The slot number then decides
// what the destructor, intact and release do: a negative one means that nothing is mapped.
std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor number a second time, by when it may belong to
    // another file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens a regular file for reading and returns its size; a larger file than
// `maxBytes` is refused by the size of the opened file, before anything is read.
std::expected<std::size_t, std::error_code> openRegular(const std::filesystem::path& path, int& fdOut,
                                                        std::uint64_t maxBytes)
{
    // O_NONBLOCK: opening a named pipe must not wait for a writer; the type check
    // below refuses it. Regular files ignore the flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::unexpected(lastError());
    // Handed out before the checks below, so the caller owns and closes the descriptor even when
    // one of them fails.
    fdOut = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::unexpected(lastError());
    if (S_ISDIR(info.st_mode))
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    // Tested before the cast below, which would turn a negative size into a huge unsigned one.
    if (info.st_size < 0)
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return std::unexpected(std::make_error_code(std::errc::file_too_large));
    return static_cast<std::size_t>(info.st_size);
}

} // namespace

MappedFile::MappedFile(std::filesystem::path path, const std::uint8_t* data, std::size_t size, int guardSlot,
                       ByteBuffer copied)
    : m_path(std::move(path)), m_data(data), m_size(size), m_guardSlot(guardSlot), m_copied(std::move(copied))
{
}

MappedFile::~MappedFile()
{
    // An empty file or one read into m_copied has no mapping to undo.
    if (m_guardSlot < 0)
        return;
    // The watch ends first: once unmapped, the addresses can be reused by another mapping, and a
    // fault there would be answered with zeros by this stale slot.
    MappingGuard::unwatch(m_guardSlot);
    ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
}

std::expected<std::shared_ptr<const MappedFile>, std::error_code> MappedFile::open(const std::filesystem::path& path,
                                                                                  std::uint64_t maxBytes)
{
    int rawFd = -1;
    auto size = openRegular(path, rawFd, maxBytes);
    // Takes the descriptor before the result is tested, so failed checks close it too; -1, left
    // when the open itself failed, is ignored.
    const FileDescriptor fd(rawFd);
    if (!size)
        return std::unexpected(size.error());
    // mmap refuses a length of zero, so an empty file gets a null pointer and no slot.
    if (*size == 0)
        return std::shared_ptr<const MappedFile>(new MappedFile(path, nullptr, 0, -1, {}));
    // The mapping outlives the descriptor, which closes when this function returns.
    void* address = ::mmap(nullptr, *size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (address == MAP_FAILED)
        return std::unexpected(lastError());
    const int slot = MappingGuard::watch(address, *size);
    if (slot < 0) {
        // No guard is free: an unguarded mapping could end the process, so the
        // file is read instead.
        ::munmap(address, *size);
        // Opens the path again, so the checks and the size are taken afresh.
        auto copied = readWhole(path, maxBytes);
        if (!copied)
            return std::unexpected(copied.error());
        // Pointer and length are taken before the buffer is moved into the object, where m_copied
        // keeps the bytes alive.
        const std::uint8_t* data = copied->data();
        const std::size_t length = copied->size();
        return std::shared_ptr<const MappedFile>(new MappedFile(path, data, length, -1, std::move(*copied)));
    }
    ::madvise(address, *size, MADV_SEQUENTIAL);
    return std::shared_ptr<const MappedFile>(
        new MappedFile(path, static_cast<const std::uint8_t*>(address), *size, slot, {}));
}

// Without a mapping the slot is -1, for which faulted returns false, so read and empty files count
// as intact.
bool MappedFile::intact() const
{
    return !MappingGuard::faulted(m_guardSlot);
}

std::error_code MappedFile::shrunkError()
{
    return std::make_error_code(std::errc::io_error);
}

std::expected<ByteBuffer, std::error_code> MappedFile::map(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    auto file = open(path, maxBytes);
    if (!file)
        return std::unexpected(file.error());
    // The local pointer ends here; the buffer's share of the ownership keeps the mapping.
    return (*file)->bytes();
}

std::expected<ByteBuffer, std::error_code> MappedFile::readWhole(const std::filesystem::path& path,
                                                                 std::uint64_t maxBytes)
{
    int rawFd = -1;
    auto size = openRegular(path, rawFd, maxBytes);
    const FileDescriptor fd(rawFd);
    if (!size)
        return std::unexpected(size.error());
    if (*size == 0)
        return ByteBuffer{};
    // The bytes are not zeroed first: read() fills them.
    std::shared_ptr<std::uint8_t[]> storage = ByteBuffer::freshBytes(*size);
    std::size_t filled = 0;
    // One read may deliver less than asked, so it goes on until the size is reached. Bytes added
    // to the file later are left out, and an early end shortens the view: 1000 bytes expected and
    // 600 found give a buffer of 600.
    while (filled < *size) {
        const ssize_t count = ::read(fd.get(), storage.get() + filled, *size - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::unexpected(lastError());
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    // Built before storage is moved from in the next statement.
    const std::span<const std::uint8_t> view(storage.get(), filled);
    return ByteBuffer::withOwner(std::move(storage), view);
}

// shared_from_this needs an owning shared_ptr, which open gives each object it makes.
ByteBuffer MappedFile::bytes() const
{
    return ByteBuffer::withOwner(shared_from_this(), {m_data, m_size});
}

void MappedFile::release(std::uint64_t offset, std::uint64_t length) const
{
    // Bytes in owned memory must not get this far: MADV_DONTNEED would replace private anonymous
    // pages with zeros, not reload them from a file.
    if (m_guardSlot < 0 || offset >= m_size)
        return;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // Capping the length by what is left keeps the sum from overflowing, even for a length of
    // UINT64_MAX.
    const std::uint64_t end = offset + std::min(length, m_size - offset);
    // Rounds the start up and, below, the end down, so pages shared with neighbouring bytes stay
    // loaded. With 4096-byte pages and a size of 10000, release(100, 9000) ends at 9100 and drops
    // 4096 to 8192; release(100, 9900) reaches the end and drops up to 12288.
    const std::uint64_t first = (offset + page - 1) / page * page;
    // The mapping's last page may be partial; it belongs wholly to the range when the range reaches the end.
    const std::uint64_t last = end == m_size ? (end + page - 1) / page * page : end / page * page;
    // A range inside one page gives last below or equal to first, and the unsigned difference must
    // not wrap.
    if (last > first)
        ::madvise(const_cast<std::uint8_t*>(m_data) + first, static_cast<std::size_t>(last - first), MADV_DONTNEED);
}

} // namespace quor::core
