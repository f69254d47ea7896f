// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/GalileosDisk.h"

#include "core/MappedFile.h"
#include "core/Text.h"
#include "core/Uuid.h"
#include "vendor/VendorText.h"
#include "vendor/VendorVolumeWriter.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <pwd.h>
#include <unistd.h>
#include <zlib.h>

namespace quor::vendor {

namespace {

// Recognises a volume folder by names and leading bytes, then turns its gzip header and numbered
// slice files into slices for a VendorVolumeWriter. convert inflates and parses the header, lists
// the folder and demands a gapless run of slices before it creates the writer; only then does it
// inflate the slices, one at a time in ascending order. gunzip serves both kinds of file, with a
// growing buffer for the header and an exact length for slices. Errors travel back as
// std::expected values, and the first one ends the conversion.
constexpr std::string_view volumeMark = "_vol_";

VendorConversionError failure(std::string detail)
{
    return VendorConversionError::failure(VendorFormat::galileos, std::move(detail));
}

bool isAsciiDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "GWG" + 8 digits + "-" + 4 digits: the viewer's per-exam folders.
bool isExamFolderName(std::string_view name)
{
    // 16 is 3 + 8 + 1 + 4; the length is compared first so that the substr calls and name[11] stay
    // in range.
    return name.size() == 16 && name.starts_with("GWG") && isAsciiDigits(name.substr(3, 8)) && name[11] == '-'
        && isAsciiDigits(name.substr(12, 4));
}

std::string loginName()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return entry->pw_name;
    if (const char* user = std::getenv("USER"))
        return user;
    return {};
}

std::string folderName(const std::filesystem::path& folder)
{
    const auto name = folder.filename().string();
    // The root folder has an empty filename, so it comes back as "/", which patientName lists
    // among the names to refuse.
    return name.empty() ? folder.string() : name;
}

// The path without a trailing separator, so that its last component is its name.
std::filesystem::path withoutTrailingSeparator(std::filesystem::path path)
{
    // "/data/a/" has an empty filename after normalising and becomes "/data/a"; the root is kept,
    // since it has no name to uncover.
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path();
    return path;
}

std::optional<double> spacingValue(std::string_view text)
{
    const auto value = VendorText::parseDouble(text);
    // isfinite is needed for NaN, which is neither below nor above the limits.
    if (!value || !std::isfinite(*value) || *value < 0.01 || *value > 5.0)
        return std::nullopt;
    return value;
}

std::optional<int> sizeValue(std::string_view text)
{
    const auto value = VendorText::parseInteger(text);
    // The upper bound keeps later arithmetic small: sizes fit the 16-bit rows and columns, and a
    // slice takes at most 4096 x 4096 x 2 = 33,554,432 bytes, far below gunzip's UINT_MAX limit.
    if (!value || *value < 2 || *value > 4096)
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

bool GalileosDisk::detect(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    if (name.empty() || name != file.parent_path().filename().string())
        return false;
    const auto mark = name.rfind(volumeMark);
    if (mark == std::string::npos || !isAsciiDigits(std::string_view(name).substr(mark + volumeMark.size())))
        return false;
    return fileStartsWith(file, "\x1F\x8B");
}

bool GalileosDisk::isCompanionFile(const std::filesystem::path& file)
{
    if (core::toLowerAscii(file.extension().string()) == ".gwg")
        return fileStartsWith(file, "GWG1");
    // For "a_vol_1/a_vol_1_0" the header is "a_vol_1/a_vol_1" and the base is "a". The header
    // itself is refused here, as it is the file to convert.
    const auto folder = file.parent_path();
    const std::string folderText = folder.filename().string();
    const auto header = folder / folderText;
    const std::string name = file.filename().string();
    if (name == header.filename().string())
        return false;
    const auto mark = folderText.find(volumeMark);
    const std::string_view base = mark == std::string::npos ? std::string_view(folderText)
                                                            : std::string_view(folderText).substr(0, mark);
    return name.starts_with(base) && detect(header);
}

std::expected<std::vector<std::uint8_t>, VendorConversionError>
GalileosDisk::gunzip(std::span<const std::uint8_t> compressed, std::optional<std::size_t> expectedLength)
{
    // zlib counts input and output in uInt, so larger sizes are refused before the casts below
    // could cut them.
    if (compressed.size() > UINT_MAX)
        return std::unexpected(failure("срез не распаковывается"));
    // The extra byte reveals a stream that is too long: with 100 expected and 150 inside, 101
    // bytes are filled without reaching the stream's end, and the call fails.
    const std::size_t capacity = expectedLength ? *expectedLength + 1 : maxHeaderBytes;
    if (capacity > UINT_MAX)
        return std::unexpected(failure("срез не распаковывается"));
    z_stream stream{};
    // 31 is zlib's 15-bit window plus 16, which accepts a gzip wrapper only.
    if (inflateInit2(&stream, 31) != Z_OK)
        return std::unexpected(failure("срез не распаковывается"));
    // The whole input is given at once with Z_FINISH; a header's output grows up to
    // the 1 MiB limit instead of being allocated whole for a few hundred bytes.
    constexpr std::size_t firstHeaderChunk = 64 * 1024;
    std::vector<std::uint8_t> output(expectedLength ? capacity : std::min(capacity, firstHeaderChunk));
    // zlib's interface is not const-correct; it never writes through next_in.
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::size_t produced = 0;
    int result = Z_OK;
    for (;;) {
        // Set again in each round, because resize may move the buffer; produced marks where the
        // output continues.
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(output.size() - produced);
        result = inflate(&stream, Z_FINISH);
        produced = output.size() - stream.avail_out;
        // A full buffer asks for another round; Z_BUF_ERROR with room left means the input ended
        // early, and the loop stops with that error. Header buffers grow from 64 KiB to 128 KiB
        // and so on up to 1 MiB.
        const bool needsRoom = (result == Z_OK || result == Z_BUF_ERROR) && stream.avail_out == 0;
        if (!needsRoom || output.size() >= capacity)
            break;
        output.resize(std::min(capacity, output.size() * 2));
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::unexpected(failure("срез не распаковывается"));
    if (expectedLength && produced != *expectedLength)
        return std::unexpected(failure("срез обрезан"));
    output.resize(produced);
    return output;
}

// The result is a view into text and lives no longer than it. Tags match literally, so an opening
// tag with attributes is not found.
std::optional<std::string_view> GalileosDisk::tagText(std::string_view name, std::string_view text)
{
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    const auto start = text.find(open);
    if (start == std::string_view::npos)
        return std::nullopt;
    const auto valueStart = start + open.size();
    const auto end = text.find(close, valueStart);
    if (end == std::string_view::npos)
        return std::nullopt;
    return text.substr(valueStart, end - valueStart);
}

std::expected<GalileosDisk::Header, VendorConversionError> GalileosDisk::parseHeader(std::string_view text)
{
    const auto otherVersion = [] { return std::unexpected(failure("другая версия формата")); };
    if (!text.starts_with("<FBPParams>"))
        return otherVersion();
    Header header;
    const std::array<std::pair<std::string_view, int*>, 3> sizes{
        {{"VolSizeX", &header.volSizeX}, {"VolSizeY", &header.volSizeY}, {"VolSizeZ", &header.volSizeZ}}};
    for (const auto& [name, target] : sizes) {
        const auto value = tagText(name, text);
        const auto size = value ? sizeValue(*value) : std::nullopt;
        if (!size)
            return otherVersion();
        *target = *size;
    }
    const std::array<std::pair<std::string_view, double*>, 3> spacings{{{"VoxelSizeX", &header.voxelSizeX},
                                                                        {"VoxelSizeY", &header.voxelSizeY},
                                                                        {"VoxelSizeZ", &header.voxelSizeZ}}};
    for (const auto& [name, target] : spacings) {
        const auto value = tagText(name, text);
        const auto spacing = value ? spacingValue(*value) : std::nullopt;
        if (!spacing)
            return otherVersion();
        *target = *spacing;
    }
    // Copied, because tagText returns a view into the caller's text; a missing stamp is tolerated,
    // unlike a missing size or spacing.
    header.timeStamp = std::string(tagText("TimeStamp", text).value_or(""));
    return header;
}

std::optional<std::string> GalileosDisk::patientName(const std::filesystem::path& folder)
{
    auto current = withoutTrailingSeparator(folder);
    // Climbs past nested exam folders: "/data/case/GWG00000001-0001" gives "case". The parent
    // comparison stops the climb at the root.
    while (isExamFolderName(current.filename().string()) && current.has_parent_path()
           && current.parent_path() != current)
        current = current.parent_path();
    const std::string candidate = folderName(current);
    static constexpr std::array<std::string_view, 8> workFolders{"/",       "Volumes",   "Users",     "Downloads",
                                                                 "Desktop", "Documents", "tmp", "imports"};
    for (const auto excluded : workFolders) {
        if (candidate == excluded)
            return std::nullopt;
    }
    // The folder name is only a guess at the patient, so a login name, such as that of a home
    // folder, or a UUID gives no name rather than a wrong one.
    if (candidate.empty() || candidate == loginName() || core::Uuid::parse(candidate))
        return std::nullopt;
    return candidate;
}

std::expected<std::int64_t, VendorConversionError> GalileosDisk::convert(const std::filesystem::path& headerFile,
                                                                         const std::filesystem::path& outputFolder)
{
    using Operation = VendorConversionError::Operation;
    const auto fileError = [](Operation operation, const std::filesystem::path& path, std::error_code code) {
        return std::unexpected(VendorConversionError::fileSystem(VendorFormat::galileos, operation, path, code));
    };

    auto headerSource = mapSourceFile(headerFile);
    if (!headerSource)
        return fileError(Operation::readSource, headerFile, headerSource.error());
    const auto inflated = gunzip({(*headerSource)->data(), (*headerSource)->size()}, std::nullopt);
    // Asked after inflating but before the result is judged: a file that shrank under the mapping
    // is reported as unreadable, not as a damaged stream.
    if (!(*headerSource)->intact())
        return fileError(Operation::readSource, headerFile, core::MappedFile::shrunkError());
    if (!inflated)
        return std::unexpected(inflated.error());
    const std::string text = VendorText::decodeUtf8Lossy(
        std::string_view(reinterpret_cast<const char*>(inflated->data()), inflated->size()));
    const auto header = parseHeader(text);
    if (!header)
        return std::unexpected(header.error());

    const auto folder = headerFile.parent_path();
    const auto names = listFolderEntryNames(folder.empty() ? std::filesystem::path(".") : folder);
    if (!names)
        return fileError(Operation::listFolder, folder, names.error());
    const std::string prefix = headerFile.filename().string() + "_";
    std::map<std::int64_t, std::string> slices;
    for (const auto& name : *names) {
        if (!name.starts_with(prefix))
            continue;
        // Side files whose rest is no integer are passed over; names with the same number share
        // one map entry.
        if (const auto k = VendorText::parseInteger(std::string_view(name).substr(prefix.size())))
            slices[*k] = name;
    }
    const auto depth = static_cast<std::int64_t>(header->volSizeZ);
    // Distinct integer keys, as many as the depth and running from 0 to depth - 1, can leave no
    // gap: for depth 3 the keys 0, 1, 3 fail on the last. The count is compared first; as depth is
    // at least 2, begin and rbegin then exist.
    if (static_cast<std::int64_t>(slices.size()) != depth || slices.begin()->first != 0
        || slices.rbegin()->first != depth - 1)
        return std::unexpected(failure("не хватает срезов"));

    VendorVolume volume;
    volume.format = VendorFormat::galileos;
    const std::string& stamp = header->timeStamp;
    // Only a stamp of exactly 12 digits is split, 8 for the date and 4 for the time with "00"
    // appended; otherwise both stay unset.
    if (stamp.size() == 12 && isAsciiDigits(stamp)) {
        volume.studyDate = stamp.substr(0, 8);
        volume.studyTime = stamp.substr(8, 4) + "00";
    }
    volume.patientName = patientName(folder.parent_path()).value_or("");
    // Built from the header's name and values, not from its path, so a moved copy of the volume
    // yields the same seed.
    volume.uidSeed = "galileos|" + headerFile.filename().string() + "|" + stamp + "|"
        + std::to_string(header->volSizeX) + "x" + std::to_string(header->volSizeY) + "x"
        + std::to_string(header->volSizeZ);
    volume.rows = static_cast<std::uint16_t>(header->volSizeY);
    volume.columns = static_cast<std::uint16_t>(header->volSizeX);
    volume.rowSpacingMM = header->voxelSizeY;
    volume.columnSpacingMM = header->voxelSizeX;
    volume.sliceSpacingMM = header->voxelSizeZ;
    // A stored value v stands for v - 1024, and the window reaches from 1024 - 2048 = -1024 to
    // 3072, which is stored 0 to 4096.
    volume.windowCenter = 1024;
    volume.windowWidth = 4096;
    volume.rescaleIntercept = -1024;
    volume.rescaleSlope = 1;
    volume.manufacturer = "Sirona";
    volume.seriesDescription = "Диск GALILEOS";
    volume.modelName = "GALILEOS";

    auto writer = VendorVolumeWriter::create(std::move(volume), outputFolder);
    if (!writer)
        return std::unexpected(writer.error());
    // Two bytes per sample, widened before multiplying; 512 x 512 gives 524,288. gunzip refuses a
    // slice of any other length.
    const auto sliceBytes = static_cast<std::size_t>(header->volSizeX) * static_cast<std::size_t>(header->volSizeY) * 2;
    // Half the extent is subtracted so that the volume is centred on the origin: 400 voxels of 0.3
    // mm start at -60, and slice 399 lies at 59.7 in z.
    const double x = -header->volSizeX * header->voxelSizeX / 2;
    const double y = -header->volSizeY * header->voxelSizeY / 2;
    const double z0 = -header->volSizeZ * header->voxelSizeZ / 2;
    for (const auto& [k, name] : slices) {
        const auto path = folder / name;
        auto source = mapSourceFile(path);
        if (!source)
            return fileError(Operation::readSource, path, source.error());
        const auto pixels = gunzip({(*source)->data(), (*source)->size()}, sliceBytes);
        if (!(*source)->intact())
            return fileError(Operation::readSource, path, core::MappedFile::shrunkError());
        if (!pixels)
            return std::unexpected(pixels.error());
        const std::array<double, 3> position{x, y, z0 + static_cast<double>(k) * header->voxelSizeZ};
        // File numbers start at 0, slice numbers at 1.
        if (auto written = writer->writeSlice(k + 1, position, *pixels); !written)
            return std::unexpected(written.error());
    }
    return writer->finish();
}

} // namespace quor::vendor
