// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SafeDestination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <utility>

namespace quor::archive {

namespace {

// Writes files below one open folder by walking each relative path from a descriptor, one
// component at a time, without following links. Bytes first go to a uniquely named temporary file,
// which is renamed to its final name once it has been closed successfully. Descriptors are handed
// from the path walk to the pending file, which closes them and removes whatever was not
// committed. Since `errno` is overwritten by later calls, this helper has to run before any
// cleanup.
std::error_code lastError()
{
    return {errno, std::generic_category()};
}

std::string uniqueSuffix()
{
    // The process id separates processes and the counter separates calls within one. The counter
    // is atomic and the generator is per thread because unplaced files may be started from several
    // threads at once.
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-"
        + std::to_string(random() & 0xFFFFFFu);
}

// A component the system would read differently from the way it was tested: ".."
// climbs out, and a NUL ends the C string early (".." + NUL + "x" becomes "..").
bool isForbiddenComponent(std::string_view component)
{
    return component == ".." || component.find('\0') != std::string_view::npos;
}

} // namespace

PendingFile::PendingFile(int folder, int file, std::string temporaryName, std::string finalName)
    : m_folder(folder), m_file(file), m_temporaryName(std::move(temporaryName)), m_finalName(std::move(finalName))
{
}

// The source is left with -1 in both descriptors, so its destructor neither closes them a second
// time nor removes the temporary file.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : m_folder(std::exchange(other.m_folder, -1)), m_file(std::exchange(other.m_file, -1)),
      m_temporaryName(std::move(other.m_temporaryName)), m_finalName(std::move(other.m_finalName))
{
}

PendingFile::~PendingFile()
{
    discard();
}

void PendingFile::discard()
{
    // The temporary file is removed through `m_folder`, so this must come before that descriptor
    // is closed. After a commit `m_file` is already -1 and only the folder is closed; a second
    // call does nothing.
    if (m_file >= 0) {
        ::close(m_file);
        ::unlinkat(m_folder, m_temporaryName.c_str(), 0);
        m_file = -1;
    }
    if (m_folder >= 0) {
        ::close(m_folder);
        m_folder = -1;
    }
}

std::expected<void, std::error_code> PendingFile::write(std::span<const std::uint8_t> bytes)
{
    // The system may take fewer bytes than offered: if 4 of 10 are accepted, the next round offers
    // the other 6.
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_file, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(lastError());
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::error_code> PendingFile::commit()
{
    return commitTo(m_folder, m_finalName);
}

std::expected<void, std::error_code> PendingFile::commitTo(int folder, const std::string& name)
{
    // The descriptor is given up before closing, so `discard` cannot close the number again after
    // it may have been reused.
    const int file = std::exchange(m_file, -1);
    // Closing can report a delayed write error, so the file gets its final name only when this
    // succeeds.
    if (::close(file) != 0) {
        const auto error = lastError();
        ::unlinkat(m_folder, m_temporaryName.c_str(), 0);
        return std::unexpected(error);
    }
    // The rename replaces an existing name in one step. If that name is a symbolic link, the link
    // itself is replaced and its target stays untouched.
    if (::renameat(m_folder, m_temporaryName.c_str(), folder, name.c_str()) != 0) {
        const auto error = lastError();
        ::unlinkat(m_folder, m_temporaryName.c_str(), 0);
        return std::unexpected(error);
    }
    return {};
}

SafeDestination::SafeDestination(std::filesystem::path folder, int descriptor)
    : m_folder(std::move(folder)), m_descriptor(descriptor)
{
}

SafeDestination::SafeDestination(SafeDestination&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

SafeDestination::~SafeDestination()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::expected<SafeDestination, std::error_code> SafeDestination::open(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return std::unexpected(error);
    // Later paths are resolved from this descriptor, so renaming the folder afterwards does not
    // redirect them. A link is accepted for the destination itself; O_NOFOLLOW applies to the
    // components below it.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return std::unexpected(lastError());
    return SafeDestination(folder, descriptor);
}

std::expected<int, std::error_code> SafeDestination::openFolder(std::string_view relativeFolder) const
{
    // Starts from a duplicate, so the loop can close each folder it leaves without losing
    // `m_descriptor`, and the caller owns the result even for an empty path.
    int current = ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
    if (current < 0)
        return std::unexpected(lastError());
    std::size_t start = 0;
    while (start < relativeFolder.size()) {
        std::size_t end = relativeFolder.find('/', start);
        if (end == std::string_view::npos)
            end = relativeFolder.size();
        const std::string component(relativeFolder.substr(start, end - start));
        start = end + 1;
        // Empty and "." components are skipped, so "a//./b" walks a, then b, and a leading slash
        // still starts at the destination.
        if (component.empty() || component == ".")
            continue;
        if (isForbiddenComponent(component)) {
            ::close(current);
            return std::unexpected(std::make_error_code(std::errc::permission_denied));
        }
        // EEXIST may also mean a file or a link of that name; the open below refuses both, since
        // it demands a real folder.
        if (::mkdirat(current, component.c_str(), 0755) != 0 && errno != EEXIST) {
            const auto error = lastError();
            ::close(current);
            return std::unexpected(error);
        }
        const int next = ::openat(current, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Taken before the close, which could change `errno`; it is meaningful only when `next` is
        // negative.
        const auto error = lastError();
        ::close(current);
        if (next < 0)
            return std::unexpected(error);
        current = next;
    }
    return current;
}

std::expected<void, std::error_code> SafeDestination::createDirectories(std::string_view relativePath) const
{
    auto folder = openFolder(relativePath);
    if (!folder)
        return std::unexpected(folder.error());
    ::close(*folder);
    return {};
}

std::expected<std::pair<int, std::string>, std::error_code>
SafeDestination::openParent(std::string_view relativePath) const
{
    // "a/b.txt" splits into "a" and "b.txt", while "b.txt" has an empty parent, the destination
    // itself. "a/" leaves an empty last component and is refused before any folder is created.
    const std::size_t slash = relativePath.rfind('/');
    const std::string_view parent = slash == std::string_view::npos ? std::string_view{} : relativePath.substr(0, slash);
    std::string leaf(slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1));
    if (leaf.empty() || leaf == "." || isForbiddenComponent(leaf))
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    auto folder = openFolder(parent);
    if (!folder)
        return std::unexpected(folder.error());
    return std::pair{*folder, std::move(leaf)};
}

// Takes ownership of `folder` in every case: the pending file receives it on success, and each
// failure closes it.
std::expected<PendingFile, std::error_code> SafeDestination::startFile(int folder, std::string finalName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = ".quor-part-" + uniqueSuffix();
        // O_EXCL makes the open fail if the name exists in any form, so an existing file is never
        // written into; only that failure is worth another name.
        const int file = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file >= 0)
            return PendingFile(folder, file, std::move(temporary), std::move(finalName));
        if (errno != EEXIST) {
            const auto error = lastError();
            ::close(folder);
            return std::unexpected(error);
        }
    }
    ::close(folder);
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::expected<PendingFile, std::error_code> SafeDestination::beginFile(std::string_view relativePath) const
{
    auto parent = openParent(relativePath);
    if (!parent)
        return std::unexpected(parent.error());
    return startFile(parent->first, std::move(parent->second));
}

std::expected<PendingFile, std::error_code> SafeDestination::beginUnplacedFile() const
{
    // The pending file closes its folder, so it gets a duplicate and `m_descriptor` stays open.
    const int folder = ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
    if (folder < 0)
        return std::unexpected(lastError());
    return startFile(folder, {});
}

std::expected<void, std::error_code> SafeDestination::prepareParent(std::string_view relativePath) const
{
    auto parent = openParent(relativePath);
    if (!parent)
        return std::unexpected(parent.error());
    ::close(parent->first);
    return {};
}

std::expected<void, std::error_code> SafeDestination::place(PendingFile& file, std::string_view relativePath) const
{
    auto parent = openParent(relativePath);
    // The file is removed at once here, whereas a failure inside `commitTo` removes it there.
    if (!parent) {
        file.discard();
        return std::unexpected(parent.error());
    }
    // The source is found through the file's own folder and the target through the new parent, so
    // the two may differ.
    auto placed = file.commitTo(parent->first, parent->second);
    ::close(parent->first);
    return placed;
}

std::expected<void, std::error_code> SafeDestination::writeFile(std::string_view relativePath,
                                                                std::span<const std::uint8_t> bytes) const
{
    auto file = beginFile(relativePath);
    if (!file)
        return std::unexpected(file.error());
    // Returning here destroys the pending file, which removes the partly written temporary.
    if (auto written = file->write(bytes); !written)
        return written;
    return file->commit();
}

} // namespace quor::archive
