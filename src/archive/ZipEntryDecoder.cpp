// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/ZipEntryDecoder.h"

#include "core/LittleEndian.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quor::archive::ZipEntryDecoder {

namespace {

using ZipError = ZipExtractorError;
using ZipKind = ZipExtractorError::Kind;
using ZipExtractor::ZipEntry;

constexpr std::size_t kInflateStep = 65'536;
constexpr std::size_t kStoredStep = 1 << 20;
constexpr std::uint32_t kLocalSignature = 0x04034B50;

std::unexpected<ZipError> decodeFailure(ZipKind kind)
{
    return std::unexpected(ZipError::of(kind));
}

const char* zlibStatusName(int status)
{
    switch (status) {
    case Z_NEED_DICT:
        return "Z_NEED_DICT";
    case Z_DATA_ERROR:
        return "Z_DATA_ERROR";
    case Z_MEM_ERROR:
        return "Z_MEM_ERROR";
    case Z_BUF_ERROR:
        return "Z_BUF_ERROR";
    case Z_STREAM_ERROR:
        return "Z_STREAM_ERROR";
    default:
        return "Z_ERRNO";
    }
}

// The packed bytes of `entry` after its local header, or the failure of checks 3 to 5.
std::expected<std::span<const std::uint8_t>, ZipError> packedData(const ZipEntry& entry, std::span<const std::uint8_t> archive)
{
    if (archive.size() < kLocalHeaderSize || entry.localHeaderOffset > archive.size() - kLocalHeaderSize)
        return decodeFailure(ZipKind::truncated);
    const auto offset = static_cast<std::size_t>(entry.localHeaderOffset);
    if (core::readUInt32(archive, offset) != kLocalSignature)
        return decodeFailure(ZipKind::notZip);
    const std::size_t dataStart =
        offset + kLocalHeaderSize + core::readUInt16(archive, offset + 26) + core::readUInt16(archive, offset + 28);
    if (dataStart > archive.size() || entry.compressedSize > archive.size() - dataStart)
        return decodeFailure(ZipKind::truncated);
    return archive.subspan(dataStart, static_cast<std::size_t>(entry.compressedSize));
}

} // namespace

std::expected<std::uint64_t, ZipExtractorError> inflateInto(std::span<const std::uint8_t> packed,
                                                            std::uint64_t expectedSize, std::uint64_t limit,
                                                            const Sink& sink)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::unexpected(ZipError::withText(ZipKind::decompressFailed, "init"));
    struct StreamEnd {
        z_stream* stream;
        ~StreamEnd() { inflateEnd(stream); }
    } streamEnd{&stream};

    std::vector<std::uint8_t> buffer(kInflateStep);
    std::uint64_t total = 0;
    std::size_t fed = 0;
    for (;;) {
        if (stream.avail_in == 0 && fed < packed.size()) {
            const std::size_t slice = std::min<std::size_t>(packed.size() - fed, 1u << 30);
            stream.next_in = const_cast<Bytef*>(packed.data() + fed);
            stream.avail_in = static_cast<uInt>(slice);
            fed += slice;
        }
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        const int status = ::inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = buffer.size() - stream.avail_out;
        if (produced > 0) {
            total += produced;
            if (total > limit)
                return std::unexpected(ZipError::withSizes(ZipKind::entryTooLarge, total));
            if (total > expectedSize)
                return std::unexpected(ZipError::withSizes(ZipKind::sizeMismatch, expectedSize, total));
            if (auto accepted = sink(std::span(buffer.data(), produced)); !accepted)
                return std::unexpected(accepted.error());
        }
        if (status == Z_STREAM_END)
            return total;
        if (status == Z_OK)
            continue;
        if (status == Z_BUF_ERROR && (stream.avail_in > 0 || fed < packed.size()))
            continue;
        return std::unexpected(ZipError::withText(ZipKind::decompressFailed, std::string("status ") + zlibStatusName(status)));
    }
}

std::expected<std::uint64_t, ZipExtractorError> decode(const ZipEntry& entry, std::span<const std::uint8_t> archive,
                                                       std::uint64_t budget, const Sink& sink)
{
    // Without the password the bytes are noise: inflating them would only report a
    // broken stream or a damaged archive, which sends the user looking for another copy.
    if (entry.isEncrypted)
        return decodeFailure(ZipKind::encrypted);
    if (entry.uncompressedSize > kEntrySizeLimit)
        return std::unexpected(ZipError::withSizes(ZipKind::entryTooLarge, entry.uncompressedSize));
    if (entry.uncompressedSize > budget)
        return std::unexpected(ZipError::withSizes(ZipKind::archiveTooLarge, entry.uncompressedSize));
    auto packed = packedData(entry, archive);
    if (!packed)
        return std::unexpected(packed.error());

    uLong crc = ::crc32(0L, Z_NULL, 0);
    const Sink checksummed = [&](std::span<const std::uint8_t> chunk) -> std::expected<void, ZipError> {
        crc = ::crc32(crc, chunk.data(), static_cast<uInt>(chunk.size()));
        return sink(chunk);
    };

    std::uint64_t produced = 0;
    if (entry.method == 8) {
        auto inflated = inflateInto(*packed, entry.uncompressedSize, std::min(budget, kEntrySizeLimit), checksummed);
        if (!inflated)
            return std::unexpected(inflated.error());
        produced = *inflated;
    } else if (entry.method == 0) {
        produced = packed->size();
        if (produced > kEntrySizeLimit)
            return std::unexpected(ZipError::withSizes(ZipKind::entryTooLarge, produced));
        if (produced > budget)
            return std::unexpected(ZipError::withSizes(ZipKind::archiveTooLarge, produced));
        if (produced != entry.uncompressedSize)
            return std::unexpected(ZipError::withSizes(ZipKind::sizeMismatch, entry.uncompressedSize, produced));
        // Each step is copied out of the archive first, so the checksum and the sink see
        // the same bytes, and a read of an archive that shrank meanwhile faults here, in
        // our own read that the mapping's guard sees, not inside a write of the sink that
        // would only fail.
        std::vector<std::uint8_t> copied(std::min(kStoredStep, packed->size()));
        for (std::size_t at = 0; at < packed->size(); at += kStoredStep) {
            const auto step = packed->subspan(at, std::min(kStoredStep, packed->size() - at));
            std::copy(step.begin(), step.end(), copied.begin());
            if (auto accepted = checksummed(std::span(copied.data(), step.size())); !accepted)
                return std::unexpected(accepted.error());
        }
    } else {
        ZipError error = ZipError::of(ZipKind::unsupportedMethod);
        error.method = entry.method;
        return std::unexpected(error);
    }

    if (produced > kEntrySizeLimit)
        return std::unexpected(ZipError::withSizes(ZipKind::entryTooLarge, produced));
    if (produced > budget)
        return std::unexpected(ZipError::withSizes(ZipKind::archiveTooLarge, produced));
    if (produced != entry.uncompressedSize)
        return std::unexpected(ZipError::withSizes(ZipKind::sizeMismatch, entry.uncompressedSize, produced));
    const auto computed = static_cast<std::uint32_t>(crc);
    if (computed != entry.crc32)
        return std::unexpected(ZipError::withSizes(ZipKind::crcMismatch, entry.crc32, computed));
    return produced;
}

} // namespace quor::archive::ZipEntryDecoder
