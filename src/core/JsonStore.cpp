// SPDX-License-Identifier: LicenseRef-Quor
#include "core/JsonStore.h"

#include "core/Uuid.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

namespace quor::core {

namespace fs = std::filesystem;

std::string JsonStoreError::message() const
{
    const std::string name = path.filename().string();
    switch (kind) {
    case Kind::readFailed:
        return "Не удалось прочитать файл «" + name + "». Проверьте доступ к диску.";
    case Kind::writeFailed:
        return "Не удалось сохранить файл «" + name + "». Проверьте свободное место и доступ к диску.";
    case Kind::damaged:
        return "Файл «" + name + "» повреждён, и его резервную копию открыть не удалось.";
    }
    return {};
}

fs::path JsonStore::backupPath(const fs::path& path)
{
    return fs::path(path.string() + ".backup");
}

namespace {

enum class ReadOutcome { ok, missing, failed, tooLarge };

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

ReadOutcome readWholeFile(const fs::path& path, std::uint64_t sizeLimit, std::string& out, std::string& detail)
{
    // O_NONBLOCK: a named pipe at the path must not wait for a writer; the type
    // test below refuses it, a device and a link to either.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        // No file there, or a file where a folder on the way should be: nothing
        // to read, and the write that follows reports what is wrong.
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadOutcome::missing;
        detail = std::strerror(errno);
        return ReadOutcome::failed;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        detail = std::strerror(errno);
        return ReadOutcome::failed;
    }
    if (!S_ISREG(info.st_mode)) {
        detail = "not a regular file";
        return ReadOutcome::failed;
    }
    if (static_cast<std::uint64_t>(info.st_size) > sizeLimit)
        return ReadOutcome::tooLarge;
    // The file may grow while it is read: never take more than the limit.
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(file.fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            detail = std::strerror(errno);
            return ReadOutcome::failed;
        }
        if (count == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(count));
        if (bytes.size() > sizeLimit)
            return ReadOutcome::tooLarge;
    }
    out = std::move(bytes);
    return ReadOutcome::ok;
}

std::optional<nlohmann::json> decode(const std::string& bytes, const JsonStore::Accepts& accepts)
{
    auto value = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || (accepts && !accepts(value)))
        return std::nullopt;
    return value;
}

// Moves an undecodable file aside as "<name>.damaged-<unix seconds>" (with a
// counter when that name is taken). Returns the new path, or nothing.
std::optional<fs::path> setAsideDamaged(const fs::path& path)
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string base = path.string() + ".damaged-" + std::to_string(seconds);
    fs::path target = base;
    std::error_code ec;
    for (int attempt = 1; fs::exists(target, ec) && attempt < 1000; ++attempt)
        target = base + "-" + std::to_string(attempt);
    fs::rename(path, target, ec);
    if (ec)
        return std::nullopt;
    return target;
}

bool syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string temporaryPrefix(const fs::path& path)
{
    return "." + path.filename().string() + ".tmp-";
}

// Removes the temporary files of `path` that no writer holds: those of writers
// that were killed before their rename. A live writer keeps its file locked.
void removeOrphanedTemporaries(const fs::path& path)
{
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string prefix = temporaryPrefix(path);
    std::error_code ec;
    std::vector<fs::path> candidates;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().starts_with(prefix))
            candidates.push_back(it->path());
    }
    for (const fs::path& candidate : candidates) {
        const Descriptor file{::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
        if (file.fd >= 0 && ::flock(file.fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(candidate.c_str());
    }
}

// Creates and locks a fresh temporary file for `path`; -1 with errno on failure.
// A cleaner may remove the file between its creation and our lock: then it is
// made again under a new name.
int createLockedTemporary(const fs::path& path, fs::path& temporary)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        temporary = path.parent_path() / (temporaryPrefix(path) + Uuid::random().toString());
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1;
        struct stat info {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::expected<void, JsonStoreError> JsonStore::writeAtomically(const fs::path& path, std::string_view bytes)
{
    auto fail = [&](std::string detail) {
        return std::unexpected(JsonStoreError{JsonStoreError::Kind::writeFailed, path, std::move(detail)});
    };
    std::error_code ec;
    const fs::path folder = path.parent_path();
    if (!folder.empty())
        fs::create_directories(folder, ec);
    if (ec)
        return fail(ec.message());

    removeOrphanedTemporaries(path);
    fs::path temporary;
    const int fd = createLockedTemporary(path, temporary);
    if (fd < 0)
        return fail(std::strerror(errno));
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const int writeErrno = errno;
        fs::remove(temporary, ec);
        ::close(fd);
        return fail(std::strerror(writeErrno));
    }
    // The lock is held until the rename: closed first, the flushed temporary would look
    // abandoned to another writer of the same file, whose clean-up could remove it
    // before our rename (a false failure, now and then, with two writers).
    fs::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        ::close(fd);
        return fail(ec.message());
    }
    // Flushed and in place: a late close error cannot lose the content any more.
    ::close(fd);
    syncFolder(folder);
    return {};
}

std::expected<std::optional<std::string>, JsonStoreError> JsonStore::readFile(const fs::path& path,
                                                                               std::uint64_t sizeLimit)
{
    std::string bytes;
    std::string detail;
    switch (readWholeFile(path, sizeLimit, bytes, detail)) {
    case ReadOutcome::missing:
        return std::optional<std::string>{};
    case ReadOutcome::failed:
        return std::unexpected(JsonStoreError{JsonStoreError::Kind::readFailed, path, detail});
    case ReadOutcome::tooLarge:
        return std::unexpected(JsonStoreError{JsonStoreError::Kind::damaged, path, "larger than the store's limit"});
    case ReadOutcome::ok:
        break;
    }
    return bytes;
}

std::expected<std::optional<JsonLoadResult>, JsonStoreError> JsonStore::load(const fs::path& path, std::uint64_t sizeLimit,
                                                                                   const Accepts& accepts)
{
    std::string bytes;
    std::string detail;
    const ReadOutcome outcome = readWholeFile(path, sizeLimit, bytes, detail);
    switch (outcome) {
    case ReadOutcome::missing:
        return std::optional<JsonLoadResult>{};
    case ReadOutcome::failed:
        return std::unexpected(JsonStoreError{JsonStoreError::Kind::readFailed, path, detail});
    case ReadOutcome::ok:
    case ReadOutcome::tooLarge:
        break;
    }
    if (outcome == ReadOutcome::ok) {
        if (auto value = decode(bytes, accepts))
            return JsonLoadResult{std::move(*value), false, std::nullopt};
    }

    JsonLoadResult result;
    result.restoredFromBackup = true;
    result.damagedCopy = setAsideDamaged(path);
    std::string backupBytes;
    if (readWholeFile(backupPath(path), sizeLimit, backupBytes, detail) == ReadOutcome::ok) {
        if (auto value = decode(backupBytes, accepts)) {
            // Put the backup back in the file's place so the next load finds it;
            // a failure leaves the backup for the next load to open again.
            if (result.damagedCopy)
                (void)writeAtomically(path, backupBytes);
            result.value = std::move(*value);
            return result;
        }
    }
    return std::unexpected(JsonStoreError{JsonStoreError::Kind::damaged, path, "no usable backup"});
}

std::expected<void, JsonStoreError> JsonStore::save(const fs::path& path, const nlohmann::json& value,
                                                    std::uint64_t sizeLimit, const Accepts& accepts)
{
    // Never write what the next load would refuse: a value the store does not accept,
    // or one too large for its limit (written without indentation when that fits).
    if (accepts && !accepts(value))
        return std::unexpected(JsonStoreError{JsonStoreError::Kind::writeFailed, path, "not accepted by the store"});
    // Text from outside (a file name, a DICOM string) that is not UTF-8 is written with
    // U+FFFD in its place: the strict default would throw out of the save.
    constexpr auto replace = nlohmann::json::error_handler_t::replace;
    std::string bytes = value.dump(2, ' ', false, replace) + "\n";
    if (bytes.size() > sizeLimit)
        bytes = value.dump(-1, ' ', false, replace) + "\n";
    if (bytes.size() > sizeLimit)
        return std::unexpected(JsonStoreError{JsonStoreError::Kind::writeFailed, path, "larger than the store's limit"});
    std::string current;
    std::string detail;
    switch (readWholeFile(path, sizeLimit, current, detail)) {
    case ReadOutcome::failed:
        // A file we cannot read is never replaced: its content would be lost.
        return std::unexpected(JsonStoreError{JsonStoreError::Kind::readFailed, path, detail});
    case ReadOutcome::ok:
        if (decode(current, accepts)) {
            if (auto copied = writeAtomically(backupPath(path), current); !copied)
                return std::unexpected(JsonStoreError{JsonStoreError::Kind::writeFailed, path, copied.error().detail});
            break;
        }
        [[fallthrough]];
    case ReadOutcome::tooLarge:
        if (!setAsideDamaged(path))
            return std::unexpected(JsonStoreError{JsonStoreError::Kind::writeFailed, path, "cannot set aside"});
        break;
    case ReadOutcome::missing:
        break;
    }
    // nlohmann::json keeps object keys sorted, so dump() writes them in order.
    return writeAtomically(path, bytes);
}

} // namespace quor::core
