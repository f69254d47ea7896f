// SPDX-License-Identifier: LicenseRef-Quor
#include "ZipBuilder.h"

#include <zlib.h>

#include <stdexcept>

namespace quor::test {

// Assembles a ZIP archive in memory from entries queued by chained add calls, so that a test can
// make the headers disagree with the data. build walks the entries once, growing the local part
// and the central directory side by side, then appends the directory and the end record. The
// declared sizes and offset of an entry reach the directory alone, while the local header keeps
// the real sizes; a crc override goes into both. Names, flags and methods are written unchecked.
ZipBuilder& ZipBuilder::add(ZipBuilderEntry entry)
{
    m_entries.push_back(std::move(entry));
    return *this;
}

ZipBuilder& ZipBuilder::add(std::string name, std::string data, std::uint16_t method)
{
    return add(ZipBuilderEntry{.name = std::move(name), .data = std::move(data), .method = method});
}

ZipBuilder& ZipBuilder::comment(std::string text)
{
    m_comment = std::move(text);
    return *this;
}

ZipBuilder& ZipBuilder::entryCount(std::uint16_t count)
{
    m_count = count;
    return *this;
}

std::string ZipBuilder::le16(std::uint16_t value)
{
    // Low byte first, which le32 and le64 build on: le32(0x04034B50) gives 50 4B 03 04, the "PK"
    // signature of a local header.
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string ZipBuilder::le32(std::uint32_t value)
{
    return le16(static_cast<std::uint16_t>(value & 0xFFFF)) + le16(static_cast<std::uint16_t>(value >> 16));
}

std::string ZipBuilder::le64(std::uint64_t value)
{
    return le32(static_cast<std::uint32_t>(value & 0xFFFFFFFF)) + le32(static_cast<std::uint32_t>(value >> 32));
}

std::uint32_t ZipBuilder::crc32(const std::string& data)
{
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string ZipBuilder::deflateRaw(const std::string& data)
{
    z_stream stream{};
    // Negative window bits give raw DEFLATE without the zlib header and checksum, the form a ZIP
    // entry holds.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound leaves room for the worst case, so the single Z_FINISH call can end the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string ZipBuilder::build() const
{
    std::string archive;
    std::string directory;
    for (const auto& entry : m_entries) {
        // Only method 8 is packed; under another number, such as 12, the data goes in as it is.
        const std::string packed = entry.method == 8 ? deflateRaw(entry.data) : entry.data;
        const std::uint32_t crc = entry.crc.value_or(crc32(entry.data));
        // Taken before the local header is appended, so it points at that header's first byte.
        const auto offset = static_cast<std::uint32_t>(archive.size());
        const auto nameLength = static_cast<std::uint16_t>(entry.name.size());
        archive += le32(0x04034B50) + le16(20) + le16(entry.flags) + le16(entry.method) + le32(0)
            + le32(crc) + le32(static_cast<std::uint32_t>(packed.size()))
            + le32(static_cast<std::uint32_t>(entry.data.size())) + le16(nameLength) + le16(0) + entry.name + packed;
        directory += le32(0x02014B50) + le16(0x031E) + le16(20) + le16(entry.flags) + le16(entry.method) + le32(0)
            + le32(crc) + le32(entry.declaredCompressed.value_or(static_cast<std::uint32_t>(packed.size())))
            + le32(entry.declaredUncompressed.value_or(static_cast<std::uint32_t>(entry.data.size())))
            + le16(nameLength) + le16(static_cast<std::uint16_t>(entry.extra.size())) + le16(0) + le16(0) + le16(0)
            + le32(0) + le32(entry.declaredOffset.value_or(offset)) + entry.name + entry.extra;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    const auto count = m_count.value_or(static_cast<std::uint16_t>(m_entries.size()));
    archive += directory;
    archive += le32(0x06054B50) + le16(0) + le16(0) + le16(count) + le16(count)
        + le32(static_cast<std::uint32_t>(directory.size())) + le32(directoryOffset)
        + le16(static_cast<std::uint16_t>(m_comment.size())) + m_comment;
    return archive;
}

} // namespace quor::test
