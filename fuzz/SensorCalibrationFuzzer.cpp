// SPDX-License-Identifier: LicenseRef-Quor
// Loads a sensor's calibration from fuzzed bytes. The first byte picks how the rest is read:
// - raw: the bytes are the archive, and also "Calibration.dat" on their own;
// - built: the bytes edit a well-formed "Calibration.dat" (its tag and count, single gains,
//   and everything from the defect lists on), which then goes into a ZIP archive with the
//   serial's two other entries, some of them renamed, left out or given other contents.
//   So the fuzzer reaches every check of the tables, and each outcome is compared with
//   what the edits call for: the gains and lists written, the failure of the first broken
//   rule, the missing entry, the capture profile.
// Always: an accepted calibration has one finite, non-negative gain per sample and defect
// indices within their bounds, each once.
#include "sensor/PexamorCalibration.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using quor::sensor::PexamorCalibration;
using Kind = quor::sensor::PexamorCalibrationError::Kind;

constexpr std::size_t kSamples = 121'824;
constexpr std::size_t kListsOffset = 487'304;
const std::string kSerial = "0123456789ABCDEF01234567";

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkList(const std::vector<int>& list, int bound)
{
    std::set<int> seen;
    for (const int index : list)
        require(index >= 0 && index < bound && seen.insert(index).second);
}

void checkTables(const std::vector<float>& gains, const std::vector<int>& pixels, const std::vector<int>& rows,
                 const std::vector<int>& columns)
{
    require(gains.size() == kSamples);
    for (const float gain : gains)
        require(std::isfinite(gain) && gain >= 0.0f);
    checkList(pixels, 121'824);
    checkList(rows, 423);
    checkList(columns, 288);
}

/// Reads the input front to back; past its end every read gives zeros.
struct Reader {
    std::span<const std::uint8_t> rest;
    std::uint8_t byte()
    {
        if (rest.empty())
            return 0;
        const std::uint8_t b = rest[0];
        rest = rest.subspan(1);
        return b;
    }
    std::uint32_t u32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return value;
    }
};

void putU32(std::string& bytes, std::size_t offset, std::uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

std::uint32_t crc32(const std::string& data)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB8'8320u & (0u - (c & 1u)));
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFF'FFFFu;
    for (const char c : data)
        crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(static_cast<std::uint16_t>(v & 0xFFFF)) + le16(static_cast<std::uint16_t>(v >> 16)); }

/// A ZIP archive of stored entries.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string local, central;
    for (const auto& [name, data] : entries) {
        const std::string common = le16(0) + le16(0) + le32(0) + le32(crc32(data)) + le32(static_cast<std::uint32_t>(data.size()))
                                   + le32(static_cast<std::uint32_t>(data.size()))
                                   + le16(static_cast<std::uint16_t>(name.size())) + le16(0);
        central += le32(0x0201'4B50u) + le16(20) + le16(20) + common + le16(0) + le16(0) + le16(0) + le32(0)
                   + le32(static_cast<std::uint32_t>(local.size())) + name;
        local += le32(0x0403'4B50u) + le16(20) + common + name + data;
    }
    const auto count = static_cast<std::uint16_t>(entries.size());
    return local + central + le32(0x0605'4B50u) + le16(0) + le16(0) + le16(count) + le16(count)
           + le32(static_cast<std::uint32_t>(central.size())) + le32(static_cast<std::uint32_t>(local.size())) + le16(0);
}

/// What "Calibration.dat" should parse to, following the rules in their order.
struct Expected {
    std::optional<Kind> failure;
    std::vector<int> pixels, rows, columns;
};

Expected expectedOf(const std::string& tables)
{
    Expected expected;
    const auto u32At = [&](std::size_t offset) {
        std::uint32_t value = 0;
        std::memcpy(&value, tables.data() + offset, 4);
        return value;
    };
    if (tables.size() < kListsOffset + 12 || u32At(0) != 0xFFFF'FFFEu || u32At(4) != kSamples) {
        expected.failure = Kind::unsupportedLayout;
        return expected;
    }
    for (std::size_t i = 0; i < kSamples; ++i) {
        const float gain = std::bit_cast<float>(u32At(8 + 4 * i));
        if (!std::isfinite(gain) || gain < 0.0f) {
            expected.failure = Kind::invalidCoefficients;
            return expected;
        }
    }
    std::size_t offset = kListsOffset;
    const std::array<std::pair<std::vector<int>*, std::uint32_t>, 3> lists = {
        {{&expected.pixels, 121'824}, {&expected.rows, 423}, {&expected.columns, 288}}};
    for (const auto& [list, bound] : lists) {
        if (tables.size() - offset < 4) {
            expected.failure = Kind::unsupportedLayout;
            return expected;
        }
        const std::uint32_t count = u32At(offset);
        offset += 4;
        if (count > bound || (tables.size() - offset) / 4 < count) {
            expected.failure = Kind::unsupportedLayout;
            return expected;
        }
        std::set<std::uint32_t> seen;
        for (std::uint32_t i = 0; i < count; ++i, offset += 4) {
            const std::uint32_t index = u32At(offset);
            if (index >= bound || !seen.insert(index).second) {
                expected.failure = Kind::invalidCoefficients;
                return expected;
            }
            list->push_back(static_cast<int>(index));
        }
    }
    if (offset != tables.size())
        expected.failure = Kind::unsupportedLayout;
    return expected;
}

void runRaw(std::span<const std::uint8_t> bytes)
{
    if (const auto calibration = PexamorCalibration::load(bytes, kSerial))
        checkTables(calibration->gains, calibration->defectivePixels, calibration->defectiveRows,
                    calibration->defectiveColumns);
    if (const auto tables = PexamorCalibration::parseCalibrationFile(bytes))
        checkTables(tables->gains, tables->defectivePixels, tables->defectiveRows, tables->defectiveColumns);
}

void runBuilt(std::uint8_t mode, Reader input)
{
    // A well-formed table: tag −2, 121,824 gains of 1, three empty lists.
    static const std::string wellFormed = [] {
        std::string t(kListsOffset + 12, '\0');
        putU32(t, 0, 0xFFFF'FFFEu);
        putU32(t, 4, static_cast<std::uint32_t>(kSamples));
        for (std::size_t i = 0; i < kSamples; ++i)
            putU32(t, 8 + 4 * i, std::bit_cast<std::uint32_t>(1.0f));
        return t;
    }();
    std::string tables = wellFormed;

    const std::uint8_t edits = input.byte();
    if (edits & 0x80) {
        putU32(tables, 0, input.u32());
        putU32(tables, 4, input.u32());
    }
    std::vector<std::size_t> edited;
    for (int i = 0; i < (edits & 0x0F); ++i) {
        const std::size_t index = input.u32() % kSamples;
        putU32(tables, 8 + 4 * index, input.u32());
        edited.push_back(index);
    }
    if (edits & 0x40) { // the rest of the input replaces the defect lists and what follows
        tables.resize(kListsOffset);
        tables.append(input.rest.begin(), input.rest.end());
    } else if (edits & 0x20) { // or the table is cut at a point the input picks
        tables.resize(input.u32() % (tables.size() + 1));
    }

    const Expected expected = expectedOf(tables);
    const auto parsed = PexamorCalibration::parseCalibrationFile(
        std::span(reinterpret_cast<const std::uint8_t*>(tables.data()), tables.size()));
    require(parsed.has_value() == !expected.failure);
    if (!parsed) {
        require(parsed.error().kind == *expected.failure);
    } else {
        checkTables(parsed->gains, parsed->defectivePixels, parsed->defectiveRows, parsed->defectiveColumns);
        require(parsed->defectivePixels == expected.pixels && parsed->defectiveRows == expected.rows
                && parsed->defectiveColumns == expected.columns);
        for (const std::size_t index : edited)
            require(std::memcmp(&parsed->gains[index], &tables[8 + 4 * index], 4) == 0);
    }

    // The archive around it: which entries are there, how they are named, what they hold.
    static const std::array<std::string, 4> kAec = {"0", "0\n", "1", ""};
    const std::string aec = kAec[(mode >> 1) & 3];
    const std::string params = (mode & 0x08) ? std::string("x") : std::string();
    const bool tablesInFolder = mode & 0x10;
    const bool otherSerial = mode & 0x20;
    const bool noParams = mode & 0x40;
    const std::string serial = otherSerial ? "FEDCBA9876543210FEDCBA98" : kSerial;
    std::vector<std::pair<std::string, std::string>> entries = {
        {tablesInFolder ? "Z1/Calibration.dat" : "Calibration.dat", tables}, {"DeviceAEC_" + serial + ".dat", aec}};
    if (!noParams)
        entries.emplace_back("DeviceParams_" + serial + ".dat", params);
    if (mode & 0x80)
        entries.emplace_back("notes.txt", std::string(input.rest.begin(), input.rest.end()));
    const std::string archive = storedZip(entries);
    const auto loaded =
        PexamorCalibration::load(std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()), kSerial);
    if (archive.size() > PexamorCalibration::kArchiveLimit) { // past what the reader unpacks
        if (loaded)
            checkTables(loaded->gains, loaded->defectivePixels, loaded->defectiveRows, loaded->defectiveColumns);
        return;
    }
    std::optional<Kind> failure;
    if (tablesInFolder)
        failure = Kind::missingCalibration;
    else if (otherSerial || noParams)
        failure = Kind::serialMismatch;
    else
        failure = expected.failure;
    require(loaded.has_value() == !failure);
    if (!loaded) {
        require(loaded.error().kind == *failure);
        return;
    }
    require(loaded->detectorSerial == kSerial);
    require(loaded->supportsTestCapture == (aec == "0" && params.empty()));
    checkTables(loaded->gains, loaded->defectivePixels, loaded->defectiveRows, loaded->defectiveColumns);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1)
        runBuilt(data[0], Reader{rest});
    else
        runRaw(rest);
    return 0;
}
