// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/MoritaVolume.h"

#include "core/Parallel.h"
#include "core/MappedFile.h"
#include "core/Text.h"
#include "vendor/VendorText.h"
#include "vendor/VendorVolumeWriter.h"

#include <cmath>
#include <map>
#include <vector>

namespace quor::vendor {

namespace {

// Slices converted per pass over the voxels. It bounds the working buffer: for 512 x 512 slices,
// 32 of them at two bytes a sample take 16 MiB. A larger value means fewer passes but more memory.
constexpr std::int64_t chunkSlices = 32;

VendorConversionError moritaFailure(std::string detail)
{
    return VendorConversionError::failure(VendorFormat::morita, std::move(detail));
}

// Reads the length-prefixed fields of the volume file with every bound checked.
class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // Assembles a little-endian value byte by byte, so neither alignment nor host byte order
    // matters: 14 00 00 00 reads as 20. On failure the position stays where it was.
    std::optional<std::int32_t> int32()
    {
        // The position never passes the end, so this subtraction cannot wrap, whereas adding 4 to
        // the position and comparing could in principle overflow.
        if (m_bytes.size() - m_position < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(m_bytes[m_position + i]) << (8 * i);
        m_position += 4;
        return static_cast<std::int32_t>(value);
    }

    // Reads an int32 byte count, then that many bytes; a count of zero gives an empty text. When
    // the count is refused it has already been consumed, so the reader cannot be used to retry:
    // callers stop at the first failure.
    std::optional<std::string> text()
    {
        const auto length = int32();
        if (!length || *length < 0 || *length > MoritaVolume::maxTextBytes)
            return std::nullopt;
        const auto size = static_cast<std::size_t>(*length);
        if (m_bytes.size() - m_position < size)
            return std::nullopt;
        const std::string_view raw(reinterpret_cast<const char*>(m_bytes.data() + m_position), size);
        m_position += size;
        return VendorText::decodeUtf8Lossy(raw);
    }

    // After the last header field this is the offset of the first voxel, which is how readLayout
    // finds it.
    std::size_t position() const { return m_position; }

private:
    // A view only; the bytes must outlive the reader.
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

// The returned views point into `text`, so its owner must outlive them. A CR LF pair yields an
// empty piece between its two characters, which is dropped.
std::vector<std::string_view> nonEmptyLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // Runs one step past the last character so that a final line without a terminator is also
    // collected.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' || text[i] == '\f') {
            if (i > start)
                lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

// Takes lines of the form key = "value" and skips those lacking the equals sign or either quote.
// The value ends at the first quote after the opening one and the rest of the line is ignored.
// When a key repeats, the last line wins.
std::map<std::string, std::string> versionControlEntries(std::string_view text)
{
    std::map<std::string, std::string> entries;
    for (const auto line : nonEmptyLines(text)) {
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const auto open = line.find('"', equals);
        if (open == std::string_view::npos)
            continue;
        const auto close = line.find('"', open + 1);
        if (close == std::string_view::npos)
            continue;
        entries[std::string(VendorText::trimBlanksAndTabs(line.substr(0, equals)))] =
            std::string(VendorText::trimBlanksAndTabs(line.substr(open + 1, close - open - 1)));
    }
    return entries;
}

// True for an empty text as well, so the caller checks the length first.
bool isDigits(std::string_view text)
{
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

bool MoritaVolume::detect(const std::filesystem::path& file)
{
    if (core::toLowerAscii(file.extension().string()) != ".vol")
        return false;
    // The first 4 bytes are the length prefix of the version text and are not checked here. The
    // version number after the equals sign is not checked either, so a file of another version is
    // detected and then refused by readLayout with its own message.
    const auto start = readFilePrefix(file, 20);
    return start && start->size() == 20 && start->substr(4) == "JmVolumeVersion=";
}

bool MoritaVolume::isCompanionFile(const std::filesystem::path& file)
{
    const std::string extension = core::toLowerAscii(file.extension().string());
    if (extension != ".pak" && extension != ".dat" && extension != ".csv" && extension != ".jmd")
        return false;
    auto folder = file.parent_path();
    for (int level = 0; level < 3 && !folder.empty(); ++level) {
        if (core::toUpperAscii(folder.extension().string()) == ".SL")
            return true;
        // A root folder is its own parent; the walk ends there.
        if (!folder.has_parent_path() || folder.parent_path() == folder)
            break;
        folder = folder.parent_path();
    }
    return false;
}

std::optional<double> MoritaVolume::tagValue(std::string_view key, std::string_view header)
{
    // The blank after the key is part of the search text, so "tfA" does not match a longer key
    // that begins with it. The first match is used, and the spelling and spacing must be exact.
    const std::string open = "<" + std::string(key) + " value=\"";
    const auto start = header.find(open);
    if (start == std::string_view::npos)
        return std::nullopt;
    const auto valueStart = start + open.size();
    const auto end = header.find('"', valueStart);
    if (end == std::string_view::npos)
        return std::nullopt;
    const auto value = VendorText::parseDouble(header.substr(valueStart, end - valueStart));
    // Infinity and NaN must not get through: NaN would pass the range comparisons in readLayout,
    // because each of them is false for it.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::array<std::uint16_t, 65536> MoritaVolume::valueTable(double a, double b, double huSlope, double huIntercept)
{
    // Zero-filled on purpose: the entry skipped below keeps 0, the lowest output value.
    std::array<std::uint16_t, 65536> table{};
    for (std::size_t u = 0; u < table.size(); ++u) {
        // The index is the stored word's bit pattern, reinterpreted as signed. With a = 1, b = 0,
        // slope 1 and intercept 0, word 0xFC18 is -1000 and maps to 24, while word 0 maps to 1024.
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(u));
        if (v == INT16_MIN)
            continue; // the device's "no data" value
        // Rounding comes before the offset because std::round sends halves away from zero: -0.5 HU
        // becomes -1 and is stored as 1023, where rounding the sum 1023.5 would give 1024.
        const double hu = std::round((a * v + b) * huSlope + huIntercept) + 1024.0;
        // Written as a negation so that NaN also ends up here; converting NaN to an integer is
        // undefined.
        if (!(hu > 0))
            table[u] = 0;
        else if (hu > 65535.0)
            table[u] = 65535;
        else
            table[u] = static_cast<std::uint16_t>(hu);
    }
    return table;
}

// Fields have no fixed offsets: each starts where the previous one ended, so the order of reads is
// the file format. The calibration is looked up in the header text only after the geometry and
// file size have been accepted.
std::expected<MoritaVolume::Layout, VendorConversionError> MoritaVolume::readLayout(std::span<const std::uint8_t> file)
{
    const auto otherVersion = [] { return std::unexpected(moritaFailure("другая версия формата")); };
    FieldReader reader(file);
    const auto version = reader.text();
    if (!version || *version != "JmVolumeVersion=1")
        return otherVersion();
    const auto header = reader.text();
    if (!header)
        return otherVersion();
    const auto arrayType = reader.text();
    if (!arrayType || *arrayType != "CArray3D")
        return otherVersion();
    Layout layout;
    for (auto& range : layout.ranges) {
        const auto value = reader.int32();
        if (!value)
            return otherVersion();
        range = *value;
    }
    std::array<std::int64_t, 3> sizes{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // Widened to 64 bits before subtracting, since the extremes of two int32 values would
        // overflow. Both ends are inclusive: -100 to 99 gives 200.
        sizes[axis] = static_cast<std::int64_t>(layout.ranges[2 * axis + 1]) - layout.ranges[2 * axis] + 1;
        if (sizes[axis] < 2 || sizes[axis] > 4096)
            return otherVersion();
    }
    layout.sizeX = static_cast<int>(sizes[0]);
    layout.sizeY = static_cast<int>(sizes[1]);
    layout.sizeZ = static_cast<int>(sizes[2]);
    layout.voxelsOffset = reader.position();
    // With each size at most 4096 the product is at most 2^37 bytes, so it cannot overflow.
    const auto voxelBytes = static_cast<std::uint64_t>(sizes[0] * sizes[1] * sizes[2]) * 2;
    // The match must be exact, so trailing bytes are refused as well as missing ones. convert
    // relies on this when it indexes voxels without further bounds checks.
    if (file.size() - layout.voxelsOffset != voxelBytes)
        return std::unexpected(moritaFailure("файл обрезан"));

    const std::array<std::pair<std::string_view, double*>, 3> grids{
        {{"tfXGridSize", &layout.gridX}, {"tfYGridSize", &layout.gridY}, {"tfZGridSize", &layout.gridZ}}};
    for (const auto& [key, target] : grids) {
        const auto value = tagValue(key, *header);
        if (!value || *value < 0.01 || *value > 5.0)
            return otherVersion();
        *target = *value;
    }
    const auto a = tagValue("tfA", *header);
    const auto b = tagValue("tfB", *header);
    const auto slope = tagValue("tfSystemV2HuSlope", *header);
    const auto intercept = tagValue("tfSystemV2HuIntercept", *header);
    // A zero scale or slope would turn every voxel into the same value. Zero offsets are
    // legitimate.
    if (!a || !b || !slope || !intercept || *a == 0 || *slope == 0)
        return std::unexpected(moritaFailure("нет пересчёта в единицы Хаунсфилда"));
    layout.a = *a;
    layout.b = *b;
    layout.huSlope = *slope;
    layout.huIntercept = *intercept;
    return layout;
}

// Entries of the text take precedence; the folder name only fills a missing patient or photo date.
// A folder named "A_", fourteen digits and ".SL" gives patient A, the first eight digits as date
// and the last six as time.
MoritaVolume::StudyInfo MoritaVolume::studyInfoFrom(std::optional<std::string_view> versionControlBytes,
                                                    std::string_view folderName)
{
    std::map<std::string, std::string> entries;
    if (versionControlBytes) {
        if (const auto text = VendorText::decodeUtf8OrWindows1251(*versionControlBytes))
            entries = versionControlEntries(*text);
    }
    const auto value = [&](const char* key) {
        const auto found = entries.find(key);
        return found == entries.end() ? std::string() : found->second;
    };
    StudyInfo info;
    const std::string family = value("PatientStdFamilyName");
    const std::string given = value("PatientStdGivenName");
    // Both name parts are needed for the caret form; with only one of them, PatientName is used
    // instead.
    info.patient = !family.empty() && !given.empty() ? family + "^" + given : value("PatientName");
    info.patientID = value("PatientID");
    info.taskID = value("CTTaskID");
    std::string photo = value("PhotoDate");

    const std::string upperName = core::toUpperAscii(folderName);
    // The last underscore separates the name from the date, so the patient part may contain
    // underscores itself.
    const auto underscore = folderName.rfind('_');
    if (upperName.ends_with(".SL") && underscore != std::string_view::npos) {
        if (info.patient.empty())
            info.patient = std::string(folderName.substr(0, underscore));
        if (photo.empty()) {
            const auto tail = folderName.substr(underscore + 1);
            // The suffix ".SL" holds no underscore, so it lies wholly in the tail and removing 3
            // characters cannot wrap.
            photo = std::string(tail.substr(0, tail.size() - 3));
        }
    }
    // Date and time are set together or both stay empty. A photo text of another shape still
    // enters the fallback identity below.
    if (photo.size() == 14 && isDigits(photo)) {
        info.date = photo.substr(0, 8);
        info.time = photo.substr(8);
    }
    if (info.taskID.empty())
        info.taskID = info.patient + "|" + info.patientID + "|" + photo;
    return info;
}

// The study folder is two levels above the volume: for S.SL/CT/x.vol it is S.SL. Its name is used
// even when ver_ctrl.txt cannot be read.
MoritaVolume::StudyInfo MoritaVolume::readStudyInfo(const std::filesystem::path& volumeFile)
{
    const auto studyFolder = volumeFile.parent_path().parent_path();
    std::optional<std::string> bytes;
    // ver_ctrl.txt is a short text; anything larger is not one.
    if (auto mapped = mapSourceFile(studyFolder / "ver_ctrl.txt"); mapped && (*mapped)->size() <= (1u << 20)) {
        // Copied before the intact check, so the check covers every byte read, and because the
        // mapping ends with this block.
        bytes = std::string(reinterpret_cast<const char*>((*mapped)->data()), (*mapped)->size());
        if (!(*mapped)->intact())
            bytes.reset(); // it shrank while it was read: what was read is not the file
    }
    return studyInfoFrom(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt,
                         studyFolder.filename().string());
}

std::expected<std::int64_t, VendorConversionError> MoritaVolume::convert(const std::filesystem::path& volumeFile,
                                                                         const std::filesystem::path& outputFolder)
{
    auto mapped = mapSourceFile(volumeFile);
    if (!mapped) {
        return std::unexpected(VendorConversionError::fileSystem(
            VendorFormat::morita, VendorConversionError::Operation::readSource, volumeFile, mapped.error()));
    }
    const auto layout = readLayout({(*mapped)->data(), (*mapped)->size()});
    // Tested before the layout's own error: a file that shrank during parsing may look malformed,
    // and the read error is the real cause.
    if (!(*mapped)->intact()) {
        return std::unexpected(VendorConversionError::fileSystem(VendorFormat::morita,
                                                                 VendorConversionError::Operation::readSource,
                                                                 volumeFile, core::MappedFile::shrunkError()));
    }
    if (!layout)
        return std::unexpected(layout.error());
    const auto table = valueTable(layout->a, layout->b, layout->huSlope, layout->huIntercept);
    const auto info = readStudyInfo(volumeFile);
    const int sizeX = layout->sizeX;
    const int sizeY = layout->sizeY;
    const int sizeZ = layout->sizeZ;

    VendorVolume volume;
    volume.format = VendorFormat::morita;
    // Identity of the series: acquisition, date, dimensions and device calibration. Changing a
    // part or the order gives the same volume a different seed.
    volume.uidSeed = "morita|" + info.taskID + "|" + info.date + "|" + std::to_string(sizeX) + "x"
        + std::to_string(sizeY) + "x" + std::to_string(sizeZ) + "|" + VendorText::shortestDouble(layout->a) + "|"
        + VendorText::shortestDouble(layout->b);
    if (!info.date.empty()) {
        volume.studyDate = info.date;
        volume.studyTime = info.time;
    }
    volume.manufacturer = "J. Morita";
    volume.seriesDescription = "Снимок J. Morita";
    volume.patientName = info.patient;
    volume.patientID = info.patientID;
    // In the file x varies slowest, then y, then z. An image row is therefore one x with y running
    // along it, which makes sizeX the row count and gridX the distance between rows.
    volume.rows = static_cast<std::uint16_t>(sizeX);
    volume.columns = static_cast<std::uint16_t>(sizeY);
    volume.rowSpacingMM = layout->gridX;
    volume.columnSpacingMM = layout->gridY;
    volume.sliceSpacingMM = layout->gridZ;
    volume.windowCenter = 1024;
    volume.windowWidth = 4096;
    // Undoes the 1024 that valueTable adds: a stored 24 reads as -1000 HU. The two must change
    // together.
    volume.rescaleIntercept = -1024;
    volume.rescaleSlope = 1;

    auto writer = VendorVolumeWriter::create(std::move(volume), outputFolder);
    if (!writer)
        return std::unexpected(writer.error());
    writer->watchSource(*mapped);

    const auto sliceSamples = static_cast<std::size_t>(sizeX) * static_cast<std::size_t>(sizeY);
    const auto depth = static_cast<std::size_t>(sizeZ);
    const std::uint8_t* voxels = (*mapped)->data() + layout->voxelsOffset;
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(chunkSlices, sizeZ)) * sliceSamples * 2);
    // For 70 slices the passes start at 0, 32 and 64 and hold 32, 32 and 6 slices; the last one
    // uses only the front of the buffer.
    for (std::int64_t k0 = 0; k0 < sizeZ; k0 += chunkSlices) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(chunkSlices, sizeZ - k0));
        // One pass over the z-fastest voxels turns `count` slices at once into rows.
        core::parallelFor(0, sliceSamples, [&](std::size_t column) {
            // `column` is x * sizeY + y, and each one owns `depth` consecutive voxels. With sizeY
            // 512, depth 400, x = 1, y = 2 and k0 = 32, column is 514, the voxel index 205632 and
            // the byte offset 411264.
            const std::uint8_t* source = voxels + (column * depth + static_cast<std::size_t>(k0)) * 2;
            for (std::size_t q = 0; q < count; ++q) {
                const auto stored = static_cast<std::uint16_t>(source[2 * q] | (source[2 * q + 1] << 8));
                const std::uint16_t value = table[stored];
                // Each column writes its own sample in each slice, so parallel iterations never
                // touch the same bytes and need no lock.
                std::uint8_t* target = chunk.data() + (q * sliceSamples + column) * 2;
                target[0] = static_cast<std::uint8_t>(value & 0xFFu);
                target[1] = static_cast<std::uint8_t>(value >> 8);
            }
        }, 4096);
        // Slices are written one after another in ascending order, once the parallel pass has
        // filled the whole chunk.
        for (std::size_t q = 0; q < count; ++q) {
            const std::int64_t k = k0 + static_cast<std::int64_t>(q);
            const std::span<const std::uint8_t> pixels(chunk.data() + q * sliceSamples * 2, sliceSamples * 2);
            // The y coordinate comes first, matching columns that run along y. The range starts
            // shift the origin: with gridZ 0.25, z0 = -200 and k = 3 the slice lies at -49.25.
            const std::array<double, 3> position{layout->gridY * layout->ranges[2], layout->gridX * layout->ranges[0],
                                                 layout->gridZ * static_cast<double>(layout->ranges[4] + k)};
            if (auto written = writer->writeSlice(k + 1, position, pixels); !written)
                return std::unexpected(written.error());
        }
    }
    return writer->finish();
}

} // namespace quor::vendor
