// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/RarHeaderWalk.h"

#include "core/LittleEndian.h"

#include <algorithm>
#include <iterator>

namespace quor::archive {

namespace {

// Reads one RAR 5 variable-length integer; false when it runs past `end`.
bool readVint(const std::uint8_t*& at, const std::uint8_t* end, std::uint64_t& value)
{
    value = 0;
    // Seven bits per byte, lowest group first, with the top bit meaning that more follow: 0x85
    // 0x01 gives 5 + (1 << 7) = 133. The shifts 0 to 63 allow ten bytes; a tenth that still asks
    // for more is a failure.
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= end)
            return false;
        const std::uint8_t byte = *at++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// The caller must have made sure that four bytes are readable at `at`.
std::uint32_t le32(const std::uint8_t* at)
{
    return core::readUInt32({at, 4}, 0);
}

void walkRar4(std::span<const std::uint8_t> bytes, RarHeaderWalk& walk)
{
    std::size_t offset = 7;
    // The subtraction cannot wrap: the signature was matched, and `offset` only advances after a
    // test that it stays within `bytes`.
    while (bytes.size() - offset >= 7) {
        const std::uint8_t* block = bytes.data() + offset;
        const std::uint8_t type = block[2];
        const std::uint16_t flags = static_cast<std::uint16_t>(block[3] | (block[4] << 8));
        const std::size_t size = static_cast<std::size_t>(block[5] | (block[6] << 8));
        // The size counts the seven fixed bytes too. A smaller value is damage, and a zero would
        // keep the loop on the same block forever.
        if (size < 7 || size > bytes.size() - offset)
            return;
        std::uint64_t added = 0;
        if (flags & 0x8000) {
            if (size < 11)
                return;
            added = le32(block + 7);
        }
        // Everything after this header is encrypted, so the walk cannot go on and `complete` stays
        // false.
        if (type == 0x73 && (flags & 0x0080)) {
            walk.needsPassword = true;
            return;
        }
        if (type == 0x74) {
            // A checksum counts only for a file that neither continues from nor into another
            // volume (0x0003) and is no folder (all three 0x00E0 bits set). Other file headers
            // still push an empty value, which keeps the list in step with the entries.
            const bool plainFile = size >= 32 && (flags & 0x0003) == 0 && (flags & 0x00E0) != 0x00E0;
            walk.crcs.push_back(plainFile ? std::optional(le32(block + 16)) : std::nullopt);
        }
        if (type == 0x7B) {
            walk.complete = true;
            return;
        }
        // Compared with the bytes left instead of adding first, so a huge declared size cannot
        // overflow the sum.
        if (added > bytes.size() - offset - size)
            return;
        offset += size + static_cast<std::size_t>(added);
    }
}

void walkRar5(std::span<const std::uint8_t> bytes, RarHeaderWalk& walk)
{
    std::size_t offset = 8;
    const std::uint8_t* const end = bytes.data() + bytes.size();
    while (bytes.size() - offset > 4) {
        const std::uint8_t* at = bytes.data() + offset + 4; // after the header CRC
        std::uint64_t headerSize = 0;
        // The header size counts from just after its own field, which is where `at` now stands.
        if (!readVint(at, end, headerSize) || headerSize > static_cast<std::uint64_t>(end - at))
            return;
        const std::uint8_t* const headerEnd = at + headerSize;
        std::uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
        if (!readVint(at, headerEnd, type) || !readVint(at, headerEnd, flags))
            return;
        if (type == 4) {
            walk.needsPassword = true;
            return;
        }
        if (type == 5) {
            walk.complete = true;
            return;
        }
        // Both sizes are optional and stored in this order, so each one present must be read to
        // leave `at` on the first type-specific field.
        if (((flags & 0x0001) && !readVint(at, headerEnd, extraSize)) || ((flags & 0x0002) && !readVint(at, headerEnd, dataSize)))
            return;
        // The extra area fills the tail of the header, so its start is found by counting back from
        // the end.
        if ((type == 2 || type == 3) && extraSize > 0 && extraSize <= static_cast<std::uint64_t>(headerEnd - at)) {
            const std::uint8_t* record = headerEnd - extraSize;
            while (record < headerEnd) {
                std::uint64_t recordSize = 0, recordType = 0;
                if (!readVint(record, headerEnd, recordSize) || recordSize > static_cast<std::uint64_t>(headerEnd - record))
                    break;
                const std::uint8_t* recordEnd = record + recordSize;
                if (readVint(record, recordEnd, recordType) && recordType == 1)
                    walk.needsPassword = true;
                // Continues from the declared end, however much of the record was read. Even a
                // record of size zero moves on by its size field, so the loop ends.
                record = recordEnd;
            }
        }
        if (type == 2) {
            std::uint64_t fileFlags = 0, unpacked = 0, attributes = 0;
            std::optional<std::uint32_t> crc;
            if (readVint(at, headerEnd, fileFlags) && readVint(at, headerEnd, unpacked) && readVint(at, headerEnd, attributes)) {
                // An optional four-byte time precedes the checksum. The skip stops at the header's
                // end, where the length test below then finds no checksum.
                if (fileFlags & 0x0002)
                    at += std::min<std::ptrdiff_t>(4, headerEnd - at);
                const bool split = (flags & 0x0018) != 0;
                if ((fileFlags & 0x0004) && !(fileFlags & 0x0001) && !split && headerEnd - at >= 4)
                    crc = le32(at);
            }
            // Pushed even when the fields could not be read, so that later checksums do not shift
            // to the wrong entry.
            walk.crcs.push_back(crc);
        }
        const auto next = static_cast<std::uint64_t>(headerEnd - bytes.data());
        if (dataSize > bytes.size() - next)
            return;
        offset = static_cast<std::size_t>(next + dataSize);
    }
}

} // namespace

// Bytes with neither signature give a default walk: not complete, no password, no checksums. The
// two signatures differ in their seventh byte, so at most one can match.
RarHeaderWalk RarHeaderWalk::of(std::span<const std::uint8_t> bytes)
{
    RarHeaderWalk walk;
    static constexpr std::uint8_t kRar4[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    static constexpr std::uint8_t kRar5[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    if (bytes.size() >= sizeof kRar5 && std::equal(std::begin(kRar5), std::end(kRar5), bytes.begin()))
        walkRar5(bytes, walk);
    else if (bytes.size() >= sizeof kRar4 && std::equal(std::begin(kRar4), std::end(kRar4), bytes.begin()))
        walkRar4(bytes, walk);
    return walk;
}

} // namespace quor::archive
