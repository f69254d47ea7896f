// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ToothSection.h"

#include "core/JsonStore.h"
#include "core/LittleEndian.h"
#include "planning/PersistenceNotices.h"
#include "teeth/SeriesFindings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>

namespace quor::teeth {

namespace fs = std::filesystem;

namespace {

constexpr char kSectionsNotSaved[] =
    "Номера зубов на срезах не сохранены. Проверьте свободное место и доступ к диску.";

// Shifts put the lowest byte first whatever the host's byte order: 0x01020304 is appended as 04 03
// 02 01.
void appendUInt32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Stores the bit pattern rather than a converted number, so `readFloat` gets back the same bits.
void appendFloat(std::vector<std::uint8_t>& out, float value)
{
    appendUInt32(out, std::bit_cast<std::uint32_t>(value));
}

float readFloat(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::bit_cast<float>(core::readUInt32(bytes, offset));
}

} // namespace

// Takes two passes, because the distances can be measured only once the mean is known. Points
// (0,0,0) and (4,0,0) give the centre (2,0,0) and the radius 2.
ToothSection ToothSection::fromPoints(std::vector<core::Float3> points)
{
    ToothSection section;
    section.points = std::move(points);
    // Returns before the division by the point count, which would be zero here.
    if (section.points.empty())
        return section;
    core::Vec3 sum;
    for (const core::Float3& p : section.points)
        sum = sum + core::Vec3{p.x, p.y, p.z};
    section.center = sum / static_cast<double>(section.points.size());
    double largest = 0.0;
    for (const core::Float3& p : section.points) {
        const core::Vec3 d = core::Vec3{p.x, p.y, p.z} - section.center;
        largest = std::max(largest, std::sqrt(d.dot(d)));
    }
    section.radius = largest;
    return section;
}

bool ToothSection::operator==(const ToothSection& other) const
{
    // Bitwise point equality: a stored NaN must compare equal to itself after a round trip.
    const auto samePoint = [](const core::Float3& a, const core::Float3& b) {
        return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
               std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
               std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
    };
    return std::ranges::equal(points, other.points, samePoint) && center.x == other.center.x &&
           center.y == other.center.y && center.z == other.center.z && radius == other.radius;
}

// The size follows from the content: 8 bytes of header, then 20 bytes per tooth and 12 per point.
// One tooth with two points takes 8 + 20 + 24 = 52 bytes.
std::vector<std::uint8_t> ToothSectionStore::encode(const ToothSections& sections)
{
    std::vector<std::uint8_t> out(std::begin(magic), std::end(magic));
    appendUInt32(out, static_cast<std::uint32_t>(sections.size()));
    // The map is ordered by id bytes, the file's record order.
    for (const auto& [id, section] : sections) {
        out.insert(out.end(), id.bytes().begin(), id.bytes().end());
        appendUInt32(out, static_cast<std::uint32_t>(section.points.size()));
        for (const core::Float3& p : section.points) {
            appendFloat(out, p.x);
            appendFloat(out, p.y);
            appendFloat(out, p.z);
        }
    }
    return out;
}

std::optional<std::uint32_t> ToothSectionStore::readUInt32(std::size_t& cursor, std::span<const std::uint8_t> bytes)
{
    // The first test keeps the unsigned subtraction from wrapping to a huge remainder. With the
    // cursor at 6 of 8 bytes, 2 remain and nothing is read.
    if (cursor > bytes.size() || bytes.size() - cursor < 4)
        return std::nullopt;
    const std::uint32_t value = core::readUInt32(bytes, cursor);
    cursor += 4;
    return value;
}

std::optional<ToothSections> ToothSectionStore::decode(std::span<const std::uint8_t> bytes)
{
    // The size is tested first because `std::equal` takes its length from the magic and would read
    // past a shorter input.
    if (bytes.size() < 4 || !std::equal(std::begin(magic), std::end(magic), bytes.begin()))
        return std::nullopt;
    std::size_t cursor = 4;
    const auto count = readUInt32(cursor, bytes);
    if (!count)
        return std::nullopt;
    ToothSections sections;
    // Nothing is reserved from the counts: they come from the file and may be forged.
    for (std::uint32_t record = 0; record < *count; ++record) {
        // The cursor moves only after a check that the bytes are there, so it never passes the end
        // and this subtraction cannot wrap. A count larger than the real number of records
        // therefore ends here or at a later check, not in a read outside the input.
        if (bytes.size() - cursor < 16)
            return std::nullopt;
        std::array<std::uint8_t, 16> id{};
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(cursor), 16, id.begin());
        cursor += 16;
        const auto pointCount = readUInt32(cursor, bytes);
        if (!pointCount)
            return std::nullopt;
        // Computed in 64 bits, since a 32-bit product could wrap and pass the check below:
        // 357913942 points need 4294967304 bytes, which would wrap to 8.
        const std::uint64_t needed = std::uint64_t{12} * *pointCount;
        if (bytes.size() - cursor < needed)
            return std::nullopt;
        std::vector<core::Float3> points;
        points.reserve(*pointCount); // checked against the bytes that are really there
        for (std::uint32_t i = 0; i < *pointCount; ++i, cursor += 12)
            points.push_back({readFloat(bytes, cursor), readFloat(bytes, cursor + 4), readFloat(bytes, cursor + 8)});
        // A repeated id is not refused: the later record replaces the earlier one, so the map may
        // hold fewer sections than the count. The order of records is not checked either, as the
        // map sorts them again.
        sections.insert_or_assign(core::Uuid(id), ToothSection::fromPoints(std::move(points)));
    }
    // Bytes left over mean that the count and the content disagree, so the whole file is refused
    // rather than partly used.
    if (cursor != bytes.size())
        return std::nullopt;
    return sections;
}

std::optional<fs::path> ToothSectionStore::fileURL(const std::string& seriesUID, const fs::path& folder)
{
    const auto key = seriesKey(seriesUID);
    if (!key)
        return std::nullopt;
    return folder / (*key + ".sections.bin");
}

ToothSections ToothSectionStore::load(const std::string& seriesUID, const fs::path& folder)
{
    const auto file = fileURL(seriesUID, folder);
    if (!file)
        return {};
    const auto bytes = core::JsonStore::readFile(*file);
    // The result has two layers, and either one being empty means there are no bytes to decode.
    if (!bytes || !*bytes)
        return {};
    // Refers to the string inside `bytes`, which must outlive the view; `decode` copies the points
    // out, so the returned sections do not depend on it.
    const std::string& text = **bytes;
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return decode(view).value_or(ToothSections{});
}

bool ToothSectionStore::save(const ToothSections& sections, const std::string& seriesUID, const fs::path& folder,
                             planning::PersistenceNotices& notices)
{
    const auto file = fileURL(seriesUID, folder);
    // A series without a file name returns false with no notice; only a failed write posts one.
    if (!file)
        return false;
    const std::vector<std::uint8_t> bytes = encode(sections);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!core::JsonStore::writeAtomically(*file, view)) {
        notices.post(kSectionsNotSaved);
        return false;
    }
    return true;
}

std::expected<void, std::string> ToothSectionStore::remove(const std::string& seriesUID, const fs::path& folder)
{
    const auto file = fileURL(seriesUID, folder);
    // Without a file name there is nothing to remove, which counts as success.
    if (!file)
        return {};
    std::error_code error;
    // This overload reports through `error` instead of throwing, and a missing file leaves `error`
    // clear, so removing twice succeeds both times.
    fs::remove(*file, error);
    if (error)
        return std::unexpected(error.message());
    return {};
}

} // namespace quor::teeth
