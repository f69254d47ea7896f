// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxUnpacker.h"

#include "archive/SafeDestination.h"
#include "core/Text.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>

namespace quor::inbox {

using Failure = InboxPackage::Failure;

struct InboxUnpacker::State {
    std::filesystem::path folder;
    std::optional<std::int64_t> expectedBytes;
    std::optional<std::int64_t> expectedFiles;
    FreeSpace freeSpace;
    archive::SafeDestination destination;
    std::optional<archive::PendingFile> file;
    std::string fileName;
    bool inflating = false;
    bool inflateEnded = false;
    z_stream zip{};

    State(archive::SafeDestination&& d) : destination(std::move(d)) {}
    ~State()
    {
        if (inflating)
            inflateEnd(&zip);
    }
};

namespace {

std::uint64_t bigEndian(std::string_view bytes)
{
    std::uint64_t value = 0;
    for (const char c : bytes)
        value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

std::string lowered(std::string_view text) { return core::toLowerAscii(text); }

} // namespace

InboxUnpacker::InboxUnpacker(std::unique_ptr<State> state) : m_state(std::move(state)) {}

InboxUnpacker::~InboxUnpacker() = default;

std::expected<std::unique_ptr<InboxUnpacker>, Failure>
InboxUnpacker::make(const std::filesystem::path& folder, const InboxMeta& meta, FreeSpace freeSpace)
{
    if (meta.version != 1 || (meta.compression != "none" && meta.compression != "deflate-raw"))
        return std::unexpected(Failure::unknownFormat);
    auto destination = archive::SafeDestination::open(folder);
    if (!destination)
        return std::unexpected(Failure::writeFailed);
    auto state = std::make_unique<State>(std::move(*destination));
    state->folder = folder;
    state->expectedBytes = meta.bytes;
    state->expectedFiles = meta.files;
    state->freeSpace = std::move(freeSpace);
    if (meta.compression == "deflate-raw") {
        if (inflateInit2(&state->zip, -MAX_WBITS) != Z_OK)
            return std::unexpected(Failure::writeFailed);
        state->inflating = true;
    }
    return std::unique_ptr<InboxUnpacker>(new InboxUnpacker(std::move(state)));
}

std::expected<void, Failure> InboxUnpacker::feed(std::span<const std::uint8_t> bytes)
{
    State& s = *m_state;
    if (!s.inflating)
        return consume(bytes);
    if (s.inflateEnded)
        return bytes.empty() ? std::expected<void, Failure>{} : std::unexpected(Failure::badFormat);
    std::array<std::uint8_t, 65536> out;
    s.zip.next_in = const_cast<Bytef*>(bytes.data());
    s.zip.avail_in = static_cast<uInt>(bytes.size());
    // Parts are at most 64 MiB, so avail_in (32 bits) holds a whole part.
    while (true) {
        s.zip.next_out = out.data();
        s.zip.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&s.zip, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return std::unexpected(Failure::badFormat);
        const std::size_t produced = out.size() - s.zip.avail_out;
        if (produced > 0)
            if (auto consumed = consume({out.data(), produced}); !consumed)
                return consumed;
        if (result == Z_STREAM_END) {
            s.inflateEnded = true;
            // Compressed bytes after the final block belong to no stream.
            if (s.zip.avail_in > 0)
                return std::unexpected(Failure::badFormat);
            return {};
        }
        if (s.zip.avail_in == 0 && s.zip.avail_out > 0)
            return {};
        if (result == Z_BUF_ERROR && produced == 0)
            return {};
    }
}

std::expected<void, Failure> InboxUnpacker::finish()
{
    State& s = *m_state;
    if (s.inflating && !s.inflateEnded)
        return std::unexpected(Failure::badFormat);
    const bool whole = m_stage == Stage::end && !s.file && (!s.expectedBytes || *s.expectedBytes == m_written) &&
                       (!s.expectedFiles || *s.expectedFiles == static_cast<std::int64_t>(m_paths.size()));
    if (!whole)
        return std::unexpected(Failure::badFormat);
    return {};
}

std::expected<void, Failure> InboxUnpacker::consume(std::span<const std::uint8_t> bytes)
{
    State& s = *m_state;
    while (!bytes.empty()) {
        if (m_stage == Stage::body) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, bytes.size()));
            if (!s.file->write(bytes.first(n)))
                return std::unexpected(Failure::writeFailed);
            m_written += static_cast<std::int64_t>(n);
            m_remaining -= n;
            bytes = bytes.subspan(n);
            if (m_remaining == 0)
                if (auto ended = endFile(); !ended)
                    return ended;
            continue;
        }
        if (m_stage == Stage::end)
            return std::unexpected(Failure::badFormat);
        const std::size_t take = std::min(m_need - m_head.size(), bytes.size());
        m_head.append(reinterpret_cast<const char*>(bytes.data()), take);
        bytes = bytes.subspan(take);
        if (m_head.size() == m_need)
            if (auto taken = takeHead(); !taken)
                return taken;
    }
    return {};
}

std::expected<void, Failure> InboxUnpacker::takeHead()
{
    const std::string head = std::exchange(m_head, {});
    switch (m_stage) {
    case Stage::magic:
        if (head != InboxPackage::magic)
            return std::unexpected(Failure::badFormat);
        m_stage = Stage::pathLength;
        m_need = 2;
        return {};
    case Stage::pathLength: {
        const auto length = static_cast<std::size_t>(bigEndian(head));
        if (length == 0) {
            m_stage = Stage::end;
            return {};
        }
        m_stage = Stage::path;
        m_need = length;
        return {};
    }
    case Stage::path:
        if (!core::isValidUtf8(head))
            return std::unexpected(Failure::badFormat);
        m_pendingPath = head;
        m_stage = Stage::size;
        m_need = 8;
        return {};
    case Stage::size:
        return beginFile(m_pendingPath, static_cast<std::int64_t>(bigEndian(head)));
    case Stage::body:
    case Stage::end:
        break;
    }
    return std::unexpected(Failure::badFormat);
}

std::expected<void, Failure> InboxUnpacker::beginFile(const std::string& path, std::int64_t size)
{
    State& s = *m_state;
    if (s.expectedFiles && static_cast<std::int64_t>(m_paths.size()) >= *s.expectedFiles)
        return std::unexpected(Failure::badFormat);
    if (size < 0)
        return std::unexpected(Failure::tooBig);
    if (s.expectedBytes) {
        const std::int64_t limit = std::max<std::int64_t>(*s.expectedBytes, 0);
        if (limit - size < m_written)
            return std::unexpected(Failure::tooBig);
    }
    if (size > 0 && s.freeSpace) {
        if (const std::optional<std::int64_t> free = s.freeSpace(s.folder);
            free && !InboxPackage::leavesReserve(*free, size, InboxPackage::freeSpaceReserve))
            return std::unexpected(Failure::diskFull);
    }
    const std::string name =
        InboxPackage::safePath(path).value_or("file-" + std::to_string(m_paths.size() + 1));
    const std::string unique = uniqueName(name);
    // A record may not make a file where another made a folder, or the reverse.
    const std::string lower = lowered(unique);
    if (m_folders.contains(lower))
        return std::unexpected(Failure::badFormat);
    for (std::size_t slash = lower.find('/'); slash != std::string::npos; slash = lower.find('/', slash + 1))
        if (m_taken.contains(lower.substr(0, slash)))
            return std::unexpected(Failure::badFormat);
    auto file = s.destination.beginFile(unique);
    if (!file)
        return std::unexpected(Failure::writeFailed);
    for (std::size_t slash = lower.find('/'); slash != std::string::npos; slash = lower.find('/', slash + 1))
        m_folders.insert(lower.substr(0, slash));
    s.file.emplace(std::move(*file));
    m_paths.push_back(unique);
    m_remaining = static_cast<std::uint64_t>(size);
    m_stage = Stage::body;
    if (size == 0)
        return endFile();
    return {};
}

std::expected<void, Failure> InboxUnpacker::endFile()
{
    State& s = *m_state;
    const bool committed = s.file && s.file->commit().has_value();
    s.file.reset();
    m_stage = Stage::pathLength;
    m_need = 2;
    if (!committed)
        return std::unexpected(Failure::writeFailed);
    return {};
}

std::string InboxUnpacker::uniqueName(const std::string& relative)
{
    if (m_taken.insert(lowered(relative)).second)
        return relative;
    const std::size_t slash = relative.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? relative : relative.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? last.substr(0, dot) : last;
    const std::string extension = hasExtension ? last.substr(dot) : std::string();
    // Counters below the remembered one were all taken already (nothing is ever
    // released), so starting there gives the same names without rescanning.
    int& counter = m_nextCounter.try_emplace(lowered(relative), 2).first->second;
    while (true) {
        std::string candidate = folder + stem + "-" + std::to_string(counter) + extension;
        ++counter;
        if (m_taken.insert(lowered(candidate)).second)
            return candidate;
    }
}

} // namespace quor::inbox
