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
#include "platform/ExportFile.h"
#include "xray/XRayRecordCodec.h"
#include "xray/XRayStagingFolder.h"

namespace quor::xray {

namespace fs = std::filesystem;

namespace {

std::unexpected<XRayLibraryError> failed(XRayLibraryFailure failure, std::string detail = {})
{
    return std::unexpected(XRayLibraryError{failure, std::move(detail)});
}

std::unexpected<XRayLibraryError> systemFailure(int error)
{
    return std::unexpected(fileSystemError(std::error_code(error, std::generic_category())));
}

std::unexpected<XRayLibraryError> systemFailure(const std::error_code& error)
{
    return std::unexpected(fileSystemError(error));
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

/// Creates `file` new (never through a link, never over an existing item) with `bytes`.
std::expected<void, XRayLibraryError> writeNewFile(const fs::path& file, std::span<const std::uint8_t> bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return systemFailure(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = count < 0 ? errno : EIO;
            ::close(fd);
            return systemFailure(error);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::close(fd) != 0)
        return systemFailure(errno);
    return {};
}

std::expected<void, XRayLibraryError> makeFolder(const fs::path& folder, mode_t mode)
{
    if (::mkdir(folder.c_str(), mode) != 0)
        return systemFailure(errno);
    return {};
}

/// An "images" item of a card: absent (false), a real folder (true), or anything else (invalid).
std::expected<bool, XRayLibraryError> imagesFolderState(const fs::path& images)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(images, error);
    if (!fs::exists(status))
        return false;
    if (!fs::is_directory(status))
        return failed(XRayLibraryFailure::invalidArchive);
    return true;
}

/// A failure to read the copied item counts against the item, never against the
/// destination: only write failures stay `fileSystem`, so a backup can tell a bad
/// card (left out) from a destination it cannot write (the end of the backup).
XRayLibraryError asReadFailure(XRayLibraryError error)
{
    if (error.failure == XRayLibraryFailure::fileSystem)
        error.failure = XRayLibraryFailure::invalidArchive;
    return error;
}

/// A source a load can open: not empty, and a sensor frame exactly its size.
bool isPlausibleSource(XRayLibraryEntry::Source kind, std::size_t size)
{
    return kind == XRayLibraryEntry::Source::pexamor ? size == sensorSourceByteCount : size > 0;
}

/// Copies one image folder after testing it: the record must name the folder, the
/// source must be a bounded regular file (not empty, a sensor frame exactly its
/// size). The source is copied first, the record byte for byte second.
std::expected<void, XRayLibraryError> copyImageFolder(const fs::path& from, const fs::path& to)
{
    auto record =
        XRayLibrary::readRegularFile(from / entryFileName, maxRecordBytes, XRayLibraryFailure::invalidArchive);
    if (!record)
        return std::unexpected(asReadFailure(record.error()));
    auto entry = readEntryRecord(asText(*record), from.filename().string());
    if (!entry)
        return std::unexpected(entry.error());
    const bool sensor = entry->source == XRayLibraryEntry::Source::pexamor;
    const std::string_view sourceName = sourceFileName(entry->source);
    auto source = XRayLibrary::readRegularFile(from / sourceName, sensor ? sensorSourceByteCount : maxSourceBytes,
                                               XRayLibraryFailure::unreadableImage);
    if (!source)
        return std::unexpected(asReadFailure(source.error()));
    if (!isPlausibleSource(entry->source, source->size()))
        return failed(XRayLibraryFailure::unreadableImage);
    if (auto made = makeFolder(to, 0777); !made)
        return made;
    if (auto copied = writeNewFile(to / sourceName, *source); !copied)
        return copied;
    return writeNewFile(to / entryFileName, *record);
}

/// How a card copy treats an image it cannot read: with a count it is left out and
/// counted (a backup, a restore), without one the copy stops.
struct ImageSkips {
    int* count = nullptr;
};

/// Copies one card folder after testing it: "patient.json" decoded and encoded
/// again, then every image folder. Returns the number of images copied.
std::expected<int, XRayLibraryError> copyPatientFolder(const fs::path& from, const fs::path& to, ImageSkips skips)
{
    auto patient = readRecord<XRayPatient>(from, patientFileName, readPatientRecord);
    if (!patient)
        return std::unexpected(asReadFailure(patient.error()));
    auto hasImages = imagesFolderState(from / imagesFolderName);
    if (!hasImages)
        return std::unexpected(hasImages.error());
    if (auto made = makeFolder(to, 0700); !made)
        return std::unexpected(made.error());
    if (auto written = writeAtomically(to / patientFileName, encodePatient(*patient)); !written)
        return std::unexpected(written.error());
    if (!*hasImages)
        return 0;
    auto folders = XRayLibrary::uuidFolders(from / imagesFolderName);
    if (!folders)
        return std::unexpected(asReadFailure(folders.error()));
    if (auto made = makeFolder(to / imagesFolderName, 0777); !made)
        return std::unexpected(made.error());
    int copied = 0;
    for (const fs::path& folder : *folders) {
        const fs::path target = to / imagesFolderName / folder.filename();
        if (auto image = copyImageFolder(folder, target); !image) {
            removeQuietly(target);
            if (!skips.count || image.error().failure == XRayLibraryFailure::fileSystem)
                return std::unexpected(image.error());
            ++*skips.count;
            continue;
        }
        ++copied;
    }
    return copied;
}

/// Whether a copy failed on what it read (the item is left out), not on what it wrote.
bool isReadFailure(const XRayLibraryError& error)
{
    return error.failure != XRayLibraryFailure::fileSystem;
}

/// Adds the backup images of a card the library has that the card lacks, each staged
/// and moved into place; an unreadable one is left out and counted. Only a library
/// that cannot be written stops it.
std::expected<void, XRayLibraryError> mergeMissingImages(const std::vector<fs::path>& images,
                                                        const fs::path& libraryImages,
                                                        XRayLibrary::RestoreCounts& added)
{
    if (!itemExists(libraryImages)) {
        if (auto made = makeFolder(libraryImages, 0777); !made)
            return made;
    }
    for (const fs::path& image : images) {
        const auto id = core::Uuid::parse(image.filename().string());
        const fs::path target = libraryImages / id->toString();
        if (itemExists(target))
            continue;
        auto staging = XRayStagingFolder::make(libraryImages);
        if (!staging)
            return std::unexpected(staging.error());
        auto copied = copyImageFolder(image, staging->item());
        if (copied) {
            if (const int error = staging->moveItem(target))
                copied = systemFailure(error);
        }
        if (!copied && !isReadFailure(copied.error()))
            return copied;
        if (!copied)
            ++added.skippedImages;
        else
            ++added.images;
    }
    return {};
}

} // namespace

fs::path XRayLibrary::cardFolder(const core::Uuid& patient) const
{
    return m_root / patient.toString();
}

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

std::expected<XRayLibrary::Backup, XRayLibraryError> XRayLibrary::backup(const fs::path& destination,
                                                                         const std::function<bool()>& isCancelled) const
{
    const core::Uuid uuid = core::Uuid::random();
    const fs::path staging = destination / stagingFolderName(uuid);
    Backup result{destination / backupFolderName(uuid)};
    // Locked and recorded in the export journal: the folder of a backup killed midway goes at
    // the next start instead of staying hidden in the user's folder.
    auto assembly = platform::ExportFolder::make(staging, platform::exportJournalFolder(), fs::perms::owner_all);
    if (!assembly)
        return systemFailure(assembly.error());
    const auto fail = [](XRayLibraryError error) { return std::unexpected(std::move(error)); };
    if (auto marker = writeAtomically(staging / backupMarkerFileName, backupMarkerText); !marker)
        return fail(marker.error());
    if (itemExists(m_root)) {
        auto cards = uuidFolders(m_root);
        if (!cards)
            return fail(cards.error());
        for (const fs::path& card : *cards) {
            if (isCancelled && isCancelled())
                return fail({XRayLibraryFailure::cancelled, {}});
            const fs::path target = staging / card.filename();
            if (auto copied = copyPatientFolder(card, target, {&result.skippedImages}); !copied) {
                // A card that cannot be read is left out; a destination that cannot be written ends the backup.
                if (copied.error().failure == XRayLibraryFailure::fileSystem)
                    return fail(copied.error());
                removeQuietly(target);
                ++result.skippedCards;
            }
        }
    }
    if (const std::error_code error = assembly->publish(result.folder))
        return fail(systemFailure(error).error());
    return result;
}

std::expected<XRayLibrary::RestoreCounts, XRayLibrary::RestoreError>
XRayLibrary::restore(const fs::path& backupFolder, const std::function<bool()>& isCancelled) const
{
    RestoreCounts added;
    const auto stop = [&](XRayLibraryError error) { return std::unexpected(RestoreError{std::move(error), added}); };
    auto marker = readRegularFile(backupFolder / backupMarkerFileName, backupMarkerText.size(),
                                  XRayLibraryFailure::invalidBackup);
    if (!marker || !isBackupMarker(*marker))
        return stop({XRayLibraryFailure::invalidBackup, {}});
    auto cards = uuidFolders(backupFolder);
    if (!cards)
        return stop(cards.error());
    if (auto created = createPrivateFolders(m_root); !created)
        return stop(created.error());
    // A damaged card or image of the backup is left out and counted, as a listing does;
    // only a library that cannot be written, or cancellation, stops the restore.
    for (const fs::path& card : *cards) {
        if (isCancelled && isCancelled())
            return stop({XRayLibraryFailure::cancelled, {}});
        auto patient = readRecord<XRayPatient>(card, patientFileName, readPatientRecord);
        auto hasImages = patient ? imagesFolderState(card / imagesFolderName) : std::expected<bool, XRayLibraryError>(false);
        if (!patient || !hasImages) {
            ++added.skippedCards;
            continue;
        }
        // The folder name equals the card's canonical id, so every target stays inside the library.
        const fs::path libraryCard = cardFolder(patient->id);
        if (!itemExists(libraryCard)) {
            auto staging = XRayStagingFolder::make(m_root);
            if (!staging)
                return stop(staging.error());
            int skippedImages = 0;
            auto copied = copyPatientFolder(card, staging->item(), {&skippedImages});
            if (copied) {
                if (const int error = staging->moveItem(libraryCard))
                    copied = systemFailure(error);
            }
            if (!copied && !isReadFailure(copied.error()))
                return stop(copied.error());
            if (!copied) {
                ++added.skippedCards;
                continue;
            }
            ++added.cards;
            added.images += *copied;
            added.skippedImages += skippedImages;
            continue;
        }
        if (!*hasImages)
            continue;
        auto images = uuidFolders(card / imagesFolderName);
        if (!images) {
            ++added.skippedCards;
            continue;
        }
        if (auto merged = mergeMissingImages(*images, libraryCard / imagesFolderName, added); !merged)
            return stop(merged.error());
    }
    return added;
}

std::expected<XRayLibrary::PatientList, XRayLibraryError> XRayLibrary::listPatients() const
{
    PatientList list;
    if (!itemExists(m_root))
        return list;
    XRayStagingFolder::removeAbandoned(m_root);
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
    if (itemExists(folder))
        return writeAtomically(folder / patientFileName, encodePatient(patient));
    // A new card is assembled aside and moved in with its record: a full disk or a
    // kill midway must not leave a card folder without one, which every later
    // listing would count as a damaged card.
    if (auto created = createPrivateFolders(m_root); !created)
        return created;
    auto staging = XRayStagingFolder::make(m_root);
    if (!staging)
        return std::unexpected(staging.error());
    if (::mkdir(staging->item().c_str(), 0700) != 0)
        return systemFailure(errno);
    if (auto written = writeAtomically(staging->item() / patientFileName, encodePatient(patient)); !written)
        return written;
    const int moved = staging->moveItem(folder);
    if (moved == EEXIST || moved == ENOTEMPTY) // made meanwhile by another writer of this card
        return writeAtomically(folder / patientFileName, encodePatient(patient));
    if (moved != 0)
        return systemFailure(moved);
    return {};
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
    XRayStagingFolder::removeAbandoned(images);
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
        auto source =
            readRegularFile(folder / sourceFileName(entry->source), sensor ? sensorSourceByteCount : maxSourceBytes,
                            XRayLibraryFailure::unreadableImage);
        if (!source || (sensor && source->size() != sensorSourceByteCount)) {
            ++list.unreadable;
            continue;
        }
        list.images.push_back(StoredImage{std::move(*entry), std::move(*source)});
    }
    std::ranges::stable_sort(list.images, {},
                             [](const StoredImage& image) { return image.entry.date.secondsSince2001; });
    return list;
}

std::expected<void, XRayLibraryError> XRayLibrary::storeImage(const core::Uuid& patient, const XRayLibraryEntry& entry,
                                                              std::span<const std::uint8_t> source) const
{
    if (!itemExists(cardFolder(patient) / patientFileName))
        return failed(XRayLibraryFailure::missingPatient);
    // An empty source would be stored as a success and never open again.
    if (!isPlausibleSource(entry.source, source.size()))
        return failed(XRayLibraryFailure::emptySource);
    const fs::path images = imagesFolder(patient);
    if (auto created = createPrivateFolders(images); !created)
        return created;
    XRayStagingFolder::removeAbandoned(images);
    auto staging = XRayStagingFolder::make(images);
    if (!staging)
        return std::unexpected(staging.error());
    const fs::path item = staging->item();
    if (::mkdir(item.c_str(), 0700) != 0)
        return systemFailure(errno);
    // Source first, record second, then one move: the image appears complete or not at all.
    auto stored = writeAtomically(item / sourceFileName(entry.source), asText(source));
    if (stored)
        stored = writeAtomically(item / entryFileName, encodeEntry(entry));
    if (stored) {
        if (const int error = staging->moveItem(images / entry.id.toString()))
            stored = systemFailure(error);
    }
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
