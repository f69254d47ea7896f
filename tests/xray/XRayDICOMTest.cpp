// SPDX-License-Identifier: LicenseRef-Quor
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/ByteBuffer.h"
#include "dicom/DicomMetadata.h"
#include "dicom/DicomParser.h"
#include "dicom/DicomWriter.h"
#include "support/TempDir.h"
#include "xray/XRayDICOM.h"

namespace quor::xray {
namespace {

namespace dcm = XRayDICOM;

// Tests writing an X-ray frame as a DICOM file and reading DICOM films into pictures. The ids and
// the date are fixed, so written files can be compared byte for byte and their UIDs foretold.
// Writer tests pass a synthetic frame and a patient card to fileData, then search the raw bytes,
// read the header back through parsed(), or hand the file to external tools where those are
// installed. Reader tests build small files from a Header with a few values changed and check what
// read and isFilmByContent accept. Cleaning of patient texts, pixel size and recognition are
// checked from tables without going through a whole file.
const core::Uuid imageId = *core::Uuid::parse("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
const core::Uuid cardId = *core::Uuid::parse("6F1C2B3A-4D5E-4F60-8172-93A4B5C6D7E8");
// XRayDate counts seconds from the start of 2001 in UTC: 8,400 days * 86,400 = 725,760,000 is the
// start of 2024, and the time of day is added to it.
constexpr XRayDate imageDate{725760000.0 + 13 * 3600 + 5 * 60 + 9}; // 2024-01-01 13:05:09 UTC

// Column c holds 100 + 50 * c in all rows, so samples run from 100 to 100 + 575 * 50 = 28,850. The
// window tests below rely on these two ends.
std::vector<std::uint16_t> gradientFrame()
{
    std::vector<std::uint16_t> frame(dcm::frameSampleCount);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint16_t>(100 + (i % dcm::frameColumns) * 50);
    return frame;
}

// The birth date lies 365 days before 2001. As 2000 was a leap year, that is 2 January 2000, not 1
// January. The name carries the DICOM separator ^, which the writer must replace with a space.
XRayPatient card()
{
    // Noon, so the birth date is the same day in every time zone the machine may use.
    return {cardId, "Иванов^Пётр", "A-17", XRayDate{-31536000.0 + 12 * 3600}, {}};
}

// A file that does not parse is recorded as a failure, but the test goes on with empty metadata,
// so the comparisons that follow may fail as well.
dicom::DicomMetadata parsed(const std::vector<std::uint8_t>& bytes)
{
    auto file = dicom::DicomParser::parse(core::ByteBuffer::copyOf(bytes), "x.dcm", false);
    EXPECT_TRUE(file) << (file ? "" : file.error().message());
    return file ? (*file)->metadata() : dicom::DicomMetadata{};
}

// Runs the command through the shell and gathers its normal and error output in one file. Calls
// with the same scratch folder overwrite that file, so the text is read back before returning. The
// status is the raw value of std::system, where 0 means success.
std::pair<int, std::string> run(const std::string& command, const std::filesystem::path& scratch)
{
    const auto output = scratch / "tool-output.txt";
    const int status = std::system((command + " >'" + output.string() + "' 2>&1").c_str());
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    return {status, text.str()};
}

bool installed(const char* tool)
{
    // The shell looks the tool up without starting it, and the lookup ends with a status other
    // than 0 when nothing is found.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(XRayDICOMWriter, SameInputsSameBytesAndTheCardShapesTheUIDs)
{
    const auto frame = gradientFrame();
    const XRayPatient patient = card();
    const auto first = dcm::fileData(frame, imageId, imageDate, &patient);
    ASSERT_TRUE(first);
    EXPECT_EQ(dcm::fileData(frame, imageId, imageDate, &patient), first);
    // A DICOM file starts with a 128-byte preamble, here all zeros, followed by the letters DICM.
    EXPECT_TRUE(std::all_of(first->begin(), first->begin() + 128, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(std::string(first->begin() + 128, first->begin() + 132), "DICM");

    // The chart number alone differs, yet all three UIDs must change: the same image exported for
    // another card counts as another object.
    XRayPatient otherChart = patient;
    otherChart.chartNumber = "A-18";
    const auto withCard = parsed(*first);
    const auto withOther = parsed(*dcm::fileData(frame, imageId, imageDate, &otherChart));
    EXPECT_NE(withCard.sopInstanceUID, withOther.sopInstanceUID);
    EXPECT_NE(withCard.studyInstanceUID, withOther.studyInstanceUID);
    EXPECT_NE(withCard.seriesInstanceUID, withOther.seriesInstanceUID);

    // Without a card the UIDs come from the image id alone, with .1, .2 and .3 telling image,
    // study and series apart.
    const std::string base = dicom::derivedDicomUID("Quor: XRay frame " + imageId.toString());
    const auto without = parsed(*dcm::fileData(frame, imageId, imageDate, nullptr));
    EXPECT_EQ(without.sopInstanceUID, base + ".1");
    EXPECT_EQ(without.studyInstanceUID, base + ".2");
    EXPECT_EQ(without.seriesInstanceUID, base + ".3");
    EXPECT_EQ(without.patientName, "");
    EXPECT_EQ(without.patientID, "");
    EXPECT_EQ(withCard.patientName, "Иванов Пётр");
    EXPECT_EQ(withCard.patientID, "A-17");
    EXPECT_EQ(withCard.studyDate, "20240101");
    EXPECT_EQ(withCard.modality, "IO");
    EXPECT_EQ(withCard.photometricInterpretation, "MONOCHROME1");
    EXPECT_EQ(withCard.pixelFormat.rows, 846);
    EXPECT_EQ(withCard.pixelFormat.columns, 576);
    // The centre is (smallest + largest + 1) / 2 = (100 + 28,850 + 1) / 2 = 14,475.5, and the
    // width is largest - smallest + 1 = 28,751.
    EXPECT_EQ(withCard.windowCenter, (100.0 + 100.0 + 575 * 50 + 1) / 2);
    EXPECT_EQ(withCard.windowWidth, 575.0 * 50 + 1);
}

TEST(XRayDICOMWriter, ElementsAndPixelsAsLaidOut)
{
    const auto frame = gradientFrame();
    const XRayPatient patient = card();
    const auto bytes = *dcm::fileData(frame, imageId, imageDate, &patient);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Searches the whole file as raw bytes, so a match shows that the text was written but not in
    // which element.
    const auto contains = [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; };
    EXPECT_TRUE(contains("ISO_IR 192"));
    EXPECT_TRUE(contains("DERIVED\\SECONDARY"));
    EXPECT_TRUE(contains("20000102")) << "birth date, a year before 2001";
    EXPECT_TRUE(contains("130509")) << "study time in UTC";
    EXPECT_TRUE(contains("+0000"));
    // Pixel data last: OW, 32-bit length 974,592, then the samples little-endian.
    const std::size_t pixels = bytes.size() - 974'592;
    // Twelve bytes come before the samples: the tag (7FE0,0010) with the low byte of each half
    // first, the type OW, two reserved bytes and the length. 974,592 is 0x000EDF00, hence 00 DF 0E
    // 00. It equals 576 * 846 samples of two bytes.
    const std::uint8_t header[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'W', 0, 0, 0x00, 0xDF, 0x0E, 0x00};
    EXPECT_TRUE(std::equal(std::begin(header), std::end(header), bytes.begin() + std::ptrdiff_t(pixels - 12)));
    // Sample 577 is the second column of the second row, with the value 150, so its low byte is
    // 0x96 and its high byte 0.
    EXPECT_EQ(bytes[pixels + 2 * 577], frame[577] & 0xFF);
    EXPECT_EQ(bytes[pixels + 2 * 577 + 1], frame[577] >> 8);

    const auto anonymous = *dcm::fileData(frame, imageId, imageDate, nullptr);
    // With no patient the file names no character set at all.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(anonymous.data()), anonymous.size()).find("ISO_IR"),
              std::string_view::npos);
}

TEST(XRayDICOMWriter, WindowOfAFlatFrameAndWrongSizes)
{
    const std::vector<std::uint16_t> flat(dcm::frameSampleCount, 1000);
    // With all samples at 1000 the centre is (1000 + 1000 + 1) / 2 = 1000.5 and the width 1, so
    // the width does not shrink to zero.
    const auto bytes = *dcm::fileData(flat, imageId, imageDate, nullptr);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The lengths are given because the literals contain zero bytes, which would otherwise end the
    // text early. The literals are split because a hex escape takes in all hex digits after it:
    // \x10 followed directly by DS would swallow the D.
    EXPECT_NE(text.find(std::string_view("\x28\x00\x50\x10"
                                         "DS\x06\x00"
                                         "1000.5",
                                         14)),
              std::string_view::npos);
    // The width "1" is padded with a space to two bytes, since DICOM values have an even length.
    EXPECT_NE(text.find(std::string_view("\x28\x00\x51\x10"
                                         "DS\x02\x00"
                                         "1 ",
                                         10)),
              std::string_view::npos);

    // A frame needs exactly 576 * 846 = 487,296 samples. One fewer, one more and none at all are
    // refused, not padded or cut.
    for (const std::size_t size : {std::size_t{487'295}, std::size_t{487'297}, std::size_t{0}}) {
        const std::vector<std::uint16_t> wrong(size, 7);
        const auto refused = dcm::fileData(wrong, imageId, imageDate, nullptr);
        ASSERT_FALSE(refused) << size;
        EXPECT_EQ(failureMessage(refused.error()), "Не удалось сохранить снимок.");
    }
}

TEST(XRayDICOMWriter, PatientTextsAreCleanedAndCutAtCharacters)
{
    // 70 letters of two bytes each, 140 bytes in all. The letters alternate, so a cut that starts
    // at the wrong place does not match by chance.
    const std::string seventy = [] {
        std::string s;
        for (int i = 0; i < 70; ++i)
            s += i % 2 ? "ж" : "Ё";
        return s;
    }();
    struct Case {
        std::string name;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Иванов^Пётр", "Иванов Пётр"},
        {"a=b\\c", "a b c"},
        {"Анна\r\nЛи", "Анна Ли"},
        {"x\u2028y\u0085z", "x y z"},
        {std::string(70, 'q'), std::string(64, 'q')},
        // Cyrillic letters take two bytes: 32 fill the 64 bytes of the element.
        {seventy, seventy.substr(0, 32 * 2)},
        {"a" + seventy, "a" + seventy.substr(0, 31 * 2)},
        // "е" with a combining diaeresis (4 bytes) is one character and is never split.
        {[] {
             std::string s;
             for (int i = 0; i < 20; ++i)
                 s += "е\u0308";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 16; ++i)
                 s += "е\u0308";
             return s;
         }()},
        {"abc" +
             [] {
                 std::string s;
                 for (int i = 0; i < 20; ++i)
                     s += "е\u0308";
                 return s;
             }(),
         "abc" +
             [] {
                 // 3 + 15 * 4 = 63 bytes. One more pair would end at 67, and its base letter alone
                 // would not fit either.
                 std::string s;
                 for (int i = 0; i < 15; ++i)
                     s += "е\u0308";
                 return s;
             }()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dcm::dicomPatientName(c.name), c.expected) << c.name;

    // An empty chart number gives way to the card's id, so the patient ID is not blank. A chart
    // number that is present is cleaned in the same way as a name.
    XRayPatient noChart{cardId, "A", "", {}, {}};
    EXPECT_EQ(dcm::dicomPatientID(noChart), cardId.toString());
    noChart.chartNumber = "12\\34";
    EXPECT_EQ(dcm::dicomPatientID(noChart), "12 34");
}

TEST(XRayDICOMWriter, IndependentReadersAcceptTheFile)
{
    if (!installed("dcmdump"))
        GTEST_SKIP() << "DCMTK's dcmdump is not installed";
    quor::test::TempDir dir;
    XRayPatient patient = card();
    patient.name = std::string(60, 'x') + "ЁжикЩукаЮла"; // long, Cyrillic, beyond 64 characters
    const auto bytes = *dcm::fileData(gradientFrame(), imageId, imageDate, &patient);
    const auto path = dir / "frame.dcm";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before dcmdump opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));

    // dcmdump marks warnings with W: and errors with E: in its output, so the text is searched as
    // well as the status checked.
    const auto [status, output] = run("dcmdump +E '" + path.string() + "'", dir.path());
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("W: "), std::string::npos) << output;
    EXPECT_EQ(output.find("E: "), std::string::npos) << output;
    // 60 Latin letters and two Cyrillic ones of two bytes fill the 64 bytes exactly.
    EXPECT_NE(output.find("[" + std::string(60, 'x') + "Ёж]"), std::string::npos) << output;
    EXPECT_NE(output.find("SecondaryCaptureImageStorage"), std::string::npos) << output;
    EXPECT_NE(output.find("(0028,1050) DS [14475.5]"), std::string::npos) << output;

    if (installed("dciodvfy")) {
        const auto [verifyStatus, report] = run("dciodvfy '" + path.string() + "'", dir.path());
        // Laterality (type 2C) is needed only for paired body parts, which a jaw is not;
        // dciodvfy cannot evaluate the condition and reports it for every such file.
        std::istringstream lines(report);
        // The report is gone through line by line so that the Laterality lines can be passed over
        // while an error on another line still fails the test.
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Laterality") == std::string::npos) {
                EXPECT_EQ(line.find("Error"), std::string::npos) << report;
            }
        }
    }
}

// A minimal native explicit-VR file with the given header values.
struct Header {
    // The defaults describe a film the reader accepts, so a test has to change just the values it
    // is about.
    int rows = 4;
    int columns = 3;
    int bitsAllocated = 16;
    int bitsStored = 16;
    // An empty value leaves the element out of the file. When present it should be bitsStored - 1,
    // as 15 is for 16 bits.
    std::optional<int> highBit = 15;
    int samples = 1;
    int frames = 1;
    std::string photometric = "MONOCHROME2";
    std::string modality = {};
    /// Image Position and Orientation (Patient), as a CT slice carries them.
    bool patientGeometry = false;
};

// Elements are appended in the order of these statements, and DICOM wants tags in ascending order,
// so a new element belongs at the place its tag gives it. Modality, geometry, frame count and high
// bit are left out when the header does not ask for them.
std::vector<std::uint8_t> makeFile(const Header& h, std::span<const std::uint8_t> pixelBytes = {})
{
    auto buffers = dicom::makeFileMetaGroup("1.2.840.10008.5.1.4.1.1.7", "1.2.3", "1.2.4");
    auto& set = buffers.dataSet;
    if (!h.modality.empty())
        dicom::appendDicomElement(set, 0x0008, 0x0060, "CS", dicom::dicomValueData(h.modality, "CS"));
    if (h.patientGeometry) {
        dicom::appendDicomElement(set, 0x0020, 0x0032, "DS", dicom::dicomValueData("-20\\-30\\5", "DS"));
        dicom::appendDicomElement(set, 0x0020, 0x0037, "DS", dicom::dicomValueData("1\\0\\0\\0\\1\\0", "DS"));
    }
    // Writes a two-byte unsigned value, low byte first: 4,001 is 0x0FA1 and becomes A1 0F.
    const auto us = [&](std::uint16_t element, int value) {
        const std::uint8_t v[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
        dicom::appendDicomElement(set, 0x0028, element, "US", v);
    };
    us(0x0002, h.samples);
    dicom::appendDicomElement(set, 0x0028, 0x0004, "CS", dicom::dicomValueData(h.photometric, "CS"));
    if (h.frames != 1)
        dicom::appendDicomElement(set, 0x0028, 0x0008, "IS", dicom::dicomValueData(std::to_string(h.frames), "IS"));
    us(0x0010, h.rows);
    us(0x0011, h.columns);
    us(0x0100, h.bitsAllocated);
    us(0x0101, h.bitsStored);
    if (h.highBit)
        us(0x0102, *h.highBit);
    us(0x0103, 0);
    std::vector<std::uint8_t> pixels(pixelBytes.begin(), pixelBytes.end());
    // Without given pixels the data is zeros of the size the header promises: 4 * 3 samples of two
    // bytes make 24 bytes by default. Fewer than 8 bits count as one byte, and 12 bits also come
    // to one because the division drops the remainder.
    if (pixels.empty())
        pixels.resize(std::size_t(h.rows) * std::size_t(h.columns) * std::size_t(h.samples) * std::size_t(h.frames) *
                      std::size_t(std::max(h.bitsAllocated, 8) / 8));
    dicom::appendPixelDataElement(buffers, pixels);
    return dicom::part10FileData(buffers.fileMeta, buffers.dataSet);
}

TEST(XRayDICOMReader, RefusesAllButSingleFrameMonochromeImages)
{
    struct Case {
        const char* what;
        std::function<void(Header&)> change;
    };
    const std::vector<Case> cases = {
        {"three frames", [](Header& h) { h.frames = 3; }},
        {"RGB",
         [](Header& h) {
             h.samples = 3;
             h.photometric = "RGB";
         }},
        {"palette colour", [](Header& h) { h.photometric = "PALETTE COLOR"; }},
        {"12 bits allocated",
         [](Header& h) {
             // Stored bits and high bit follow the 12 allocated bits, so the allocation itself is
             // the reason for the refusal.
             h.bitsAllocated = 12;
             h.bitsStored = 12;
             h.highBit = 11;
         }},
        {"17 stored under 16",
         [](Header& h) {
             h.bitsStored = 17;
             h.highBit = 16;
         }},
        {"high bit 11 under 16 stored", [](Header& h) { h.highBit = 11; }},
        {"4,001 x 4,000",
         [](Header& h) {
             // One row more than the 4,000 x 4,000 picture that the next test expects to be
             // accepted. Eight bits keep the data at about 16 MB.
             h.rows = 4001;
             h.columns = 4000;
             h.bitsAllocated = 8;
             h.bitsStored = 8;
             h.highBit = 7;
         }},
    };
    for (const auto& c : cases) {
        Header header;
        c.change(header);
        const auto result = dcm::read(makeFile(header), "image.dcm");
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().message(), dcm::unsupportedMessage) << c.what;
    }
    // 200 zero bytes are long enough to hold the DICM mark but do not have it. This failure is of
    // the kind passedOn with a message of its own, unlike the cases above, which give
    // unsupportedMessage.
    const auto notDicom = dcm::read(std::vector<std::uint8_t>(200, 0), "image.dcm");
    ASSERT_FALSE(notDicom);
    EXPECT_EQ(notDicom.error().kind, dcm::Failure::Kind::passedOn);
    EXPECT_FALSE(notDicom.error().message().empty());
}

TEST(XRayDICOMReader, AcceptsTheLargestPictureAndReadsOurOwnFiles)
{
    Header largest{4000, 4000, 8, 8, 7};
    const auto big = dcm::read(makeFile(largest), "big.dcm");
    ASSERT_TRUE(big) << big.error().message();
    EXPECT_EQ(big->picture.width(), 4000);
    EXPECT_EQ(big->picture.height(), 4000);
    Header noHighBit;
    // A missing high bit is accepted, while one that contradicts the stored bits is refused in the
    // test above.
    noHighBit.highBit.reset();
    EXPECT_TRUE(dcm::read(makeFile(noHighBit), "x.dcm"));

    // Our own export: MONOCHROME1, so the largest samples show darkest.
    const auto written = *dcm::fileData(gradientFrame(), imageId, imageDate, nullptr);
    const auto read = dcm::read(written, "frame");
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->picture.width(), 576);
    EXPECT_EQ(read->picture.height(), 846);
    EXPECT_GT(read->picture.pixel(0, 0), read->picture.pixel(575, 0));
    EXPECT_EQ(read->pixelSize, std::nullopt);
}

TEST(XRayDICOMReader, PixelSizeFromTheHeader)
{
    struct Case {
        const char* what;
        std::optional<dicom::Spacing2> ps;
        std::optional<dicom::Spacing2> ips;
        std::optional<double> magnification;
        std::string calibration;
        std::optional<XRayPixelSize> expected;
    };
    // GEOMETRY and FIDUCIAL make the pixel spacing count as it stands. Otherwise it counts when it
    // differs from the imager spacing: 0.09 against 0.1 does, 0.1005 is within 1 % and does not.
    // After that the imager spacing is divided by the magnification, if there is a usable one: 2.0
    // is taken, 2.5 is not. The result swaps the two numbers, so spacing 0.2, 0.1 with
    // magnification 2 gives 0.05, 0.1.
    const std::vector<Case> cases = {
        {"calibrated", dicom::Spacing2{0.1, 0.1}, {}, {}, "GEOMETRY", XRayPixelSize{0.1, 0.1}},
        {"fiducial, row spacing second", dicom::Spacing2{0.2, 0.1}, {}, {}, "FIDUCIAL", XRayPixelSize{0.1, 0.2}},
        {"other type, equal imager, magnified", dicom::Spacing2{0.1, 0.1}, dicom::Spacing2{0.1, 0.1}, 1.1, "GEOMETRX",
         XRayPixelSize{0.1 / 1.1, 0.1 / 1.1}},
        {"equal imager, no magnification", dicom::Spacing2{0.1, 0.1}, dicom::Spacing2{0.1, 0.1}, {}, "", std::nullopt},
        {"equal imager, magnification 2.5", dicom::Spacing2{0.1, 0.1}, dicom::Spacing2{0.1, 0.1}, 2.5, "",
         std::nullopt},
        {"differs from imager",
         dicom::Spacing2{0.09, 0.09},
         dicom::Spacing2{0.1, 0.1},
         {},
         "",
         XRayPixelSize{0.09, 0.09}},
        {"within 1 %", dicom::Spacing2{0.1005, 0.1}, dicom::Spacing2{0.1, 0.1}, {}, "", std::nullopt},
        {"no imager", dicom::Spacing2{0.1, 0.1}, {}, 1.1, "", std::nullopt},
        {"imager alone, magnified", {}, dicom::Spacing2{0.2, 0.1}, 2.0, "", XRayPixelSize{0.05, 0.1}},
        {"imager alone", {}, dicom::Spacing2{0.1, 0.1}, {}, "", std::nullopt},
        {"nothing", {}, {}, 1.5, "GEOMETRY", std::nullopt},
    };
    for (const auto& c : cases) {
        dicom::DicomMetadata meta;
        if (c.ps) {
            // The spacing itself cannot be empty, so the flag has to be set along with it to tell
            // a real value from the default.
            meta.pixelSpacing = *c.ps;
            meta.hasPixelSpacing = true;
        }
        meta.imagerPixelSpacing = c.ips;
        meta.radiographicMagnification = c.magnification;
        meta.pixelSpacingCalibrationType = c.calibration;
        const auto size = dcm::pixelSize(meta);
        ASSERT_EQ(size.has_value(), c.expected.has_value()) << c.what;
        if (size) {
            EXPECT_DOUBLE_EQ(size->first, c.expected->first) << c.what;
            EXPECT_DOUBLE_EQ(size->second, c.expected->second) << c.what;
        }
    }
}

TEST(XRayDICOMReader, RecognisesByNameOrContent)
{
    // 132 bytes are the shortest content that holds the whole mark: the 128-byte preamble and four
    // letters.
    std::vector<std::uint8_t> preamble(132, 0);
    preamble[128] = 'D', preamble[129] = 'I', preamble[130] = 'C', preamble[131] = 'M';
    const std::vector<std::uint8_t> empty;
    // One byte too short to hold the mark, so the content check has to look at the length before
    // it reads bytes 128 to 131.
    const std::vector<std::uint8_t> shortFile(131, 0);
    struct Case {
        const std::vector<std::uint8_t>* bytes;
        const char* name;
        bool expected;
    };
    // An ending .dcm or .dicom in any mix of case is enough, even for an empty file. Otherwise the
    // mark in the content decides, whatever the name. A bare "dcm" has no extension, and in
    // "image.dcm.png" the last one counts.
    const std::vector<Case> cases = {
        {&empty, "A.DCM", true},          {&empty, "scan.Dicom", true},    {&preamble, "scan.png", true},
        {&preamble, "scan", true},        {&shortFile, "scan.png", false}, {&empty, "dcm", false},
        {&empty, "image.dcm.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dcm::isDICOM(*c.bytes, c.name), c.expected) << c.name;
}

// What a drop on the X-ray screen takes as a film when the file has no film's name: only a
// film this reader opens, never a CT slice nor what is no DICOM at all.
TEST(XRayDICOMReader, TellsAFilmWithoutAnExtensionByItsContent)
{
    quor::test::TempDir dir;
    struct Case {
        const char* what;
        std::function<void(Header&)> change;
        bool film;
    };
    // A film is told from a CT slice by two separate signs: position and orientation in the
    // patient, or the modality CT. A file with no modality at all still passes as a film.
    const std::vector<Case> cases = {
        {"secondary capture", [](Header&) {}, true},
        {"intra-oral film", [](Header& h) { h.modality = "IO"; }, true},
        {"CT slice", [](Header& h) { h.patientGeometry = true; }, false},
        {"CT without geometry", [](Header& h) { h.modality = "CT"; }, false},
        {"three frames", [](Header& h) { h.frames = 3; }, false},
        {"RGB",
         [](Header& h) {
             h.samples = 3;
             h.photometric = "RGB";
         },
         false},
    };
    for (const auto& c : cases) {
        Header header;
        c.change(header);
        const auto bytes = makeFile(header);
        // The name has no extension, so the content alone decides.
        const auto file = dir.write(std::string("IMG-") + c.what, std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(dcm::isFilmByContent(file), c.film) << c.what;
    }
    // Dropping the first 132 bytes removes preamble and mark but leaves the data elements whole.
    // Such a file is not taken as a film.
    const auto noPreamble = makeFile(Header{});
    EXPECT_FALSE(dcm::isFilmByContent(dir.write("IMG-bare", std::string(noPreamble.begin() + 132, noPreamble.end()))));
    EXPECT_FALSE(dcm::isFilmByContent(dir.write("notes", "это не снимок")));
    // A path that does not exist gives false, the same answer as for a file that is no film.
    EXPECT_FALSE(dcm::isFilmByContent(dir.path() / "нет такого"));
}

} // namespace
} // namespace quor::xray
