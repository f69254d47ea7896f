// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SevenZipArchive.h"

#include "archive/SafeDestination.h"
#include "archive/SevenZipHandle.h"
#include "core/Text.h"

namespace quor::archive {

SevenZipArchive::Failure SevenZipArchive::Failure::fromCode(int code)
{
    using Kind = Failure::Kind;
    switch (code) {
    case SevenZipCode::dataError:
    case SevenZipCode::crcError:
    case SevenZipCode::inputEnd:
    case SevenZipCode::archiveError:
        return {Kind::damaged, code};
    case SevenZipCode::memoryError:
        return {Kind::outOfMemory, code};
    case SevenZipCode::unsupported:
        return {Kind::unsupported, code};
    case SevenZipCode::readError:
    case SevenZipCode::cannotOpenFile:
        return {Kind::cannotOpen, code};
    case SevenZipCode::noSignature:
        return {Kind::notArchive, code};
    default:
        return {Kind::other, code};
    }
}

void SevenZipArchive::HandleCloser::operator()(SevenZipHandle* handle) const
{
    sevenzip_close(handle);
}

SevenZipArchive::SevenZipArchive(std::unique_ptr<SevenZipHandle, HandleCloser> handle, std::vector<Entry> entries)
    : m_handle(std::move(handle)), m_entries(std::move(entries))
{
}

SevenZipArchive::SevenZipArchive(SevenZipArchive&&) noexcept = default;
SevenZipArchive& SevenZipArchive::operator=(SevenZipArchive&&) noexcept = default;
SevenZipArchive::~SevenZipArchive() = default;

std::expected<SevenZipArchive, SevenZipArchive::Failure>
SevenZipArchive::open(const std::filesystem::path& archive, const std::filesystem::path& scratchFolder,
                      std::uint64_t mapThreshold)
{
    int code = 0;
    std::unique_ptr<SevenZipHandle, HandleCloser> handle(
        sevenzip_open(archive.c_str(), scratchFolder.c_str(), mapThreshold, &code));
    if (!handle)
        return std::unexpected(Failure::fromCode(code));
    std::vector<Entry> entries;
    const std::uint32_t count = sevenzip_file_count(handle.get());
    entries.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        std::u16string name(std::max<std::size_t>(sevenzip_file_name(handle.get(), index, nullptr, 0), 1), u'\0');
        sevenzip_file_name(handle.get(), index, name.data(), name.size());
        name.resize(name.find(u'\0'));
        entries.push_back(Entry{.index = index,
                                .path = core::utf16ToUtf8(name),
                                .isDirectory = sevenzip_is_directory(handle.get(), index),
                                .size = sevenzip_file_size(handle.get(), index)});
    }
    return SevenZipArchive(std::move(handle), std::move(entries));
}

std::expected<void, SevenZipArchive::ExtractError>
SevenZipArchive::extract(const Entry& entry, const SafeDestination& destination, std::string_view relativePath)
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (const int code = sevenzip_extract(m_handle.get(), entry.index, &data, &size); code != SevenZipCode::ok)
        return std::unexpected(ExtractError(Failure::fromCode(code)));
    if (auto written = destination.writeFile(relativePath, {data, size}); !written)
        return std::unexpected(ExtractError(written.error()));
    return {};
}

std::optional<std::uint64_t> SevenZipArchive::archiveOffset(const std::filesystem::path& file)
{
    const std::int64_t start = sevenzip_find_start(file.c_str());
    if (start < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(start);
}

} // namespace quor::archive
