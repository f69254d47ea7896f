// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/InVivoFile.h"

#include "dicom/DicomWriter.h"
#include "support/TempDir.h"
#include "support/VendorTestSupport.h"

#include <gtest/gtest.h>
#include <openjpeg-2.5/openjpeg.h>

#include <cstring>

namespace quor::vendor {
namespace {

// Builds synthetic documents in memory and checks that InVivoFile detects them, reads their
// layout, converts them to DICOM slices and refuses broken ones with the expected message.
// DocumentSource writes an XML header, a block table and J2K blocks from encodeBlock, whose pixels
// come from sampleValue, so a test can recompute expected pixels without the codec. executableWith
// wraps the same bytes in an executable. The detailOf overloads turn a result into text, so
// success and failure compare the same way. bytesOf returns a view, so its string must outlive the
// use of the span.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Slices must not share values in the small test volumes, so that a swapped slice shows up. With 4
// x 3 pixels, slice 0 holds 500 to 511 and slice 1 holds 537 to 548.
std::uint16_t sampleValue(int slice, int index)
{
    return static_cast<std::uint16_t>(500 + 37 * slice + index);
}

// An in-memory output stream for OpenJPEG's encoder.
struct MemoryOutput {
    std::string data;
    // Kept apart from data.size() because the encoder may seek back and overwrite earlier bytes.
    std::size_t position = 0;

    static OPJ_SIZE_T write(void* buffer, OPJ_SIZE_T count, void* user)
    {
        auto* out = static_cast<MemoryOutput*>(user);
        // The buffer grows when a write ends past its end; a rewrite in the middle keeps the bytes
        // after it.
        if (out->position + count > out->data.size())
            out->data.resize(out->position + count);
        std::memcpy(out->data.data() + out->position, buffer, count);
        out->position += count;
        return count;
    }
    static OPJ_OFF_T skip(OPJ_OFF_T count, void* user)
    {
        auto* out = static_cast<MemoryOutput*>(user);
        // A skip past the end fills the gap with zero bytes, so data reaches up to the new
        // position.
        out->position += static_cast<std::size_t>(count);
        if (out->position > out->data.size())
            out->data.resize(out->position);
        return count;
    }
    static OPJ_BOOL seek(OPJ_OFF_T position, void* user)
    {
        // Leaves the size alone; a later write past the end grows the buffer.
        static_cast<MemoryOutput*>(user)->position = static_cast<std::size_t>(position);
        return OPJ_TRUE;
    }
};

// A lossless J2K codestream with one 16-bit component per slice, slices first ... first + depth - 1.
std::string encodeBlock(int columns, int rows, int firstSlice, int depth)
{
    std::vector<opj_image_cmptparm_t> parameters(static_cast<std::size_t>(depth));
    for (auto& component : parameters) {
        // Zeroing leaves the samples unsigned and the component origin at 0.
        component = {};
        component.dx = component.dy = 1;
        component.w = static_cast<OPJ_UINT32>(columns);
        component.h = static_cast<OPJ_UINT32>(rows);
        component.prec = 16;
    }
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(depth), parameters.data(), OPJ_CLRSPC_UNSPECIFIED);
    // opj_image_create takes the component sizes but does not set the extent of the image, which
    // the encoder needs as well.
    image->x1 = static_cast<OPJ_UINT32>(columns);
    image->y1 = static_cast<OPJ_UINT32>(rows);
    // Component c carries slice firstSlice + c. With firstSlice = 2, component 1 holds slice 3,
    // whose first sample is 500 + 37 * 3 = 611.
    for (int c = 0; c < depth; ++c)
        for (int i = 0; i < columns * rows; ++i)
            image->comps[c].data[i] = sampleValue(firstSlice + c, i);
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    // One resolution means no wavelet decomposition, which suits images of a few pixels.
    settings.numresolution = 1;
    settings.tcp_numlayers = 1;
    // With cp_disto_alloc set, rate 0 puts no size limit on the single quality layer. Together
    // with the default reversible transform this keeps the samples exact, which the pixel
    // comparisons depend on.
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    MemoryOutput output;
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    // The null free function leaves ownership of output here: it lives on the stack and must
    // outlive the stream.
    opj_stream_set_user_data(stream, &output, nullptr);
    opj_stream_set_write_function(stream, MemoryOutput::write);
    opj_stream_set_skip_function(stream, MemoryOutput::skip);
    opj_stream_set_seek_function(stream, MemoryOutput::seek);
    // The calls must run in this order, and && stops at the first one that fails.
    const bool encoded = opj_setup_encoder(codec, &settings, image) && opj_start_compress(codec, image, stream)
        && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string. The cleanup below also has to run after a failure.
    EXPECT_TRUE(encoded);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return output.data;
}

// Tests change single fields and let header(), blocks() and bytes() derive the rest. The fields
// are not checked against each other, so a test can also describe a document that must be refused.
struct DocumentSource {
    int columns = 4;
    int rows = 3;
    int slices = 5;
    int blockDepth = 2;
    // The padded name with its comma, the dashed date and the escaped ampersand each exercise a
    // conversion rule. The element name MaufacturModelName has to keep this spelling, as its value
    // is expected back in tag 0008,1090.
    std::string extraHeader = R"(<PatientName Value=" A, B "/><PatientID Value="ID-7"/><StudyDate Value="2024-01-02"/>)"
                              R"(<StudyTime Value="101500.25"/><MaufacturModelName Value="InVivo &amp; Co"/>)"
                              R"(<SeriesInstanceUID Value="1.2.3"/>)";
    std::string dimensions; // default: "columns rows slices"
    // Two spaces stand before 0.3, so a run of spaces has to count as one separator. The three
    // spacings differ, so swapped axes are noticed.
    std::string volumeAttributes = R"(Source="Appended" Offset="0" ScalarType="UInt16" NumComp="1" Spacing="0.25 0.5  0.3")";
    std::string byteOrder = "LittleEndian";

    std::string header() const
    {
        const std::string dims = dimensions.empty()
            ? std::to_string(columns) + " " + std::to_string(rows) + " " + std::to_string(slices)
            : dimensions;
        // The underscore ends the text part; the binary block table starts at the very next byte.
        return "<INVFile byteOrder=\"" + byteOrder + "\" version='2'>\n<Volume " + volumeAttributes + " Dimensions=\""
            + dims + "\"/>\n" + extraHeader + "\n<AppendedData encoding=\"raw\">\n_";
    }

    std::vector<std::string> blocks() const
    {
        std::vector<std::string> result;
        // The last block takes what is left: 5 slices in blocks of 2 start at 0, 2 and 4 and have
        // depths 2, 2 and 1.
        for (int first = 0; first < slices; first += blockDepth)
            result.push_back(encodeBlock(columns, rows, first, std::min(blockDepth, slices - first)));
        return result;
    }

    std::string bytes() const
    {
        const auto encoded = blocks();
        test::Bytes out;
        // The table holds the number of blocks, the slices per full block, the slices in the last
        // block and then one size per block.
        out.raw(header()).u32(static_cast<std::uint32_t>(encoded.size())).u32(static_cast<std::uint32_t>(blockDepth));
        // For 5 slices in 3 blocks of 2 the last depth is 5 - 2 * 2 = 1.
        out.u32(static_cast<std::uint32_t>(slices - blockDepth * (static_cast<int>(encoded.size()) - 1)));
        for (const auto& block : encoded)
            out.u32(static_cast<std::uint32_t>(block.size()));
        // The blocks follow the complete size list, so the two loops cannot be merged.
        for (const auto& block : encoded)
            out.raw(block);
        return out.data;
    }
};

// A PE32+ executable whose resource tree holds a decoy and then `document` three
// directory levels down.
std::string executableWith(const std::string& document)
{
    constexpr std::uint32_t header = 0x80;
    // 112 bytes of fixed PE32+ fields plus 16 data directories of 8 bytes, 240 in all.
    constexpr std::uint32_t optionalSize = 112 + 16 * 8;
    // Differs from virtualAddress, so a reader has to translate addresses: the document's data
    // entry says 0x3090, which lies at file offset 0x3090 - 0x3000 + 0x400 = 0x490.
    constexpr std::uint32_t rawOffset = 0x400;
    constexpr std::uint32_t virtualAddress = 0x3000;
    test::Bytes tree;
    // A directory is a 16-byte header, ending in the counts of named and numbered entries,
    // followed by entries of 8 bytes. The high bit of an entry's offset marks a subdirectory;
    // without it the offset leads to a data entry. These offsets count from the start of the tree.
    tree.zeros(12).u16(0).u16(1).u32(3).u32(0x80000000u | 0x18);          // level 1 at 0x00
    tree.zeros(12).u16(0).u16(1).u32(1).u32(0x80000000u | 0x30);          // level 2 at 0x18
    tree.zeros(12).u16(0).u16(2).u32(1).u32(0x58).u32(2).u32(0x68);       // level 3 at 0x30: two data entries
    // Level 3 ends at 0x30 + 16 + 2 * 8 = 0x50, so 8 bytes of padding are needed to reach 0x58.
    tree.zeros(0x58 - tree.data.size());
    tree.u32(virtualAddress + 0x80).u32(4).u32(0).u32(0);                 // decoy data entry at 0x58
    tree.u32(virtualAddress + 0x90).u32(static_cast<std::uint32_t>(document.size())).u32(0).u32(0); // at 0x68
    // ICON at 0x80 and 12 zero bytes put the document at 0x90, as its data entry says.
    tree.zeros(0x80 - tree.data.size()).raw("ICON").zeros(12).raw(document);
    const auto sectionSize = static_cast<std::uint32_t>(tree.data.size());

    test::Bytes file;
    // 2 + 58 bytes place the header offset at 0x3C, where the format requires it.
    file.raw("MZ").zeros(58).u32(header).zeros(header - 64);
    // The explicit length keeps the two zero bytes, at which a plain C string would end.
    file.raw(std::string_view("PE\0\0", 4)).u16(0x8664).u16(1).zeros(12).u16(optionalSize).u16(0x22);
    file.u16(0x20B).zeros(106).u32(16);                                   // magic, ..., directory count
    // Directory 2 is the resource table; the others stay empty.
    for (int i = 0; i < 16; ++i)
        file.u32(i == 2 ? virtualAddress : 0).u32(i == 2 ? sectionSize : 0);
    file.raw(".rsrc").zeros(3).u32(sectionSize).u32(virtualAddress).u32(sectionSize).u32(rawOffset).zeros(16);
    file.zeros(rawOffset - file.data.size()).raw(tree.data);
    return file.data;
}

// Plain failures are compared by their detail, other kinds of error by their message. The marker
// for success makes an unexpected conversion readable in the failed comparison.
std::string detailOf(const std::expected<std::int64_t, VendorConversionError>& result)
{
    if (result)
        return "<converted>";
    return result.error().kind() == VendorConversionError::Case::failure ? result.error().detail()
                                                                         : result.error().message();
}

std::string detailOf(const std::expected<InVivoFile::Layout, VendorConversionError>& result)
{
    return result ? "<valid>" : result.error().detail();
}

TEST(InVivoFileTest, ReadsAttributesLikeTheViewerWritesThem)
{
    // xSpacing stands before Spacing, so a search that matched the end of a name would return 9.
    // The value of Broken has no closing quote.
    const std::string header = R"(<INVFile byteOrder="LittleEndian"><Volume Value="x" xSpacing="9" Spacing='0.3 0.3'>)"
                               R"(<PatientName Value="Ann &lt;&amp;&gt; &quot;B&quot; &apos;C&apos; &amp;lt;"/><Broken Value="x)";
    EXPECT_EQ(InVivoFile::attribute("INVFile", "byteOrder", header), "LittleEndian");
    EXPECT_EQ(InVivoFile::attribute("Volume", "Spacing", header), "0.3 0.3");
    // Entities are decoded in a single pass, so the doubly escaped less-than sign at the end keeps
    // one level of escaping.
    EXPECT_EQ(InVivoFile::attribute("PatientName", "Value", header), "Ann <&> \"B\" 'C' &lt;");
    EXPECT_FALSE(InVivoFile::attribute("Volume", "pacing", header));
    EXPECT_FALSE(InVivoFile::attribute("Missing", "Value", header));
    EXPECT_FALSE(InVivoFile::attribute("Broken", "Value", header));
}

TEST(InVivoFileTest, DetectsDocumentsAndViewerExecutables)
{
    const quor::test::TempDir dir;
    const std::string document = DocumentSource().bytes();
    EXPECT_TRUE(InVivoFile::detect(dir.write("a.inv", document)));
    // The opening characters are enough for detection, and the case of the extension does not
    // matter.
    EXPECT_TRUE(InVivoFile::detect(dir.write("b.INV", "<INVFile")));
    // With a byte order mark in front, the tag no longer starts the file, and the file is not
    // detected.
    EXPECT_FALSE(InVivoFile::detect(dir.write("c.inv", "\xEF\xBB\xBF<INVFile byteOrder")));
    EXPECT_FALSE(InVivoFile::detect(dir.write("d.txt", document)));
    EXPECT_TRUE(InVivoFile::detect(dir.write("viewer.exe", executableWith(document))));
    // The resource tree is well formed here, so the refusal rests on the content of the resources.
    const auto plain = dir.write("plain.exe", executableWith("<NotAnInvivo>"));
    EXPECT_FALSE(InVivoFile::detect(plain));
    // Ends before offset 0x3C, so there is no header offset to follow.
    EXPECT_FALSE(InVivoFile::detect(dir.write("short.exe", "MZ")));
    EXPECT_EQ(detailOf(InVivoFile::convert(plain, dir / "out")), "снимок не найден");
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));

    const std::string exe = executableWith(document);
    // The range is an offset and a length. The decoy comes first in the tree, so taking the first
    // resource would yield ICON instead of the document.
    const auto range = InVivoFile::embeddedDocumentRange(bytesOf(exe));
    ASSERT_TRUE(range);
    EXPECT_EQ(exe.substr(range->first, range->second), document);
}

TEST(InVivoFileTest, ConvertsBlocksOfSlices)
{
    const quor::test::TempDir dir;
    const DocumentSource source; // 5 slices in blocks of 2, 2 and 1
    const auto file = dir.write("scan.inv", source.bytes());
    const auto converted = InVivoFile::convert(file, dir / "out");
    ASSERT_TRUE(converted) << converted.error().message();
    EXPECT_EQ(*converted, 5);

    // The UIDs derive from this seed, so it must match the converter's character by character. The
    // date goes in as written, although the DICOM study date below stays empty.
    std::string seed = "invivo|z+|1.2.3|ID-7|2024-01-02|4x3x5|[";
    // The slices are encoded a second time, which relies on the encoder giving equal sizes for
    // equal samples.
    const auto blocks = source.blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i)
        seed += (i ? ", " : "") + std::to_string(blocks[i].size());
    const std::string base = dicom::derivedDicomUID(seed + "]");
    for (int k = 0; k < 5; ++k) {
        const auto slice = quor::test::WrittenFile::parse(test::readBytes(dir / "out" / ("INV0000" + std::to_string(k + 1) + ".dcm")));
        test::Bytes expected;
        for (int i = 0; i < 12; ++i)
            expected.u16(sampleValue(k, i));
        EXPECT_EQ(slice.pixels(), expected.data) << k;
        EXPECT_EQ(slice.text(0x00080018), base + ".4." + std::to_string(k + 1));
        // The volume is centred on the origin: 4 * 0.25 / 2 = 0.5, 3 * 0.5 / 2 = 0.75 and 5 * 0.3
        // / 2 = 0.75. Slices then rise by 0.3, so the fifth lies at 0.45.
        EXPECT_EQ(slice.text(0x00200032), "-0.5\\-0.75\\" + dicom::formatDecimalString(-0.75 + 0.3 * k));
    }
    const auto first = quor::test::WrittenFile::parse(test::readBytes(dir / "out/INV00001.dcm"));
    // The dashed date is dropped, and in the name the comma becomes a caret. Pixel spacing gives
    // the distance between rows first, hence 0.5 before 0.25. Without BitsStored the window spans
    // 12 bits: width 4096, centre -1000 + 2048 = 1048.
    const std::vector<std::pair<std::uint32_t, std::string>> values{
        {0x00080020, ""},          {0x00080030, "101500.25"},  {0x00080070, ""},
        {0x0008103E, "Снимок InVivo"}, {0x00081090, "InVivo & Co"}, {0x00100010, "A^ B"},
        {0x00100020, "ID-7"},      {0x00180050, "0.3"},        {0x00280030, "0.5\\0.25"},
        {0x00281050, "1048"},      {0x00281051, "4096"},       {0x00281052, "-1000"},
        {0x00281053, "1"}};
    for (const auto& [tag, value] : values)
        EXPECT_EQ(first.text(tag), value) << std::hex << tag;
    EXPECT_EQ(first.us(0x00280010), 3);
    EXPECT_EQ(first.us(0x00280011), 4);
    test::expectIndependentReadersAccept(dir / "out/INV00003.dcm", dir.path());

    // The same document inside a viewer executable converts to the same bytes.
    const auto exe = dir.write("viewer.exe", executableWith(source.bytes()));
    ASSERT_TRUE(InVivoFile::convert(exe, dir / "exe"));
    for (const char* name : {"INV00001.dcm", "INV00005.dcm"})
        EXPECT_EQ(test::readBytes(dir / "out" / name), test::readBytes(dir / "exe" / name));
}

TEST(InVivoFileTest, RescaleAndBitsSetTheWindow)
{
    struct Case {
        std::string extra;
        std::string center;
        std::string width;
        std::string intercept;
        std::string slope;
    };
    // The width is two to the power of the bits, times the slope; the centre is the intercept plus
    // half the width. 20 bits are capped at 16, giving 65536 and -1000 + 32768 = 31768. 12 bits at
    // slope 0.5 give 2048 and -1024 + 1024 = 0. Unreadable or absent numbers fall back to
    // intercept -1000, slope 1 and 12 bits.
    const std::vector<Case> cases{
        {R"(<BitsStored Value=" 20 "/>)", "31768", "65536", "-1000", "1"},
        {R"(<RescaleIntercept Value="-1024"/><RescaleSlope Value="0.5"/><BitsStored Value="12"/>)", "0", "2048",
         "-1024", "0.5"},
        {R"(<RescaleIntercept Value="oops"/><BitsStored Value="x"/>)", "1048", "4096", "-1000", "1"},
    };
    for (const auto& [extra, center, width, intercept, slope] : cases) {
        const quor::test::TempDir dir;
        DocumentSource source;
        source.slices = 2;
        // Replaces the default elements, the patient name among them, so tag 0010,0010 must come
        // out empty.
        source.extraHeader = extra;
        ASSERT_TRUE(InVivoFile::convert(dir.write("s.inv", source.bytes()), dir / "out")) << extra;
        const auto file = quor::test::WrittenFile::parse(test::readBytes(dir / "out/INV00001.dcm"));
        EXPECT_EQ(file.text(0x00281050), center) << extra;
        EXPECT_EQ(file.text(0x00281051), width) << extra;
        EXPECT_EQ(file.text(0x00281052), intercept) << extra;
        EXPECT_EQ(file.text(0x00281053), slope) << extra;
        EXPECT_EQ(file.text(0x00100010), "") << extra;
    }
}

TEST(InVivoFileTest, RefusesOtherVariantsAndBrokenBlockTables)
{
    const auto layoutOf = [](const DocumentSource& source) {
        const std::string bytes = source.bytes();
        return detailOf(InVivoFile::readLayout(bytesOf(bytes)));
    };
    const std::string otherVersion = "другая версия формата";
    DocumentSource twoDims;
    twoDims.dimensions = "4 3";
    EXPECT_EQ(layoutOf(twoDims), otherVersion);
    DocumentSource spacedDims;
    spacedDims.dimensions = "4  3 5";
    EXPECT_EQ(layoutOf(spacedDims), "<valid>");
    DocumentSource bigEndian;
    bigEndian.byteOrder = "BigEndian";
    EXPECT_EQ(layoutOf(bigEndian), otherVersion);
    // Each refused case has one unsupported attribute: the sample type, the component count, the
    // offset or a spacing of 9. The last case shows that NumComp may be left out.
    const std::vector<std::pair<std::string, std::string>> volumeCases{
        {R"(Source="Appended" Offset="0" ScalarType="Int16" Spacing="0.3 0.3 0.3")", otherVersion},
        {R"(Source="Appended" Offset="0" ScalarType="UInt16" NumComp="2" Spacing="0.3 0.3 0.3")", otherVersion},
        {R"(Source="Appended" Offset="8" ScalarType="UInt16" Spacing="0.3 0.3 0.3")", otherVersion},
        {R"(Source="Appended" Offset="0" ScalarType="UInt16" Spacing="0.3 0.3 9")", otherVersion},
        {R"(Source="Appended" Offset="0" ScalarType="UInt16" Spacing="0.3 0.3 0.3")", "<valid>"},
    };
    for (const auto& [attributes, detail] : volumeCases) {
        DocumentSource source;
        source.volumeAttributes = attributes;
        EXPECT_EQ(layoutOf(source), detail) << attributes;
    }
    // A zero slope or an infinite intercept is refused, whereas an intercept that is no number at
    // all falls back to a default in the window test. An orientation may be off by 0.0005. Another
    // orientation is quoted in the message without its outer spaces, even if it has five numbers.
    const std::vector<std::pair<std::string, std::string>> headerCases{
        {R"(<RescaleSlope Value="0"/>)", otherVersion},
        {R"(<RescaleIntercept Value="inf"/>)", otherVersion},
        {R"(<ImageOrientationPatient Value="1\0\0\0\1\0.0005"/>)", "<valid>"},
        {R"(<ImageOrientationPatient Value=" 0\1\0\0\0\-1 "/>)",
         R"(снимок записан в другой ориентации (0\1\0\0\0\-1), её Quor пока не читает)"},
        {R"(<ImageOrientationPatient Value="1\0\0\0\1"/>)",
         R"(снимок записан в другой ориентации (1\0\0\0\1), её Quor пока не читает)"},
    };
    for (const auto& [extra, detail] : headerCases) {
        DocumentSource source;
        source.extraHeader = extra;
        EXPECT_EQ(layoutOf(source), detail) << extra;
    }

    // Block tables: n = 3, b = 100, w = 50 needs Z = 250.
    const auto table = [](int z, std::vector<std::uint32_t> counts, std::vector<std::uint32_t> sizes, std::size_t payload) {
        DocumentSource source;
        source.slices = z;
        test::Bytes out;
        out.raw(source.header());
        for (const auto value : counts)
            out.u32(value);
        for (const auto size : sizes)
            out.u32(size);
        // Zeros will do as payload, because readLayout checks the sizes and does not decode the
        // blocks.
        out.zeros(payload);
        return detailOf(InVivoFile::readLayout(bytesOf(out.data)));
    };
    EXPECT_EQ(table(250, {3, 100, 50}, {1, 1, 1}, 3), "<valid>");
    EXPECT_EQ(table(251, {3, 100, 50}, {1, 1, 1}, 3), "не хватает срезов");
    // A last block of 101 slices exceeds the full depth of 100, and the total of 301 does not
    // match either.
    EXPECT_EQ(table(250, {3, 100, 101}, {1, 1, 1}, 3), "не хватает срезов");
    EXPECT_EQ(table(250, {0, 100, 50}, {}, 3), "не хватает срезов");
    // The sizes add up to 4, but 3 bytes follow.
    EXPECT_EQ(table(250, {3, 100, 50}, {1, 1, 2}, 3), "снимок обрезан");
    // Three blocks are announced and one size is present. An incomplete table counts as another
    // variant, not as a cut file.
    EXPECT_EQ(table(250, {3, 100, 50}, {1}, 0), otherVersion);
    EXPECT_EQ(table(250, {0xFFFFFFFF, 100}, {}, 0), otherVersion);
    EXPECT_EQ(detailOf(InVivoFile::readLayout(bytesOf("<INVFile byteOrder=\"LittleEndian\">"))), otherVersion);
}

TEST(InVivoFileTest, UndecodableOrOversizedBlocksFailWithoutLeftovers)
{
    const quor::test::TempDir dir;
    DocumentSource source;
    source.slices = 4;
    auto blocks = source.blocks();
    // The second block starts like a codestream but holds nothing OpenJPEG can read.
    blocks[1] = std::string("\xFF\x4F\xFF\x51", 4) + std::string(blocks[1].size() - 4, '\x17');
    test::Bytes document;
    // Assembled by hand, since bytes() would encode intact blocks. The last of the two blocks is
    // full, so the third count equals the second.
    document.raw(source.header()).u32(2).u32(2).u32(2);
    for (const auto& block : blocks)
        document.u32(static_cast<std::uint32_t>(block.size()));
    for (const auto& block : blocks)
        document.raw(block);
    const auto damaged = dir.write("damaged.inv", document.data);
    EXPECT_EQ(detailOf(InVivoFile::convert(damaged, dir / "out")), "срезы не распаковываются");
    EXPECT_FALSE(std::filesystem::exists(dir / "out")); // slices 1 and 2 were written, then removed

    // A block of 4096 slices of 4096 x 4096 cannot be decoded on any workstation: it
    // is refused before OpenJPEG sees it, and before any file is written.
    DocumentSource huge;
    huge.columns = huge.rows = huge.slices = 4096;
    test::Bytes out;
    // The table agrees with the header and the payload, so the refusal comes from the memory
    // check: 4096 cubed samples of 2 bytes are 128 GiB.
    out.raw(huge.header()).u32(1).u32(4096).u32(4096).u32(16).zeros(16);
    const auto refused = InVivoFile::convertDocument(bytesOf(out.data), dir / "huge");
    EXPECT_EQ(detailOf(refused), "блок срезов не помещается в память этого компьютера");
    EXPECT_FALSE(std::filesystem::exists(dir / "huge"));
}

} // namespace
} // namespace quor::vendor
