// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorCalibration.h"

#include "archive/FileErrorText.h"
#include "archive/ZipExtractor.h"
#include "core/JsonStore.h"
#include "platform/AppPaths.h"
#include "platform/PluginLibrary.h"
#include "sensor/PexamorBoundedRead.h"
#include "sensor/PexamorSensor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::sensor {

namespace {

using Kind = PexamorCalibrationError::Kind;

// Layout of "Calibration.dat": a signed -2 at byte 0, the sample count at byte 4, the gains from
// byte 8, then three index lists. The gap between the two offsets is 487,296 bytes, which is
// 121,824 four-byte gains; changing the frame size moves the lists as well.
constexpr std::size_t kGainsOffset = 8;
constexpr std::size_t kListsOffset = 487'304;
constexpr int kSaturationLimit = 1'218; // 1 % of the samples, truncated
constexpr int kRowThreshold = 72;
constexpr int kColumnThreshold = 106;

// Assembles the bytes lowest first, so the result does not depend on the host's byte order: FE FF
// FF FF gives 0xFFFFFFFE, which is -2 once cast to a signed value. There is no bounds check;
// callers make sure that four bytes are left at `offset`.
std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8)
           | (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

std::unexpected<PexamorCalibrationError> fail(Kind kind) { return std::unexpected(PexamorCalibrationError::of(kind)); }

// Takes an errno value and turns it into the reason at the end of the sentence; this is why the
// `file` kind has no fixed text in `of`.
std::unexpected<PexamorCalibrationError> fileFailure(int error)
{
    PexamorCalibrationError failure{Kind::file, {}};
    failure.text = "Не удалось прочитать файл калибровки: "
                   + archive::describeFileError(std::error_code(error, std::generic_category())) + ".";
    return std::unexpected(failure);
}

/// Reads one index list: a count, then that many indices below `bound`, none twice.
std::expected<std::vector<int>, PexamorCalibrationError> readList(std::span<const std::uint8_t> bytes,
                                                                  std::size_t& offset, std::uint32_t bound)
{
    // The subtraction is unsigned, so `offset` must not exceed the size. That holds because the
    // minimum size is checked before the first list and `offset` advances only over bytes known to
    // be there.
    if (bytes.size() - offset < 4)
        return fail(Kind::unsupportedLayout);
    const std::uint32_t count = readU32(bytes, offset);
    offset += 4;
    // Indices may not repeat, so a count above `bound` is already wrong, and refusing it here also
    // limits the allocation below. Dividing the remaining bytes avoids overflow in a
    // multiplication: 10 bytes left hold 2 indices, so a count of 3 is refused.
    if (count > bound || (bytes.size() - offset) / 4 < count)
        return fail(Kind::unsupportedLayout);
    std::vector<int> list;
    list.reserve(count);
    // One byte per possible index finds repeats in a single pass and leaves the list in file
    // order, with no sorting.
    std::vector<std::uint8_t> seen(bound, 0);
    for (std::uint32_t i = 0; i < count; ++i, offset += 4) {
        const std::uint32_t index = readU32(bytes, offset);
        // The range test must come first, as it guards the access to `seen`. A bad index counts as
        // damaged data, whereas a list that does not fit the file counts as a wrong layout.
        if (index >= bound || seen[index])
            return fail(Kind::invalidCoefficients);
        seen[index] = 1;
        list.push_back(static_cast<int>(index));
    }
    return list;
}

/// Flags outliers of their 5×5 neighbourhood of unflagged samples, in one row-major
/// pass on the live mask so that samples flagged earlier are already left out.
void flagOutliers(const std::vector<float>& values, std::vector<std::uint8_t>& mask)
{
    std::array<float, 25> window{};
    for (int r = 0; r < kFrameRows; ++r) {
        for (int c = 0; c < kFrameColumns; ++c) {
            const auto index = static_cast<std::size_t>(r * kFrameColumns + c);
            if (mask[index])
                continue;
            std::size_t n = 0;
            // The window is clipped at the frame's borders, so a corner sample sees at most 9
            // samples instead of 25.
            for (int y = std::max(r - 2, 0); y <= std::min(r + 2, kFrameRows - 1); ++y)
                for (int x = std::max(c - 2, 0); x <= std::min(c + 2, kFrameColumns - 1); ++x) {
                    const auto other = static_cast<std::size_t>(y * kFrameColumns + x);
                    if (!mask[other])
                        window[n++] = values[other];
                }
            // The sample itself is unflagged and lies in its own window, so `n` is at least 1 and
            // the accesses below are in range. Only the first `n` entries are sorted; the rest are
            // left over from earlier windows.
            std::sort(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(n));
            const float median = n % 2 == 1 ? window[n / 2] : (window[n / 2 - 1] + window[n / 2]) * 0.5f;
            // Quartiles are taken by position, without interpolation, at equal distance from both
            // ends: with 25 samples they are entries 6 and 18, and the median is entry 12.
            const float q1 = window[n / 4];
            const float q3 = window[n - n / 4 - 1];
            // With quartiles 100 and 104 and median 102 the allowed distance is 10, so 112 stays
            // and 113 is flagged. In a flat window the distance is 0 and the slightest deviation
            // is flagged; a sample alone in its window equals its median and stays.
            if ((q3 - q1) * 2.5f < std::fabs(values[index] - median))
                mask[index] = 1;
        }
    }
}

// Rows are filled before columns are counted, so each filled row adds to the column counts: a
// column with 105 marks outside that row reaches 106 and is filled too. Rows are not counted again
// afterwards. The column sum relies on the mask holding just 0 and 1.
void flagCrowdedLines(std::vector<std::uint8_t>& mask)
{
    for (int r = 0; r < kFrameRows; ++r) {
        auto row = mask.begin() + r * kFrameColumns;
        if (std::count(row, row + kFrameColumns, std::uint8_t{1}) >= kRowThreshold)
            std::fill(row, row + kFrameColumns, std::uint8_t{1});
    }
    for (int c = 0; c < kFrameColumns; ++c) {
        int flagged = 0;
        for (int r = 0; r < kFrameRows; ++r)
            flagged += mask[static_cast<std::size_t>(r * kFrameColumns + c)];
        if (flagged >= kColumnThreshold)
            for (int r = 0; r < kFrameRows; ++r)
                mask[static_cast<std::size_t>(r * kFrameColumns + c)] = 1;
    }
}

} // namespace

PexamorCalibrationError PexamorCalibrationError::of(Kind kind)
{
    PexamorCalibrationError error{kind, {}};
    switch (kind) {
    case Kind::archiveTooLarge: error.text = "Выберите заводской файл Calibration.zip."; break;
    case Kind::missingCalibration: error.text = "В архиве нет Calibration.dat."; break;
    case Kind::serialMismatch: error.text = "В архиве нет файлов калибровки с серийным номером этого датчика."; break;
    case Kind::unsupportedLayout: error.text = "Формат Calibration.dat отличается от проверенного формата Z1."; break;
    case Kind::invalidCoefficients: error.text = "Коэффициенты или список дефектных пикселей повреждены."; break;
    case Kind::cancelled: error.text = "Чтение калибровки отменено."; break;
    // These two kinds have no fixed sentence; the code that reports them supplies the text, since
    // it depends on the cause.
    case Kind::zip:
    case Kind::file: break;
    }
    return error;
}

std::filesystem::path PexamorCalibration::xrayDataFolder() { return platform::AppPaths::applicationSupportFolder() / "XRay"; }

std::filesystem::path PexamorCalibration::bundleFolder()
{
    // A program at /opt/quor/bin/quor gives /opt/quor/share/quor/Pexamor. An unknown program path
    // gives an empty folder, which the lookups below treat as having no bundle.
    const std::filesystem::path program = platform::PluginLibrary::runningProgram();
    return program.empty() ? std::filesystem::path{} : program.parent_path().parent_path() / "share" / "quor" / "Pexamor";
}

std::expected<std::filesystem::path, PexamorCalibrationError> PexamorCalibration::storedArchivePath(
    const std::string& serial, const std::filesystem::path& dataFolder)
{
    // The serial becomes part of a file name, so it is checked before the path is built;
    // hexadecimal digits cannot form a path separator or "..".
    const bool valid = serial.size() == 24 && !containsNonHexDigit(serial);
    if (!valid)
        return std::unexpected(PexamorCalibrationError{
            Kind::file, "Серийный номер датчика не годится для имени файла калибровки."});
    return dataFolder / ("Calibration-" + serial + ".zip");
}

std::expected<std::optional<std::filesystem::path>, PexamorCalibrationError>
PexamorCalibration::archivePath(const std::string& serial, const std::filesystem::path& dataFolder,
                                const std::filesystem::path& bundle)
{
    auto stored = storedArchivePath(serial, dataFolder);
    if (!stored)
        return std::unexpected(stored.error());
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // absent and the search goes on.
    if (std::filesystem::exists(*stored, error))
        return std::optional(*stored);
    const std::filesystem::path shipped = bundle / "Calibration.zip";
    // Without the test for an empty bundle, the joined path would be the bare file name and would
    // be looked up in the current directory.
    if (!bundle.empty() && std::filesystem::exists(shipped, error))
        return std::optional(shipped);
    return std::optional<std::filesystem::path>{};
}

std::optional<std::filesystem::path> PexamorCalibration::modelPath(const std::filesystem::path& dataFolder,
                                                                   const std::filesystem::path& bundle)
{
    const std::filesystem::path installed = dataFolder / "CAI.mdl";
    // Tests for read permission, not mere existence, so an installed model that this process may
    // not read gives way to the program's own.
    if (::access(installed.c_str(), R_OK) == 0)
        return installed;
    const std::filesystem::path shipped = bundle / "CAI.mdl";
    std::error_code error;
    if (!bundle.empty() && std::filesystem::exists(shipped, error))
        return shipped;
    return std::nullopt;
}

std::expected<PexamorCalibration, PexamorCalibrationError> PexamorCalibration::importArchive(
    const std::filesystem::path& file, const std::string& serial, const std::filesystem::path& dataFolder,
    std::stop_token cancel)
{
    auto bytes = readArchive(file, cancel);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto calibration = load(*bytes, serial);
    if (!calibration)
        return std::unexpected(calibration.error());
    // The last point at which a stop is honoured: from here on the archive is written even if one
    // is requested.
    if (cancel.stop_requested())
        return fail(Kind::cancelled);
    auto target = storedArchivePath(serial, dataFolder);
    if (!target)
        return std::unexpected(target.error());
    // A view of the very bytes that were loaded above, so what is stored is what was checked, even
    // if the user's file has changed since. `bytes` must stay alive until the write returns.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto written = core::JsonStore::writeAtomically(*target, text); !written)
        return std::unexpected(PexamorCalibrationError{Kind::file, written.error().message()});
    return calibration;
}

std::expected<std::vector<std::uint8_t>, PexamorCalibrationError>
PexamorCalibration::readArchive(const std::filesystem::path& file, std::stop_token cancel)
{
    if (cancel.stop_requested())
        return fail(Kind::cancelled);
    auto bytes = readBoundedRegularFile(file, kArchiveLimit);
    if (!bytes) {
        // Something other than a regular file gets the same sentence as an oversized one, which
        // asks the user to choose the factory archive.
        if (bytes.error().notRegularFile)
            return fail(Kind::archiveTooLarge);
        return fileFailure(bytes.error().error);
    }
    // The bounded read may return one byte more than the limit; that extra byte is the sign of a
    // larger file.
    if (bytes->size() > kArchiveLimit)
        return fail(Kind::archiveTooLarge);
    return std::move(*bytes);
}

std::expected<PexamorCalibration, PexamorCalibrationError> PexamorCalibration::load(std::span<const std::uint8_t> archive,
                                                                                    const std::string& serial)
{
    const std::string tablesName = "Calibration.dat";
    const std::string aecName = "DeviceAEC_" + serial + ".dat";
    const std::string paramsName = "DeviceParams_" + serial + ".dat";
    auto entries = archive::ZipExtractor::readEntries({tablesName, aecName, paramsName}, archive, kArchiveLimit);
    if (!entries)
        return std::unexpected(PexamorCalibrationError{Kind::zip, entries.error().message()});
    const auto tables = entries->find(tablesName);
    // The checks run from general to specific: an archive without tables is reported as such
    // first, and one for another sensor as a serial mismatch before its tables are parsed.
    if (tables == entries->end())
        return fail(Kind::missingCalibration);
    const auto aec = entries->find(aecName);
    const auto params = entries->find(paramsName);
    if (aec == entries->end() || params == entries->end())
        return fail(Kind::serialMismatch);

    auto parsed = parseCalibrationFile(tables->second);
    if (!parsed)
        return std::unexpected(parsed.error());
    PexamorCalibration calibration;
    calibration.detectorSerial = serial;
    calibration.gains = std::move(parsed->gains);
    calibration.defectivePixels = std::move(parsed->defectivePixels);
    calibration.defectiveRows = std::move(parsed->defectiveRows);
    calibration.defectiveColumns = std::move(parsed->defectiveColumns);
    // 0x30 is the character "0". The comparison is exact, so "0" followed by a line break gives
    // false; the calibration still loads, with the flag off.
    calibration.supportsTestCapture = aec->second == std::vector<std::uint8_t>{0x30} && params->second.empty();
    return calibration;
}

std::expected<PexamorCalibrationTables, PexamorCalibrationError>
PexamorCalibration::parseCalibrationFile(std::span<const std::uint8_t> bytes)
{
    // The size is tested first because the reads after it are unchecked. The minimum is the start
    // of the lists plus 12 bytes, the counts of three empty lists.
    if (bytes.size() < kMinimumTableSize || static_cast<std::int32_t>(readU32(bytes, 0)) != -2
        || readU32(bytes, 4) != kFrameSamples)
        return fail(Kind::unsupportedLayout);
    PexamorCalibrationTables tables;
    tables.gains.resize(kFrameSamples);
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
        const float gain = std::bit_cast<float>(readU32(bytes, kGainsOffset + 4 * i));
        if (!std::isfinite(gain) || gain < 0.0f)
            return fail(Kind::invalidCoefficients);
        tables.gains[i] = gain;
    }
    // `offset` is advanced by each call, so the order of the three reads is the order in the file:
    // pixels, rows, columns.
    std::size_t offset = kListsOffset;
    auto pixels = readList(bytes, offset, static_cast<std::uint32_t>(kFrameSamples));
    if (!pixels)
        return std::unexpected(pixels.error());
    auto rows = readList(bytes, offset, kFrameRows);
    if (!rows)
        return std::unexpected(rows.error());
    auto columns = readList(bytes, offset, kFrameColumns);
    if (!columns)
        return std::unexpected(columns.error());
    // The lists must end exactly at the end of the file. Two pixels, no rows and one column take
    // 12 bytes of counts and 12 of indices, so the file must have 487,328 bytes.
    if (offset != bytes.size())
        return fail(Kind::unsupportedLayout);
    tables.defectivePixels = std::move(*pixels);
    tables.defectiveRows = std::move(*rows);
    tables.defectiveColumns = std::move(*columns);
    return tables;
}

std::expected<PexamorPreparedFrame, PexamorPreparationFailure> PexamorCalibration::prepare(const PexamorRawFrame& raw) const
{
    // The fields are public and a default calibration has no gains, so their number is checked
    // here as well as the frame's.
    if (raw.pixels.size() != kFrameSamples || gains.size() != kFrameSamples)
        return std::unexpected(PexamorPreparationFailure::incompatibleFrame);
    PexamorPreparedFrame prepared;
    prepared.values.resize(kFrameSamples);
    prepared.repairMask.assign(kFrameSamples, 0);
    auto& values = prepared.values;
    auto& mask = prepared.repairMask;
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
        values[i] = gains[i] * static_cast<float>(raw.pixels[i]);
        // A finite gain can still overflow single precision: 3e38 times 2 is infinite, and the
        // whole frame is then refused.
        if (!std::isfinite(values[i]))
            return std::unexpected(PexamorPreparationFailure::nonFinitePixel);
        // The limits apply to the raw reading, before the gain, and take in both ends: 10 and
        // 60,000 are marked, 11 and 59,999 are not.
        mask[i] = raw.pixels[i] <= 10 || raw.pixels[i] >= 60'000 ? 1 : 0;
    }
    // Listed defects are repaired anyway; they do not count towards saturation. A
    // frame with more than 1 % saturated is overexposed as a whole, not defective.
    const auto inFrame = [](int index) { return index >= 0 && static_cast<std::size_t>(index) < kFrameSamples; };
    for (const int index : defectivePixels)
        if (inFrame(index))
            mask[static_cast<std::size_t>(index)] = 0;
    // 1,218 marked samples are kept for repair; with 1,219 all these marks are dropped.
    if (std::count(mask.begin(), mask.end(), std::uint8_t{1}) > kSaturationLimit)
        std::fill(mask.begin(), mask.end(), std::uint8_t{0});
    // Marked again after the saturation decision, so listed defects are repaired even when the
    // other marks were dropped.
    for (const int index : defectivePixels)
        if (inFrame(index))
            mask[static_cast<std::size_t>(index)] = 1;
    // Outliers come after the other marks, so that known bad samples do not distort the
    // neighbourhoods, and before the crowded lines, so that they count towards the line
    // thresholds.
    flagOutliers(values, mask);
    flagCrowdedLines(mask);
    return prepared;
}

} // namespace quor::sensor
