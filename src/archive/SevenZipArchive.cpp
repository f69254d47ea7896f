// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SevenZipArchive.h"

#include "archive/SafeDestination.h"
#include "archive/SevenZipDecoder.h"
#include "core/Text.h"

namespace quor::archive {

// Presents a 7z decoder as a list of entries with UTF-8 paths and writes single entries through a
// safe destination. Opening builds the list from the decoder's items, and each entry keeps the
// index by which extraction later asks the decoder for its data. This function groups decoder
// codes into the few kinds callers tell apart, keeping the number for all of them.
SevenZipArchive::Failure SevenZipArchive::Failure::fromCode(SevenZipCode code)
{
    using Kind = Failure::Kind;
    const auto number = static_cast<std::int32_t>(code);
    switch (code) {
    case SevenZipCode::dataError:
    case SevenZipCode::crcError:
    case SevenZipCode::inputEnd:
    case SevenZipCode::archiveError:
        return {Kind::damaged, number};
    case SevenZipCode::memoryError:
        return {Kind::outOfMemory, number};
    case SevenZipCode::unsupported:
        return {Kind::unsupported, number};
    case SevenZipCode::readError:
    case SevenZipCode::cannotOpenFile:
        return {Kind::cannotOpen, number};
    case SevenZipCode::noSignature:
        return {Kind::notArchive, number};
    case SevenZipCode::badParameter:
        break;
    }
    return {Kind::other, number};
}

SevenZipArchive::SevenZipArchive(std::unique_ptr<SevenZipDecoder> decoder, std::vector<Entry> entries)
    : m_decoder(std::move(decoder)), m_entries(std::move(entries))
{
}

// The special members are defined here, where the decoder's header is included, because
// `unique_ptr` needs the complete type to destroy it.
SevenZipArchive::SevenZipArchive(SevenZipArchive&&) noexcept = default;
SevenZipArchive& SevenZipArchive::operator=(SevenZipArchive&&) noexcept = default;
SevenZipArchive::~SevenZipArchive() = default;

std::expected<SevenZipArchive, SevenZipArchive::Failure>
SevenZipArchive::open(const std::filesystem::path& archive, const std::filesystem::path& scratchFolder,
                      std::uint64_t mapThreshold)
{
    auto decoder = SevenZipDecoder::open(archive, scratchFolder, mapThreshold);
    if (!decoder)
        return std::unexpected(Failure::fromCode(decoder.error()));
    std::vector<Entry> entries;
    entries.reserve(decoder->items().size());
    // The index counts items in decoder order, folders included; skipping one without counting it
    // would make `extract` fetch another entry's data.
    for (std::uint32_t index = 0; const SevenZipDecoder::Item& item : decoder->items()) {
        entries.push_back(Entry{.index = index++,
                                .path = core::utf16ToUtf8(item.name),
                                .isDirectory = item.isDirectory,
                                .size = item.size});
    }
    // The entries hold their own converted paths, so they do not depend on the decoder that is
    // moved here.
    return SevenZipArchive(std::make_unique<SevenZipDecoder>(std::move(*decoder)), std::move(entries));
}

std::expected<void, SevenZipArchive::ExtractError>
SevenZipArchive::extract(const Entry& entry, const SafeDestination& destination, std::string_view relativePath)
{
    // The entry is decoded completely before the destination is touched, so damaged data creates
    // neither a file nor its parent folders.
    const auto data = m_decoder->extract(entry.index);
    if (!data)
        return std::unexpected(ExtractError(Failure::fromCode(data.error())));
    // A write failure keeps its system error code, while a decoding failure above carries a
    // `Failure`, so the caller can tell the two apart.
    if (auto written = destination.writeFile(relativePath, *data); !written)
        return std::unexpected(ExtractError(written.error()));
    return {};
}

std::optional<std::uint64_t> SevenZipArchive::archiveOffset(const std::filesystem::path& file)
{
    return SevenZipDecoder::findStart(file);
}

} // namespace quor::archive
