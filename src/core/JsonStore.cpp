// SPDX-License-Identifier: LicenseRef-Quor
#include "core/JsonStore.h"

#include "core/Uuid.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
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

enum class ReadOutcome { ok, missing, failed };

ReadOutcome readWholeFile(const fs::path& path, std::string& out, std::string& detail)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
        return ec ? ReadOutcome::failed : ReadOutcome::missing;
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        detail = std::strerror(errno);
        return ReadOutcome::failed;
    }
    std::ostringstream buffer;
    buffer << stream.rdbuf();
    if (stream.bad()) {
        detail = "read error";
        return ReadOutcome::failed;
    }
    out = std::move(buffer).str();
    return ReadOutcome::ok;
}

std::optional<nlohmann::json> decode(const std::string& bytes)
{
    auto value = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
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

    const fs::path temporary = folder / ("." + path.filename().string() + ".tmp-" + Uuid::random().toString());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(std::strerror(errno));
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        fs::remove(temporary, ec);
        return fail(std::strerror(written ? errno : writeErrno));
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return fail(ec.message());
    }
    syncFolder(folder);
    return {};
}

std::expected<std::optional<JsonLoadResult>, JsonStoreError> JsonStore::load(const fs::path& path)
{
    std::string bytes;
    std::string detail;
    switch (readWholeFile(path, bytes, detail)) {
    case ReadOutcome::missing:
        return std::optional<JsonLoadResult>{};
    case ReadOutcome::failed:
        return std::unexpected(JsonStoreError{JsonStoreError::Kind::readFailed, path, detail});
    case ReadOutcome::ok:
        break;
    }
    if (auto value = decode(bytes))
        return JsonLoadResult{std::move(*value), false, std::nullopt};

    JsonLoadResult result;
    result.restoredFromBackup = true;
    result.damagedCopy = setAsideDamaged(path);
    std::string backupBytes;
    if (readWholeFile(backupPath(path), backupBytes, detail) == ReadOutcome::ok) {
        if (auto value = decode(backupBytes)) {
            result.value = std::move(*value);
            return result;
        }
    }
    return std::unexpected(JsonStoreError{JsonStoreError::Kind::damaged, path, "no usable backup"});
}

std::expected<void, JsonStoreError> JsonStore::save(const fs::path& path, const nlohmann::json& value)
{
    std::string current;
    std::string detail;
    switch (readWholeFile(path, current, detail)) {
    case ReadOutcome::failed:
        // A file we cannot read is never replaced: its content would be lost.
        return std::unexpected(JsonStoreError{JsonStoreError::Kind::readFailed, path, detail});
    case ReadOutcome::ok:
        if (decode(current)) {
            if (auto copied = writeAtomically(backupPath(path), current); !copied)
                return std::unexpected(JsonStoreError{JsonStoreError::Kind::writeFailed, path, copied.error().detail});
        } else if (!setAsideDamaged(path)) {
            return std::unexpected(JsonStoreError{JsonStoreError::Kind::writeFailed, path, "cannot set aside"});
        }
        break;
    case ReadOutcome::missing:
        break;
    }
    // nlohmann::json keeps object keys sorted, so dump() writes them in order.
    return writeAtomically(path, value.dump(2) + "\n");
}

} // namespace quor::core
