// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/LibarchiveReader.h"

#include <archive.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quor::archive {

namespace {

// Feeds libarchive from a file descriptor through three callbacks. open() checks the file,
// registers the callbacks and lets libarchive identify the format; from then on libarchive pulls
// blocks of up to 256 KiB and moves about by itself. The callbacks share m_position, which counts
// from m_base, and pread takes an explicit offset, so the descriptor's own position plays no part.
// The name scope is separate and changes the locale of the calling thread.
constexpr std::size_t kReadBufferSize = 262'144;

// Null when the system has neither locale; the scope then leaves the thread as it was. With a null
// base, the categories other than LC_CTYPE are those of the C locale.
locale_t utf8Locale()
{
    // Made once and kept for the whole run: uselocale needs it alive on every thread.
    static const locale_t locale = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        if (!made)
            made = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", nullptr);
        return made;
    }();
    return locale;
}

} // namespace

Utf8NameScope::Utf8NameScope()
{
    // uselocale returns the locale in force before, so nested scopes unwind in order. The scope
    // must end on the thread that created it, because the destructor restores the locale of
    // whichever thread runs it.
    if (const locale_t locale = utf8Locale())
        m_previous = ::uselocale(locale);
}

Utf8NameScope::~Utf8NameScope()
{
    if (m_previous)
        ::uselocale(m_previous);
}

std::expected<std::unique_ptr<LibarchiveReader>, std::error_code>
LibarchiveReader::open(const std::filesystem::path& file, Format format, std::uint64_t baseOffset)
{
    std::unique_ptr<LibarchiveReader> reader(new LibarchiveReader());
    reader->m_descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // From here on an early return destroys the reader, whose destructor releases what exists so
    // far: a descriptor of -1 or a null handle is skipped.
    if (reader->m_descriptor < 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    struct stat status {};
    if (::fstat(reader->m_descriptor, &status) != 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    // A directory can also be opened read-only, but sizes and offsets as used below need a regular
    // file.
    if (!S_ISREG(status.st_mode))
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // Clamping keeps the subtraction from wrapping: with a 1000-byte file and an offset of 1200
    // the base is 1000, the size 0, and the first read reports the end.
    reader->m_base = std::min(baseOffset, size);
    reader->m_size = size - reader->m_base;
    reader->m_buffer.resize(kReadBufferSize);

    reader->m_archive = archive_read_new();
    if (!reader->m_archive)
        return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
    if (format == Format::sevenZip) {
        archive_read_support_format_7zip(reader->m_archive);
    } else {
        // RAR 5 is a different format from the older RAR and has its own reader in libarchive, so
        // both are enabled.
        archive_read_support_format_rar(reader->m_archive);
        archive_read_support_format_rar5(reader->m_archive);
    }
    // The callbacks have to be in place before archive_read_open1, which already reads to detect
    // the format. The raw pointer stays valid after the return, since moving the unique_ptr does
    // not move the reader.
    archive_read_set_callback_data(reader->m_archive, reader.get());
    archive_read_set_read_callback(reader->m_archive, &LibarchiveReader::readCallback);
    archive_read_set_seek_callback(reader->m_archive, &LibarchiveReader::seekCallback);
    archive_read_set_skip_callback(reader->m_archive, &LibarchiveReader::skipCallback);
    // A failed open (no such format) is for the caller to map, with the handle's error text.
    reader->m_openStatus = archive_read_open1(reader->m_archive);
    return reader;
}

LibarchiveReader::~LibarchiveReader()
{
    // The handle goes first, while the descriptor and buffer used by its callbacks still exist.
    if (m_archive)
        archive_read_free(m_archive);
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::string LibarchiveReader::errorText() const
{
    const char* text = m_archive ? archive_error_string(m_archive) : nullptr;
    return text ? text : "";
}

long LibarchiveReader::readCallback(struct ::archive*, void* self, const void** buffer)
{
    auto* reader = static_cast<LibarchiveReader*>(self);
    *buffer = reader->m_buffer.data();
    // Zero tells libarchive that the data has ended. The position may lie beyond the size, because
    // seekCallback accepts such targets.
    if (reader->m_position >= reader->m_size)
        return 0;
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(reader->m_buffer.size(), reader->m_size - reader->m_position));
    for (;;) {
        const ssize_t got = ::pread(reader->m_descriptor, reader->m_buffer.data(), wanted,
                                    static_cast<off_t>(reader->m_base + reader->m_position));
        // A signal interrupted the read before any byte arrived, so it is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Set before reporting the error, so that describeRead can tell a failing disk from a
            // damaged archive.
            reader->m_readFailed = true;
            return -1;
        }
        reader->m_position += static_cast<std::uint64_t>(got);
        return got;
    }
}

std::int64_t LibarchiveReader::seekCallback(struct ::archive*, void* self, std::int64_t offset, int whence)
{
    auto* reader = static_cast<LibarchiveReader*>(self);
    // Any whence other than SEEK_CUR and SEEK_END counts from the base. With a size of 1000,
    // SEEK_END and -22 give 978.
    std::int64_t target = offset;
    if (whence == SEEK_CUR)
        target = static_cast<std::int64_t>(reader->m_position) + offset;
    else if (whence == SEEK_END)
        target = static_cast<std::int64_t>(reader->m_size) + offset;
    // The position is left unchanged when the target lies before the base.
    if (target < 0)
        return ARCHIVE_FATAL;
    reader->m_position = static_cast<std::uint64_t>(target);
    return target;
}

std::int64_t LibarchiveReader::skipCallback(struct ::archive*, void* self, std::int64_t request)
{
    auto* reader = static_cast<LibarchiveReader*>(self);
    if (request <= 0)
        return 0;
    // The inner min gives 0 instead of a wrapped value when the position is past the end. With
    // size 1000 and position 900, a request for 300 skips and returns 100.
    const auto remaining = reader->m_size - std::min(reader->m_position, reader->m_size);
    const auto skipped = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), remaining);
    reader->m_position += skipped;
    return static_cast<std::int64_t>(skipped);
}

} // namespace quor::archive
