// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/NativePixelReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::dicom {

namespace {

// Gives out pixel bytes from memory or, through `readStoredInto`, from the file they were left in.
// Before reading, the file's size and modification time must equal those recorded in
// `storedPixelData`, since the recorded offset means nothing in a changed file.
constexpr const char* changedSinceOpened = "файл изменился после открытия исследования";

// Closes the descriptor on each return after a successful open.
struct PixelFileCloser {
    int fd;
    ~PixelFileCloser() { ::close(fd); }
};

std::int64_t modifiedNanoseconds(const struct stat& status)
{
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

} // namespace

std::expected<std::span<const std::uint8_t>, DicomError> NativePixelReader::read(const DicomFile& file)
{
    if (!file.storedPixelData())
        return file.pixelData().bytes();
    // Shrinking or refilling keeps the vector's capacity, but growth may reallocate, so spans from
    // an earlier `read` must not be used.
    m_buffer.resize(file.storedPixelData()->length);
    auto read = readStoredInto(file, m_buffer);
    if (!read)
        return std::unexpected(std::move(read.error()));
    return std::span<const std::uint8_t>(m_buffer);
}

std::expected<void, DicomError> NativePixelReader::readStoredInto(const DicomFile& file, std::span<std::uint8_t> into)
{
    // The caller must have checked that `storedPixelData` is present; it is dereferenced untested.
    const StoredPixelData& stored = *file.storedPixelData();
    if (into.size() > stored.length)
        return std::unexpected(DicomError::readFailed(file.url(), std::string(changedSinceOpened)));
    const int fd = ::open(file.url().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(DicomError::readFailed(file.url(), std::error_code(errno, std::generic_category())));
    const PixelFileCloser closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::unexpected(DicomError::readFailed(file.url(), std::error_code(errno, std::generic_category())));
    if (static_cast<std::uint64_t>(status.st_size) != stored.fileSize ||
        modifiedNanoseconds(status) != stored.modifiedNanoseconds)
        return std::unexpected(DicomError::readFailed(file.url(), std::string(changedSinceOpened)));

    std::size_t done = 0;
    while (done < into.size()) {
        // `pread` may deliver less than asked, so each round continues at `offset + done`: with
        // 300 of 1000 bytes read, the next asks for 700.
        const ssize_t count =
            ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(stored.offset + done));
        // A signal interrupted the call before any byte arrived; try again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::unexpected(DicomError::readFailed(file.url(), std::error_code(errno, std::generic_category())));
        // End of file before the buffer is full: the file shrank after the check above. Without
        // this exit the loop would never end.
        if (count == 0)
            return std::unexpected(DicomError::readFailed(file.url(), std::string(changedSinceOpened)));
        done += static_cast<std::size_t>(count);
    }
    return {};
}

} // namespace quor::dicom
