// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephSourceStore.h"

#include "ceph/CephPointsStore.h"
#include "core/JsonStore.h"
#include "core/Uuid.h"
#include "platform/AppPaths.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <system_error>

namespace quor::ceph {

namespace fs = std::filesystem;

namespace {

using Kind = CephImageSourceError::Kind;

// Carries no text of its own, unlike removeError, which supplies the full sentence.
CephImageSourceError fileError(Kind kind = Kind::unableToSave) { return {kind, {}}; }
CephImageSourceError removeError()
{
    return {Kind::passedOn, "Не удалось удалить сохранённый ТРГ. Проверьте доступ к диску."};
}

// Decides by Unicode category: letters, marks and numbers of any script stay. Keeping marks
// matters for decomposed text, where an accent is a code point of its own and would otherwise
// become "_".
bool keeps(UChar32 c)
{
    if (c == '-' || c == '_' || c == '.')
        return true;
    const auto category = U_GET_GC_MASK(c);
    return (category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

/// True when `path` lies below `folder` (both made lexically normal).
bool inside(const fs::path& path, const fs::path& folder)
{
    // Works on the path text alone, so it also answers for folders that do not exist yet. For the
    // folder "/a", "/a/b" gives "b" and passes, "/a/../c" gives "../c" and fails, and "/a" itself
    // gives "." and fails.
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// Appends to the file name without a separator, so "k.json" becomes "k.json.backup"; the "/"
// operator would make a child path instead.
fs::path pathWithSuffix(const fs::path& path, std::string_view suffix)
{
    fs::path out = path;
    out += std::string(suffix);
    return out;
}

} // namespace

// Touches no disk. The markup store is held by reference and must outlive this object.
CephSourceStore::CephSourceStore(fs::path folder, CephPointsStore& markups)
    : m_folder(std::move(folder)), m_markups(markups)
{
}

CephSourceStore& CephSourceStore::shared()
{
    static CephSourceStore store(platform::AppPaths::applicationSupportFolder() / "ceph-sources",
                                 CephPointsStore::shared());
    return store;
}

// Used for owner folders and for picture names alike, so reading, writing and pruning agree on one
// spelling. Changing the mapping would leave folders already on disk unreachable under their keys.
std::string CephSourceStore::cephSourceFolderName(std::string_view key)
{
    // The test also holds for an empty key, which gives "%". "." gives "%2E" and ".." gives
    // "%2E%2E". The loop below never emits "%", so these names cannot clash with those of ordinary
    // keys.
    if (std::ranges::all_of(key, [](char c) { return c == '.'; })) {
        std::string escaped = "%";
        for (std::size_t i = 0; i < key.size(); ++i)
            escaped += i == 0 ? "2E" : "%2E";
        return escaped;
    }
    std::string name;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
    // The ICU macro indexes with 32-bit integers, hence the cap on the length.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(key.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Moves i past one whole UTF-8 sequence and sets c negative when the bytes are ill-formed,
        // so bad input becomes "_" as well.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && keeps(c))
            name.append(key.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        else
            name += '_';
    }
    return name;
}

fs::path CephSourceStore::cephSourcesDirectory()
{
    std::error_code error;
    fs::create_directories(m_folder, error);
    return m_folder;
}

// Only computes the path; nothing is created, and callers that write must make the folder
// themselves.
std::optional<fs::path> CephSourceStore::cephSourceFolder(std::string_view ownerKey) const
{
    const fs::path folder = m_folder / cephSourceFolderName(ownerKey);
    if (!inside(folder, m_folder))
        return std::nullopt;
    return folder;
}

std::optional<fs::path> CephSourceStore::cephSourceImageURL(std::string_view ownerKey, std::string_view sourceID) const
{
    const auto folder = cephSourceFolder(ownerKey);
    if (!folder)
        return std::nullopt;
    // The extension is added after the id is converted, so an id of ".." gives "%2E%2E.png", a
    // plain file name in the owner's folder.
    const fs::path image = *folder / (cephSourceFolderName(sourceID) + ".png");
    if (!inside(image, *folder))
        return std::nullopt;
    return image;
}

std::optional<CephSourceRecord> CephSourceStore::readCephSourceRecord(std::string_view ownerKey) const
{
    const auto folder = cephSourceFolder(ownerKey);
    if (!folder)
        return std::nullopt;
    const auto bytes = core::JsonStore::readFile(*folder / "source.json");
    // The result has two layers, and both must hold a value before the text can be reached.
    if (!bytes || !*bytes)
        return std::nullopt;
    return CephSourceRecord::decode(**bytes);
}

// Replaces any earlier record of the owner as a whole; fields absent from `record` do not survive
// from the old file.
std::expected<void, CephImageSourceError> CephSourceStore::writeCephSourceRecord(const CephSourceRecord& record,
                                                                       std::string_view ownerKey)
{
    cephSourcesDirectory();
    const auto folder = cephSourceFolder(ownerKey);
    if (!folder)
        return std::unexpected(fileError());
    std::error_code error;
    // An existing folder is no error here, so the same path serves a first save and a later
    // update.
    fs::create_directories(*folder, error);
    if (error)
        return std::unexpected(fileError());
    if (!core::JsonStore::writeAtomically(*folder / "source.json", record.encode()))
        return std::unexpected(fileError());
    return {};
}

// The order is picture, record, pruning. Until the new record is written, the old record and its
// PNG both stay in place, so a failure midway leaves the previous source readable.
std::expected<CephSourceRecord, CephImageSourceError>
CephSourceStore::storeImportedCephSource(std::string_view pngBytes, int width, int height,
                                  const std::optional<CephPixelScale>& scale, std::string_view fileName,
                                  std::string_view ownerKey)
{
    // A fresh id on every import also changes the markup key, so landmarks placed on an earlier
    // picture are not applied to the new one.
    const std::string sourceID = core::Uuid::random().toString();
    cephSourcesDirectory();
    const auto folder = cephSourceFolder(ownerKey);
    const auto image = cephSourceImageURL(ownerKey, sourceID);
    if (!folder || !image)
        return std::unexpected(fileError());
    std::error_code error;
    fs::create_directories(*folder, error);
    if (error)
        return std::unexpected(fileError());
    if (pngBytes.empty())
        return std::unexpected(fileError(Kind::unableToSave));
    if (!core::JsonStore::writeAtomically(*image, pngBytes))
        return std::unexpected(fileError());
    // Filled by position, so the values must follow the field order of CephSourceRecord. The three
    // empty ones are the two scales and the note, which stay absent when no scale was given.
    CephSourceRecord record{CephSourceKind::imported, sourceID, std::string(fileName), width, height,
                            std::nullopt,             std::nullopt, std::nullopt};
    if (scale) {
        record.pixelMMX = scale->pixelSizeMM.first;
        record.pixelMMY = scale->pixelSizeMM.second;
        record.scaleNote = scale->scaleNote;
    }
    if (auto written = writeCephSourceRecord(record, ownerKey); !written)
        return std::unexpected(written.error());
    // Must come last: before the record is saved, source.json may still name one of the pictures
    // this deletes.
    pruneCephSourceImages(ownerKey, sourceID);
    return record;
}

void CephSourceStore::pruneCephSourceImages(std::string_view ownerKey, std::string_view sourceID)
{
    const auto folder = cephSourceFolder(ownerKey);
    if (!folder)
        return;
    // Built with the same conversion as cephSourceImageURL; a raw id could differ from the name on
    // disk and get the current picture deleted.
    const std::string keep = cephSourceFolderName(sourceID) + ".png";
    std::error_code error;
    // A missing or unreadable folder sets the error and ends the loop without a deletion.
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        std::string extension = it->path().extension().string();
        // Lower-casing lets "OLD.PNG" be pruned too, while source.json is passed over.
        std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
        if (extension == ".png" && it->path().filename() != keep) {
            // A separate error code keeps one failed deletion from ending the loop, whose
            // condition watches `error`.
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

// Keeps the source id, so just the owner part of the markup key changes. All checks come before
// the first write, and a failure after that removes what was copied.
std::expected<CephSourceRecord, CephImageSourceError>
CephSourceStore::copyCephSource(std::string_view from, std::string_view to, const ImageCheck& imageDecodes)
{
    const auto record = readCephSourceRecord(from);
    // A projection has no stored picture to copy, so it is refused just like a missing record.
    if (!record || record->kind == CephSourceKind::cbct)
        return std::unexpected(fileError(Kind::unsupportedImage));
    const auto image = cephSourceImageURL(from, record->sourceID);
    if (!image || !imageDecodes(*image))
        return std::unexpected(fileError(Kind::unsupportedImage));
    const auto destination = cephSourceFolder(to);
    const auto destinationImage = cephSourceImageURL(to, record->sourceID);
    std::error_code error;
    // The cleanup below deletes the whole destination folder, which is acceptable only because
    // this test proves that the folder did not exist before. It also refuses copying a source onto
    // itself.
    if (!destination || !destinationImage || fs::exists(*destination, error) || error)
        return std::unexpected(fileError(Kind::unableToSave));
    // Wrapping the steps in a lambda gives every failure one exit, where the cleanup runs.
    const auto copied = [&]() -> std::expected<void, CephImageSourceError> {
        fs::create_directories(*destination, error);
        if (error)
            return std::unexpected(fileError());
        fs::copy_file(*image, *destinationImage, error);
        if (error)
            return std::unexpected(fileError());
        // The record goes in before the markup because removeCephSource reads it to find the
        // markup key; in the reverse order, a failed copy would leave markup files behind.
        if (auto written = writeCephSourceRecord(*record, to); !written)
            return written;
        const auto markupFrom = m_markups.fileURL(record->markupKey(from));
        const auto markupTo = m_markups.fileURL(record->markupKey(to));
        if (!markupFrom || !markupTo)
            return std::unexpected(fileError());
        // The markup and its backup are copied independently, and either may be missing: a picture
        // without landmarks still copies.
        for (const char* suffix : {"", ".backup"}) {
            const fs::path source = pathWithSuffix(*markupFrom, suffix);
            if (!fs::exists(source, error))
                continue;
            fs::create_directories(markupTo->parent_path(), error);
            // Leftover markup under the new key is replaced instead of failing the copy.
            fs::copy_file(source, pathWithSuffix(*markupTo, suffix), fs::copy_options::overwrite_existing, error);
            if (error)
                return std::unexpected(fileError());
        }
        return {};
    }();
    // The result of the cleanup is dropped so that the caller gets the error that stopped the
    // copy.
    if (!copied) {
        (void)removeCephSource(to);
        return std::unexpected(copied.error());
    }
    return *record;
}

// Writes the record passed in, not a fresh read from disk, so callers must hand over the current
// one. The returned copy is what was stored; the argument stays unchanged.
std::expected<CephSourceRecord, CephImageSourceError>
CephSourceStore::saveCephSourceScale(std::string_view ownerKey, const CephSourceRecord& record, std::pair<double, double> size)
{
    if (!std::isfinite(size.first) || !std::isfinite(size.second) || !(size.first > 0.0) || !(size.second > 0.0))
        return std::unexpected(fileError(Kind::invalidDimensions));
    CephSourceRecord updated = record;
    updated.pixelMMX = size.first;
    updated.pixelMMY = size.second;
    // The note belongs to the scale being replaced and would describe the wrong numbers if kept.
    updated.scaleNote.reset();
    if (auto written = writeCephSourceRecord(updated, ownerKey); !written)
        return std::unexpected(written.error());
    return updated;
}

// A folder that is already gone counts as success, so removal can be repeated.
std::expected<void, CephImageSourceError> CephSourceStore::removeFolder(std::string_view ownerKey)
{
    const auto folder = cephSourceFolder(ownerKey);
    if (!folder)
        return {};
    std::error_code error;
    if (fs::exists(*folder, error))
        fs::remove_all(*folder, error);
    if (error)
        return std::unexpected(removeError());
    return {};
}

std::expected<void, CephImageSourceError> CephSourceStore::removeCephSource(std::string_view ownerKey)
{
    // The markup goes first because its key needs the source id from source.json. If that step
    // fails, the folder stays and the call can be tried again. With a projection or an unreadable
    // record, only the folder is removed.
    if (const auto record = readCephSourceRecord(ownerKey); record && record->kind == CephSourceKind::imported)
        if (!m_markups.removeMarkup(record->markupKey(ownerKey)))
            return std::unexpected(removeError());
    return removeFolder(ownerKey);
}

// The series id serves as the owner key; a study without a source folder succeeds with nothing to
// do.
std::expected<void, CephImageSourceError> CephSourceStore::removeCephSourceOfStudy(std::string_view seriesID)
{
    // The projection's own markup (under the series id) is the library's to remove.
    return removeCephSource(seriesID);
}

} // namespace quor::ceph
