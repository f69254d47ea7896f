// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephImageSource.h"

#include "dicom/DicomFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::ceph {
namespace {

// Wraps a header and raw pixel bytes as a DicomFile in memory, so no test here reads a file from
// disk. The UID is the DICOM transfer syntax Explicit VR Little Endian, so 16-bit samples must
// come low byte first, the order words() writes.
dicom::DicomFile dicomFile(dicom::DicomMetadata meta, std::vector<std::uint8_t> pixels)
{
    return dicom::DicomFile("ceph.dcm", std::move(meta), core::ByteBuffer::adopt(std::move(pixels)), std::nullopt,
                            false, "1.2.840.10008.1.2.1");
}

// Describes a 16-bit single-frame picture and leaves the other header fields at their defaults. A
// test then changes just the fields it is about, and must supply columns × rows × 2 bytes of
// pixels.
dicom::DicomMetadata grey16(int columns, int rows)
{
    dicom::DicomMetadata meta;
    meta.pixelFormat.columns = columns;
    meta.pixelFormat.rows = rows;
    meta.pixelFormat.bitsAllocated = 16;
    meta.pixelFormat.bitsStored = 16;
    return meta;
}

// Splits the samples into bytes, low byte first, whatever the byte order of the host: 0x0FCE
// becomes 0xCE, 0x0F.
std::vector<std::uint8_t> words(std::initializer_list<std::uint16_t> values)
{
    std::vector<std::uint8_t> out;
    for (const std::uint16_t v : values) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

TEST(CephImageSourceTest, ScaleFromTheHeader)
{
    // An empty `size` means that no pixel size may come back; `note` is then not compared. `size`
    // holds x first, then y, in millimetres.
    struct Case {
        const char* what;
        std::optional<dicom::Spacing2> pixel;
        std::optional<dicom::Spacing2> imager;
        std::optional<double> magnification;
        const char* calibration;
        std::optional<std::pair<double, double>> size;
        bool note;
    };
    // Magnification divides a spacing measured at the detector: 0.1 / 1.25 = 0.08. A pixel spacing
    // that differs from the imager's, or that comes with a calibration type, is expected unchanged
    // even though a magnification of 1.1 is present. The factor 2.5 is expected to give no size at
    // all rather than 0.04.
    const Case cases[] = {
        {"corrected by magnification", dicom::Spacing2{0.1, 0.1}, dicom::Spacing2{0.1, 0.1}, 1.1, "",
         std::pair{0.1 / 1.1, 0.1 / 1.1}, false},
        {"no magnification", dicom::Spacing2{0.1, 0.1}, dicom::Spacing2{0.1, 0.1}, std::nullopt, "", std::pair{0.1, 0.1},
         true},
        {"already calibrated", dicom::Spacing2{0.09, 0.09}, dicom::Spacing2{0.1, 0.1}, 1.1, "", std::pair{0.09, 0.09},
         false},
        {"calibration type", dicom::Spacing2{0.1, 0.1}, dicom::Spacing2{0.1, 0.1}, 1.1, "GEOMETRY", std::pair{0.1, 0.1},
         false},
        // Row spacing first: x is the second value.
        {"rows then columns", dicom::Spacing2{0.2, 0.1}, std::nullopt, std::nullopt, "", std::pair{0.1, 0.2}, true},
        {"imager only", std::nullopt, dicom::Spacing2{0.1, 0.1}, 1.25, "", std::pair{0.08, 0.08}, false},
        {"magnification 2.5", std::nullopt, dicom::Spacing2{0.1, 0.1}, 2.5, "", std::nullopt, false},
        {"nothing", std::nullopt, std::nullopt, 1.1, "", std::nullopt, false},
    };
    for (const Case& c : cases) {
        dicom::DicomMetadata meta;
        // Presence of the pixel spacing is a separate flag, unlike the imager spacing, which is an
        // optional. Setting the value without the flag would not describe the same header.
        meta.hasPixelSpacing = c.pixel.has_value();
        if (c.pixel)
            meta.pixelSpacing = *c.pixel;
        meta.imagerPixelSpacing = c.imager;
        meta.radiographicMagnification = c.magnification;
        meta.pixelSpacingCalibrationType = c.calibration;
        const auto scale = dicomCephPixelSize(meta);
        // Presence is compared first because the checks below dereference both optionals; a case
        // where both are empty ends at the `continue`.
        ASSERT_EQ(scale.has_value(), c.size.has_value()) << c.what;
        if (!scale)
            continue;
        EXPECT_NEAR(scale->pixelSizeMM.first, c.size->first, 1e-12) << c.what;
        EXPECT_NEAR(scale->pixelSizeMM.second, c.size->second, 1e-12) << c.what;
        EXPECT_EQ(scale->scaleNote.has_value(), c.note) << c.what;
    }
}

TEST(CephImageSourceTest, WindowFromHeaderOrPercentiles)
{
    dicom::DicomMetadata meta;
    // Equal values have no spread, so the expected width is 1 instead of 0, centred on the value.
    const std::vector<double> flat(10, 7.0);
    EXPECT_EQ(cephDicomWindow(flat, meta), (std::pair{7.0, 1.0}));
    // Neither value is finite, which leaves nothing to measure; the expected window then spans 0
    // to 255.
    const std::vector<double> none{std::nan(""), INFINITY};
    EXPECT_EQ(cephDicomWindow(none, meta), (std::pair{127.5, 255.0}));
    std::vector<double> ramp;
    for (int i = 0; i <= 100; ++i)
        ramp.push_back(i);
    // The ends are trimmed: the window runs from 1 to 99, hence centre 50 and width 98, not 100.
    EXPECT_EQ(cephDicomWindow(ramp, meta), (std::pair{50.0, 98.0}));
    meta.windowCenter = 40;
    meta.windowWidth = 400;
    EXPECT_EQ(cephDicomWindow(ramp, meta), (std::pair{40.0, 400.0}));
    // A header width of 0 cannot be used as a window, so the result goes back to the one measured
    // from the pixels, and the header's centre of 40 is dropped with it.
    meta.windowWidth = 0;
    EXPECT_EQ(cephDicomWindow(ramp, meta), (std::pair{50.0, 98.0}));
}

TEST(CephImageSourceTest, DicomToGrey)
{
    // Signed 12-bit: 0x0FFF is −1; window (0, 100) puts −1 just under the middle.
    auto meta = grey16(2, 2);
    meta.pixelFormat.bitsStored = 12;
    meta.pixelFormat.isSigned = true;
    meta.windowCenter = 0;
    meta.windowWidth = 100;
    // The samples are −1, 50, −50 and 0. The sign sits in bit 11, so it must be extended from
    // bitsStored: read as a plain 16-bit number, 0x0FFF would be 4095 and come out white. The
    // window spans −50 to 50, so −1 gives 0.49 × 255 = 124.95, rounded to 125, and 0 gives 127.5,
    // rounded to 128.
    auto picture = decodeDicomCephImage(dicomFile(meta, words({0x0FFF, 0x0032, 0x0FCE, 0x0000})));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.width, 2);
    EXPECT_EQ(picture->image.pixels, (std::vector<std::uint8_t>{125, 255, 0, 128}));

    // MONOCHROME1: c − w/2 → 255, c + w/2 → 0.
    meta = grey16(2, 1);
    meta.isMonochrome1 = true;
    meta.windowCenter = 100;
    meta.windowWidth = 100;
    meta.rescaleSlope = 2;
    meta.rescaleIntercept = -50;
    // The window applies after the rescale: 50 × 2 − 50 = 50 is its lower end and 100 × 2 − 50 =
    // 150 its upper end.
    picture = decodeDicomCephImage(dicomFile(meta, words({50, 100})));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.pixels, (std::vector<std::uint8_t>{255, 0}));

    // A writer's slope of 0 stands for no rescale: the film keeps its shades instead of
    // turning one flat grey at the intercept.
    meta = grey16(3, 1);
    meta.windowCenter = 50;
    meta.windowWidth = 100;
    meta.rescaleSlope = 0;
    picture = decodeDicomCephImage(dicomFile(meta, words({0, 50, 100})));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.pixels, (std::vector<std::uint8_t>{0, 128, 255}));

    struct Refusal {
        const char* what;
        std::function<void(dicom::DicomMetadata&)> change;
        std::size_t bytes;
        CephImageSourceError::Kind kind;
    };
    // The unchanged 2 × 2 picture needs 8 bytes, so 6 are too few. The 60000 × 60000 case also has
    // just 8 bytes yet must report invalidDimensions, so the dimensions have to be judged before
    // the byte count.
    const Refusal refusals[] = {
        {"RGB", [](auto& m) { m.pixelFormat.samplesPerPixel = 3; }, 8, CephImageSourceError::Kind::unsupportedPixelFormat},
        {"12 allocated", [](auto& m) { m.pixelFormat.bitsAllocated = 12; }, 8,
         CephImageSourceError::Kind::unsupportedPixelFormat},
        {"short pixels", [](auto&) {}, 6, CephImageSourceError::Kind::unsupportedPixelFormat},
        {"no rows", [](auto& m) { m.pixelFormat.rows = 0; }, 8, CephImageSourceError::Kind::invalidDimensions},
        {"too large", [](auto& m) { m.pixelFormat.rows = m.pixelFormat.columns = 60000; }, 8,
         CephImageSourceError::Kind::invalidDimensions},
    };
    for (const Refusal& r : refusals) {
        // A fresh header per case keeps one case's change out of the next.
        auto m = grey16(2, 2);
        r.change(m);
        const auto refused = decodeDicomCephImage(dicomFile(m, std::vector<std::uint8_t>(r.bytes)));
        ASSERT_FALSE(refused) << r.what;
        EXPECT_EQ(refused.error().kind, r.kind) << r.what;
    }
    EXPECT_EQ((CephImageSourceError{CephImageSourceError::Kind::unsupportedPixelFormat, {}}).message(),
              "Формат пикселей этого DICOM-снимка пока не поддерживается.");
}

TEST(CephImageSourceTest, ContentCropKeepsAMargin)
{
    const int w = 500, h = 400;
    std::vector<std::uint8_t> page(static_cast<std::size_t>(w * h), 255);
    EXPECT_FALSE(cephContentCropRect(page, w, h, w)); // all white: uncropped
    for (int y = 100; y < 200; ++y)
        for (int x = 150; x < 300; ++x)
            page[static_cast<std::size_t>(y * w + x)] = 20;
    // The dark block covers x 150 to 299 and y 100 to 199. The expected rectangle is x, y, width,
    // height with 5 pixels added on each side: 150 − 5, 100 − 5, 150 + 10, 100 + 10.
    EXPECT_EQ(cephContentCropRect(page, w, h, w), (CephCropRect{145, 95, 160, 110}));
    std::fill(page.begin(), page.end(), std::uint8_t{0});
    EXPECT_FALSE(cephContentCropRect(page, w, h, w)); // content to every edge
    EXPECT_FALSE(cephContentCropRect(page, w, h, w - 1));
}

TEST(CephImageSourceTest, CalibrationFromSegments)
{
    using S = CephCalibrationSegment;
    // 1000 × 1000 source pixels: 0.1 of the width is 100 pixels.
    EXPECT_EQ(cephCalibrationPixelSize({S{{0, 0}, {0.1, 0}, 10}}, 1000, 1000), (std::pair{0.1, 0.1}));
    // 0.0019 of 1000 pixels is 1.9 pixels, too short a segment to give a scale.
    EXPECT_FALSE(cephCalibrationPixelSize({S{{0, 0}, {0.0019, 0}, 10}}, 1000, 1000));
    // Two segments along different axes set the axes separately: 10 mm / 100 pixels across and 12
    // mm / 100 pixels down. A single segment, as above, sets both.
    const auto twoAxes = cephCalibrationPixelSize({S{{0, 0}, {0.1, 0}, 10}, S{{0, 0}, {0, 0.1}, 12}}, 1000, 1000);
    ASSERT_TRUE(twoAxes);
    EXPECT_NEAR(twoAxes->first, 0.1, 1e-12);
    EXPECT_NEAR(twoAxes->second, 0.12, 1e-12);
    // Here the axes would be 0.1 and 0.16 mm. A ratio of 1.6 is refused, while the 1.2 above is
    // accepted.
    EXPECT_FALSE(cephCalibrationPixelSize({S{{0, 0}, {0.1, 0}, 10}, S{{0, 0}, {0, 0.1}, 16}}, 1000, 1000));
    // The second segment runs 100 pixels across and 1 down, nearly parallel to the first, so the
    // pair says almost nothing about the vertical size, even though the lengths agree.
    EXPECT_FALSE(cephCalibrationPixelSize({S{{0, 0}, {0.1, 0}, 10}, S{{0, 0}, {0.1, 0.001}, 10}}, 1000, 1000));
    // A length of 0 mm, an empty list and a source width of 0 must each give no value instead of a
    // zero or infinite pixel size.
    EXPECT_FALSE(cephCalibrationPixelSize({S{{0, 0}, {0.1, 0}, 0}}, 1000, 1000));
    EXPECT_FALSE(cephCalibrationPixelSize({}, 1000, 1000));
    EXPECT_FALSE(cephCalibrationPixelSize({S{{0, 0}, {0.1, 0}, 10}}, 0, 1000));
}

} // namespace
} // namespace quor::ceph
