// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/ZipExtractor.h"

#include "core/CyrillicCodePages.h"
#include "archive/EntryPath.h"
#include "archive/SafeDestination.h"
#include "archive/ZipEntryDecoder.h"
#include "archive/ZipExtraction.h"
#include "core/MappedFile.h"
#include "core/LittleEndian.h"
#include "core/Text.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace quor::archive::ZipExtractor {

namespace {

using ZipError = ZipExtractorError;
using ZipKind = ZipExtractorError::Kind;
using core::readUInt16;
using core::readUInt32;
using core::readUInt64;

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kEndSearchWindow = 22 + 65'535;
constexpr std::size_t kCentralRecordSize = 46;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr std::uint16_t kEncryptionFlags = 0x0001 | 0x0040; // traditional and strong encryption
constexpr std::uint16_t kAesMethod = 99;

std::unexpected<ZipError> fail(ZipKind kind)
{
    return std::unexpected(ZipError::of(kind));
}

// A read of an archive that shrank while it was mapped found zeros in place of its
// bytes; whatever was decoded from them is void, and the archive is unreadable.
std::optional<ZipError> shrunkError(const core::MappedFile& mapped)
{
    if (mapped.intact())
        return std::nullopt;
    return ZipError::withFile(ZipKind::readFailed, mapped.path(), core::MappedFile::shrunkError());
}

std::optional<ZipError> cancelledError(const std::stop_token& cancel)
{
    if (cancel.stop_requested())
        return ZipError::of(ZipKind::cancelled);
    return std::nullopt;
}

} // namespace

std::string decodeName(std::span<const std::uint8_t> name, bool /*isUTF8*/)
{
    const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
    if (core::isValidUtf8(text))
        return std::string(text);
    std::size_t dosScore = 0;
    std::size_t windowsScore = 0;
    for (const std::uint8_t byte : name) {
        if ((byte >= 0x80 && byte <= 0xAF) || (byte >= 0xE0 && byte <= 0xF1))
            ++dosScore;
        else if (byte >= 0xC0 && byte <= 0xDF)
            ++windowsScore;
    }
    if (windowsScore < dosScore)
        return core::CyrillicCodePages::decode866(name);
    if (windowsScore > 0) {
        if (auto windows = core::CyrillicCodePages::decode1251(name))
            return *windows;
    }
    // Code page 866 defines every byte, so the Latin 1 and empty fallbacks of older
    // decoders are never reached.
    return core::CyrillicCodePages::decode866(name);
}

std::expected<std::array<std::uint64_t, 3>, ZipExtractorError> resolveZip64(std::array<std::uint32_t, 3> values,
                                                                            std::span<const std::uint8_t> extraField)
{
    std::array<std::uint64_t, 3> resolved{values[0], values[1], values[2]};
    if (std::none_of(values.begin(), values.end(), [](std::uint32_t v) { return v == kZip64Marker; }))
        return resolved;
    std::size_t at = 0;
    while (at + 4 <= extraField.size()) {
        const std::uint16_t id = readUInt16(extraField, at);
        const std::size_t size = readUInt16(extraField, at + 2);
        const std::size_t dataStart = at + 4;
        if (size > extraField.size() - dataStart)
            return fail(ZipKind::truncated);
        if (id == 0x0001) {
            std::size_t cursor = dataStart;
            const std::size_t dataEnd = dataStart + size;
            for (std::size_t i = 0; i < 3; ++i) {
                if (values[i] != kZip64Marker)
                    continue;
                if (dataEnd - cursor < 8)
                    return fail(ZipKind::truncated);
                resolved[i] = readUInt64(extraField, cursor);
                cursor += 8;
            }
            return resolved;
        }
        at = dataStart + size;
    }
    return fail(ZipKind::truncated);
}

std::expected<std::vector<ZipEntry>, ZipExtractorError> readCentralDirectory(std::span<const std::uint8_t> archive)
{
    if (archive.size() < kEndRecordSize)
        return fail(ZipKind::truncated);
    const std::size_t windowStart = archive.size() - std::min(archive.size(), kEndSearchWindow);
    std::optional<std::size_t> endRecord;
    for (std::size_t at = archive.size() - kEndRecordSize + 1; at-- > windowStart;) {
        if (archive[at] == 0x50 && archive[at + 1] == 0x4B && archive[at + 2] == 0x05 && archive[at + 3] == 0x06) {
            endRecord = at;
            break;
        }
    }
    if (!endRecord) {
        // The end record is written last: an archive that opens with an entry but has
        // none was cut short (an interrupted download or copy), and is no other format.
        const bool opensWithEntry = archive[0] == 0x50 && archive[1] == 0x4B && archive[2] == 0x03 && archive[3] == 0x04;
        return fail(opensWithEntry ? ZipKind::truncated : ZipKind::notZip);
    }
    const std::uint16_t count = readUInt16(archive, *endRecord + 10);
    const std::uint32_t directoryOffset = readUInt32(archive, *endRecord + 16);
    if (count == 0xFFFF || directoryOffset == kZip64Marker)
        return fail(ZipKind::zip64NotSupported);

    std::vector<ZipEntry> entries;
    entries.reserve(count);
    std::size_t at = directoryOffset;
    for (std::size_t i = 0; i < count; ++i) {
        if (at > archive.size() || archive.size() - at < kCentralRecordSize)
            return fail(ZipKind::truncated);
        if (readUInt32(archive, at) != kCentralSignature)
            return fail(ZipKind::notZip);
        const std::uint16_t flags = readUInt16(archive, at + 8);
        ZipEntry entry;
        entry.method = readUInt16(archive, at + 10);
        entry.crc32 = readUInt32(archive, at + 16);
        const std::uint32_t compressed = readUInt32(archive, at + 20);
        const std::uint32_t uncompressed = readUInt32(archive, at + 24);
        const std::size_t nameLength = readUInt16(archive, at + 28);
        const std::size_t extraLength = readUInt16(archive, at + 30);
        const std::size_t commentLength = readUInt16(archive, at + 32);
        const std::uint32_t localOffset = readUInt32(archive, at + 42);
        const std::size_t recordEnd = at + kCentralRecordSize + nameLength + extraLength + commentLength;
        if (recordEnd > archive.size())
            return fail(ZipKind::truncated);
        entry.isUTF8 = (flags & 0x0800) != 0;
        entry.isEncrypted = (flags & kEncryptionFlags) != 0 || entry.method == kAesMethod;
        entry.fileName = decodeName(archive.subspan(at + kCentralRecordSize, nameLength), entry.isUTF8);
        auto resolved = resolveZip64({uncompressed, compressed, localOffset},
                                     archive.subspan(at + kCentralRecordSize + nameLength, extraLength));
        if (!resolved)
            return std::unexpected(resolved.error());
        entry.uncompressedSize = (*resolved)[0];
        entry.compressedSize = (*resolved)[1];
        entry.localHeaderOffset = (*resolved)[2];
        entries.push_back(std::move(entry));
        at = recordEnd;
    }
    return entries;
}

std::expected<std::vector<std::uint8_t>, ZipExtractorError> inflate(std::span<const std::uint8_t> packed,
                                                                    std::uint64_t expectedSize, std::uint64_t limit)
{
    std::vector<std::uint8_t> out;
    auto inflated = ZipEntryDecoder::inflateInto(packed, expectedSize, limit, [&](std::span<const std::uint8_t> chunk) {
        out.insert(out.end(), chunk.begin(), chunk.end());
        return std::expected<void, ZipError>{};
    });
    if (!inflated)
        return std::unexpected(inflated.error());
    return out;
}

std::expected<std::vector<std::uint8_t>, ZipExtractorError> entryData(const ZipEntry& entry,
                                                                      std::span<const std::uint8_t> archive,
                                                                      std::uint64_t budget)
{
    std::vector<std::uint8_t> out;
    auto decoded = ZipEntryDecoder::decode(entry, archive, budget, [&](std::span<const std::uint8_t> chunk) {
        // The declared size passed the limits before decoding began, and the output
        // never grows past it, so this reservation is bounded.
        if (out.empty())
            out.reserve(static_cast<std::size_t>(entry.uncompressedSize));
        out.insert(out.end(), chunk.begin(), chunk.end());
        return std::expected<void, ZipError>{};
    });
    if (!decoded)
        return std::unexpected(decoded.error());
    return out;
}

std::expected<std::uint64_t, ZipExtractorError> writeEntry(const ZipEntry& entry, std::span<const std::uint8_t> archive,
                                                           const SafeDestination& destination, std::uint64_t budget,
                                                           std::stop_token cancel)
{
    const auto relative = EntryPath::safeZipPath(entry.fileName);
    if (!relative) {
        if (entry.fileName.ends_with('/') && EntryPath::namesDestinationFolder(entry.fileName, false))
            return 0;
        return std::unexpected(ZipError::withText(ZipKind::unsafePath, entry.fileName));
    }
    const auto target = destination.folder() / *relative;
    if (entry.fileName.ends_with('/')) {
        // A folder that cannot be made shows up as a write failure of its first file.
        (void)destination.createDirectories(*relative);
        return 0;
    }
    auto file = destination.beginFile(*relative);
    if (!file)
        return std::unexpected(ZipError::withFile(ZipKind::writeFailed, target, file.error()));
    auto written = ZipEntryDecoder::decode(entry, archive, budget, [&](std::span<const std::uint8_t> chunk) -> std::expected<void, ZipError> {
        if (auto stop = cancelledError(cancel))
            return std::unexpected(*stop);
        if (auto result = file->write(chunk); !result)
            return std::unexpected(ZipError::withFile(ZipKind::writeFailed, target, result.error()));
        return {};
    });
    if (!written)
        return std::unexpected(written.error());
    if (auto committed = file->commit(); !committed)
        return std::unexpected(ZipError::withFile(ZipKind::writeFailed, target, committed.error()));
    return *written;
}

std::expected<void, ZipExtractorError> extract(const std::filesystem::path& archive,
                                               const std::filesystem::path& destination,
                                               const ProgressReceiver& progress, std::stop_token cancel,
                                               std::size_t threads)
{
    auto mapped = core::MappedFile::open(archive);
    if (!mapped)
        return std::unexpected(ZipError::withFile(ZipKind::readFailed, archive, mapped.error()));
    const std::span<const std::uint8_t> bytes((*mapped)->data(), (*mapped)->size());
    auto entries = readCentralDirectory(bytes);
    if (auto shrunk = shrunkError(**mapped))
        return std::unexpected(*shrunk);
    if (!entries)
        return std::unexpected(entries.error());

    std::uint64_t declared = 0;
    for (const auto& entry : *entries) {
        if (entry.uncompressedSize > std::numeric_limits<std::uint64_t>::max() - declared)
            return std::unexpected(ZipError::withSizes(ZipKind::archiveTooLarge, std::numeric_limits<std::uint64_t>::max()));
        declared += entry.uncompressedSize;
    }
    if (declared > kArchiveSizeLimit)
        return std::unexpected(ZipError::withSizes(ZipKind::archiveTooLarge, declared));

    auto folder = SafeDestination::open(destination);
    if (!folder)
        return std::unexpected(ZipError::withFile(ZipKind::folderFailed, destination, folder.error()));

    ZipExtraction extraction(**mapped, *entries, *folder, progress, std::move(cancel));
    return extraction.run(threads == 0 ? ZipExtraction::threadsFor(*entries) : threads);
}

std::expected<std::vector<std::string>, ZipExtractorError> entryNames(const std::filesystem::path& archive)
{
    auto mapped = core::MappedFile::open(archive);
    if (!mapped)
        return std::unexpected(ZipError::withFile(ZipKind::readFailed, archive, mapped.error()));
    auto entries = readCentralDirectory({(*mapped)->data(), (*mapped)->size()});
    if (auto shrunk = shrunkError(**mapped))
        return std::unexpected(*shrunk);
    if (!entries)
        return std::unexpected(entries.error());
    std::vector<std::string> names;
    names.reserve(entries->size());
    for (auto& entry : *entries)
        names.push_back(std::move(entry.fileName));
    return names;
}

std::expected<std::map<std::string, std::vector<std::uint8_t>>, ZipExtractorError>
readEntries(const std::set<std::string>& wanted, std::span<const std::uint8_t> archive, std::uint64_t budget)
{
    auto entries = readCentralDirectory(archive);
    if (!entries)
        return std::unexpected(entries.error());
    std::map<std::string, std::vector<std::uint8_t>> found;
    if (wanted.empty())
        return found;
    for (const auto& entry : *entries) {
        if (!wanted.contains(entry.fileName))
            continue;
        if (found.contains(entry.fileName))
            return std::unexpected(ZipError::withText(ZipKind::duplicateEntry, entry.fileName));
        auto data = entryData(entry, archive, budget);
        if (!data)
            return std::unexpected(data.error());
        budget -= data->size();
        found.emplace(entry.fileName, std::move(*data));
    }
    return found;
}

} // namespace quor::archive::ZipExtractor
