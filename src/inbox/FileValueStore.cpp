// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/FileValueStore.h"

#include "core/Text.h"
#include "core/Uuid.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace quor::inbox {

namespace {

// A folder someone else owns could hand us a planted value or take ours away.
bool isOwnFolder(const std::filesystem::path& folder)
{
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test even when its
    // target belongs to this user. A missing folder fails as well.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

} // namespace

std::filesystem::path FileValueStore::standardFolder()
{
    return platform::AppPaths::applicationSupportFolder() / "QuorSub";
}

std::filesystem::path FileValueStore::fileOf(const std::string& key) const
{
    std::string name = key;
    // Without slashes the key stays one file name directly inside the folder. "a/b" and "a_b" map
    // to the same file, so keys must differ in more than that.
    for (char& c : name)
        if (c == '/')
            c = '_';
    return m_folder / (name + ".dat");
}

void FileValueStore::read(const std::string& key, ReadDone done)
{
    // Every failure in this method is answered as "nothing stored", never as a CredentialError, so
    // callers can't tell a foreign folder from an absent key.
    if (!isOwnFolder(m_folder))
        return done(std::optional<std::string>());
    std::ifstream in(fileOf(key), std::ios::binary);
    if (!in)
        return done(std::optional<std::string>());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is the normal way out of the read, so only bad() counts as an
    // error. Bytes that are not UTF-8 are treated as no value.
    if (in.bad() || !core::isValidUtf8(text))
        return done(std::optional<std::string>());
    done(text);
}

void FileValueStore::write(const std::string& key, const std::string& value, WriteDone done)
{
    std::error_code error;
    // The error code is not examined because the ownership test that follows also fails when the
    // folder could not be made. The chmod then narrows a folder that already existed with wider
    // rights.
    std::filesystem::create_directories(m_folder, error);
    if (!isOwnFolder(m_folder) || ::chmod(m_folder.c_str(), 0700) != 0) {
        platform::Log::tools().error("Не удалось записать файл учётных данных: папка недоступна");
        return done(false);
    }
    const std::filesystem::path target = fileOf(key);
    // The temporary file sits in the same folder as the target, so the rename stays within one
    // file system and replaces the old value in one step. The random name keeps O_EXCL from
    // meeting a leftover file.
    const std::filesystem::path temporary = m_folder / ("." + core::Uuid::random().toString() + ".tmp");
    // 0600 from the start: the value is never readable by others, not even briefly.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0;
    std::size_t written = 0;
    // One call may write only part of the value: if 6 of 10 bytes go out, the next round starts at
    // offset 6. An interrupted call is repeated; any other result of zero or less ends the loop as
    // a failure. An empty value skips it.
    while (ok && written < value.size()) {
        const ssize_t n = ::write(fd, value.data() + written, value.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    // The bytes are flushed before the rename, so the final name doesn't come to stand for content
    // that never reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // The descriptor is closed even after an earlier failure, and a failing close also stops the
    // rename.
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        // Saved first, since removing the temporary file can overwrite errno.
        const int cause = errno;
        std::filesystem::remove(temporary, error);
        platform::Log::tools().error("Не удалось записать файл учётных данных: " +
                                     platform::privateValue(std::strerror(cause)));
    }
    done(ok);
}

void FileValueStore::remove(const std::string& key, std::function<void()> done)
{
    std::error_code error;
    // The error_code form does not throw on a file system error, and a file that is already gone
    // is no error at all. `done` gives no result, so the caller learns only that the attempt is
    // over.
    std::filesystem::remove(fileOf(key), error);
    if (done)
        done();
}

} // namespace quor::inbox
