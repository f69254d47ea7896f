// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/RarArchive.h"

#include "archive/EntryPath.h"
#include "archive/FileErrorText.h"
#include "archive/LibarchiveReader.h"
#include "archive/ZipExtractor.h"
#include "core/MappedFile.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

namespace quor::archive {

namespace {

using Error = RarArchive::Error;

Error failed(std::string description)
{
    return Error{Error::Kind::failed, std::move(description), 0};
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool mentionsEncryption(const std::string& text)
{
    const std::string lower = lowered(text);
    return lower.find("encrypt") != std::string::npos || lower.find("password") != std::string::npos;
}

// A short Russian description of a libarchive read failure; libarchive gives an
// errno and an English sentence, not a failure kind.
std::string describeRead(const LibarchiveReader& reader)
{
    if (reader.readFailed())
        return "файл не читается";
    if (archive_errno(reader.handle()) == ENOMEM)
        return "не хватило памяти";
    const std::string text = lowered(reader.errorText());
    if (text.find("unrecognized archive format") != std::string::npos)
        return "это не RAR-архив";
    if (text.find("unsupported") != std::string::npos || text.find("not supported") != std::string::npos)
        return "архив сжат способом, который не поддерживается";
    return "архив повреждён";
}

// Reads one RAR 5 variable-length integer; false when it runs past `end`.
bool readVint(const std::uint8_t*& at, const std::uint8_t* end, std::uint64_t& value)
{
    value = 0;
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

std::uint32_t le32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8)
        | (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// What our own walk over the block headers finds, for what libarchive does not
// report: a RAR 5 entry with an encryption record is read by libarchive as if it were
// plain, and stored entries are not checked against their CRC-32. `crcs` holds one
// value per file header (the entries libarchive lists, in the same order); it is
// trusted only when the walk reached the end block.
struct HeaderWalk {
    bool needsPassword = false;
    bool complete = false;
    std::vector<std::optional<std::uint32_t>> crcs;
};

void walkRar4(std::span<const std::uint8_t> bytes, HeaderWalk& walk)
{
    std::size_t offset = 7;
    while (bytes.size() - offset >= 7) {
        const std::uint8_t* block = bytes.data() + offset;
        const std::uint8_t type = block[2];
        const std::uint16_t flags = static_cast<std::uint16_t>(block[3] | (block[4] << 8));
        const std::size_t size = static_cast<std::size_t>(block[5] | (block[6] << 8));
        if (size < 7 || size > bytes.size() - offset)
            return;
        std::uint64_t added = 0;
        if (flags & 0x8000) {
            if (size < 11)
                return;
            added = le32(block + 7);
        }
        if (type == 0x73 && (flags & 0x0080)) {
            walk.needsPassword = true;
            return;
        }
        if (type == 0x74) {
            const bool plainFile = size >= 32 && (flags & 0x0003) == 0 && (flags & 0x00E0) != 0x00E0;
            walk.crcs.push_back(plainFile ? std::optional(le32(block + 16)) : std::nullopt);
        }
        if (type == 0x7B) {
            walk.complete = true;
            return;
        }
        if (added > bytes.size() - offset - size)
            return;
        offset += size + static_cast<std::size_t>(added);
    }
}

void walkRar5(std::span<const std::uint8_t> bytes, HeaderWalk& walk)
{
    std::size_t offset = 8;
    const std::uint8_t* const end = bytes.data() + bytes.size();
    while (bytes.size() - offset > 4) {
        const std::uint8_t* at = bytes.data() + offset + 4; // after the header CRC
        std::uint64_t headerSize = 0;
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
        if (((flags & 0x0001) && !readVint(at, headerEnd, extraSize)) || ((flags & 0x0002) && !readVint(at, headerEnd, dataSize)))
            return;
        if ((type == 2 || type == 3) && extraSize > 0 && extraSize <= static_cast<std::uint64_t>(headerEnd - at)) {
            const std::uint8_t* record = headerEnd - extraSize;
            while (record < headerEnd) {
                std::uint64_t recordSize = 0, recordType = 0;
                if (!readVint(record, headerEnd, recordSize) || recordSize > static_cast<std::uint64_t>(headerEnd - record))
                    break;
                const std::uint8_t* recordEnd = record + recordSize;
                if (readVint(record, recordEnd, recordType) && recordType == 1)
                    walk.needsPassword = true;
                record = recordEnd;
            }
        }
        if (type == 2) {
            std::uint64_t fileFlags = 0, unpacked = 0, attributes = 0;
            std::optional<std::uint32_t> crc;
            if (readVint(at, headerEnd, fileFlags) && readVint(at, headerEnd, unpacked) && readVint(at, headerEnd, attributes)) {
                if (fileFlags & 0x0002)
                    at += std::min<std::ptrdiff_t>(4, headerEnd - at);
                const bool split = (flags & 0x0018) != 0;
                if ((fileFlags & 0x0004) && !(fileFlags & 0x0001) && !split && headerEnd - at >= 4)
                    crc = le32(at);
            }
            walk.crcs.push_back(crc);
        }
        const auto next = static_cast<std::uint64_t>(headerEnd - bytes.data());
        if (dataSize > bytes.size() - next)
            return;
        offset = static_cast<std::size_t>(next + dataSize);
    }
}

HeaderWalk walkHeaders(const std::filesystem::path& path)
{
    HeaderWalk walk;
    auto mapped = core::MappedFile::open(path);
    if (!mapped)
        return walk;
    const std::span<const std::uint8_t> bytes((*mapped)->data(), (*mapped)->size());
    static constexpr std::uint8_t kRar4[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    static constexpr std::uint8_t kRar5[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    if (bytes.size() >= sizeof kRar5 && std::equal(std::begin(kRar5), std::end(kRar5), bytes.begin()))
        walkRar5(bytes, walk);
    else if (bytes.size() >= sizeof kRar4 && std::equal(std::begin(kRar4), std::end(kRar4), bytes.begin()))
        walkRar4(bytes, walk);
    return walk;
}

struct WriterCloser {
    void operator()(struct ::archive* writer) const { archive_write_free(writer); }
};
struct EntryFree {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

std::string describeWrite(struct ::archive* writer)
{
    const int code = archive_errno(writer);
    if (code > 0)
        return describeFileError(std::error_code(code, std::generic_category()));
    return "не удалось записать файл";
}

// The entry's name as UTF-8. Old RAR 4 archives store names without Unicode in the
// DOS or Windows code page; libarchive then has no UTF-8 form, and the raw bytes are
// decoded the way the ZIP reader decodes legacy names.
std::optional<std::string> nameOf(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return std::string(utf8);
    const char* raw = archive_entry_pathname(entry);
    if (!raw)
        return std::nullopt;
    const std::string_view bytes(raw);
    return ZipExtractor::decodeName({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, false);
}

} // namespace

std::expected<RarArchive, RarArchive::Error> RarArchive::open(const std::filesystem::path& path)
{
    Utf8NameScope names;
    auto reader = LibarchiveReader::open(path, LibarchiveReader::Format::rar);
    if (!reader)
        return std::unexpected(failed(reader.error() == std::errc::not_enough_memory ? "не хватило памяти" : "файл не читается"));
    RarArchive archive;
    archive.m_path = path;
    if ((*reader)->openStatus() != ARCHIVE_OK)
        return std::unexpected(failed(describeRead(**reader)));
    const HeaderWalk walk = walkHeaders(path);
    archive.m_needsPassword = walk.needsPassword;

    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header((*reader)->handle(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN) {
            if (archive_read_has_encrypted_entries((*reader)->handle()) > 0 || mentionsEncryption((*reader)->errorText()))
                archive.m_needsPassword = true;
            else
                archive.m_listingError = failed(describeRead(**reader));
            break;
        }
        if (archive_entry_is_encrypted(entry))
            archive.m_needsPassword = true;
        EntryInfo info;
        info.fileName = nameOf(entry);
        info.uncompressedSize = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        if (const char* target = archive_entry_hardlink_utf8(entry))
            info.hardlinkTarget = target;
        else if (const char* raw = archive_entry_hardlink(entry))
            info.hardlinkTarget = raw;
        archive.m_entries.push_back(std::move(info));
    }
    if (walk.complete && walk.crcs.size() == archive.m_entries.size()) {
        for (std::size_t i = 0; i < walk.crcs.size(); ++i)
            archive.m_entries[i].crc32 = walk.crcs[i];
    }
    return archive;
}

std::expected<std::vector<RarArchive::EntryInfo>, RarArchive::Error> RarArchive::entries() const
{
    if (m_listingError)
        return std::unexpected(*m_listingError);
    return m_entries;
}

std::expected<void, RarArchive::Error> RarArchive::extractAll(const std::filesystem::path& destination,
                                                              std::stop_token cancel, Limits limits) const
{
    Utf8NameScope names;
    std::error_code error;
    // The disk writer refuses to write through any link on the way, so the
    // destination itself is given by its link-free real path.
    const auto root = std::filesystem::canonical(destination, error);
    if (error)
        return std::unexpected(failed(describeFileError(error)));
    auto reader = LibarchiveReader::open(m_path, LibarchiveReader::Format::rar);
    if (!reader)
        return std::unexpected(failed("файл не читается"));
    if ((*reader)->openStatus() != ARCHIVE_OK)
        return std::unexpected(failed(describeRead(**reader)));
    std::unique_ptr<struct ::archive, WriterCloser> writer(archive_write_disk_new());
    if (!writer)
        return std::unexpected(failed("не хватило памяти"));
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                     | ARCHIVE_EXTRACT_UNLINK);

    std::uint64_t total = 0;
    for (std::size_t index = 0;; ++index) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header((*reader)->handle(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return std::unexpected(failed(describeRead(**reader)));
        const std::string name = nameOf(entry).value_or("");
        const auto relative = EntryPath::safeRelativePath(name);
        if (!relative)
            return std::unexpected(Error{Error::Kind::unsafePath, name, 0});

        // A fresh entry carries over nothing but what we decide: no owners, modes,
        // times, extended attributes or device numbers from the archive.
        std::unique_ptr<archive_entry, EntryFree> out(archive_entry_new());
        archive_entry_copy_pathname(out.get(), (root / *relative).c_str());
        const auto type = archive_entry_filetype(entry);
        std::string linkText;
        bool readData = false;
        const char* hardlink = archive_entry_hardlink_utf8(entry);
        if (!hardlink)
            hardlink = archive_entry_hardlink(entry);
        if (hardlink) {
            const auto target = EntryPath::safeRelativePath(hardlink);
            if (!target)
                return std::unexpected(Error{Error::Kind::unsafePath, hardlink, 0});
            archive_entry_set_filetype(out.get(), AE_IFREG);
            archive_entry_set_perm(out.get(), 0644);
            archive_entry_copy_hardlink(out.get(), (root / *target).c_str());
            archive_entry_set_size(out.get(), 0);
        } else if (type == AE_IFDIR) {
            archive_entry_set_filetype(out.get(), AE_IFDIR);
            archive_entry_set_perm(out.get(), 0755);
        } else if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink_utf8(entry);
            linkText = target ? target : "";
            archive_entry_set_filetype(out.get(), AE_IFREG);
            archive_entry_set_perm(out.get(), 0644);
            archive_entry_set_size(out.get(), static_cast<la_int64_t>(linkText.size()));
        } else if (type == AE_IFREG) {
            archive_entry_set_filetype(out.get(), AE_IFREG);
            archive_entry_set_perm(out.get(), 0644);
            readData = true;
        } else {
            continue; // devices, pipes and sockets have no place in a study
        }

        if (archive_write_header(writer.get(), out.get()) < ARCHIVE_OK)
            return std::unexpected(failed(describeWrite(writer.get())));
        if (!linkText.empty()
            && archive_write_data(writer.get(), linkText.data(), linkText.size()) != static_cast<la_ssize_t>(linkText.size()))
            return std::unexpected(failed(describeWrite(writer.get())));
        std::uint64_t produced = 0;
        uLong crc = ::crc32(0L, Z_NULL, 0);
        while (readData) {
            const void* block = nullptr;
            std::size_t length = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block((*reader)->handle(), &block, &length, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read < ARCHIVE_OK)
                return std::unexpected(failed(describeRead(**reader)));
            if (cancel.stop_requested())
                return std::unexpected(Error{Error::Kind::cancelled, {}, 0});
            const auto end = static_cast<std::uint64_t>(std::max<la_int64_t>(offset, 0)) + length;
            total += end > produced ? end - produced : 0;
            produced = std::max(produced, end);
            if (produced > limits.entry)
                return std::unexpected(Error{Error::Kind::entryTooLarge, {}, produced});
            if (total > limits.archive)
                return std::unexpected(Error{Error::Kind::archiveTooLarge, {}, total});
            if (archive_entry_size_is_set(entry) && produced > static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)))
                return std::unexpected(failed("архив повреждён"));
            if (archive_write_data_block(writer.get(), block, length, offset) < ARCHIVE_OK)
                return std::unexpected(failed(describeWrite(writer.get())));
            crc = ::crc32(crc, static_cast<const Bytef*>(block), static_cast<uInt>(length));
        }
        if (readData && index < m_entries.size() && m_entries[index].crc32
            && static_cast<std::uint32_t>(crc) != *m_entries[index].crc32)
            return std::unexpected(failed("архив повреждён"));
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_OK)
            return std::unexpected(failed(describeWrite(writer.get())));
    }
    if (archive_write_close(writer.get()) < ARCHIVE_OK)
        return std::unexpected(failed(describeWrite(writer.get())));
    return {};
}

} // namespace quor::archive
