// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxPacker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quor::inbox {

namespace {

// Produces sealed parts on demand: next() pulls compressed bytes out of takeBlock, which takes
// what readAhead has pushed into the deflater, which in turn takes blocks that readBlock fills
// from m_carry and the open file. Reading runs ahead of cutting, so the two ends keep separate
// state: m_readDone and m_readFailure describe the reading side, m_ended and m_failure the side
// that hands out parts. A read failure crosses over only when the deflater has run empty. The file
// list comes from collectStudyFiles, which fixes the order and the sizes that the records later
// announce.
constexpr std::size_t readBytes = 1024 * 1024;

// Writes the lowest `bytes` bytes of the value, highest first: 300 in 2 bytes becomes 0x01 0x2C.
// Higher bits are dropped silently, so the caller checks the range.
void putBigEndian(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool isHidden(const std::filesystem::path& p)
{
    const std::string name = p.filename().string();
    return !name.empty() && name.front() == '.';
}

} // namespace

std::expected<std::vector<InboxOutgoingFile>, InboxSendFailure>
collectStudyFiles(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error)
        return std::unexpected(InboxSendFailure::unreadable);
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
    if (error)
        return std::unexpected(InboxSendFailure::unreadable);
    std::vector<InboxOutgoingFile> files;
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error)
            return std::unexpected(InboxSendFailure::unreadable);
        const fs::directory_entry& entry = *walk;
        // Only the entry's own name is tested. That is enough because a hidden folder is not
        // descended into, so nothing below it is ever visited; the root itself may have a hidden
        // name.
        if (isHidden(entry.path())) {
            if (entry.is_directory(error) && !entry.is_symlink(error))
                walk.disable_recursion_pending();
            continue;
        }
        // A link is not a regular file here: nothing outside the folder goes out.
        if (entry.is_symlink(error) || !entry.is_regular_file(error))
            continue;
        // The relative path with "/" separators becomes the record path. Comparing it whole drops
        // only the top-level file: "series/study.json" still goes out.
        const std::string path = entry.path().lexically_relative(root).generic_string();
        if (path.empty() || path == "study.json")
            continue;
        const std::uintmax_t size = entry.file_size(error);
        files.push_back({entry.path(), path, error ? 0 : static_cast<std::int64_t>(size)});
    }
    if (files.empty())
        return std::unexpected(InboxSendFailure::unreadable);
    // Directory iteration has no defined order; sorting makes the stream's order depend on the
    // paths alone. Byte order puts "Z.dcm" before "a.dcm".
    std::sort(files.begin(), files.end(),
              [](const InboxOutgoingFile& a, const InboxOutgoingFile& b) { return a.path < b.path; });
    return files;
}

// No file is opened here; reading starts with the first next(). The lower bound of 1 matters
// because a part of 0 bytes would never shorten m_pending, and no part would ever be the last.
InboxPacker::InboxPacker(std::vector<InboxOutgoingFile> files, InboxSeal seal,
                         std::optional<std::int64_t> chunkBytes, const InboxCrypto& crypto)
    : m_files(std::move(files)), m_seal(std::move(seal)), m_crypto(crypto),
      m_chunk(std::clamp<std::int64_t>(chunkBytes.value_or(InboxPackage::defaultPartBytes), 1,
                                       InboxPackage::maxPartBytes)),
      m_deflater(compressionLevel)
{
}

InboxPacker::~InboxPacker() { closeFile(); }

void InboxPacker::closeFile()
{
    if (m_file >= 0)
        ::close(m_file);
    // The -1 makes a second call harmless and tells readBlock that no body is open.
    m_file = -1;
}

// Fills `block` with the next plain-stream bytes, up to `blockBytes`: the magic,
// then per file its header and body, then the end marker.
std::expected<void, InboxSendFailure> InboxPacker::readBlock(Bytes& block)
{
    std::size_t fill = 0;
    block.resize(blockBytes);
    while (fill < blockBytes) {
        // The order of the branches is the stream's format. Carried bytes go first, so a record
        // header precedes its body although beginFile has already set m_remaining. A header that
        // does not fit stays in m_carry and continues in the next block.
        if (!m_carry.empty()) {
            const std::size_t n = std::min(m_carry.size(), blockBytes - fill);
            std::copy_n(m_carry.begin(), n, block.begin() + static_cast<std::ptrdiff_t>(fill));
            m_carry.erase(m_carry.begin(), m_carry.begin() + static_cast<std::ptrdiff_t>(n));
            fill += n;
        } else if (m_remaining > 0 && m_file >= 0) {
            // Bounded by the listed size, so a file that has grown since the listing still yields
            // exactly the body length its header announced.
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(m_remaining, static_cast<std::int64_t>(std::min(readBytes, blockBytes - fill))));
            ssize_t got = 0;
            do
                got = ::read(m_file, block.data() + fill, want);
            while (got < 0 && errno == EINTR);
            // A read error, or a file shorter than it was listed.
            if (got <= 0)
                return std::unexpected(InboxSendFailure::unreadable);
            fill += static_cast<std::size_t>(got);
            m_remaining -= got;
            m_read += got;
            if (m_remaining == 0)
                closeFile();
        } else if (m_closing) {
            // Reached only after the end marker has left m_carry. If the marker exactly fills a
            // block, the next call returns an empty block with this flag set, and that one closes
            // the deflate stream.
            m_readDone = true;
            break;
        } else if (!m_started) {
            m_started = true;
            const auto magic = bytesOf(InboxPackage::magic);
            m_carry.assign(magic.begin(), magic.end());
        } else if (m_nextFile >= m_files.size()) {
            m_closing = true;
            m_carry = {0, 0};
        } else if (auto begun = beginFile(); !begun) {
            return begun;
        }
    }
    block.resize(fill);
    return {};
}

std::expected<void, InboxSendFailure> InboxPacker::beginFile()
{
    const InboxOutgoingFile& file = m_files[m_nextFile++];
    // The length must fit 16 bits, and an empty path would write a zero length, which is the end
    // marker.
    if (file.path.size() >= 65536 || file.path.empty() || file.size < 0)
        return std::unexpected(InboxSendFailure::unreadable);
    // 2 bytes of path length plus 8 of file size: a 7-byte path gives a 17-byte header. An empty
    // file is complete with its header and is never opened.
    m_carry.reserve(file.path.size() + 10);
    putBigEndian(m_carry, file.path.size(), 2);
    m_carry.insert(m_carry.end(), file.path.begin(), file.path.end());
    putBigEndian(m_carry, static_cast<std::uint64_t>(file.size), 8);
    if (file.size > 0) {
        m_file = ::open(file.url.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_file < 0)
            return std::unexpected(InboxSendFailure::unreadable);
        m_remaining = file.size;
    }
    return {};
}

// Keeps the deflater busy: reads blocks until it holds as many as it takes. A read
// failure stops the reading; it is reported once the blocks before it are out.
std::expected<void, InboxSendFailure> InboxPacker::readAhead()
{
    while (!m_readDone && !m_readFailure && !m_deflater.full()) {
        Bytes block;
        if (auto read = readBlock(block); !read) {
            m_readFailure = read.error();
            closeFile();
            break;
        }
        // One entry per pushed block, in the same order, so that takeBlock can pair each output
        // with its read count.
        m_blockReads.push_back(m_read);
        m_deflater.push(std::move(block), m_readDone);
    }
    if (m_deflater.empty() && m_readFailure)
        return std::unexpected(*m_readFailure);
    return {};
}

// Moves the oldest block's compressed bytes into the pending stream.
std::expected<void, InboxSendFailure> InboxPacker::takeBlock()
{
    std::optional<Bytes> compressed = m_deflater.pop();
    // Popped even when compression failed, to stay in step with the deflater.
    m_cutRead = m_blockReads.front();
    m_blockReads.pop_front();
    if (!compressed)
        return std::unexpected(InboxSendFailure::offline);
    m_pending.insert(m_pending.end(), compressed->begin(), compressed->end());
    // Both conditions are needed: the deflater may also be empty while files remain to be read.
    m_ended = m_readDone && m_deflater.empty();
    return {};
}

std::expected<std::optional<InboxSealedPart>, InboxSendFailure> InboxPacker::next()
{
    if (m_failure)
        return std::unexpected(*m_failure);
    if (m_finished)
        return std::optional<InboxSealedPart>();
    const auto chunk = static_cast<std::size_t>(m_chunk);
    // Waits for more than one chunk because a part's last mark is sealed with it. With exactly
    // `chunk` bytes pending, only m_ended tells whether more follows; if it is set, that full part
    // is the last and no empty part comes after it.
    while (m_pending.size() <= chunk && !m_ended) {
        auto step = readAhead();
        if (step)
            step = takeBlock();
        if (!step) {
            m_failure = step.error();
            return std::unexpected(step.error());
        }
    }
    const bool last = m_ended && m_pending.size() <= chunk;
    const std::size_t take = last ? m_pending.size() : chunk;
    const std::span<const std::uint8_t> piece(m_pending.data(), take);
    // The index goes into both nonce and additional data. GCM must not see a nonce twice under one
    // key: m_index moves on after each sealed part, and a failed seal ends the run.
    const std::string aad = InboxPackage::partAAD(static_cast<std::uint64_t>(m_index), last);
    std::optional<Bytes> sealed =
        m_seal.seal(m_crypto, piece, InboxPackage::partNonce(static_cast<std::uint64_t>(m_index)), bytesOf(aad));
    if (!sealed) {
        m_failure = InboxSendFailure::offline;
        return std::unexpected(InboxSendFailure::offline);
    }
    // The rest moves to fresh storage so the consumed bytes are released.
    m_pending = Bytes(m_pending.begin() + static_cast<std::ptrdiff_t>(take), m_pending.end());
    InboxSealedPart part{m_index, last, std::move(*sealed), m_cutRead};
    ++m_index;
    m_finished = last;
    // Blocks freed by this part go back to work while the caller sends it.
    if (!last)
        (void)readAhead();
    return std::optional<InboxSealedPart>(std::move(part));
}

} // namespace quor::inbox
