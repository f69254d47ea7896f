// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxPacker.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace quor::inbox {

namespace {

constexpr std::size_t readBlock = 1024 * 1024;
constexpr std::size_t deflateBuffer = 65536;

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

struct InboxPacker::Deflater {
    z_stream zip{};
    bool ready = false;
    Deflater() { ready = deflateInit2(&zip, InboxPacker::compressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater()
    {
        if (ready)
            deflateEnd(&zip);
    }
};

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
        if (isHidden(entry.path())) {
            if (entry.is_directory(error) && !entry.is_symlink(error))
                walk.disable_recursion_pending();
            continue;
        }
        // A link is not a regular file here: nothing outside the folder goes out.
        if (entry.is_symlink(error) || !entry.is_regular_file(error))
            continue;
        const std::string path = entry.path().lexically_relative(root).generic_string();
        if (path.empty() || path == "study.json")
            continue;
        const std::uintmax_t size = entry.file_size(error);
        files.push_back({entry.path(), path, error ? 0 : static_cast<std::int64_t>(size)});
    }
    if (files.empty())
        return std::unexpected(InboxSendFailure::unreadable);
    std::sort(files.begin(), files.end(),
              [](const InboxOutgoingFile& a, const InboxOutgoingFile& b) { return a.path < b.path; });
    return files;
}

InboxPacker::InboxPacker(std::vector<InboxOutgoingFile> files, InboxSeal seal,
                         std::optional<std::int64_t> chunkBytes, const InboxCrypto& crypto)
    : m_files(std::move(files)), m_seal(std::move(seal)), m_crypto(crypto),
      m_chunk(std::clamp<std::int64_t>(chunkBytes.value_or(InboxPackage::defaultPartBytes), 1,
                                       InboxPackage::maxPartBytes)),
      m_deflater(std::make_unique<Deflater>())
{
}

InboxPacker::~InboxPacker() { closeFile(); }

void InboxPacker::closeFile()
{
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
}

std::expected<void, InboxSendFailure> InboxPacker::output(std::span<const std::uint8_t> bytes, bool close)
{
    if (!m_deflater) {
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
        return {};
    }
    if (!m_deflater->ready)
        return std::unexpected(InboxSendFailure::offline);
    z_stream& zip = m_deflater->zip;
    zip.next_in = const_cast<Bytef*>(bytes.data());
    zip.avail_in = static_cast<uInt>(bytes.size());
    std::array<std::uint8_t, deflateBuffer> out;
    while (true) {
        zip.next_out = out.data();
        zip.avail_out = static_cast<uInt>(out.size());
        const int result = deflate(&zip, close ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR)
            return std::unexpected(InboxSendFailure::offline);
        m_pending.insert(m_pending.end(), out.data(), out.data() + (out.size() - zip.avail_out));
        if (close ? result == Z_STREAM_END : (zip.avail_in == 0 && zip.avail_out > 0))
            break;
    }
    if (close)
        m_deflater.reset();
    return {};
}

std::expected<void, InboxSendFailure> InboxPacker::fill()
{
    if (!m_started) {
        m_started = true;
        return output(bytesOf(InboxPackage::magic));
    }
    if (m_remaining > 0 && m_file >= 0) {
        Bytes block(static_cast<std::size_t>(std::min<std::int64_t>(m_remaining, readBlock)));
        ssize_t got = 0;
        do
            got = ::read(m_file, block.data(), block.size());
        while (got < 0 && errno == EINTR);
        // A read error, or a file shorter than it was listed.
        if (got <= 0)
            return std::unexpected(InboxSendFailure::unreadable);
        block.resize(static_cast<std::size_t>(got));
        m_remaining -= got;
        m_read += got;
        if (m_remaining == 0)
            closeFile();
        return output(block);
    }
    if (m_nextFile >= m_files.size()) {
        m_ended = true;
        const std::array<std::uint8_t, 2> endMarker{0, 0};
        return output(endMarker, true);
    }
    const InboxOutgoingFile& file = m_files[m_nextFile++];
    if (file.path.size() >= 65536 || file.path.empty() || file.size < 0)
        return std::unexpected(InboxSendFailure::unreadable);
    Bytes header;
    header.reserve(file.path.size() + 10);
    putBigEndian(header, file.path.size(), 2);
    header.insert(header.end(), file.path.begin(), file.path.end());
    putBigEndian(header, static_cast<std::uint64_t>(file.size), 8);
    if (file.size > 0) {
        m_file = ::open(file.url.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_file < 0)
            return std::unexpected(InboxSendFailure::unreadable);
        m_remaining = file.size;
    }
    return output(header);
}

std::expected<std::optional<InboxSealedPart>, InboxSendFailure> InboxPacker::next()
{
    if (m_finished)
        return std::optional<InboxSealedPart>();
    const auto chunk = static_cast<std::size_t>(m_chunk);
    while (m_pending.size() <= chunk && !m_ended)
        if (auto filled = fill(); !filled)
            return std::unexpected(filled.error());
    const bool last = m_ended && m_pending.size() <= chunk;
    const std::size_t take = last ? m_pending.size() : chunk;
    const std::span<const std::uint8_t> piece(m_pending.data(), take);
    const std::string aad = InboxPackage::partAAD(static_cast<std::uint64_t>(m_index), last);
    std::optional<Bytes> sealed =
        m_seal.seal(m_crypto, piece, InboxPackage::partNonce(static_cast<std::uint64_t>(m_index)), bytesOf(aad));
    if (!sealed)
        return std::unexpected(InboxSendFailure::offline);
    // The rest moves to fresh storage so the consumed bytes are released.
    m_pending = Bytes(m_pending.begin() + static_cast<std::ptrdiff_t>(take), m_pending.end());
    InboxSealedPart part{m_index, last, std::move(*sealed), m_read};
    ++m_index;
    m_finished = last;
    return std::optional<InboxSealedPart>(std::move(part));
}

} // namespace quor::inbox
