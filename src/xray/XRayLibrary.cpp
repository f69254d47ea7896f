// SPDX-License-Identifier: LicenseRef-Quor
#include "xray/XRayLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/JsonStore.h"
#include "xray/XRayRecordCodec.h"

namespace quor::xray {

namespace fs = std::filesystem;

namespace {

std::unexpected<XRayLibraryError> failed(XRayLibraryFailure failure, std::string detail = {})
{
    return std::unexpected(XRayLibraryError{failure, std::move(detail)});
}

std::unexpected<XRayLibraryError> systemFailure(int error)
{
    return failed(XRayLibraryFailure::fileSystem, std::generic_category().message(error));
}

std::unexpected<XRayLibraryError> systemFailure(const std::error_code& error)
{
    return failed(XRayLibraryFailure::fileSystem, error.message());
}

/// Creates `folder` and its missing parents with permissions 0700; an existing
/// directory is fine.
std::expected<void, XRayLibraryError> createPrivateFolders(const fs::path& folder)
{
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path level = folder; !level.empty() && !fs::exists(fs::symlink_status(level, error));
         level = level.parent_path()) {
        missing.push_back(level);
        if (level == level.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return systemFailure(errno);
    }
    if (!fs::is_directory(fs::symlink_status(folder, error)))
        return systemFailure(ENOTDIR);
    return {};
}

std::expected<void, XRayLibraryError> writeAtomically(const fs::path& file, std::string_view bytes)
{
    if (auto written = core::JsonStore::writeAtomically(file, bytes); !written)
        return failed(XRayLibraryFailure::fileSystem, written.error().message());
    return {};
}

std::string_view asText(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// Moves `from` to `to` only when nothing exists at `to`.
int renameWithoutReplacing(const fs::path& from, const fs::path& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

void removeQuietly(const fs::path& item)
{
    std::error_code ignored;
    fs::remove_all(item, ignored);
}

bool itemExists(const fs::path& item)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(item, error));
}

template <typename Record, typename Read>
std::expected<Record, XRayLibraryError> readRecord(const fs::path& folder, std::string_view fileName, Read read)
{
    auto bytes = XRayLibrary::readRegularFile(folder / fileName, maxRecordBytes, XRayLibraryFailure::invalidArchive);
    if (!bytes)
        return std::unexpected(bytes.error());
    return read(asText(*bytes), folder.filename().string());
}

} // namespace

fs::path XRayLibrary::cardFolder(const core::Uuid& patient) const { return m_root / patient.toString(); }

fs::path XRayLibrary::imagesFolder(const core::Uuid& patient) const
{
    return cardFolder(patient) / imagesFolderName;
}

std::expected<std::vector<fs::path>, XRayLibraryError> XRayLibrary::uuidFolders(const fs::path& folder)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return systemFailure(error);
    std::vector<fs::path> folders;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return systemFailure(error);
        const std::string name = it->path().filename().string();
        if (!isRecordFolderName(name))
            continue;
        // symlink_status: a link to a folder is not a folder of ours.
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return systemFailure(error);
        if (fs::is_directory(status))
            folders.push_back(it->path());
    }
    if (error)
        return systemFailure(error);
    return folders;
}

std::expected<std::vector<std::uint8_t>, XRayLibraryError>
XRayLibrary::readRegularFile(const fs::path& file, std::uint64_t limit, XRayLibraryFailure tooLarge)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ELOOP ? failed(XRayLibraryFailure::invalidArchive) : systemFailure(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failed(XRayLibraryFailure::invalidArchive);
    }
    // Read to the end or one byte past the limit, whatever the size said: the file may change.
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 16];
    while (bytes.size() <= limit) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            return systemFailure(error);
        }
        if (count == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    ::close(fd);
    if (bytes.size() > limit)
        return failed(tooLarge);
    return bytes;
}

std::expected<XRayLibrary::PatientList, XRayLibraryError> XRayLibrary::listPatients() const
{
    PatientList list;
    if (!itemExists(m_root))
        return list;
    auto folders = uuidFolders(m_root);
    if (!folders)
        return std::unexpected(folders.error());
    for (const fs::path& folder : *folders) {
        auto patient = readRecord<XRayPatient>(folder, patientFileName, readPatientRecord);
        if (patient) {
            list.patients.push_back(std::move(*patient));
            continue;
        }
        ++list.skipped;
        if (!list.libraryError)
            list.libraryError = patient.error();
    }
    return list;
}

std::expected<void, XRayLibraryError> XRayLibrary::savePatient(const XRayPatient& patient) const
{
    if (!isSavableName(patient.name))
        return failed(XRayLibraryFailure::emptyName);
    const fs::path folder = cardFolder(patient.id);
    if (auto created = createPrivateFolders(folder); !created)
        return created;
    return writeAtomically(folder / patientFileName, encodePatient(patient));
}

std::expected<XRayLibrary::ImageList, XRayLibraryError>
XRayLibrary::loadImages(const core::Uuid& patient, const std::function<bool()>& isCancelled) const
{
    if (!itemExists(cardFolder(patient) / patientFileName))
        return failed(XRayLibraryFailure::missingPatient);
    ImageList list;
    const fs::path images = imagesFolder(patient);
    if (!itemExists(images))
        return list;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(images, error)))
        return failed(XRayLibraryFailure::invalidArchive);
    auto folders = uuidFolders(images);
    if (!folders)
        return std::unexpected(folders.error());
    for (const fs::path& folder : *folders) {
        if (isCancelled && isCancelled())
            return failed(XRayLibraryFailure::cancelled);
        auto entry = readRecord<XRayLibraryEntry>(folder, entryFileName, readEntryRecord);
        if (!entry) {
            ++list.unreadable;
            continue;
        }
        const bool sensor = entry->source == XRayLibraryEntry::Source::pexamor;
        auto source = readRegularFile(folder / sourceFileName(entry->source),
                                      sensor ? sensorSourceByteCount : maxSourceBytes,
                                      XRayLibraryFailure::unreadableImage);
        if (!source || (sensor && source->size() != sensorSourceByteCount)) {
            ++list.unreadable;
            continue;
        }
        list.images.push_back(StoredImage{std::move(*entry), std::move(*source)});
    }
    std::ranges::stable_sort(list.images, {}, [](const StoredImage& image) { return image.entry.date.secondsSince2001; });
    return list;
}

std::expected<void, XRayLibraryError> XRayLibrary::storeImage(const core::Uuid& patient, const XRayLibraryEntry& entry,
                                                              std::span<const std::uint8_t> source) const
{
    if (!itemExists(cardFolder(patient) / patientFileName))
        return failed(XRayLibraryFailure::missingPatient);
    const fs::path images = imagesFolder(patient);
    if (auto created = createPrivateFolders(images); !created)
        return created;
    const fs::path staging = images / stagingFolderName(core::Uuid::random());
    if (::mkdir(staging.c_str(), 0700) != 0)
        return systemFailure(errno);
    // Source first, record second, then one move: the image appears complete or not at all.
    auto stored = writeAtomically(staging / sourceFileName(entry.source), asText(source));
    if (stored)
        stored = writeAtomically(staging / entryFileName, encodeEntry(entry));
    if (stored) {
        if (const int error = renameWithoutReplacing(staging, images / entry.id.toString()))
            stored = systemFailure(error);
    }
    removeQuietly(staging);
    return stored;
}

std::expected<void, XRayLibraryError> XRayLibrary::saveEntry(const core::Uuid& patient,
                                                             const XRayLibraryEntry& entry) const
{
    const fs::path folder = imagesFolder(patient) / entry.id.toString();
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error)))
        return systemFailure(ENOENT);
    return writeAtomically(folder / entryFileName, encodeEntry(entry));
}

std::expected<void, XRayLibraryError> XRayLibrary::deleteImage(const core::Uuid& patient, const core::Uuid& image) const
{
    const fs::path images = imagesFolder(patient);
    const fs::path aside = images / removalFolderName(core::Uuid::random());
    if (const int error = renameWithoutReplacing(images / image.toString(), aside)) {
        if (error == ENOENT)
            return {};
        return systemFailure(error);
    }
    removeQuietly(aside);
    return {};
}

} // namespace quor::xray
