// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/InVivoFile.h"

#include "codec/OpenJPEG.h"
#include "core/MappedFile.h"
#include "core/Text.h"
#include "vendor/VendorText.h"
#include "vendor/VendorVolumeWriter.h"
#include "platform/MemoryTier.h"

#include <algorithm>
#include <cmath>

namespace quor::vendor {

namespace {

// Reads a volume from a document that is either a file of its own or a resource inside a Windows
// executable, and hands its slices to a VendorVolumeWriter. convert maps the file, lets
// ResourceSearch find the document's range in an .exe, and passes that part to convertDocument.
// There readLayout checks the text header and the table of block sizes before any pixel is
// decoded; the blocks are then decoded one after the other and cut into slices. The document spans
// point into the mapped file, which convert holds until the conversion has ended.
constexpr std::string_view documentMagic = "<INVFile";

VendorConversionError inVivoFailure(std::string detail)
{
    return VendorConversionError::failure(VendorFormat::inVivo, std::move(detail));
}

std::optional<std::uint16_t> readU16(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    // The offset is compared with the size first, because the unsigned subtraction would wrap for
    // an offset past the end. With 10 bytes, offset 8 can be read and offset 9 cannot.
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return std::nullopt;
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::optional<std::uint32_t> readU32(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::nullopt;
    // Lowest byte first. The bytes are widened before shifting, since a byte promoted to int and
    // shifted by 24 could run into the sign bit.
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8)
        | (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

std::string_view asText(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool startsWithMagic(std::span<const std::uint8_t> bytes)
{
    return asText(bytes).starts_with(documentMagic);
}

// A section's place in memory and in the file. The larger of the two sizes is kept, so an address
// counts as inside if either covers it.
struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t extent = 0; // max(virtual size, raw size)
    std::uint32_t rawOffset = 0;
};

// The Portable Executable's sections and resource tree, read with every offset checked.
class ResourceSearch {
public:
    explicit ResourceSearch(std::span<const std::uint8_t> file) : m_file(file) {}

    // Returns the offset and length, in the file, of the first resource that starts with the
    // document magic. m_sections and m_entriesSeen only grow, so an object serves one run.
    std::optional<std::pair<std::size_t, std::size_t>> run()
    {
        const auto resourceAddress = readHeaders();
        if (!resourceAddress)
            return std::nullopt;
        const auto root = fileOffset(*resourceAddress);
        if (!root)
            return std::nullopt;
        m_root = *root;
        return searchDirectory(m_root, 1);
    }

private:
    // Steps of the header walk; the resource directory's address, or nothing.
    std::optional<std::uint32_t> readHeaders()
    {
        if (!asText(m_file).starts_with("MZ"))
            return std::nullopt;
        // The DOS header holds the position of the PE header at byte 60; the fields that follow
        // are addressed from there.
        const auto h = readU32(m_file, 60);
        if (!h || *h > m_file.size() || m_file.size() - *h < 4)
            return std::nullopt;
        if (asText(m_file).substr(*h, 4) != std::string_view("PE\0\0", 4))
            return std::nullopt;
        const std::uint64_t header = *h;
        // The 4-byte signature and the 20-byte file header put the optional header at 24; its
        // size, read at 20, is needed to find the section table.
        const auto sectionCount = readU16(m_file, header + 6);
        const auto optionalSize = readU16(m_file, header + 20);
        const auto magic = readU16(m_file, header + 24);
        if (!sectionCount || !optionalSize || !magic)
            return std::nullopt;
        std::uint64_t directoryOffset = 0;
        // 0x20B marks the 64-bit form and 0x10B the 32-bit one; their optional headers differ in
        // length before the data directories, hence 112 or 96.
        if (*magic == 0x20B)
            directoryOffset = 112;
        else if (*magic == 0x10B)
            directoryOffset = 96;
        else
            return std::nullopt;
        // Directories take 8 bytes each and the resource directory is the third, so the header has
        // to reach 3 x 8 = 24 bytes past their start.
        if (*optionalSize < directoryOffset + 24)
            return std::nullopt;
        const std::uint64_t directories = header + 24 + directoryOffset;
        // The count of directories stands in the 4 bytes just before them; with 2 or fewer there
        // is no resource entry, which begins at 2 x 8 = 16.
        const auto directoryCount = readU32(m_file, directories - 4);
        if (!directoryCount || *directoryCount <= 2)
            return std::nullopt;
        const auto resourceAddress = readU32(m_file, directories + 16);
        if (!resourceAddress || *resourceAddress == 0)
            return std::nullopt;
        const std::uint64_t sectionTable = header + 24 + *optionalSize;
        for (std::uint64_t i = 0; i < *sectionCount; ++i) {
            const std::uint64_t at = sectionTable + 40 * i;
            const auto virtualSize = readU32(m_file, at + 8);
            const auto virtualAddress = readU32(m_file, at + 12);
            const auto rawSize = readU32(m_file, at + 16);
            const auto rawOffset = readU32(m_file, at + 20);
            // A table cut short ends the list but keeps the sections read so far; the resource
            // address must still fall into one of them.
            if (!virtualSize || !virtualAddress || !rawSize || !rawOffset)
                break;
            m_sections.push_back({*virtualAddress, std::max(*virtualSize, *rawSize), *rawOffset});
        }
        for (const auto& section : m_sections) {
            if (contains(section, *resourceAddress))
                return resourceAddress;
        }
        return std::nullopt;
    }

    static bool contains(const Section& section, std::uint32_t address)
    {
        // The end is summed in 64 bits: 0xFFFFF000 plus 0x2000 would wrap in 32 and shut out
        // addresses that lie in the section.
        return address >= section.virtualAddress
            && static_cast<std::uint64_t>(address) < static_cast<std::uint64_t>(section.virtualAddress) + section.extent;
    }

    std::optional<std::uint64_t> fileOffset(std::uint32_t address) const
    {
        for (const auto& section : m_sections) {
            // With a section at 0x3000 whose data start at 0x1200, address 0x3010 becomes 0x1210.
            // The result is not compared with the file's size here; the readers and dataEntry do
            // that.
            if (contains(section, address))
                return static_cast<std::uint64_t>(address - section.virtualAddress) + section.rawOffset;
        }
        return std::nullopt;
    }

    // Walks depth first and returns the first match; target offsets count from m_root, not from
    // the directory that holds them.
    std::optional<std::pair<std::size_t, std::size_t>> searchDirectory(std::uint64_t directory, int level)
    {
        const auto named = readU16(m_file, directory + 12);
        const auto numbered = readU16(m_file, directory + 14);
        if (!named || !numbered)
            return std::nullopt;
        const std::uint64_t count = static_cast<std::uint64_t>(*named) + *numbered;
        for (std::uint64_t i = 0; i < count; ++i) {
            // Real resource trees hold a few hundred entries; a crafted one whose
            // directories point at each other must not keep the search busy.
            if (++m_entriesSeen > maxEntries)
                return std::nullopt;
            // Entries are 8 bytes long, behind a 16-byte directory header, with the target in the
            // second half.
            const std::uint64_t entry = directory + 16 + 8 * i;
            const auto target = readU32(m_file, entry + 4);
            if (!target)
                return std::nullopt; // the entry list runs past the end of the file
            // The high bit tells a subdirectory from a data entry. Resource trees have three
            // levels (type, name, language), so deeper links are skipped, which also bounds the
            // recursion when a directory points to itself.
            if ((*target & 0x80000000u) != 0) {
                if (level < 3) {
                    if (auto found = searchDirectory(m_root + (*target & 0x7FFFFFFFu), level + 1))
                        return found;
                }
                continue;
            }
            if (auto found = dataEntry(m_root + *target))
                return found;
        }
        return std::nullopt;
    }

    std::optional<std::pair<std::size_t, std::size_t>> dataEntry(std::uint64_t at) const
    {
        // Unlike the tree's own offsets, this address is a virtual one and has to go through the
        // section table.
        const auto address = readU32(m_file, at);
        const auto size = readU32(m_file, at + 4);
        if (!address || !size)
            return std::nullopt;
        const auto offset = fileOffset(*address);
        if (!offset || *offset > m_file.size() || m_file.size() - *offset < *size)
            return std::nullopt;
        const auto bytes = m_file.subspan(static_cast<std::size_t>(*offset), *size);
        if (!startsWithMagic(bytes))
            return std::nullopt;
        return std::pair<std::size_t, std::size_t>{static_cast<std::size_t>(*offset), *size};
    }

    static constexpr std::uint64_t maxEntries = 1 << 20;

    std::span<const std::uint8_t> m_file;
    std::vector<Section> m_sections;
    std::uint64_t m_root = 0;
    std::uint64_t m_entriesSeen = 0;
};

std::vector<std::string_view> splitDropEmpty(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const auto end = text.find(separator);
        const auto piece = text.substr(0, end);
        if (!piece.empty())
            pieces.push_back(piece);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return pieces;
}

bool isRegexSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isAsciiNumber(std::string_view text, bool allowPoint)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!(c >= '0' && c <= '9') && !(allowPoint && c == '.'))
            return false;
    }
    return true;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement is not itself replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string trimmedAttribute(std::string_view element, std::string_view name, std::string_view header)
{
    return std::string(VendorText::trimBlanksAndTabs(InVivoFile::attribute(element, name, header).value_or("")));
}

} // namespace

std::optional<std::string> InVivoFile::attribute(std::string_view element, std::string_view name,
                                                 std::string_view header)
{
    // The blank in the pattern keeps "<Volume " from matching a longer element name; the first
    // element found is the one used.
    const std::string open = "<" + std::string(element) + " ";
    const auto start = header.find(open);
    if (start == std::string_view::npos)
        return std::nullopt;
    const auto attributesStart = start + open.size();
    const auto end = header.find('>', attributesStart);
    if (end == std::string_view::npos)
        return std::nullopt;
    // The leading blank gives the first attribute white space before it like the others, so the
    // loop's test covers it. That test keeps "Offset=" from matching at the end of a longer name.
    const std::string attributes = " " + std::string(header.substr(attributesStart, end - attributesStart));
    const std::string key = std::string(name) + "=";
    for (std::size_t i = 0; i + 1 + key.size() < attributes.size(); ++i) {
        if (!isRegexSpace(attributes[i]) || attributes.compare(i + 1, key.size(), key) != 0)
            continue;
        const std::size_t quoteAt = i + 1 + key.size();
        const char quote = attributes[quoteAt];
        if (quote != '"' && quote != '\'')
            continue;
        const auto close = attributes.find(quote, quoteAt + 1);
        if (close == std::string::npos)
            return std::nullopt;
        std::string value = attributes.substr(quoteAt + 1, close - quoteAt - 1);
        replaceAll(value, "&lt;", "<");
        replaceAll(value, "&gt;", ">");
        replaceAll(value, "&quot;", "\"");
        replaceAll(value, "&apos;", "'");
        // This one has to come last: "&amp;lt;" then becomes "&lt;", where an earlier turn would
        // let it go on to "<".
        replaceAll(value, "&amp;", "&");
        return value;
    }
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> InVivoFile::embeddedDocumentRange(std::span<const std::uint8_t> file)
{
    return ResourceSearch(file).run();
}

bool InVivoFile::detect(const std::filesystem::path& file)
{
    const std::string extension = core::toLowerAscii(file.extension().string());
    if (extension == ".inv")
        return fileStartsWith(file, documentMagic);
    if (extension != ".exe")
        return false;
    // An executable is recognised only by walking its resources, so the whole file is mapped.
    // intact is asked last, after the search has read the mapping.
    const auto mapped = mapSourceFile(file);
    return mapped && embeddedDocumentRange({(*mapped)->data(), (*mapped)->size()}).has_value() && (*mapped)->intact();
}

std::expected<InVivoFile::Layout, VendorConversionError> InVivoFile::readLayout(std::span<const std::uint8_t> document)
{
    const auto otherVersion = [] { return std::unexpected(inVivoFailure("другая версия формата")); };
    const std::string_view window = asText(document.first(std::min(document.size(), headerWindowBytes)));
    const auto appended = window.find("<AppendedData");
    if (appended == std::string_view::npos)
        return otherVersion();
    const auto underscore = window.find('_', appended);
    if (underscore == std::string_view::npos)
        return otherVersion();
    // Decoding can change the text's length, so header serves for reading attributes only; the
    // data offset is taken from the undecoded window.
    const std::string header = VendorText::decodeUtf8OrWindows1251(window.substr(0, underscore)).value_or("");

    Layout layout;
    // The attribute texts live here: the pieces split from them are views into them.
    const std::string dimensionsText = attribute("Volume", "Dimensions", header).value_or("");
    const std::string spacingText = attribute("Volume", "Spacing", header).value_or("");
    std::vector<int> dimensions;
    for (const auto piece : splitDropEmpty(dimensionsText, ' ')) {
        // Values outside 0 to 100000 become -1: the piece still counts towards the three, the cast
        // cannot overflow, and the range check below refuses it. Pieces that are no integer are
        // dropped.
        if (const auto value = VendorText::parseInteger(piece))
            dimensions.push_back(*value < 0 || *value > 100000 ? -1 : static_cast<int>(*value));
    }
    std::vector<double> spacing;
    for (const auto piece : splitDropEmpty(spacingText, ' ')) {
        if (const auto value = VendorText::parseDouble(piece))
            spacing.push_back(*value);
    }
    const auto intercept = VendorText::parseDouble(trimmedAttribute("RescaleIntercept", "Value", header));
    const auto slope = VendorText::parseDouble(trimmedAttribute("RescaleSlope", "Value", header));
    layout.intercept = intercept.value_or(-1000);
    layout.slope = slope.value_or(1);

    const auto required = [&](std::string_view element, std::string_view name, std::string_view value) {
        return attribute(element, name, header) == std::optional<std::string>(std::string(value));
    };
    if (!header.starts_with(documentMagic) || !required("INVFile", "byteOrder", "LittleEndian")
        || !required("AppendedData", "encoding", "raw") || !required("Volume", "Source", "Appended")
        || !required("Volume", "Offset", "0") || !required("Volume", "ScalarType", "UInt16"))
        return otherVersion();
    if (const auto components = attribute("Volume", "NumComp", header); components && *components != "1")
        return otherVersion();
    if (dimensions.size() != 3 || spacing.size() != 3)
        return otherVersion();
    for (const int size : dimensions) {
        if (size < 2 || size > 4096)
            return otherVersion();
    }
    for (const double value : spacing) {
        if (!std::isfinite(value) || value < 0.01 || value > 5.0)
            return otherVersion();
    }
    // A slope of zero or less would flatten or invert the grey scale, and would make the window
    // width computed from it zero or negative.
    if (!std::isfinite(layout.intercept) || !std::isfinite(layout.slope) || layout.slope <= 0)
        return otherVersion();
    layout.columns = dimensions[0];
    layout.rows = dimensions[1];
    layout.slices = dimensions[2];
    std::copy(spacing.begin(), spacing.end(), layout.spacing);

    const std::string orientation = trimmedAttribute("ImageOrientationPatient", "Value", header);
    // Absent or blank passes. Otherwise rows must run along +x and columns along +y, because
    // convertDocument places the slices by a plain step in z.
    if (!orientation.empty()) {
        std::vector<double> values;
        for (const auto piece : splitDropEmpty(orientation, '\\')) {
            if (const auto value = VendorText::parseDouble(VendorText::trimBlanksAndTabs(piece)))
                values.push_back(*value);
        }
        static constexpr double identity[6] = {1, 0, 0, 0, 1, 0};
        bool matches = values.size() == 6;
        // matches is tested first, so values is indexed only when it holds six numbers; 0.9995 in
        // place of 1 still passes.
        for (std::size_t i = 0; matches && i < 6; ++i)
            matches = std::abs(values[i] - identity[i]) <= 0.001;
        if (!matches)
            return std::unexpected(
                inVivoFailure("снимок записан в другой ориентации (" + orientation + "), её Quor пока не читает"));
    }

    // Three 32-bit numbers open the data: block count, slices per block and slices in the last
    // block. The size of each block follows from byte 12 on.
    const std::size_t dataStart = underscore + 1;
    const auto blockCount = readU32(document, dataStart);
    const auto blockDepth = readU32(document, dataStart + 4);
    const auto lastDepth = readU32(document, dataStart + 8);
    if (!blockCount || !blockDepth || !lastDepth)
        return otherVersion();
    const std::uint64_t sizesStart = dataStart + 12;
    // The three reads above reached up to sizesStart, so the subtraction cannot wrap; dividing the
    // remaining bytes by 4 shows whether the table fits before it is read.
    if ((document.size() - sizesStart) / 4 < *blockCount)
        return otherVersion();
    const std::uint64_t z = static_cast<std::uint64_t>(layout.slices);
    const std::uint64_t n = *blockCount;
    const std::uint64_t b = *blockDepth;
    const std::uint64_t w = *lastDepth;
    // All blocks but the last are full: 200 slices in blocks of 64 need n = 4 and w = 8, as 3 x 64
    // + 8 = 200. The bounds by z come first and keep the product small.
    if (n < 1 || n > z || b < 1 || b > z || w < 1 || w > b || (n - 1) * b + w != z)
        return std::unexpected(inVivoFailure("не хватает срезов"));
    layout.blockDepth = *blockDepth;
    layout.lastBlockDepth = *lastDepth;
    std::uint64_t total = 0;
    layout.blockSizes.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint32_t size = *readU32(document, sizesStart + 4 * i);
        layout.blockSizes.push_back(size);
        total += size;
    }
    layout.blocksOffset = static_cast<std::size_t>(sizesStart + 4 * n);
    // Ensures that every subspan convertDocument takes lies inside the document; bytes after the
    // last block are tolerated.
    if (layout.blocksOffset + total > document.size())
        return std::unexpected(inVivoFailure("снимок обрезан"));

    layout.studyDate = trimmedAttribute("StudyDate", "Value", header);
    layout.studyTime = trimmedAttribute("StudyTime", "Value", header);
    layout.modelName = trimmedAttribute("MaufacturModelName", "Value", header);
    layout.patientName = trimmedAttribute("PatientName", "Value", header);
    layout.patientID = trimmedAttribute("PatientID", "Value", header);
    layout.seriesInstanceUID = trimmedAttribute("SeriesInstanceUID", "Value", header);
    // Clamped to 8 to 16, the samples being 16-bit; a missing value leaves the field as Layout
    // sets it.
    if (const auto bits = VendorText::parseInteger(trimmedAttribute("BitsStored", "Value", header)))
        layout.bitsStored = static_cast<int>(std::clamp<std::int64_t>(*bits, 8, 16));
    return layout;
}

std::expected<std::int64_t, VendorConversionError>
InVivoFile::convertDocument(std::span<const std::uint8_t> document, const std::filesystem::path& outputFolder,
                            std::shared_ptr<const core::MappedFile> source)
{
    const auto layout = readLayout(document);
    if (!layout)
        return std::unexpected(layout.error());
    const int x = layout->columns;
    const int y = layout->rows;
    const int z = layout->slices;
    const auto sliceSamples = static_cast<std::size_t>(x) * static_cast<std::size_t>(y);

    // A block decodes into 32-bit samples inside OpenJPEG plus our 16-bit copy; refuse
    // a block that could not fit the memory one volume may take on this machine.
    const auto blockBytes = sliceSamples * layout->blockDepth * 6;
    if (blockBytes > static_cast<std::uint64_t>(platform::MemoryTier::volumeBudgetBytes()))
        return std::unexpected(inVivoFailure("блок срезов не помещается в память этого компьютера"));

    // Identifying values, dimensions and the list of block sizes, as in "|400x400x200|[1200,
    // 1180]", help tell volumes apart without decoding pixels. A change to the form of this text
    // changes the seed of every volume.
    std::string seed = "invivo|z+|" + layout->seriesInstanceUID + "|" + layout->patientID + "|" + layout->studyDate
        + "|" + std::to_string(x) + "x" + std::to_string(y) + "x" + std::to_string(z) + "|[";
    for (std::size_t i = 0; i < layout->blockSizes.size(); ++i)
        seed += (i > 0 ? ", " : "") + std::to_string(layout->blockSizes[i]);
    seed += "]";

    VendorVolume volume;
    volume.format = VendorFormat::inVivo;
    volume.uidSeed = std::move(seed);
    if (layout->studyDate.size() == 8 && isAsciiNumber(layout->studyDate, false))
        volume.studyDate = layout->studyDate;
    if (isAsciiNumber(layout->studyTime, true))
        volume.studyTime = layout->studyTime;
    volume.seriesDescription = "Снимок InVivo";
    volume.modelName = layout->modelName;
    volume.patientName = layout->patientName;
    // DICOM separates the parts of a person's name with "^".
    std::replace(volume.patientName.begin(), volume.patientName.end(), ',', '^');
    volume.patientID = layout->patientID;
    volume.rows = static_cast<std::uint16_t>(y);
    volume.columns = static_cast<std::uint16_t>(x);
    volume.rowSpacingMM = layout->spacing[1];
    volume.columnSpacingMM = layout->spacing[0];
    volume.sliceSpacingMM = layout->spacing[2];
    // The window covers the full stored range: with 12 bits, intercept -1000 and slope 1 the
    // centre is -1000 + 2048 = 1048 and the width 4096.
    volume.windowCenter = layout->intercept + layout->slope * std::ldexp(1.0, layout->bitsStored - 1);
    volume.windowWidth = layout->slope * std::ldexp(1.0, layout->bitsStored);
    volume.rescaleIntercept = layout->intercept;
    volume.rescaleSlope = layout->slope;

    auto writer = VendorVolumeWriter::create(std::move(volume), outputFolder);
    if (!writer)
        return std::unexpected(writer.error());
    // source may be null, for a document that does not come from a mapped file; then nothing is
    // watched.
    if (source)
        writer->watchSource(std::move(source));
    const double px = -x * layout->spacing[0] / 2;
    const double py = -y * layout->spacing[1] / 2;
    const double pz = -z * layout->spacing[2] / 2;
    // offset and sliceNumber run on across blocks: with 64 slices per block the second block
    // starts at slice 65.
    std::size_t offset = layout->blocksOffset;
    std::int64_t sliceNumber = 1;
    for (std::size_t i = 0; i < layout->blockSizes.size(); ++i) {
        const auto block = document.subspan(offset, layout->blockSizes[i]);
        offset += layout->blockSizes[i];
        const bool last = i + 1 == layout->blockSizes.size();
        const int depth = static_cast<int>(last ? layout->lastBlockDepth : layout->blockDepth);
        // Rows come before columns. A whole block is decoded at once, and decoded ends with the
        // round, so blocks do not pile up here.
        const auto decoded = codec::OpenJPEG::decode(block, y, x, depth);
        if (!decoded)
            return std::unexpected(inVivoFailure("срезы не распаковываются"));
        for (int j = 0; j < depth; ++j, ++sliceNumber) {
            const auto pixels = decoded->bytes().subspan(static_cast<std::size_t>(j) * sliceSamples * 2, sliceSamples * 2);
            const std::array<double, 3> position{px, py, pz + static_cast<double>(sliceNumber - 1) * layout->spacing[2]};
            if (auto written = writer->writeSlice(sliceNumber, position, pixels); !written)
                return std::unexpected(written.error());
        }
    }
    return writer->finish();
}

std::expected<std::int64_t, VendorConversionError> InVivoFile::convert(const std::filesystem::path& file,
                                                                       const std::filesystem::path& outputFolder)
{
    auto mapped = mapSourceFile(file);
    if (!mapped) {
        return std::unexpected(VendorConversionError::fileSystem(
            VendorFormat::inVivo, VendorConversionError::Operation::readSource, file, mapped.error()));
    }
    auto document = std::span<const std::uint8_t>((*mapped)->data(), (*mapped)->size());
    if (core::toLowerAscii(file.extension().string()) == ".exe") {
        const auto range = embeddedDocumentRange(document);
        if (!range)
            return std::unexpected(inVivoFailure("снимок не найден"));
        // Only the embedded range is passed on, so offsets inside the document count from its own
        // start.
        document = document.subspan(range->first, range->second);
    }
    // A copy of the shared pointer is passed: mapped is still needed below and keeps the bytes
    // behind document alive.
    auto converted = convertDocument(document, outputFolder, *mapped);
    // Zeros read from a file that shrank meanwhile fail in any number of ways; the
    // cause to report is the unreadable file.
    if (!converted && !(*mapped)->intact()) {
        return std::unexpected(VendorConversionError::fileSystem(VendorFormat::inVivo,
                                                                 VendorConversionError::Operation::readSource, file,
                                                                 core::MappedFile::shrunkError()));
    }
    return converted;
}

} // namespace quor::vendor
