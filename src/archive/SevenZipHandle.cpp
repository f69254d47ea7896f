// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SevenZipHandle.h"

#include "archive/LibarchiveReader.h"
#include "core/LittleEndian.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quor::archive {

namespace {

// Lists and decodes the items of a 7z archive through libarchive, including one that starts
// partway into an executable. Opening finds where the archive begins, makes one pass over the
// headers to fill the item list, and drops that reader. Extraction keeps a second reader that only
// moves forward, so an item's place in the list must match its place in the header sequence. One
// decoded item is cached at a time, and its buffer comes from an allocator that can map a scratch
// file. Libarchive failures are turned into the numeric codes of the decoder layer.
constexpr std::array<std::uint8_t, 6> kSignature = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t kSearchLimit = 16'777'216;
// Marks an empty cache in `cachedIndex`; an index is checked against the item count before it is
// compared with this.
constexpr std::uint32_t kNoItem = std::numeric_limits<std::uint32_t>::max();

struct Item {
    std::u16string name;
    bool isDirectory = false;
    std::uint64_t size = 0;
    bool encrypted = false;
    // libarchive hands a stored symbolic link over as its target text, not as data;
    // the item's content is that text, and it is written as an ordinary file.
    std::optional<std::string> linkText;
};

// Code points above 0xFFFF become a surrogate pair. For 0x1F600, subtracting 0x10000 leaves
// 0xF600; its upper bits give 0xD83D and its low ten bits give 0xDE00. Values beyond 0x10FFFF
// become 0xFFFD, and a null pointer gives an empty name.
std::u16string toUtf16(const wchar_t* wide)
{
    std::u16string out;
    for (; wide && *wide; ++wide) {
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

// Maps a libarchive failure to the decoder codes: libarchive gives an errno and an
// English sentence, not a failure kind, so the sentence decides where errno cannot.
int codeFor(const LibarchiveReader& reader, bool readingHeaders)
{
    // A failed read of the file comes first, because libarchive's message may then describe a
    // symptom, such as truncation, instead of the cause.
    if (reader.readFailed())
        return SevenZipCode::readError;
    struct ::archive* handle = reader.handle();
    if (archive_errno(handle) == ENOMEM)
        return SevenZipCode::memoryError;
    std::string text = reader.errorText();
    // The words searched for below are all lower case, so the message is lowered once here. The
    // cast to unsigned char keeps tolower defined for bytes above 0x7F.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Encryption is tested ahead of the checksum and truncation words, so an encrypted archive
    // reports `unsupported` even if its message also mentions one of those.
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
    // With no telling word, the stage decides: a failure among the headers concerns the archive,
    // one while unpacking concerns the item's data.
    return readingHeaders ? SevenZipCode::archiveError : SevenZipCode::dataError;
}

} // namespace

// State of one open archive. `items` is filled on opening and not changed afterwards, while the
// reader, position and cache change with each new extraction. `cacheBuffer` may be the scratch
// mapping itself, so it must be released through `sevenzip_free_large`.
struct SevenZipHandle {
    std::string archivePath;
    // Offset of the archive within the file, passed to each reader that is opened; 0 for a plain
    // 7z file.
    std::uint64_t base = 0;
    std::vector<Item> items;
    // The streaming reader that extraction advances; `position` is the index of the
    // item whose header it read last (-1: none yet).
    std::unique_ptr<LibarchiveReader> reader;
    std::int64_t position = -1;
    // The item decoded last.
    std::uint32_t cachedIndex = kNoItem;
    std::uint8_t* cacheBuffer = nullptr;
    std::size_t cacheSize = 0;
    // The one scratch mapping, if any.
    void* mapAddress = nullptr;
    std::size_t mapLength = 0;
    // Smallest size in bytes that is mapped from a scratch file instead of taken from the heap.
    std::uint64_t mapThreshold = 0;
    std::string scratchFolder;
};

// Returns -1 for a file that cannot be opened or measured as well as for one without an archive,
// so a caller that needs to tell these apart must test opening separately.
std::int64_t sevenzip_find_start(const char* archivePath)
{
    const int descriptor = ::open(archivePath, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat status {};
    // A 7z start header is 32 bytes long, so a shorter file cannot hold one.
    if (::fstat(descriptor, &status) != 0 || status.st_size < 32) {
        ::close(descriptor);
        return -1;
    }
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    // Repeats `pread` because one call may return fewer bytes than asked, and retries after a
    // signal. At the end of the file or on an error it stops, and the vector is cut to what was
    // really read.
    const auto readHead = [&](std::size_t length) {
        std::vector<std::uint8_t> bytes(length);
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(descriptor, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    };
    // The first bytes decide; only an executable is searched, within its first 16 MiB.
    std::vector<std::uint8_t> head = readHead(32);
    const bool executable = head.size() == 32 && head[0] == 'M' && head[1] == 'Z';
    // The search starts at offset 2, after the "MZ", and needs 32 bytes from there, hence 34.
    if (executable && fileSize >= 34)
        head = readHead(static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kSearchLimit)));
    ::close(descriptor);
    if (head.size() < 32)
        return -1;
    // At offset 0 the signature alone is enough. The stricter checks below apply only to the
    // search, where the six bytes could occur by chance inside program code.
    if (std::equal(kSignature.begin(), kSignature.end(), head.begin()))
        return 0;
    if (!executable || head.size() < 34)
        return -1;
    constexpr std::uint64_t kHeaderLimit = 1ULL << 62;
    // The last position tried leaves exactly 32 bytes, so the fixed offsets read below stay inside
    // `head`. With 34 bytes read, positions 2 is the only one tried.
    for (std::size_t p = 2; p <= head.size() - 32; ++p) {
        const std::uint8_t* at = head.data() + p;
        if (!std::equal(kSignature.begin(), kSignature.end(), at) || at[6] != 0)
            continue;
        // The CRC stored at byte 8 covers the 20 bytes from 12 to 31, which hold the next header's
        // offset, size and CRC.
        const auto crc = static_cast<std::uint32_t>(::crc32(0, at + 12, 20));
        if (crc != core::readUInt32(head, p + 8))
            continue;
        const std::uint64_t nextOffset = core::readUInt64(head, p + 12);
        const std::uint64_t nextSize = core::readUInt64(head, p + 20);
        // Both values stay below 2^62 and `p` below 2^24, so the sum in the next check cannot wrap
        // around 64 bits.
        if (nextOffset >= kHeaderLimit || nextSize >= kHeaderLimit)
            continue;
        // The next header must end within the file. The whole file counts here, not just the
        // searched part, since an archive may start inside the first 16 MiB and end far beyond it.
        if (p + 32 + nextOffset + nextSize > fileSize)
            continue;
        return static_cast<std::int64_t>(p);
    }
    return -1;
}

SevenZipHandle* sevenzip_open(const char* archivePath, const char* scratchFolder, std::uint64_t mapThreshold, int* code)
{
    auto handle = std::make_unique<SevenZipHandle>();
    handle->archivePath = archivePath;
    handle->scratchFolder = scratchFolder ? scratchFolder : "";
    handle->mapThreshold = mapThreshold;

    // Opened only to separate `cannotOpenFile` from `noSignature`, because the search below
    // answers -1 in both cases.
    const int probe = ::open(archivePath, O_RDONLY | O_CLOEXEC);
    if (probe < 0) {
        *code = SevenZipCode::cannotOpenFile;
        return nullptr;
    }
    ::close(probe);
    const std::int64_t start = sevenzip_find_start(archivePath);
    if (start < 0) {
        *code = SevenZipCode::noSignature;
        return nullptr;
    }
    handle->base = static_cast<std::uint64_t>(start);

    Utf8NameScope names;
    auto reader = LibarchiveReader::open(archivePath, LibarchiveReader::Format::sevenZip, handle->base);
    if (!reader) {
        *code = reader.error() == std::errc::not_enough_memory ? SevenZipCode::memoryError : SevenZipCode::cannotOpenFile;
        return nullptr;
    }
    if ((*reader)->openStatus() != ARCHIVE_OK) {
        *code = codeFor(**reader, true);
        return nullptr;
    }
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header((*reader)->handle(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Warnings rank at or above ARCHIVE_WARN and the entry is still usable, so they are let
        // through. Anything worse abandons the whole opening, and the handle is freed by its
        // unique pointer.
        if (status < ARCHIVE_WARN) {
            *code = codeFor(**reader, true);
            return nullptr;
        }
        Item item;
        item.isDirectory = archive_entry_filetype(entry) == AE_IFDIR;
        item.name = toUtf16(archive_entry_pathname_w(entry));
        // Directory names can arrive as "dir/"; they are listed as "dir".
        if (item.isDirectory && !item.name.empty() && item.name.back() == u'/')
            item.name.pop_back();
        // A negative size is raised to 0 so that the unsigned cast cannot turn it into a huge one.
        item.size = item.isDirectory ? 0 : static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
        if (archive_entry_filetype(entry) == AE_IFLNK) {
            const char* target = archive_entry_symlink_utf8(entry);
            item.linkText = target ? target : "";
            // The size becomes the byte length of the target text, so "../a" counts as 4.
            // Extraction allocates by this size and copies the text into it.
            item.size = item.linkText->size();
        }
        item.encrypted = archive_entry_is_encrypted(entry) != 0;
        // Each header adds one item, directories included, which is what lets extraction reach
        // item n by reading n + 1 headers.
        handle->items.push_back(std::move(item));
    }
    *code = SevenZipCode::ok;
    return handle.release();
}

void sevenzip_close(SevenZipHandle* handle)
{
    if (!handle)
        return;
    // The buffer goes first: if it is the mapping, `sevenzip_free_large` also clears `mapAddress`,
    // and the unmapping below is then skipped instead of being done twice.
    if (handle->cacheBuffer)
        sevenzip_free_large(handle, handle->cacheBuffer);
    handle->reader.reset();
    // Still set only when a mapping was handed out by `sevenzip_alloc_large` and not given back.
    if (handle->mapAddress)
        ::munmap(handle->mapAddress, handle->mapLength);
    delete handle;
}

std::uint32_t sevenzip_file_count(const SevenZipHandle* handle)
{
    return static_cast<std::uint32_t>(handle->items.size());
}

bool sevenzip_is_directory(const SevenZipHandle* handle, std::uint32_t index)
{
    return index < handle->items.size() && handle->items[index].isDirectory;
}

std::uint64_t sevenzip_file_size(const SevenZipHandle* handle, std::uint32_t index)
{
    return index < handle->items.size() ? handle->items[index].size : 0;
}

std::size_t sevenzip_file_name(const SevenZipHandle* handle, std::uint32_t index, char16_t* buffer, std::size_t capacity)
{
    // 0 means a bad index. An empty name gives 1, for its terminating zero.
    if (index >= handle->items.size())
        return 0;
    const auto& name = handle->items[index].name;
    const std::size_t length = name.size() + 1;
    // A buffer that is too small is left untouched and the needed length is still returned, so a
    // caller can ask first and allocate afterwards. "a.txt" needs 6 units.
    if (buffer && capacity >= length) {
        std::copy(name.begin(), name.end(), buffer);
        buffer[name.size()] = u'\0';
    }
    return length;
}

void* sevenzip_alloc_large(SevenZipHandle* handle, std::size_t size)
{
    if (size == 0)
        return nullptr;
    // A handle tracks one mapping only, so a second large request made while it exists goes to the
    // heap. A size equal to the threshold is mapped.
    if (size < handle->mapThreshold || handle->mapAddress)
        return std::malloc(size);
    std::string pattern = handle->scratchFolder + "/.quor-7z-XXXXXX";
    // `mkostemp` writes the chosen name into `pattern`, which is why the string is mutable and why
    // the unlink below removes the right file.
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    // Nameless from the start: nothing is left behind after the close or a crash.
    ::unlink(pattern.c_str());
    const auto length = static_cast<off_t>(size);
    // A size beyond the range of `off_t` shows up as negative. Reserving the blocks up front makes
    // a full disk fail here with an error code; otherwise it would surface as a signal when the
    // mapping is written.
    if (length < 0 || ::posix_fallocate(descriptor, 0, length) != 0 || ::ftruncate(descriptor, length) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    // The mapping keeps the nameless file alive after its descriptor is closed, and unmapping
    // releases the space.
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    ::close(descriptor);
    if (address == MAP_FAILED)
        return nullptr;
    handle->mapAddress = address;
    handle->mapLength = size;
    return address;
}

void sevenzip_free_large(SevenZipHandle* handle, void* address)
{
    if (!address)
        return;
    // Tells the mapping from heap memory by its address. The null test above has to come first,
    // since `mapAddress` is null too when nothing is mapped.
    if (address == handle->mapAddress) {
        ::munmap(handle->mapAddress, handle->mapLength);
        handle->mapAddress = nullptr;
        handle->mapLength = 0;
        return;
    }
    std::free(address);
}

// Serves the cached item if it is asked for again; otherwise drops the cache, moves the reader to
// the item's header and unpacks into a new buffer. The cache fields are set only after full
// success, so a failed call leaves the cache empty. `*data` and `*size` are written only on
// success.
int sevenzip_extract(SevenZipHandle* handle, std::uint32_t index, const std::uint8_t** data, std::size_t* size)
{
    // Gives empty items a valid address, so `*data` is not null on success.
    static const std::uint8_t kEmpty = 0;
    if (index >= handle->items.size())
        return SevenZipCode::badParameter;
    const Item& item = handle->items[index];
    if (handle->cachedIndex == index) {
        *data = handle->cacheBuffer ? handle->cacheBuffer : &kEmpty;
        *size = handle->cacheSize;
        return SevenZipCode::ok;
    }
    if (item.encrypted)
        return SevenZipCode::unsupported;
    // Half the range keeps the length representable as a signed value of the same width too.
    if (item.size > std::numeric_limits<std::size_t>::max() / 2)
        return SevenZipCode::memoryError;
    // Released before the new allocation, so two decoded items are not held at once and the single
    // mapping slot is free again. Pointers from the previous extraction end here.
    sevenzip_free_large(handle, handle->cacheBuffer);
    handle->cacheBuffer = nullptr;
    handle->cacheSize = 0;
    handle->cachedIndex = kNoItem;

    Utf8NameScope names;
    // The header of item `position` has already been read and its data perhaps consumed, so even
    // the same index needs a fresh start. With position 4, item 7 reads three more headers, while
    // item 2 reopens the archive and reads three from the beginning.
    if (!handle->reader || handle->position >= static_cast<std::int64_t>(index)) {
        auto reader = LibarchiveReader::open(handle->archivePath, LibarchiveReader::Format::sevenZip, handle->base);
        if (!reader)
            return SevenZipCode::cannotOpenFile;
        handle->reader = std::move(*reader);
        handle->position = -1;
        if (handle->reader->openStatus() != ARCHIVE_OK)
            return codeFor(*handle->reader, true);
    }
    while (handle->position < static_cast<std::int64_t>(index)) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(handle->reader->handle(), &entry);
        // The list promised this item, so running out of headers means the archive no longer
        // matches it.
        if (status == ARCHIVE_EOF)
            return SevenZipCode::archiveError;
        if (status < ARCHIVE_WARN) {
            const int failure = codeFor(*handle->reader, true);
            // Dropping the reader makes the next call reopen the archive instead of continuing
            // from a failed state.
            handle->reader.reset();
            return failure;
        }
        ++handle->position;
    }

    const auto length = static_cast<std::size_t>(item.size);
    auto* buffer = static_cast<std::uint8_t*>(sevenzip_alloc_large(handle, length));
    // A null buffer is normal for length 0 and counts as failure only when bytes were requested.
    if (length > 0 && !buffer)
        return SevenZipCode::memoryError;
    // The text was kept when the archive was opened, so no data is read for a link.
    if (item.linkText) {
        std::copy(item.linkText->begin(), item.linkText->end(), buffer);
        handle->cacheBuffer = buffer;
        handle->cacheSize = length;
        handle->cachedIndex = index;
        *data = buffer ? buffer : &kEmpty;
        *size = length;
        return SevenZipCode::ok;
    }
    std::size_t got = 0;
    int failure = SevenZipCode::ok;
    // One call may deliver only part of the data, so reading goes on until the declared size is
    // reached.
    while (got < length) {
        const la_ssize_t n = archive_read_data(handle->reader->handle(), buffer + got, length - got);
        if (n < 0) {
            // A warning here is a checksum failure: the bytes are not to be trusted.
            failure = codeFor(*handle->reader, false);
            break;
        }
        if (n == 0) {
            // The data ended before the declared size.
            failure = SevenZipCode::inputEnd;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (failure == SevenZipCode::ok) {
        std::uint8_t extra = 0;
        // Asks for one byte past the declared size. 0 confirms the end; a byte means the item is
        // longer than declared, and a negative result catches an error reported only at the end.
        // Items of length 0 pass through this check as well.
        const la_ssize_t more = archive_read_data(handle->reader->handle(), &extra, 1);
        if (more != 0)
            failure = more > 0 ? SevenZipCode::dataError : codeFor(*handle->reader, false);
    }
    if (failure != SevenZipCode::ok) {
        sevenzip_free_large(handle, buffer);
        // The stream may be stopped in the middle of an item, so the next extraction begins with a
        // new reader.
        handle->reader.reset();
        return failure;
    }
    handle->cacheBuffer = buffer;
    handle->cacheSize = length;
    handle->cachedIndex = index;
    *data = buffer ? buffer : &kEmpty;
    *size = length;
    return SevenZipCode::ok;
}

} // namespace quor::archive
