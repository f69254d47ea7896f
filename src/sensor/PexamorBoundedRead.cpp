// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorBoundedRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::sensor {

// Fills one buffer, sized from what fstat reports, until read returns 0 or the buffer holds one
// byte more than the limit; too large a file is no failure here, only a result longer than
// `limit`.
std::expected<std::vector<std::uint8_t>, PexamorReadFailure>
readBoundedRegularFile(const std::filesystem::path& file, std::size_t limit)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::unexpected(PexamorReadFailure{false, errno});
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(PexamorReadFailure{true, 0});
    }
    // Sized by the file, not by the limit: a small model does not cost the whole allowance.
    const auto expected = static_cast<std::size_t>(info.st_size);
    // The spare byte lets the end show without growing: with a limit of 100, a 40-byte file gets
    // 41 bytes and the last read returns 0, while a 500-byte file gets 101 and stops full.
    std::vector<std::uint8_t> bytes(std::min(expected, limit) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > limit)
                break;
            bytes.resize(std::min(bytes.size() * 2, limit + 1)); // the file grew since fstat
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, as close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return std::unexpected(PexamorReadFailure{false, error});
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(filled);
    return bytes;
}

} // namespace quor::sensor
