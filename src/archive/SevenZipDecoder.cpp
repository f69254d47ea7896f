// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SevenZipDecoder.h"

#include "archive/LibarchiveReader.h"
#include "archive/SevenZipHeader.h"
#include "core/LittleEndian.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <limits>
#include <string>
#include <utility>

namespace quor::archive {

namespace fs = std::filesystem;

namespace {

// Locates a 7z archive inside a file, lists its items and decodes one item at a time into a buffer
// in memory or in a mapped scratch file. `findStart` yields the base offset that `openReader` is
// given for each reader. `open` walks the headers once with a reader of its own to fill `m_items`,
// whose positions are the item indexes. `extract` then drives a second, longer-lived reader:
// `advanceTo` moves it to the item's header, `readData` drains the bytes, and `m_decoded` with
// `m_decodedIndex` keeps the last result. Libarchive's failures are turned into result codes by
// `codeFor`.
constexpr std::array<std::uint8_t, 6> kSignature = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t kSearchLimit = 16'777'216;

// Splits code points above 0xFFFF into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
// 0xD83D and 0xDE00. Values beyond 0x10FFFF become 0xFFFD; everything else, lone surrogates
// included, passes unchanged.
std::u16string toUtf16(const wchar_t* wide)
{
    std::u16string out;
    for (; *wide; ++wide) {
        auto point = static_cast<std::uint32_t>(*wide);
        if (point >= 0x10000 && point <= 0x10FFFF) {
            point -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (point >> 10));
            out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        } else {
            out += static_cast<char16_t>(point > 0x10FFFF ? 0xFFFD : point);
        }
    }
    return out;
}

bool contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

// Maps a libarchive failure to a decoder code: libarchive gives an errno and an
// English sentence, not a failure kind, so the sentence decides where errno cannot.
SevenZipCode codeFor(const LibarchiveReader& reader, bool readingHeaders)
{
    // A failed read of the file itself outranks whatever sentence libarchive formed from it.
    if (reader.readFailed())
        return SevenZipCode::readError;
    struct ::archive* handle = reader.handle();
    if (archive_errno(handle) == ENOMEM)
        return SevenZipCode::memoryError;
    std::string text = reader.errorText();
    // The words searched for below are lower case. The lambda takes an unsigned char because
    // `std::tolower` is undefined for negative values.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The libarchive call also returns negative values for "not known", so only a positive result
    // counts as encryption.
    if (archive_read_has_encrypted_entries(handle) > 0 || contains(text, "encrypt"))
        return SevenZipCode::unsupported;
    if (contains(text, "unsupported") || contains(text, "not supported") || contains(text, "unknown"))
        return SevenZipCode::unsupported;
    if (contains(text, "crc"))
        return SevenZipCode::crcError;
    if (contains(text, "truncated") || contains(text, "premature"))
        return SevenZipCode::inputEnd;
    if (contains(text, "unrecognized archive format"))
        return SevenZipCode::noSignature;
    // With no telling word in the sentence, the phase decides: a header failure concerns the
    // archive, a data failure the item.
    return readingHeaders ? SevenZipCode::archiveError : SevenZipCode::dataError;
}

// Fails in two stages: no reader at all, judged by the system error, or a reader whose archive did
// not open, judged by `codeFor`. Anything but ARCHIVE_OK counts as a failure here, even a warning.
std::expected<std::unique_ptr<LibarchiveReader>, SevenZipCode> openReader(const fs::path& archive, std::uint64_t base)
{
    auto reader = LibarchiveReader::open(archive, LibarchiveReader::Format::sevenZip, base);
    if (!reader)
        return std::unexpected(reader.error() == std::errc::not_enough_memory ? SevenZipCode::memoryError
                                                                              : SevenZipCode::cannotOpenFile);
    if ((*reader)->openStatus() != ARCHIVE_OK)
        return std::unexpected(codeFor(**reader, true));
    return std::move(*reader);
}

SevenZipDecoder::Item itemOf(archive_entry* entry)
{
    SevenZipDecoder::Item item;
    item.isDirectory = archive_entry_filetype(entry) == AE_IFDIR;
    // A null name leaves `item.name` empty, which is the mark `open` looks for when it fills names
    // in from the header.
    if (const wchar_t* name = archive_entry_pathname_w(entry))
        item.name = toUtf16(name);
    if (item.isDirectory && !item.name.empty() && item.name.back() == u'/')
        item.name.pop_back();
    // The signed size is clamped at 0 before the cast; a negative one would otherwise become an
    // enormous unsigned value.
    item.size = item.isDirectory ? 0 : static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    if (archive_entry_filetype(entry) == AE_IFLNK) {
        const char* target = archive_entry_symlink_utf8(entry);
        item.linkText = target ? target : "";
        // The size has to equal the text length, because `extract` allocates `item.size` bytes and
        // copies the whole text into them.
        item.size = item.linkText->size();
    }
    item.encrypted = archive_entry_is_encrypted(entry) != 0;
    return item;
}

// Whether the 32 bytes at `at` are a 7z start header whose next header lies
// inside a file of `fileSize` bytes (counted from `at`'s offset `offset`).
bool isStartHeader(const std::uint8_t* at, std::uint64_t offset, std::uint64_t fileSize)
{
    // Keeps the sum below from wrapping: two values under 2^62 add up to less than 2^63, which
    // leaves ample room for the offset and the 32 header bytes.
    constexpr std::uint64_t kHeaderLimit = 1ULL << 62;
    if (!std::equal(kSignature.begin(), kSignature.end(), at) || at[6] != 0)
        return false;
    // The stored CRC at byte 8 covers the 20 bytes from 12 to 31, which hold the next header's
    // offset, size and checksum. This rejects chance matches of the signature in executable code.
    const std::span<const std::uint8_t> header(at, 32);
    if (static_cast<std::uint32_t>(::crc32(0, at + 12, 20)) != core::readUInt32(header, 8))
        return false;
    const std::uint64_t nextOffset = core::readUInt64(header, 12);
    const std::uint64_t nextSize = core::readUInt64(header, 20);
    // The next header's offset counts from the end of the 32 bytes. At offset 100 with a next
    // offset of 500 and a size of 40, the file needs at least 672 bytes.
    return nextOffset < kHeaderLimit && nextSize < kHeaderLimit && offset + 32 + nextOffset + nextSize <= fileSize;
}

std::vector<std::uint8_t> readHead(std::ifstream& in, std::size_t length)
{
    std::vector<std::uint8_t> bytes(length);
    // `seekg` fails on a stream still marked as failed, so the state of an earlier read is cleared
    // first.
    in.clear();
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Shrinks to what was really read, so callers must check the size before indexing.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

} // namespace

// Decoded buffers ------------------------------------------------------------------

std::optional<SevenZipBuffer> SevenZipBuffer::make(std::size_t size, std::uint64_t mapThreshold,
                                                   const fs::path& scratchFolder)
{
    SevenZipBuffer buffer;
    buffer.m_size = size;
    // An empty item is a success with a null pointer and size 0, distinct from the empty optional
    // that means failure. It also avoids `mmap`, which rejects a zero length.
    if (size == 0)
        return buffer;
    if (size < mapThreshold) {
        buffer.m_data = new (std::nothrow) std::uint8_t[size];
        if (!buffer.m_data)
            return std::nullopt;
        return buffer;
    }
    // `mkostemp` writes the chosen name into this string, so it must be a modifiable copy and is
    // what `unlink` needs afterwards.
    std::string pattern = (scratchFolder / ".quor-7z-XXXXXX").string();
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    // Nameless from the start: nothing is left behind after the close or a crash.
    ::unlink(pattern.c_str());
    const auto length = static_cast<off_t>(size);
    void* address = MAP_FAILED;
    // Reserving the blocks up front makes a full disk fail here; with a sparse file, a later write
    // through the mapping would raise SIGBUS. A size too large for `off_t` turns negative and is
    // refused. The mapping outlives the close that follows.
    if (length >= 0 && ::posix_fallocate(descriptor, 0, length) == 0 && ::ftruncate(descriptor, length) == 0)
        address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    ::close(descriptor);
    if (address == MAP_FAILED)
        return std::nullopt;
    buffer.m_data = static_cast<std::uint8_t*>(address);
    buffer.m_mapped = true;
    return buffer;
}

// The source is left empty and unmapped, so its destructor frees nothing and the storage has one
// owner.
SevenZipBuffer::SevenZipBuffer(SevenZipBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, false))
{
}

SevenZipBuffer& SevenZipBuffer::operator=(SevenZipBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

SevenZipBuffer::~SevenZipBuffer()
{
    release();
}

// `m_mapped` picks the matching way to free, and `munmap` needs the original size, so the fields
// are cleared last. A repeated call is harmless: `delete[]` accepts null.
void SevenZipBuffer::release()
{
    if (m_mapped)
        ::munmap(m_data, m_size);
    else
        delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
}

// The decoder ----------------------------------------------------------------------

SevenZipDecoder::SevenZipDecoder(SevenZipDecoder&&) noexcept = default;
// The special members are defaulted here because the header only forward-declares
// `LibarchiveReader`, and destroying it through `unique_ptr` needs the complete type.
SevenZipDecoder& SevenZipDecoder::operator=(SevenZipDecoder&&) noexcept = default;
SevenZipDecoder::~SevenZipDecoder() = default;

std::optional<std::uint64_t> SevenZipDecoder::findStart(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::error_code error;
    const std::uint64_t fileSize = fs::file_size(file, error);
    if (!in || error || fileSize < 32)
        return std::nullopt;
    // The first bytes decide; only an executable is searched, within its first 16 MiB.
    std::vector<std::uint8_t> head = readHead(in, 32);
    if (head.size() < 32)
        return std::nullopt;
    // At offset 0 the signature alone suffices; a damaged start header is left for libarchive to
    // report, rather than being taken for a file that is no archive.
    if (std::equal(kSignature.begin(), kSignature.end(), head.begin()))
        return 0;
    if (head[0] != 'M' || head[1] != 'Z' || fileSize < 34)
        return std::nullopt;
    head = readHead(in, static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kSearchLimit)));
    // The scan starts after the two letters just tested and needs all 32 header bytes inside the
    // part read, hence the minimum of 34 bytes above.
    for (std::size_t p = 2; p + 32 <= head.size(); ++p) {
        if (isStartHeader(head.data() + p, p, fileSize))
            return p;
    }
    return std::nullopt;
}

std::expected<SevenZipDecoder, SevenZipCode> SevenZipDecoder::open(const fs::path& archive,
                                                                   const fs::path& scratchFolder,
                                                                   std::uint64_t mapThreshold)
{
    // `findStart` returns nothing both for an unreadable file and for one without an archive, so
    // this probe tells the two apart.
    if (!std::ifstream(archive, std::ios::binary))
        return std::unexpected(SevenZipCode::cannotOpenFile);
    const auto start = findStart(archive);
    if (!start)
        return std::unexpected(SevenZipCode::noSignature);
    SevenZipDecoder decoder;
    decoder.m_archive = archive;
    decoder.m_scratchFolder = scratchFolder;
    decoder.m_base = *start;
    decoder.m_mapThreshold = mapThreshold;

    Utf8NameScope names;
    auto reader = openReader(archive, decoder.m_base);
    if (!reader)
        return std::unexpected(reader.error());
    bool nameMissing = false;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header((*reader)->handle(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Warnings are tolerated, so an entry whose name could not be converted still takes its
        // place in the list.
        if (status < ARCHIVE_WARN)
            return std::unexpected(codeFor(**reader, true));
        nameMissing = nameMissing || archive_entry_pathname_w(entry) == nullptr;
        decoder.m_items.push_back(itemOf(entry));
    }
    if (nameMissing) {
        // libarchive drops a name it cannot convert; the header still holds it.
        const auto stored = SevenZipHeader::fileNames(archive, decoder.m_base);
        // Names are matched by position, so they are used only when both lists have the same
        // length. Names that libarchive did convert are kept.
        if (stored && stored->size() == decoder.m_items.size()) {
            for (std::size_t i = 0; i < stored->size(); ++i) {
                if (decoder.m_items[i].name.empty())
                    decoder.m_items[i].name = (*stored)[i];
            }
        }
    }
    return decoder;
}

// Moves the reader forward to the header of `index`. From position 4, index 7 takes three header
// reads, while index 4 or 2 reopens the archive and starts from the first item. Equality reopens
// too, since that item's data may already be partly consumed.
std::expected<void, SevenZipCode> SevenZipDecoder::advanceTo(std::uint32_t index)
{
    if (!m_reader || (m_position && *m_position >= index)) {
        auto reader = openReader(m_archive, m_base);
        if (!reader)
            return std::unexpected(reader.error());
        m_reader = std::move(*reader);
        m_position.reset();
    }
    while (!m_position || *m_position < index) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(m_reader->handle(), &entry);
        if (status == ARCHIVE_EOF)
            return std::unexpected(SevenZipCode::archiveError);
        if (status < ARCHIVE_WARN) {
            const SevenZipCode failure = codeFor(*m_reader, true);
            m_reader.reset();
            return std::unexpected(failure);
        }
        // An empty position means that no header has been read yet, so the first one makes it 0.
        m_position = m_position ? *m_position + 1 : 0;
    }
    return {};
}

std::expected<void, SevenZipCode> SevenZipDecoder::readData(std::span<std::uint8_t> into)
{
    std::size_t got = 0;
    // One call may deliver fewer bytes than asked for, so reading goes on until the declared size
    // is full.
    while (got < into.size()) {
        const la_ssize_t n = archive_read_data(m_reader->handle(), into.data() + got, into.size() - got);
        if (n < 0) // a warning here is a checksum failure: the bytes are not to be trusted
            return std::unexpected(codeFor(*m_reader, false));
        if (n == 0)
            return std::unexpected(SevenZipCode::inputEnd);
        got += static_cast<std::size_t>(n);
    }
    // Asks for one byte past the declared size: 0 confirms the item ends there, a byte means it is
    // longer than declared, and a negative result is a decoding failure.
    std::uint8_t extra = 0;
    const la_ssize_t more = archive_read_data(m_reader->handle(), &extra, 1);
    if (more != 0)
        return std::unexpected(more > 0 ? SevenZipCode::dataError : codeFor(*m_reader, false));
    return {};
}

std::expected<std::span<const std::uint8_t>, SevenZipCode> SevenZipDecoder::extract(std::uint32_t index)
{
    if (index >= m_items.size())
        return std::unexpected(SevenZipCode::badParameter);
    // The reader is not touched for a repeated request. This must stay ahead of the reset below,
    // which would free the bytes.
    if (m_decodedIndex == index)
        return m_decoded.bytes();
    const Item& item = m_items[index];
    if (item.encrypted)
        return std::unexpected(SevenZipCode::unsupported);
    if (item.size > std::numeric_limits<std::size_t>::max() / 2)
        return std::unexpected(SevenZipCode::memoryError);
    // Frees the old buffer before the next is made, so two large items never coexist. Clearing the
    // index as well keeps a later failure from leaving a stale match; spans handed out earlier end
    // here.
    m_decoded = {};
    m_decodedIndex.reset();

    Utf8NameScope names;
    if (auto reached = advanceTo(index); !reached)
        return std::unexpected(reached.error());
    auto buffer = SevenZipBuffer::make(static_cast<std::size_t>(item.size), m_mapThreshold, m_scratchFolder);
    if (!buffer)
        return std::unexpected(SevenZipCode::memoryError);
    if (item.linkText) {
        std::ranges::copy(*item.linkText, buffer->bytes().begin());
    } else if (auto read = readData(buffer->bytes()); !read) {
        // The reader stopped somewhere inside the item, so it is dropped and the next call reopens
        // the archive.
        m_reader.reset();
        return std::unexpected(read.error());
    }
    m_decoded = std::move(*buffer);
    m_decodedIndex = index;
    return m_decoded.bytes();
}

} // namespace quor::archive
