// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SevenZipHeader.h"

#include "core/LittleEndian.h"

#include <lzma.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <span>

namespace quor::archive::SevenZipHeader {

namespace {

// Property ids of the 7z header.
enum Id : std::uint64_t {
    // Closes a property list. A failed cursor also yields 0, so code that sees this id must check
    // `ok()` before believing it.
    kEnd = 0x00,
    // First id of a plain header; `kEncodedHeader` stands in its place when the header itself is
    // packed.
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCRC = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kName = 0x11,
    kEncodedHeader = 0x17,
};

// Headers far beyond any real one are refused before anything is allocated.
constexpr std::uint64_t kHeaderLimit = 256ULL << 20;
// More items than bytes in the largest header cannot be real.
constexpr std::uint64_t kCountLimit = kHeaderLimit;

// zlib takes the length as a 32-bit `uInt`. Callers pass the 20 start header bytes or buffers
// already held to `kHeaderLimit`, so the cast loses nothing.
std::uint32_t crcOf(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint32_t>(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// A cursor over header bytes. A read past the end, or a count above the limit,
// marks it failed and yields zeros; callers test `ok()` where it matters.
class Cursor {
public:
    // Only a view is kept, so the vector behind it must outlive the cursor.
    explicit Cursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool ok() const { return !m_failed; }
    void fail() { m_failed = true; }

    std::uint8_t byte()
    {
        // Failure is permanent: once set, later reads return 0 without moving.
        if (m_failed || m_at >= m_bytes.size()) {
            m_failed = true;
            return 0;
        }
        return m_bytes[m_at++];
    }

    std::span<const std::uint8_t> bytes(std::uint64_t count)
    {
        // Compares with the bytes left instead of adding to `m_at`, so a huge count from the file
        // cannot overflow. `m_at` does not pass the size, so the subtraction cannot wrap.
        if (m_failed || count > m_bytes.size() - m_at) {
            m_failed = true;
            return {};
        }
        const auto out = m_bytes.subspan(m_at, static_cast<std::size_t>(count));
        m_at += static_cast<std::size_t>(count);
        return out;
    }

    // The 7z variable-length number: the leading one bits of the first byte say
    // how many little-endian bytes follow; its remaining bits are the top part.
    std::uint64_t number()
    {
        // For the bytes 0x81 0x23, the top bit is set, so 0x23 is read as the lowest byte. The
        // next bit is clear, so the remaining bits of 0x81, which are 1, go above it: 0x0123.
        const std::uint8_t first = byte();
        std::uint8_t mask = 0x80;
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            if ((first & mask) == 0)
                return value | (static_cast<std::uint64_t>(first & (mask - 1)) << (8 * i));
            value |= static_cast<std::uint64_t>(byte()) << (8 * i);
            mask = static_cast<std::uint8_t>(mask >> 1);
        }
        // Reached when the first byte is 0xFF: all eight following bytes form the value.
        return value;
    }

    // For numbers that size a container or bound a loop. An excessive value fails the cursor and
    // comes back as 0, so the caller allocates nothing and loops zero times.
    std::uint64_t count()
    {
        const std::uint64_t value = number();
        if (value > kCountLimit)
            m_failed = true;
        return m_failed ? 0 : value;
    }

    // A bit field of `count` bits, or all set when its "all defined" byte says so.
    std::vector<bool> definedBits(std::uint64_t count)
    {
        // Set to true beforehand, so a nonzero first byte can return the vector as it is.
        std::vector<bool> bits(static_cast<std::size_t>(count), true);
        if (byte() != 0)
            return bits;
        std::uint8_t current = 0;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            // A new byte is fetched for each eight entries and its highest bit belongs to the
            // first of them. 0xA0 marks entries 0 and 2, and ten entries take two bytes.
            if (i % 8 == 0)
                current = byte();
            bits[i] = (current & (0x80 >> (i % 8))) != 0;
        }
        return bits;
    }

    // Digests of `count` streams; the CRCs of the defined ones.
    std::vector<std::optional<std::uint32_t>> digests(std::uint64_t count)
    {
        // The whole bit field comes first, followed by four bytes for each defined entry only. The
        // result has `count` elements even after a failure, with undefined entries left empty.
        const std::vector<bool> defined = definedBits(count);
        std::vector<std::optional<std::uint32_t>> out(defined.size());
        for (std::size_t i = 0; i < out.size() && ok(); ++i) {
            if (!defined[i])
                continue;
            const auto crc = bytes(4);
            if (ok())
                out[i] = core::readUInt32(crc, 0);
        }
        return out;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    bool m_failed = false;
};

// One step of a folder's decoding chain. The stream counts stay at 1 unless the folder record
// gives them explicitly.
struct Coder {
    std::vector<std::uint8_t> method;
    std::vector<std::uint8_t> properties;
    std::uint64_t inStreams = 1;
    std::uint64_t outStreams = 1;
};

// A group of coders whose final output holds one or more files back to back. `substreams` stays 1
// when the archive stores no counts.
struct Folder {
    std::vector<Coder> coders;
    std::vector<std::uint64_t> unpackSizes; ///< one per coder output
    std::optional<std::uint32_t> crc;
    std::uint64_t substreams = 1;
};

struct StreamsInfo {
    // Counted from the end of the 32-byte start header, not from the start of the archive;
    // `fileNames` adds the 32.
    std::uint64_t packPosition = 0;
    std::vector<std::uint64_t> packSizes;
    std::vector<Folder> folders;
};

// Reads one folder's coders and leaves `unpackSizes` at the right length but zeroed, since the
// sizes are stored after all folders.
Folder readFolder(Cursor& in)
{
    Folder folder;
    const std::uint64_t coders = in.count();
    std::uint64_t inTotal = 0;
    std::uint64_t outTotal = 0;
    for (std::uint64_t i = 0; i < coders && in.ok(); ++i) {
        // The low four bits give the length of the method id, 0x10 announces stream counts and
        // 0x20 announces properties. 0x23 therefore means a three-byte id followed by properties.
        const std::uint8_t flags = in.byte();
        if (flags & 0x80) // alternative methods: never written
            in.fail();
        Coder coder;
        const auto id = in.bytes(flags & 0x0F);
        coder.method.assign(id.begin(), id.end());
        if (flags & 0x10) {
            // Two separate statements fix the reading order: inputs first, then outputs.
            coder.inStreams = in.count();
            coder.outStreams = in.count();
        }
        if (flags & 0x20) {
            const auto properties = in.bytes(in.count());
            coder.properties.assign(properties.begin(), properties.end());
        }
        inTotal += coder.inStreams;
        outTotal += coder.outStreams;
        folder.coders.push_back(std::move(coder));
    }
    // Refuses a folder without outputs, which also keeps `outTotal - 1` below from wrapping.
    if (outTotal == 0 || !in.ok()) {
        in.fail();
        return folder;
    }
    // Every output but the final one feeds another coder, so there is one pair fewer than outputs.
    // The values are not used, but must be read to reach what follows.
    for (std::uint64_t i = 0; i + 1 < outTotal && in.ok(); ++i) { // bind pairs
        in.number();
        in.number();
    }
    // Inputs not fed by another coder come from packed streams. With 7 inputs and 4 outputs, 3
    // inputs are bound and 4 are packed. A single packed stream has no stored index, hence the
    // test for more than one.
    const std::uint64_t packed = inTotal >= outTotal - 1 ? inTotal - (outTotal - 1) : 0;
    if (packed > 1) {
        for (std::uint64_t i = 0; i < packed && in.ok(); ++i)
            in.number();
    }
    folder.unpackSizes.resize(static_cast<std::size_t>(outTotal));
    return folder;
}

// The order is fixed: the folders, then the unpack sizes of all of them, then optional CRCs up to
// the end id, which is consumed here.
void readUnpackInfo(Cursor& in, StreamsInfo& info)
{
    if (in.number() != kFolder)
        return in.fail();
    const std::uint64_t count = in.count();
    if (in.byte() != 0) // folders kept in another stream: never written
        return in.fail();
    for (std::uint64_t i = 0; i < count && in.ok(); ++i)
        info.folders.push_back(readFolder(in));
    if (in.number() != kCodersUnpackSize)
        return in.fail();
    // The sizes form one run, folder by folder and output by output, which is the order of these
    // nested loops.
    for (Folder& folder : info.folders) {
        for (std::uint64_t& size : folder.unpackSizes)
            size = in.number();
    }
    for (std::uint64_t id = in.number(); in.ok() && id != kEnd; id = in.number()) {
        if (id != kCRC)
            return in.fail();
        const auto crcs = in.digests(info.folders.size());
        // `digests` returns one entry per folder, so the index stays in range.
        for (std::size_t i = 0; i < crcs.size(); ++i)
            info.folders[i].crc = crcs[i];
    }
}

// Nothing but the cursor position is needed afterwards, yet the counts must be kept along the way,
// because they determine how many sizes and CRCs follow.
void readSubStreamsInfo(Cursor& in, StreamsInfo& info)
{
    std::uint64_t id = in.number();
    if (id == kNumUnpackStream) {
        for (Folder& folder : info.folders)
            folder.substreams = in.count();
        id = in.number();
    }
    if (id == kSize) {
        for (const Folder& folder : info.folders) {
            // The last size of a folder is not stored, as it follows from the folder's total.
            // Three substreams have two numbers here; none or one has no number.
            for (std::uint64_t i = 1; i < folder.substreams && in.ok(); ++i)
                in.number();
        }
        id = in.number();
    }
    while (in.ok() && id != kEnd) {
        if (id != kCRC)
            return in.fail();
        // A folder with a single substream and its own CRC is not listed again. Folders with 1
        // substream and a CRC, 1 without a CRC, and 3 substreams give 0 + 1 + 3 = 4 digests.
        std::uint64_t unknown = 0;
        for (const Folder& folder : info.folders)
            unknown += folder.substreams == 1 && folder.crc ? 0 : folder.substreams;
        in.digests(unknown);
        id = in.number();
    }
}

// Collects the sections up to the end id. Each section reader consumes its own end id, so the next
// number read here is again a section id. After a failure the result is partial, and the caller
// has to test the cursor.
StreamsInfo readStreamsInfo(Cursor& in)
{
    StreamsInfo info;
    for (std::uint64_t id = in.number(); in.ok() && id != kEnd; id = in.number()) {
        switch (id) {
        case kPackInfo: {
            info.packPosition = in.number();
            info.packSizes.resize(static_cast<std::size_t>(in.count()));
            for (std::uint64_t part = in.number(); in.ok() && part != kEnd; part = in.number()) {
                if (part == kSize) {
                    for (std::uint64_t& size : info.packSizes)
                        size = in.number();
                } else if (part == kCRC) {
                    // The packed streams' CRCs are read only to move past them.
                    in.digests(info.packSizes.size());
                } else {
                    in.fail();
                }
            }
            break;
        }
        case kUnpackInfo:
            readUnpackInfo(in, info);
            break;
        case kSubStreamsInfo:
            readSubStreamsInfo(in, info);
            break;
        default:
            // Sections here carry no length, so an unknown one cannot be skipped and the cursor
            // has to fail.
            in.fail();
        }
    }
    return info;
}

// The names property: an "external" byte (0 here), then zero-terminated UTF-16LE names.
std::optional<std::vector<std::u16string>> readNames(std::span<const std::uint8_t> property, std::uint64_t files)
{
    // One leading byte plus two bytes per unit makes the valid total odd.
    if (property.empty() || property[0] != 0 || (property.size() - 1) % 2 != 0)
        return std::nullopt;
    // Starts with one empty name to append to, and each zero unit opens the next. The bytes 00 61
    // 00 00 00 give "a" and then an empty extra name, which is dropped below.
    std::vector<std::u16string> names(1);
    for (std::size_t i = 1; i + 1 < property.size(); i += 2) {
        const auto unit = static_cast<char16_t>(core::readUInt16(property, i));
        if (unit != 0)
            names.back() += unit;
        else
            names.emplace_back();
    }
    names.pop_back(); // after the last terminator
    // Also catches a last name without its terminator: it is dropped as the extra one, and the
    // count comes out short.
    if (names.size() != files)
        return std::nullopt;
    return names;
}

// Each property carries its byte length, so those other than the names are skipped without being
// understood.
std::optional<std::vector<std::u16string>> readFilesInfo(Cursor& in)
{
    const std::uint64_t files = in.count();
    std::optional<std::vector<std::u16string>> names;
    for (std::uint64_t id = in.number(); in.ok() && id != kEnd; id = in.number()) {
        // Taking the property as a slice moves the cursor to the next id whatever `readNames`
        // makes of the contents.
        const auto property = in.bytes(in.number());
        if (id == kName)
            names = readNames(property, files);
    }
    if (!in.ok())
        return std::nullopt;
    // With no files there need not be a names property, so the result is an empty list; with files
    // present, missing names count as failure.
    if (!names && files == 0)
        return std::vector<std::u16string>{};
    return names;
}

// The sections before the file list are optional but come in this order, so each is tested once
// and `id` moves on only when it was present.
std::optional<std::vector<std::u16string>> readHeader(Cursor& in)
{
    std::uint64_t id = in.number();
    if (id == kArchiveProperties) {
        for (std::uint64_t type = in.number(); in.ok() && type != kEnd; type = in.number())
            in.bytes(in.number());
        id = in.number();
    }
    if (id == kAdditionalStreamsInfo) {
        // The result is dropped; parsing is just the way past a section that has no stored length.
        readStreamsInfo(in);
        id = in.number();
    }
    if (id == kMainStreamsInfo) {
        readStreamsInfo(in);
        id = in.number();
    }
    // Must come before the test for `kEnd`: a failed read yields 0, which would otherwise pass for
    // an archive without items.
    if (!in.ok())
        return std::nullopt;
    if (id == kEnd)
        return std::vector<std::u16string>{};
    if (id != kFilesInfo)
        return std::nullopt;
    return readFilesInfo(in);
}

// Reads ranges of the archive at offsets relative to `base`, so the parsing code need not know
// whether the archive is embedded.
class FileBytes {
public:
    FileBytes(const std::filesystem::path& file, std::uint64_t base) : m_in(file, std::ios::binary), m_base(base)
    {
        std::error_code error;
        const std::uint64_t size = std::filesystem::file_size(file, error);
        // A file whose size is unknown or smaller than `base` counts as empty, and a read of one
        // or more bytes is then refused.
        m_size = error || size < base ? 0 : size - base;
    }

    std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t count)
    {
        // The offset is tested first so that `m_size - offset` cannot wrap. The limit on `count`
        // is applied before the vector is allocated.
        if (!m_in || offset > m_size || count > m_size - offset || count > kHeaderLimit)
            return std::nullopt;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(count));
        m_in.seekg(static_cast<std::streamoff>(m_base + offset));
        m_in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
        // A short read sets the stream's fail state, so the caller gets either every requested
        // byte or nothing.
        if (!m_in)
            return std::nullopt;
        return out;
    }

private:
    std::ifstream m_in;
    std::uint64_t m_base = 0;
    std::uint64_t m_size = 0;
};

// Decodes a folder of one coder: stored, LZMA or LZMA2, as 7-Zip packs headers.
std::optional<std::vector<std::uint8_t>> decodeFolder(const Folder& folder, std::span<const std::uint8_t> packed)
{
    // With one coder and one output there are no bindings to follow. The size comes from the file
    // and is bounded before it is used for an allocation.
    if (folder.coders.size() != 1 || folder.unpackSizes.size() != 1 || folder.unpackSizes[0] > kHeaderLimit)
        return std::nullopt;
    const Coder& coder = folder.coders[0];
    const std::uint64_t size = folder.unpackSizes[0];
    if (coder.method == std::vector<std::uint8_t>{0x00}) {
        // Surplus packed bytes are ignored; too few are a failure.
        if (packed.size() < size)
            return std::nullopt;
        return std::vector<std::uint8_t>(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    }
    // liblzma expects the filter list to end with an entry of unknown id, which is the second
    // element.
    lzma_filter filters[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (coder.method == std::vector<std::uint8_t>{0x03, 0x01, 0x01})
        filters[0].id = LZMA_FILTER_LZMA1;
    else if (coder.method == std::vector<std::uint8_t>{0x21})
        filters[0].id = LZMA_FILTER_LZMA2;
    else
        return std::nullopt;
    // Turns the coder's property bytes into an options structure. The null allocator means it
    // comes from `malloc`, which is why plain `free` releases it below.
    if (lzma_properties_decode(&filters[0], nullptr, coder.properties.data(), coder.properties.size()) != LZMA_OK)
        return std::nullopt;
    lzma_stream stream = LZMA_STREAM_INIT;
    const lzma_ret started = lzma_raw_decoder(&stream, filters);
    // The options are needed only while the decoder is being set up, so they are freed before the
    // result is examined and neither path leaks them.
    std::free(filters[0].options);
    if (started != LZMA_OK)
        return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    stream.next_in = packed.data();
    stream.avail_in = packed.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    // A 7z LZMA stream need not mark its end: the folder's size says where it is.
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK && stream.avail_out > 0) {
        const std::size_t inBefore = stream.avail_in;
        const std::size_t outBefore = stream.avail_out;
        result = lzma_code(&stream, LZMA_RUN);
        if (stream.avail_in == inBefore && stream.avail_out == outBefore)
            break; // no progress: the input ended early
    }
    // A full output buffer decides, with or without an end mark. An end mark before the declared
    // size leaves space over and is refused.
    const bool complete = stream.avail_out == 0 && (result == LZMA_OK || result == LZMA_STREAM_END);
    // Runs before the result is tested, so the decoder's memory is released on failure too.
    lzma_end(&stream);
    if (!complete)
        return std::nullopt;
    return out;
}

} // namespace

// Follows the start header to the next header, unpacks it as long as it is encoded, and then reads
// the names out of the plain one. Anything malformed or not handled gives `nullopt`, while an
// archive without items gives an empty list. `base` is the offset of the archive within the file.
std::optional<std::vector<std::u16string>> fileNames(const std::filesystem::path& file, std::uint64_t base)
{
    FileBytes archive(file, base);
    // Yields all 32 bytes or nothing, so the fixed offsets used below are in range.
    const auto start = archive.read(0, 32);
    if (!start || (*start)[0] != '7' || (*start)[1] != 'z')
        return std::nullopt;
    // The start header: signature (6), version (2), CRC of the next 20 bytes (4),
    // then the next header's offset (8), size (8) and CRC (4).
    if (crcOf(std::span(*start).subspan(12, 20)) != core::readUInt32(*start, 8))
        return std::nullopt;
    const std::uint64_t nextOffset = core::readUInt64(*start, 12);
    const std::uint64_t nextSize = core::readUInt64(*start, 20);
    // The offset counts from the end of the start header, so 32 is added next; this keeps the sum
    // from wrapping to a small, plausible offset.
    if (nextOffset > std::numeric_limits<std::uint64_t>::max() - 32)
        return std::nullopt;
    auto header = archive.read(32 + nextOffset, nextSize);
    // The CRC at byte 28 covers the next header as stored, which is the still packed form if it is
    // encoded.
    if (!header || crcOf(*header) != core::readUInt32(*start, 28))
        return std::nullopt;
    // An encoded header is the streams info of the real header, packed; 7-Zip may
    // pack it once more, so a few rounds are allowed.
    for (int round = 0; round < 4; ++round) {
        // Each round parses the current buffer from its start. The fourth round must find the
        // plain header, so up to three layers of packing are accepted.
        Cursor in(*header);
        const std::uint64_t id = in.number();
        if (id == kHeader) {
            return readHeader(in);
        }
        if (id != kEncodedHeader)
            return std::nullopt;
        const StreamsInfo info = readStreamsInfo(in);
        // A packed header is expected as one folder fed by one packed stream, which is what
        // `decodeFolder` can handle. The cursor is tested first, because after a failure the
        // counts mean nothing.
        if (!in.ok() || info.folders.size() != 1 || info.packSizes.size() != 1 ||
            info.packPosition > std::numeric_limits<std::uint64_t>::max() - 32)
            return std::nullopt;
        const auto packed = archive.read(32 + info.packPosition, info.packSizes[0]);
        if (!packed)
            return std::nullopt;
        auto decoded = decodeFolder(info.folders[0], *packed);
        // The folder's CRC is optional; if present, it is checked against the unpacked bytes
        // before they are parsed.
        if (!decoded || (info.folders[0].crc && crcOf(*decoded) != *info.folders[0].crc))
            return std::nullopt;
        // Replaces the buffer that `in` views, so this stays the last step of the round, after the
        // final use of the cursor.
        header = std::move(decoded);
    }
    return std::nullopt;
}

} // namespace quor::archive::SevenZipHeader
