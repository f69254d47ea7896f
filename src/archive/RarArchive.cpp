// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/RarArchive.h"

#include "archive/EntryPath.h"
#include "archive/FileErrorText.h"
#include "archive/LibarchiveReader.h"
#include "archive/RarHeaderWalk.h"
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

// Lists and unpacks RAR archives through libarchive. open() reads all headers once into m_entries
// and adds checksums and the password flag from a separate walk over the mapped file. extractAll()
// opens the file again from m_path and reads the headers in the same order, so an entry's index
// finds its listed checksum. Entries are rebuilt before they reach the disk writer, and sizes are
// counted as data arrives. The first failure ends the extraction, and what was written before it
// stays in the destination.
Error failed(std::string description)
{
    return Error{Error::Kind::failed, std::move(description), 0};
}

std::string lowered(std::string text)
{
    // tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Looks for word stems, so both "encrypted" and "Encryption" match.
bool mentionsEncryption(const std::string& text)
{
    const std::string lower = lowered(text);
    return lower.find("encrypt") != std::string::npos || lower.find("password") != std::string::npos;
}

// A short Russian description of a libarchive read failure; libarchive gives an
// errno and an English sentence, not a failure kind.
std::string describeRead(const LibarchiveReader& reader)
{
    // The order matters: after a failed file read libarchive's own text may only describe the
    // aftermath, so our flag is asked first. Whatever matches none of the cases counts as damage.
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

// A file that cannot be mapped gives an empty walk rather than an error, and open() still lists
// the entries through libarchive. The mapping ends with this function, so the walk must not point
// into it.
RarHeaderWalk walkHeaders(const std::filesystem::path& path)
{
    auto mapped = core::MappedFile::open(path);
    if (!mapped)
        return {};
    RarHeaderWalk walk = RarHeaderWalk::of({(*mapped)->data(), (*mapped)->size()});
    // Headers read from an archive that shrank meanwhile may be zeros: trust none.
    if (!(*mapped)->intact())
        return {};
    return walk;
}

// Freeing also closes the writer, which covers the early returns in extractAll(), but the result
// is lost here; the successful path therefore calls archive_write_close itself.
struct WriterCloser {
    void operator()(struct ::archive* writer) const { archive_write_free(writer); }
};
// For entries made by archive_entry_new. The ones that archive_read_next_header hands out belong
// to the reader and must not be freed this way.
struct EntryFree {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

std::string describeWrite(struct ::archive* writer)
{
    // libarchive also uses -1 for errors without an errno, and 0 means none was recorded; both get
    // the general sentence.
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

// Fails when the file cannot be opened or is not recognised as RAR. Trouble in a later header is
// stored instead, so the caller still gets an object that can say whether a password is needed.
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
    const RarHeaderWalk walk = walkHeaders(path);
    // A starting value; the loop below can raise it to true but does not clear it.
    archive.m_needsPassword = walk.needsPassword;

    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header((*reader)->handle(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Codes below ARCHIVE_WARN are real failures; an entry that came with a mere warning is
        // still listed.
        if (status < ARCHIVE_WARN) {
            // With encrypted headers the listing stops here although nothing is damaged. That sets
            // the password flag and no listing error, so entries() returns what was read up to
            // this point, possibly nothing.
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
        // A 0 can mean an empty file or a size the archive does not state.
        info.uncompressedSize = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        if (const char* target = archive_entry_hardlink_utf8(entry))
            info.hardlinkTarget = target;
        else if (const char* raw = archive_entry_hardlink(entry))
            info.hardlinkTarget = raw;
        archive.m_entries.push_back(std::move(info));
    }
    // The two lists are paired by position alone. If the walk found 12 entries and libarchive 11,
    // one missing entry would shift the checksums after it, so none are taken and extractAll()
    // skips its own comparison.
    if (walk.complete && walk.crcs.size() == archive.m_entries.size()) {
        for (std::size_t i = 0; i < walk.crcs.size(); ++i)
            archive.m_entries[i].crc32 = walk.crcs[i];
    }
    return archive;
}

std::expected<std::vector<RarArchive::EntryInfo>, RarArchive::Error> RarArchive::entries() const
{
    // A listing cut short by an error is reported as that error, not as a partial list.
    if (m_listingError)
        return std::unexpected(*m_listingError);
    return m_entries;
}

// The destination must already exist, since canonical fails otherwise. Cancellation is looked at
// after each block of file data, before that block is written.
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
    // A second guard behind EntryPath: the writer refuses to pass through symbolic links or "..",
    // and removes an existing file before creating the new one instead of writing into it.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                     | ARCHIVE_EXTRACT_UNLINK);

    std::uint64_t total = 0;
    // The index also advances for entries skipped by continue, which keeps it in step with
    // m_entries.
    for (std::size_t index = 0;; ++index) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header((*reader)->handle(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return std::unexpected(failed(describeRead(**reader)));
        // A missing name becomes an empty one and is left to safeRelativePath to judge.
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
        // Asked before the type, because a hard link may also be marked as a regular file and
        // would then be read as one.
        const char* hardlink = archive_entry_hardlink_utf8(entry);
        if (!hardlink)
            hardlink = archive_entry_hardlink(entry);
        if (hardlink) {
            // The target gets the same check as a name and is placed under the root too, so the
            // link refers to a path inside the destination.
            const auto target = EntryPath::safeRelativePath(hardlink);
            if (!target)
                return std::unexpected(Error{Error::Kind::unsafePath, hardlink, 0});
            archive_entry_set_filetype(out.get(), AE_IFREG);
            archive_entry_set_perm(out.get(), 0644);
            archive_entry_copy_hardlink(out.get(), (root / *target).c_str());
            // Size 0 marks an entry that is just a link, with no data to follow.
            archive_entry_set_size(out.get(), 0);
        } else if (type == AE_IFDIR) {
            archive_entry_set_filetype(out.get(), AE_IFDIR);
            archive_entry_set_perm(out.get(), 0755);
        } else if (type == AE_IFLNK) {
            // A symbolic link is stored as a small text file holding its target: a link to
            // "../a.txt" becomes an 8-byte file with that text. No link is created, so later
            // entries cannot be led through it. A missing target gives an empty file.
            const char* target = archive_entry_symlink_utf8(entry);
            linkText = target ? target : "";
            archive_entry_set_filetype(out.get(), AE_IFREG);
            archive_entry_set_perm(out.get(), 0644);
            // Has to equal the text length, as the disk writer stops at the declared size.
            archive_entry_set_size(out.get(), static_cast<la_int64_t>(linkText.size()));
        } else if (type == AE_IFREG) {
            archive_entry_set_filetype(out.get(), AE_IFREG);
            archive_entry_set_perm(out.get(), 0644);
            readData = true;
        } else {
            continue; // devices, pipes and sockets have no place in a study
        }

        // Stricter than the header reading above: even a warning from the writer ends the
        // extraction.
        if (archive_write_header(writer.get(), out.get()) < ARCHIVE_OK)
            return std::unexpected(failed(describeWrite(writer.get())));
        if (!linkText.empty()
            && archive_write_data(writer.get(), linkText.data(), linkText.size()) != static_cast<la_ssize_t>(linkText.size()))
            return std::unexpected(failed(describeWrite(writer.get())));
        // The furthest end reached in this entry, not the sum of block lengths.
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
            // Blocks carry offsets and may leave gaps, which count as size. After 100 bytes at
            // offset 0, a block of 50 at offset 500 ends at 550 and adds 450 to the total; a block
            // inside the range already covered adds nothing.
            const auto end = static_cast<std::uint64_t>(std::max<la_int64_t>(offset, 0)) + length;
            total += end > produced ? end - produced : 0;
            produced = std::max(produced, end);
            // Both limits are checked before the block is written and are inclusive: an entry of
            // exactly limits.entry bytes passes.
            if (produced > limits.entry)
                return std::unexpected(Error{Error::Kind::entryTooLarge, {}, produced});
            if (total > limits.archive)
                return std::unexpected(Error{Error::Kind::archiveTooLarge, {}, total});
            // More data than the header declared means damage; a negative declared size counts as
            // 0.
            if (archive_entry_size_is_set(entry) && produced > static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)))
                return std::unexpected(failed("архив повреждён"));
            if (archive_write_data_block(writer.get(), block, length, offset) < ARCHIVE_OK)
                return std::unexpected(failed(describeWrite(writer.get())));
            crc = ::crc32(crc, static_cast<const Bytef*>(block), static_cast<uInt>(length));
        }
        // Needs a listed checksum, and the index check covers a listing that stopped early. The
        // data is already on disk by now, so a mismatch fails the extraction without removing the
        // file.
        if (readData && index < m_entries.size() && m_entries[index].crc32
            && static_cast<std::uint32_t>(crc) != *m_entries[index].crc32)
            return std::unexpected(failed("архив повреждён"));
        // Completes the file before the next header, so an error that surfaces late is still
        // reported for this entry.
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_OK)
            return std::unexpected(failed(describeWrite(writer.get())));
    }
    // Closing carries out work the writer put off, such as final folder attributes, and can fail;
    // leaving it to WriterCloser would hide that.
    if (archive_write_close(writer.get()) < ARCHIVE_OK)
        return std::unexpected(failed(describeWrite(writer.get())));
    return {};
}

} // namespace quor::archive
