// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/VolumeBuilder.h"

#include "DicomSliceFixture.h"
#include "dicom/SliceDecodeFailureCounter.h"
#include "platform/Log.h"
#include "support/TempDir.h"
#include "volume/VolumeWorkCancellation.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <numeric>

#include <sys/stat.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quor::volume {
namespace {

using core::Vec3;
using dicom::DicomFilePtr;
using dicom::DicomMetadata;
using test::axialSeries;
using test::compressedFile;
using test::nativeFile;
using test::sliceMetadata;
using Kind = VolumeBuilder::BuildError::Kind;

// This closing sentence is shared by the warnings that quote a measured figure, the uneven step
// and the tilt. The tests compare the full text, so a change of wording in the builder has to be
// repeated here.
const std::string kOff = "Измерения, разметка канала и модели имплантов отключены.";
// Expected when the pixel spacing is absent, unusable or differs too much between slices. When
// several warnings apply, this one comes first.
const std::string kW1 = "В DICOM нет достоверного Pixel Spacing. Просмотр доступен, но измерения в миллиметрах, "
                        "разметка канала и модели имплантов отключены.";
// Expected when slice positions are missing or coincide, so that no step between slices can be
// measured.
const std::string kW2 = "В DICOM нет достоверных координат всех срезов. Quor показывает объём по служебному шагу, "
                        "но измерения, разметка канала и модели имплантов отключены.";

// Builds without a progress receiver or a cancellation check. Both are passed as null, so the
// tests that use this helper also rely on the builder accepting their absence.
std::expected<Volume, VolumeBuilder::BuildError> build(const std::vector<DicomFilePtr>& files,
                                                       const VolumeBuilder::Options& options = {})
{
    return VolumeBuilder::build(files, nullptr, nullptr, options);
}

// With x and y below 10 the digits of the value spell the position: (4, 3, 2) gives 1000 + 4 + 30
// + 200 = 1234, so a swapped axis or slice shows up as a wrong number. Larger grids repeat values,
// but the biggest one here (100 x 100 x 20) stays at 3989, well within 16 bits.
std::uint16_t ramp(int x, int y, int z)
{
    return static_cast<std::uint16_t>(1000 + x + 10 * y + 100 * z);
}

/// Records every line logged while alive.
class LogCapture {
public:
    // The sink keeps a pointer to this object, so the capture has to be created before the build
    // it observes and must stay where it is. The lock is needed because slices decode on several
    // threads, which may log at the same time.
    LogCapture()
    {
        platform::setLogCaptureSink([this](const platform::LogRecord& record) {
            const std::lock_guard lock(m_mutex);
            m_records.push_back(record);
        });
    }
    // The destructor body runs before the members are destroyed, so the sink is detached while the
    // mutex and the list still exist. It clears the sink instead of restoring an earlier one, so
    // two captures must not overlap.
    ~LogCapture() { platform::setLogCaptureSink(nullptr); }
    bool contains(platform::LogLevel level, const std::string& message) const
    {
        // Looks for the text as a part of the message, but the level must match exactly and the
        // category must be "volume". Callers can therefore leave out variable endings such as the
        // decoder's own error text.
        const std::lock_guard lock(m_mutex);
        return std::any_of(m_records.begin(), m_records.end(), [&](const platform::LogRecord& r) {
            return r.level == level && r.message.find(message) != std::string::npos && r.category == "volume";
        });
    }

private:
    // Mutable so that the const lookup can take the lock too.
    mutable std::mutex m_mutex;
    std::vector<platform::LogRecord> m_records;
};

TEST(VolumeBuilderTest, BuildsAnAxialSeries)
{
    // Five columns, four rows and three slices: three different sizes, so that mixing up two
    // dimensions cannot pass unnoticed.
    const auto files = axialSeries(5, 4, 3, ramp);
    int progressCalls = 0;
    const auto volume = VolumeBuilder::build(
        files,
        [&](std::int64_t done, std::int64_t total) {
            ++progressCalls;
            EXPECT_EQ(done, 3);
            EXPECT_EQ(total, 3);
        },
        [] { return false; });
    ASSERT_TRUE(volume) << volume.error().message();
    // Progress arrives once, with the final 3 of 3. Counts for single slices go through the
    // separate slicesDecoded option.
    EXPECT_EQ(progressCalls, 1);
    EXPECT_EQ(volume->cols, 5);
    EXPECT_EQ(volume->rows, 4);
    EXPECT_EQ(volume->slices, 3);
    ASSERT_TRUE(volume->isConsistent());
    // Voxels are stored slice by slice, then row by row: 2 * 20 + 3 * 5 + 4 = 59 is x = 4, y = 3,
    // z = 2 and holds 1234.
    EXPECT_EQ(volume->data[2 * 20 + 3 * 5 + 4], ramp(4, 3, 2));
    // At whole coordinates the interpolation has to return the stored voxel itself, here 1121,
    // without any blending or rounding error.
    EXPECT_EQ(volume->sampleTrilinear(1.0, 2.0, 1.0), ramp(1, 2, 1));
    EXPECT_EQ(volume->voxelSpacing, (Vec3{0.3, 0.3, 1.0}));
    EXPECT_FALSE(volume->pixelIsSigned);
    EXPECT_EQ(volume->rescaleSlope, 1.0);
    EXPECT_EQ(volume->rescaleIntercept, -1024.0);
    EXPECT_FALSE(volume->hasVariableRescale);
    EXPECT_FALSE(volume->usesCalibratedVoxelDomain);
    // The list holds one transform per slice even when they are all the same.
    EXPECT_EQ(volume->sliceRescaleTransforms, std::vector<RescaleTransform>(3, RescaleTransform{1.0, -1024.0}));
    EXPECT_TRUE(volume->hasOrientation);
    EXPECT_EQ(volume->voxelToLPS, Mat3::identity());
    EXPECT_TRUE(volume->hasReliablePixelSpacing);
    EXPECT_TRUE(volume->hasReliableSliceGeometry);
    EXPECT_FALSE(volume->spacingWarning);
    EXPECT_FALSE(volume->fileWindow);
    EXPECT_FALSE(volume->isMonochrome1);
}

TEST(VolumeBuilderTest, RefusesSeriesItCannotShowFaithfully)
{
    const auto with = [](const std::function<void(DicomMetadata&, int)>& adjust) {
        return axialSeries(3, 2, 3, ramp, adjust);
    };
    // The order of the checks shows in the expected kinds. A series that is 8-bit or colour
    // throughout is refused for its bit depth, whereas one such slice among 16-bit grey ones is
    // reported as a mismatch between slices. A zero dimension counts as an empty series.
    struct Case {
        const char* name;
        std::vector<DicomFilePtr> files;
        Kind kind;
        const char* message;
    } cases[] = {
        {"empty", {}, Kind::empty, "Серия пустая."},
        {"no image size", with([](DicomMetadata& m, int) { m.pixelFormat.rows = 0; }), Kind::empty, "Серия пустая."},
        {"8-bit native", with([](DicomMetadata& m, int) { m.pixelFormat.bitsAllocated = 8; }), Kind::unsupportedBitDepth,
         "Поддерживаются только 16-битные серии."},
        {"12-bit allocation", with([](DicomMetadata& m, int) { m.pixelFormat.bitsAllocated = 12; }),
         Kind::unsupportedBitDepth, "Поддерживаются только 16-битные серии."},
        {"colour", with([](DicomMetadata& m, int) { m.pixelFormat.samplesPerPixel = 3; }), Kind::unsupportedBitDepth,
         "Поддерживаются только 16-битные серии."},
        {"mixed sizes", with([](DicomMetadata& m, int z) { m.pixelFormat.columns = z == 2 ? 4 : 3; }),
         Kind::nonUniformSliceShape, "Срезы серии разного размера или формата."},
        {"mixed signedness", with([](DicomMetadata& m, int z) { m.pixelFormat.isSigned = z == 1; }),
         Kind::nonUniformSliceShape, "Срезы серии разного размера или формата."},
        {"mixed allocation", with([](DicomMetadata& m, int z) { m.pixelFormat.bitsAllocated = z == 1 ? 8 : 16; }),
         Kind::nonUniformSliceShape, "Срезы серии разного размера или формата."},
        {"colour slice among grey ones", with([](DicomMetadata& m, int z) { m.pixelFormat.samplesPerPixel = z == 2 ? 3 : 1; }),
         Kind::nonUniformSliceShape, "Срезы серии разного размера или формата."},
    };
    for (const Case& c : cases) {
        const auto result = build(c.files);
        // This has to stop the test on success, because reading error() from an expected that
        // holds a value is undefined behaviour.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind(), c.kind) << c.name;
        EXPECT_EQ(result.error().message(), c.message) << c.name;
    }
}

TEST(VolumeBuilderTest, EightBitSlicesOnlyWhenCompressedOtherThanRLE)
{
    DicomMetadata metadata = sliceMetadata(2, 2, 0.0);
    metadata.pixelFormat.bitsAllocated = 8;
    metadata.pixelFormat.bitsStored = 8;
    VolumeBuilder::Options options;
    // The injected decoder replaces the real codec, so the compressed files need no valid JPEG or
    // RLE data. It fills all four words because the buffer starts uninitialised.
    options.decodeCompressed = [](const dicom::DicomFile&) {
        auto buffer = codec::SampleBuffer::uninitialised(4);
        for (std::size_t k = 0; k < 4; ++k)
            buffer.setWord(k, static_cast<std::uint16_t>(200 + k));
        return std::expected<codec::SampleBuffer, dicom::FrameDecodeError>(std::move(buffer));
    };
    // RLE Lossless with 8 bits allocated is refused although the decoder above could supply
    // samples: the transfer syntax decides before any decoding.
    const auto rle = build({compressedFile(metadata, "1.2.840.10008.1.2.5")}, options);
    ASSERT_FALSE(rle);
    EXPECT_EQ(rle.error().kind(), Kind::unsupportedBitDepth);

    // JPEG Baseline with the same metadata is accepted, and its 8-bit samples arrive as 16-bit
    // words with their values unchanged.
    const auto jpeg = build({compressedFile(metadata, "1.2.840.10008.1.2.4.50")}, options);
    ASSERT_TRUE(jpeg) << jpeg.error().message();
    EXPECT_EQ((std::vector<std::uint16_t>(jpeg->data.span().begin(), jpeg->data.span().end())),
              (std::vector<std::uint16_t>{200, 201, 202, 203}));
}

TEST(VolumeBuilderTest, EachSliceKeepsItsOwnByteOrderAndBitsStored)
{
    // Signed series: slice 0 little-endian 16 bits, slice 1 big-endian 16 bits, slice 2
    // little-endian 12 bits stored with junk in the unused high bits.
    std::vector<DicomFilePtr> files;
    // All four values fit into 12 signed bits, with -2048 as the lowest possible one, so the three
    // encodings can carry the same numbers.
    const std::vector<std::int16_t> expected{-1000, 0, 1500, -2048};
    for (int z = 0; z < 3; ++z) {
        DicomMetadata metadata = sliceMetadata(2, 2, z);
        metadata.pixelFormat.isSigned = true;
        std::vector<std::uint16_t> words;
        for (const std::int16_t value : expected)
            words.push_back(static_cast<std::uint16_t>(value));
        if (z == 1)
            metadata.pixelFormat.isBigEndian = true;
        if (z == 2) {
            metadata.pixelFormat.bitsStored = 12;
            // For example -1000 is 0xFC18; its low 12 bits are 0xC18 and the junk makes it 0x5C18.
            // The builder has to drop the top four bits and then extend the sign from bit 11 to
            // get back to 0xFC18. Masking alone would leave 3096.
            for (std::uint16_t& word : words)
                word = static_cast<std::uint16_t>((word & 0x0FFF) | 0x5000);
        }
        files.push_back(nativeFile(metadata, words));
    }
    const auto volume = build(files);
    ASSERT_TRUE(volume) << volume.error().message();
    for (std::size_t z = 0; z < 3; ++z)
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_EQ(static_cast<std::int16_t>(volume->data[z * 4 + j]), expected[j]) << z << "," << j;

    // Unsigned 12-bit data: the mask drops the unused high bits.
    auto unsignedFiles = axialSeries(2, 1, 1, [](int x, int, int) { return static_cast<std::uint16_t>(x == 0 ? 0xF123 : 0x0FFF); },
                                     [](DicomMetadata& m, int) { m.pixelFormat.bitsStored = 12; });
    const auto masked = build(unsignedFiles);
    ASSERT_TRUE(masked);
    // 0xF123 keeps its low 12 bits, 0x123. The second value uses all 12 bits and must pass through
    // unchanged, without being taken for a negative number.
    EXPECT_EQ(masked->data[0], 0x123);
    EXPECT_EQ(masked->data[1], 0xFFF);
}

TEST(VolumeBuilderTest, SliceGeometryWarnings)
{
    // The step between slices is the median distance of neighbouring positions. A single file, or
    // a series with a repeated position, falls back to the slice thickness, and a thickness of 0
    // is raised to 0.001 so that the spacing stays positive. Steps of 1, 1 and 1.06 have median 1
    // and a largest deviation of 6 %, which is reported. Steps of 1 and 1.05 have median 1.025 and
    // deviate by 2.4 %, which is tolerated.
    struct Case {
        const char* name;
        std::vector<double> positions;
        double thickness;
        double spacingZ;
        bool reliable;
        std::optional<std::string> warning;
    } cases[] = {
        {"one file", {0.0}, 0.5, 0.5, true, std::nullopt},
        {"one file, no thickness", {0.0}, 0.0, 0.001, true, std::nullopt},
        {"regular", {0.0, 0.4, 0.8, 1.2}, 1.0, 0.4, true, std::nullopt},
        {"duplicate position", {0.0, 1.0, 1.0}, 0.5, 0.5, false, kW2},
        {"duplicates, no thickness", {0.0, 0.0}, 0.0, 0.001, false, kW2},
        {"6 % deviation", {0.0, 1.0, 2.0, 3.06}, 1.0, 1.0, false,
         "Шаг между срезами неравномерный (отклонение 6%). " + kOff},
        {"2.4 % deviation", {0.0, 1.0, 2.05}, 1.0, 1.025, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto files = axialSeries(2, 2, static_cast<int>(c.positions.size()), ramp, [&](DicomMetadata& m, int z) {
            m.imagePosition.z = c.positions[static_cast<std::size_t>(z)];
            // In the regular case the thickness (1.0) differs from the step (0.4) on purpose: it
            // must not override measured positions.
            m.sliceThickness = c.thickness;
        });
        const auto volume = build(files);
        ASSERT_TRUE(volume) << c.name;
        EXPECT_NEAR(volume->voxelSpacing.z, c.spacingZ, 1e-12) << c.name;
        EXPECT_EQ(volume->hasReliableSliceGeometry, c.reliable) << c.name;
        EXPECT_EQ(volume->spacingWarning, c.warning) << c.name;
    }
}

TEST(VolumeBuilderTest, MissingPositionsGiveW2Once)
{
    // One slice without a position is enough to lose the geometry of the whole series, including
    // its orientation.
    const auto files = axialSeries(2, 2, 3, ramp, [](DicomMetadata& m, int z) { m.hasImagePositionPatient = z != 1; });
    const auto volume = build(files);
    ASSERT_TRUE(volume);
    // The comparison is with the whole text, so a warning repeated for several reasons would fail
    // here.
    EXPECT_EQ(volume->spacingWarning, kW2);
    EXPECT_FALSE(volume->hasReliableSliceGeometry);
    EXPECT_FALSE(volume->hasOrientation);
    // Without an orientation the matrix must still be usable, so it is the identity and not zeros.
    EXPECT_EQ(volume->voxelToLPS, Mat3::identity());
    EXPECT_EQ(volume->voxelSpacing.z, 1.0);
}

TEST(VolumeBuilderTest, UnevenSpacingIsLogged)
{
    const LogCapture log;
    // The steps are 1, 1 and 1.06 mm, hence median 1.000 and a deviation of 6 %. The log quotes
    // the median, which the warning shown to the user leaves out.
    const auto files = axialSeries(2, 2, 4, ramp, [](DicomMetadata& m, int z) { m.imagePosition.z = z == 3 ? 3.06 : z; });
    ASSERT_TRUE(build(files));
    EXPECT_TRUE(log.contains(platform::LogLevel::notice, "Неравномерный шаг серии: отклонение 6%, медиана 1.000 мм"));
}

TEST(VolumeBuilderTest, PixelSpacingTolerance)
{
    // The first slice has 0.3 mm. A difference of 0.0029 passes in both directions and 0.0031 does
    // not, so the limit lies close to 1 %. The last case has the right number but no valid tag,
    // which also makes the spacing unreliable.
    struct Case {
        double second;
        bool hasSpacing;
        bool reliable;
    } cases[] = {{0.3029, true, true}, {0.2971, true, true}, {0.3031, true, false}, {0.3, false, false}};
    for (const Case& c : cases) {
        const auto files = axialSeries(2, 2, 2, ramp, [&](DicomMetadata& m, int z) {
            if (z == 1) {
                m.pixelSpacing = {c.second, 0.3};
                m.hasPixelSpacing = c.hasSpacing;
            }
        });
        const auto volume = build(files);
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->hasReliablePixelSpacing, c.reliable) << c.second;
        EXPECT_EQ(volume->spacingWarning, c.reliable ? std::nullopt : std::optional<std::string>(kW1)) << c.second;
    }
    // W1 heads the warnings, before W2.
    const auto files = axialSeries(2, 2, 2, ramp, [](DicomMetadata& m, int z) {
        m.imagePosition.z = 0.0;
        m.hasPixelSpacing = z == 0;
    });
    const auto volume = build(files);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->spacingWarning, kW1 + " " + kW2);
}

TEST(VolumeBuilderTest, SpacingTakesColumnThenRowSpacingAndRefusesNonsense)
{
    // DICOM gives the distance between rows first and between columns second. The distance between
    // rows is the step along y, so {0.25, 0.4} becomes x = 0.4 and y = 0.25.
    auto files = axialSeries(2, 2, 1, ramp, [](DicomMetadata& m, int) { m.pixelSpacing = {0.25, 0.4}; });
    auto volume = build(files);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->voxelSpacing, (Vec3{0.4, 0.25, 1.0}));

    files = axialSeries(2, 2, 1, ramp, [](DicomMetadata& m, int) {
        m.pixelSpacing = {0.0, std::numeric_limits<double>::quiet_NaN()};
        m.sliceThickness = std::numeric_limits<double>::quiet_NaN();
    });
    volume = build(files);
    ASSERT_TRUE(volume);
    // Zero and NaN in the plane are replaced by 1.0 and a NaN thickness by 0.001, so later
    // divisions by the spacing stay finite. The picture can be shown, but the flag below marks the
    // spacing as unusable for measuring.
    EXPECT_EQ(volume->voxelSpacing, (Vec3{1.0, 1.0, 0.001}));
    EXPECT_FALSE(volume->hasReliablePixelSpacing);
}

TEST(VolumeBuilderTest, PerSliceRescale)
{
    // Different intercepts: the calibrated domain.
    auto files = axialSeries(2, 1, 2, [](int, int, int) { return std::uint16_t{1000}; },
                             [](DicomMetadata& m, int z) { m.rescaleIntercept = z == 0 ? -1024.0 : -1000.0; });
    // Both slices store the word 1000, but 1000 - 1024 is -24 HU and 1000 - 1000 is 0 HU. One
    // rescale for the whole volume can give both densities only if the voxels are first brought
    // into a common domain.
    auto volume = build(files);
    ASSERT_TRUE(volume);
    EXPECT_TRUE(volume->hasVariableRescale);
    EXPECT_TRUE(volume->usesCalibratedVoxelDomain);
    EXPECT_EQ(volume->rescaleSlope, 1.0);
    EXPECT_EQ(volume->rescaleIntercept, -1024.0);
    // Samples are turned into HU with huFromCommon, not with the rescale of their slice, so that
    // interpolation between the two slices stays meaningful.
    EXPECT_EQ(volume->huFromCommon(volume->sampleTrilinear(0, 0, 0)), -24.0);
    EXPECT_EQ(volume->huFromCommon(volume->sampleTrilinear(0, 0, 1)), 0.0);

    // Slope 0, in every slice or in one: read as no slope, so the picture keeps its
    // densities instead of collapsing onto the intercept.
    for (const bool everySlice : {true, false}) {
        SCOPED_TRACE(everySlice ? "every slice" : "the second slice");
        files = axialSeries(2, 1, 2, ramp, [everySlice](DicomMetadata& m, int z) {
            m.rescaleSlope = everySlice || z == 1 ? 0.0 : 1.0;
            m.rescaleIntercept = -500.0;
        });
        volume = build(files);
        ASSERT_TRUE(volume);
        // The slope is replaced before the slices are compared. Two slices with slopes 1 and 0
        // therefore end up equal, and the volume does not switch to the calibrated domain.
        EXPECT_EQ(volume->sliceRescaleTransforms, std::vector<RescaleTransform>(2, RescaleTransform{1.0, -500.0}));
        EXPECT_FALSE(volume->hasVariableRescale);
        EXPECT_FALSE(volume->usesCalibratedVoxelDomain);
        EXPECT_EQ(volume->rescaleSlope, 1.0);
        // ramp(1, 0, 1) is 1101, so the density is 601 HU; with a slope of 0 it would be -500
        // everywhere.
        EXPECT_EQ(volume->huFromCommon(volume->sampleTrilinear(1, 0, 1)), -500.0 + ramp(1, 0, 1));
        EXPECT_NE(volume->huFromCommon(volume->sampleTrilinear(0, 0, 0)),
                  volume->huFromCommon(volume->sampleTrilinear(1, 0, 1)));
    }

    // A shared positive slope stays the common slope; non-finite values fall back per component.
    files = axialSeries(2, 1, 2, ramp, [](DicomMetadata& m, int) {
        m.rescaleSlope = std::numeric_limits<double>::infinity();
        m.rescaleIntercept = -7.0;
    });
    volume = build(files);
    ASSERT_TRUE(volume);
    // Only the infinite slope is replaced by 1; the finite intercept of -7 survives.
    EXPECT_EQ(volume->sliceRescaleTransforms, std::vector<RescaleTransform>(2, RescaleTransform{1.0, -7.0}));
    EXPECT_FALSE(volume->usesCalibratedVoxelDomain);
    EXPECT_EQ(volume->rescaleSlope, 1.0);
}

TEST(VolumeBuilderTest, OrientationAndTilt)
{
    // A coronal stack: rows along +L, columns toward the feet, slices toward P.
    auto files = axialSeries(2, 2, 3, ramp, [](DicomMetadata& m, int z) {
        m.imageOrientationRow = {1, 0, 0};
        m.imageOrientationCol = {0, 0, -1};
        m.imagePosition = {0.0, 0.5 * z, 0.0};
    });
    auto volume = build(files);
    ASSERT_TRUE(volume);
    EXPECT_TRUE(volume->hasOrientation);
    // The columns of the matrix are the directions of the voxel axes x, y and z in patient
    // coordinates. In LPS +y points to the back, hence the label "P" for the slice axis.
    EXPECT_EQ(volume->voxelToLPS, Mat3::fromColumns({1, 0, 0}, {0, 0, -1}, {0, 1, 0}));
    EXPECT_EQ(volume->orientationLabel({0, 0, 1}), "P");
    EXPECT_EQ(volume->voxelSpacing.z, 0.5);

    // A gantry tilt: each slice 1 mm up and tan(10 degrees) mm along y.
    const double shift = std::tan(10.0 * std::numbers::pi / 180.0);
    files = axialSeries(2, 2, 3, ramp, [&](DicomMetadata& m, int z) { m.imagePosition = {0.0, shift * z, 1.0 * z}; });
    volume = build(files);
    ASSERT_TRUE(volume);
    // A sheared stack is not a rectangular grid, so no rotation matrix describes it. The
    // orientation is dropped along with the reliability of the slice geometry.
    EXPECT_FALSE(volume->hasOrientation);
    EXPECT_FALSE(volume->hasReliableSliceGeometry);
    EXPECT_EQ(volume->voxelToLPS, Mat3::identity());
    EXPECT_EQ(volume->spacingWarning, "Срезы сдвинуты друг относительно друга (наклон 10°). " + kOff);

    // Degenerate orientation vectors: the tilt cannot be measured.
    files = axialSeries(2, 2, 2, ramp, [](DicomMetadata& m, int) { m.imageOrientationCol = {1, 0, 0}; });
    volume = build(files);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->spacingWarning,
              "Ориентация срезов в DICOM противоречива. Измерения, разметка канала и модели имплантов отключены.");

    // A single file with a bad orientation: no orientation, no warning.
    files = axialSeries(2, 2, 1, ramp, [](DicomMetadata& m, int) { m.imageOrientationRow = {2, 0, 0}; });
    volume = build(files);
    ASSERT_TRUE(volume);
    EXPECT_FALSE(volume->hasOrientation);
    EXPECT_FALSE(volume->spacingWarning);
    EXPECT_TRUE(volume->hasReliableSliceGeometry);
}

TEST(VolumeBuilderTest, CheckOrientationRules)
{
    // Both vectors must be close to unit length and to a right angle. A length of 1.009 passes and
    // 1.02 does not, and a dot product of 0.02 is already too much. NaN has to be refused
    // explicitly or by the form of the comparison, as it compares false with everything.
    EXPECT_TRUE(VolumeBuilder::orientationFrame({1, 0, 0}, {0, 1, 0}));
    EXPECT_TRUE(VolumeBuilder::orientationFrame({1.009, 0, 0}, {0, 0.995, 0}));
    EXPECT_FALSE(VolumeBuilder::orientationFrame({1.02, 0, 0}, {0, 1, 0}));
    EXPECT_FALSE(VolumeBuilder::orientationFrame({1, 0, 0}, {0.02, 1, 0}));
    EXPECT_FALSE(VolumeBuilder::orientationFrame({std::nan(""), 0, 0}, {0, 1, 0}));

    const auto files = axialSeries(2, 2, 2, ramp);
    // The second argument is the step between slices. It has to run along the normal, here +z; the
    // reverse direction and a zero step are refused.
    EXPECT_TRUE(VolumeBuilder::checkOrientation(files, {0, 0, 1}));
    EXPECT_FALSE(VolumeBuilder::checkOrientation(files, {0, 0, -1})); // against the normal
    EXPECT_FALSE(VolumeBuilder::checkOrientation(files, {}));
    // Turning the row of the second slice by 0.1 radians, about 6 degrees, is enough: one
    // differing slice invalidates the orientation for all.
    const auto turned = axialSeries(2, 2, 2, ramp, [](DicomMetadata& m, int z) {
        if (z == 1)
            m.imageOrientationRow = {std::cos(0.1), std::sin(0.1), 0};
    });
    EXPECT_FALSE(VolumeBuilder::checkOrientation(turned, {0, 0, 1}));
    // A step directly against the normal reads as 0 degrees and not 180, and its length of 2 does
    // not matter: the tilt measures the angle between two lines, not their direction.
    EXPECT_EQ(VolumeBuilder::tiltWarning({1, 0, 0}, {0, 1, 0}, {0, 0, -2}),
              "Срезы сдвинуты друг относительно друга (наклон 0°). " + kOff);
}

TEST(VolumeBuilderTest, FailedSlicesRefuseTheWholeSeries)
{
    const LogCapture log;
    DicomMetadata metadata = sliceMetadata(2, 2, 0.0);
    std::vector<DicomFilePtr> files;
    for (int z = 0; z < 5; ++z) {
        metadata.imagePosition.z = z;
        // The last argument fills the payload with the slice number, which lets the decoder below
        // recognise the slice, as it receives just the file.
        files.push_back(compressedFile(metadata, "1.2.840.10008.1.2.4.70", static_cast<std::uint8_t>(z)));
    }
    VolumeBuilder::Options options;
    // The return type is spelled out because the two branches return different types, an
    // unexpected error and a plain buffer.
    options.decodeCompressed = [](const dicom::DicomFile& file) -> std::expected<codec::SampleBuffer, dicom::FrameDecodeError> {
        if (file.pixelData()[0] == 3)
            return std::unexpected(dicom::JpegDecodeError::sizeMismatch(8, 32));
        auto buffer = codec::SampleBuffer::uninitialised(4);
        for (std::size_t k = 0; k < 4; ++k)
            buffer.setWord(k, 7);
        return buffer;
    };
    bool progressed = false;
    const auto result = VolumeBuilder::build(files, [&](std::int64_t, std::int64_t) { progressed = true; }, nullptr, options);
    ASSERT_FALSE(result);
    // The single progress report means a completed build, so a failed one must not send it.
    EXPECT_FALSE(progressed);
    // One bad slice refuses the whole series, and the error carries the failed count and the
    // total, here 1 of 5.
    EXPECT_EQ(result.error(), VolumeBuilder::BuildError::sliceDecodeFailed(1, 5));
    EXPECT_EQ(result.error().message(), "Не удалось декодировать 1 из 5 срезов. Исследование не открыто, чтобы не "
                                        "показывать неполные или искажённые данные.");
    EXPECT_TRUE(log.contains(platform::LogLevel::error, "1 of 5 slices failed to decode (20%)"));
    EXPECT_TRUE(log.contains(platform::LogLevel::error, "Compressed decode failed slice 3: "));

    // A native slice shorter than its image.
    auto native = axialSeries(2, 2, 3, ramp);
    // The metadata still describes 2 x 2 pixels of 16 bits, 8 bytes, but three words supply 6.
    // These are the two figures in the log line below.
    native[1] = nativeFile(native[1]->metadata(), {1, 2, 3});
    const auto shortSlice = build(native);
    // A short native slice ends in the same error as a failed decode: it is counted and not padded
    // with zeros.
    ASSERT_FALSE(shortSlice);
    EXPECT_EQ(shortSlice.error(), VolumeBuilder::BuildError::sliceDecodeFailed(1, 3));
    EXPECT_TRUE(log.contains(platform::LogLevel::error, "slice 1 buffer too short: 6 < 8, skipping"));
}

/// The same slice with its pixels left on disk: written after a header of junk
/// into a file of its own, as the loader leaves large native pixels.
DicomFilePtr onDisk(const DicomFilePtr& file, const std::filesystem::path& path)
{
    // The header puts the pixels at offset 300 and the closing "tail" adds bytes after them. A
    // reader that ignored the offset or the length would pick up text instead of samples.
    const std::string header(300, 'h');
    const auto pixels = file->pixelData().view();
    {
        // The inner block closes the stream, which writes out its buffer. Without that, the size
        // and modification time read by stat below could be those of an unfinished file.
        std::ofstream out(path, std::ios::binary);
        out << header << pixels << "tail";
    }
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    // Besides the position of the pixels this records the size and modification time of the file,
    // the marks by which a later read can tell that it changed. Seconds and nanoseconds are merged
    // into one number of nanoseconds.
    dicom::StoredPixelData stored;
    stored.offset = header.size();
    stored.length = pixels.size();
    stored.fileSize = static_cast<std::uint64_t>(status.st_size);
    stored.modifiedNanoseconds =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    // The in-memory buffer is left empty, so any sample in a built volume must come from the file.
    return std::make_shared<const dicom::DicomFile>(path, file->metadata(), core::ByteBuffer{}, std::nullopt, false,
                                                    file->transferSyntax(), stored);
}

TEST(VolumeBuilderTest, SlicesLeftOnDiskBuildTheSameVolumeUnlessAFileChanged)
{
    // The directory has to outlive the builds, because the files are read when a volume is built
    // and not when the objects are made.
    const quor::test::TempDir dir;
    const auto inMemory = axialSeries(5, 4, 3, ramp);
    std::vector<DicomFilePtr> stored;
    for (std::size_t z = 0; z < inMemory.size(); ++z)
        stored.push_back(onDisk(inMemory[z], dir / ("IM" + std::to_string(z))));
    const auto expected = build(inMemory);
    const auto fromDisk = build(stored);
    ASSERT_TRUE(expected && fromDisk) << (fromDisk ? "" : fromDisk.error().message());
    // The in-memory series serves as the reference, so both ways of loading are held to identical
    // voxels.
    EXPECT_TRUE(std::ranges::equal(fromDisk->data.span(), expected->data.span()));

    // Words read straight into the volume, and words that still need their byte order,
    // mask or sign: a signed series of little- and big-endian 16-bit slices and a 12-bit
    // slice with junk in its high bits.
    const std::vector<std::int16_t> values{-1000, 0, 1500, -2048};
    std::vector<DicomFilePtr> mixed;
    for (int z = 0; z < 3; ++z) {
        DicomMetadata metadata = sliceMetadata(2, 2, z);
        metadata.pixelFormat.isSigned = true;
        std::vector<std::uint16_t> words;
        for (const std::int16_t value : values)
            words.push_back(static_cast<std::uint16_t>(value));
        metadata.pixelFormat.isBigEndian = z == 1;
        if (z == 2) {
            metadata.pixelFormat.bitsStored = 12;
            // The same junk as in the in-memory test: the value must be recovered by mask and sign
            // extension after the read from disk.
            for (std::uint16_t& word : words)
                word = static_cast<std::uint16_t>((word & 0x0FFF) | 0x5000);
        }
        mixed.push_back(onDisk(nativeFile(metadata, words), dir / ("mixed" + std::to_string(z))));
    }
    const auto mixedVolume = build(mixed);
    ASSERT_TRUE(mixedVolume) << mixedVolume.error().message();
    for (std::size_t z = 0; z < 3; ++z)
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_EQ(static_cast<std::int16_t>(mixedVolume->data[z * 4 + j]), values[j]) << z << "," << j;

    const LogCapture log;
    // At 100 bytes the file ends inside its own header. The same list of files built correctly
    // above, so the failure is due to the change on disk alone.
    std::filesystem::resize_file(dir / "IM1", 100); // shortened since it was read
    const auto changed = build(stored);
    ASSERT_FALSE(changed);
    // An unreadable file counts as one failed slice of three and refuses the series, just like a
    // decoding error.
    EXPECT_EQ(changed.error(), VolumeBuilder::BuildError::sliceDecodeFailed(1, 3));
    EXPECT_TRUE(log.contains(platform::LogLevel::error, "slice 1 unreadable: "));
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// Slices left on disk that need converting are read into a buffer per decoding thread
// as large as a slice: the buffers go with the build (the voxels are a mapping of their
// own). On one thread, whose heap then holds every block, so that nothing else moves the count.
TEST(VolumeBuilderTest, ReadBuffersOfTheDecodingThreadsEndWithTheBuild)
{
    const quor::test::TempDir dir;
    const auto slices = [&dir](int side, const std::string& prefix) {
        std::vector<DicomFilePtr> files;
        for (int z = 0; z < 16; ++z) {
            DicomMetadata metadata = sliceMetadata(side, side, z);
            // The foreign byte order keeps the words from being read straight into the volume and
            // forces the use of the read buffer.
            metadata.pixelFormat.isBigEndian = true; // read, then byte-swapped into place
            const auto count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
            const std::vector<std::uint16_t> words(count, 1000);
            files.push_back(onDisk(nativeFile(metadata, words), dir / (prefix + std::to_string(z))));
        }
        return files;
    };
    const auto small = slices(2, "small");
    const auto large = slices(1024, "large"); // 2 MiB a slice
    const auto allocated = [] {
        const struct mallinfo2 info = mallinfo2();
        // Adds the bytes in use on the heap to those in blocks that malloc maps separately. A
        // buffer of 2 MiB may be in either group.
        return info.uordblks + info.hblkhd;
    };
    // An arena of one slot keeps the work on the calling thread, so the build and both counts see
    // the same heap.
    tbb::task_arena oneThread(1);
    oneThread.execute([&] {
        // A first build makes whatever the thread keeps for good.
        ASSERT_TRUE(build(small));
        // Counted after the small build, so memory that the thread keeps from its first run is
        // already included.
        const std::size_t before = allocated();
        {
            // The volume is destroyed at the end of this block, before the second count.
            const auto built = build(large);
            ASSERT_TRUE(built) << built.error().message();
        }
        // The allowance of 1 MiB is half of one slice buffer, so a single buffer left behind would
        // exceed it while small leftovers do not.
        EXPECT_LT(allocated(), before + 1024 * 1024);
    });
}
#endif

TEST(VolumeBuilderTest, PrecisionLossWinsOverTheFailedSlicesText)
{
    DicomMetadata metadata = sliceMetadata(2, 2, 0.0);
    std::vector<DicomFilePtr> files;
    for (int z = 0; z < 300; ++z) {
        metadata.imagePosition.z = z;
        // One slice of 300 carries the mark 1 and fails with lost precision. It sits in the
        // middle, so the result must not depend on the failure being met first or last.
        files.push_back(compressedFile(metadata, "1.2.840.10008.1.2.4.91", z == 150 ? 1 : 0));
    }
    VolumeBuilder::Options options;
    options.decodeCompressed = [](const dicom::DicomFile& file) -> std::expected<codec::SampleBuffer, dicom::FrameDecodeError> {
        if (file.pixelData()[0] == 1)
            return std::unexpected(dicom::JpegDecodeError::of(dicom::JpegDecodeError::Kind::precisionLost));
        auto buffer = codec::SampleBuffer::uninitialised(4);
        for (std::size_t k = 0; k < 4; ++k)
            buffer.setWord(k, 7);
        return buffer;
    };
    const auto result = build(files, options);
    ASSERT_FALSE(result);
    // The cause is reported instead of a count of 1 in 300, as it tells the user what to do:
    // export the study in another form.
    EXPECT_EQ(result.error().kind(), Kind::jpeg2000PrecisionUnsupported);
    EXPECT_EQ(result.error().message(),
              "Исследование сжато в JPEG с глубиной больше 8 бит. Системный декодер читает такие данные "
              "только в 8 бит, плотности исказились бы — поэтому исследование не открыто. Экспортируйте его без "
              "сжатия или в JPEG Lossless.");
}

TEST(VolumeBuilderTest, MemoryBudgetIsCheckedBeforeAllocating)
{
    // 600 slices of 512 x 512 need 314,572,800 bytes; the files hold no pixels at all,
    // so anything but the memory error would show up as failed slices.
    DicomMetadata metadata = sliceMetadata(512, 512, 0.0);
    std::vector<DicomFilePtr> files;
    for (int z = 0; z < 600; ++z) {
        metadata.imagePosition.z = z;
        files.push_back(std::make_shared<const dicom::DicomFile>("s.dcm", metadata, core::ByteBuffer{}, std::nullopt,
                                                                  false, "1.2.840.10008.1.2.1"));
    }
    VolumeBuilder::Options options;
    // One byte less than the voxels need: 600 * 512 * 512 * 2 = 314,572,800.
    options.memoryBudgetBytes = 314'572'799;
    const auto result = build(files, options);
    ASSERT_FALSE(result);
    // The figure in the message is in units of 1,048,576 bytes: 314,572,800 / 1,048,576 = 300.
    EXPECT_EQ(result.error(), VolumeBuilder::BuildError::insufficientMemory(300));
    EXPECT_EQ(result.error().message(),
              "Исследование слишком большое для памяти этого компьютера (300 МБ). Откройте его на компьютере с большим "
              "объёмом RAM.");

    // A budget that matches the need exactly is enough. The build then goes on to the slices and
    // fails on all 600, which proves that it got past the memory check.
    options.memoryBudgetBytes = 314'572'800;
    const auto fits = build(files, options);
    ASSERT_FALSE(fits);
    EXPECT_EQ(fits.error(), VolumeBuilder::BuildError::sliceDecodeFailed(600, 600));

    // Absurd dimensions never reach an allocation.
    metadata.pixelFormat.rows = 2'000'000'000;
    metadata.pixelFormat.columns = 2'000'000'000;
    const std::vector<DicomFilePtr> absurd(3, std::make_shared<const dicom::DicomFile>(
                                                  "s.dcm", metadata, core::ByteBuffer{}, std::nullopt, false,
                                                  "1.2.840.10008.1.2.1"));
    const auto huge = build(absurd);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind(), Kind::insufficientMemory);
}

TEST(VolumeBuilderTest, CountsTheSlicesAsTheyDecodeAndReportsTheEndOnce)
{
    // Forty slices decode on several threads; their counts reach the receiver in order,
    // one call at a time, and the end is the build's own single report.
    const auto files = axialSeries(64, 64, 40, ramp);
    // A plain vector without a lock is enough, because the counts arrive one call at a time even
    // though several threads decode.
    std::vector<std::int64_t> decoded;
    std::vector<std::pair<std::int64_t, std::int64_t>> ends;
    VolumeBuilder::Options options;
    options.slicesDecoded = [&](std::int64_t done, std::int64_t total) {
        decoded.push_back(done);
        EXPECT_EQ(total, 40);
        // The counts of single slices must all come before the final report.
        EXPECT_TRUE(ends.empty());
    };
    const auto built = VolumeBuilder::build(
        files, [&](std::int64_t done, std::int64_t total) { ends.emplace_back(done, total); }, [] { return false; },
        options);
    ASSERT_TRUE(built) << built.error().message();
    // The counts run from 1 to 39. The fortieth slice is not announced here, since the completed
    // build reports 40 of 40 itself.
    std::vector<std::int64_t> rising(39);
    std::iota(rising.begin(), rising.end(), 1);
    EXPECT_EQ(decoded, rising);
    EXPECT_EQ(ends, (std::vector<std::pair<std::int64_t, std::int64_t>>{{40, 40}}));

    // Once the build is cancelled no further count is told.
    VolumeWorkCancellation cancellation;
    std::vector<std::int64_t> told;
    options.slicesDecoded = [&](std::int64_t done, std::int64_t) {
        told.push_back(done);
        // The cancellation comes from inside the receiver, while other threads may still be
        // finishing slices. Those must not be announced, so the list ends at 10.
        if (done == 10)
            cancellation.cancel();
    };
    const auto stopped =
        VolumeBuilder::build(files, nullptr, [&] { return cancellation.isCancelled(); }, options);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(stopped.error().isCancellation());
    EXPECT_EQ(told, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(VolumeBuilderTest, CancellationDropsTheWork)
{
    const auto files = axialSeries(100, 100, 20, ramp);
    // Already cancelled at the first poll. The result is a cancellation error and not a count of
    // failed slices.
    const auto before = VolumeBuilder::build(files, nullptr, [] { return true; });
    ASSERT_FALSE(before);
    EXPECT_TRUE(before.error().isCancellation());

    // Cancelled while slices decode: polled every 8,192 samples (two polls per slice here).
    VolumeWorkCancellation cancellation;
    // Several threads may run the check at once, so the counter is atomic.
    std::atomic<int> polls{0};
    bool progressed = false;
    const auto during = VolumeBuilder::build(
        files, [&](std::int64_t, std::int64_t) { progressed = true; },
        [&] {
            // The comparison with == is true for a single poll, the twelfth. With 10,000 samples a
            // slice is polled at samples 0 and 8,192, so 20 slices give about 40 polls and the
            // twelfth falls early in the work.
            if (++polls == 12)
                cancellation.cancel();
            return cancellation.isCancelled();
        });
    ASSERT_FALSE(during);
    EXPECT_TRUE(during.error().isCancellation());
    EXPECT_FALSE(progressed);

    // A check that changes its mind still never hands out a partly written buffer.
    std::atomic<int> calls{0};
    // The check answers true on its thirtieth call alone and false again afterwards. The builder
    // has to remember that one answer, as asking again at the end would return a volume with an
    // unfinished slice.
    const auto flaky = VolumeBuilder::build(files, nullptr, [&] { return ++calls == 30; });
    ASSERT_FALSE(flaky);
    EXPECT_TRUE(flaky.error().isCancellation());
}

TEST(VolumeBuilderTest, WindowsAndDensity)
{
    // A head phantom: air outside, soft tissue, a bone core; stored = HU + 1024.
    const auto phantom = [](int x, int y, int) -> std::uint16_t {
        // The distance is taken from 31.5, the middle of the 64 columns and rows. The limits are
        // tested from the outside in: beyond 28 is air, beyond 12 soft tissue, and what remains is
        // bone.
        const double r = std::hypot(x - 31.5, y - 31.5);
        if (r > 28)
            return static_cast<std::uint16_t>(24 + (x * 7 + y * 3) % 9);          // about -1000 HU
        // The stored values run from 1034 to 1054, which is 10 to 30 HU. The small spread gives
        // the density histogram a peak of some width instead of a single value.
        if (r > 12)
            return static_cast<std::uint16_t>(1024 + 20 + (x * 5 + y) % 21 - 10); // about 20 HU
        return static_cast<std::uint16_t>(1024 + 1200 + (x + y * 3) % 200);        // 1200 ... 1400 HU
    };
    auto files = axialSeries(64, 64, 8, phantom);
    auto volume = build(files);
    ASSERT_TRUE(volume);
    ASSERT_TRUE(volume->measuredDensity);
    EXPECT_NEAR(volume->measuredDensity->air, -1000.0F, 40.0F); // a one-bin peak smooths into a plateau
    EXPECT_NEAR(volume->measuredDensity->soft, 20.0F, 40.0F);
    EXPECT_GT(volume->measuredDensity->dense, 1200.0F);
    // The file names no window, so the one from the histogram is the base. It is computed again
    // from the finished voxels, with 64 * 64 samples per slice so that each voxel finds the
    // rescale of its slice.
    const SliceRenderer::Window histogram = VolumeBuilder::histogramWindow(
        volume->data.span(), false, 64 * 64, volume->sliceRescaleTransforms);
    // The suggestion is the base window refined by the measured densities, so a change in either
    // step changes this result.
    EXPECT_EQ(volume->suggestedWindow, DensityCalibration::refineWindow(volume->measuredDensity, histogram));
    EXPECT_FALSE(volume->fileWindow);

    // The file's window is the base window.
    files = axialSeries(64, 64, 8, phantom, [](DicomMetadata& m, int) {
        m.windowCenter = 300.0;
        m.windowWidth = 2000.0;
    });
    volume = build(files);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->fileWindow, (SliceRenderer::Window{300.0, 2000.0}));
    EXPECT_EQ(volume->suggestedWindow,
              DensityCalibration::refineWindow(volume->measuredDensity, SliceRenderer::Window{300.0, 2000.0}));

    // MONOCHROME1: no density measurement, the base window as it is.
    files = axialSeries(64, 64, 8, phantom, [](DicomMetadata& m, int) {
        m.isMonochrome1 = true;
        m.windowCenter = 300.0;
        m.windowWidth = 2000.0;
    });
    volume = build(files);
    ASSERT_TRUE(volume);
    EXPECT_TRUE(volume->isMonochrome1);
    EXPECT_FALSE(volume->measuredDensity);
    // Without measured densities there is nothing to refine, so the file's window passes through
    // unchanged.
    EXPECT_EQ(volume->suggestedWindow, (SliceRenderer::Window{300.0, 2000.0}));
}

TEST(VolumeBuilderTest, HistogramWindow)
{
    // HU 0 ... 999 evenly: 2 % at about 20 HU, 99 % at about 990 HU.
    std::vector<std::uint16_t> voxels(1000);
    for (std::size_t i = 0; i < voxels.size(); ++i)
        voxels[i] = static_cast<std::uint16_t>(i);
    const std::vector<RescaleTransform> identity{{1.0, 0.0}};
    const auto window = VolumeBuilder::histogramWindow(voxels, false, 1000, identity);
    // One histogram bin is about 2.27 HU wide. Each percentile can be off by a bin, which is why
    // the centre and the width are compared with a tolerance of two bins.
    const double binWidth = 9300.0 / 4096.0;
    EXPECT_NEAR(window.center, (20.0 + 989.0) / 2.0, 2.0 * binWidth);
    EXPECT_NEAR(window.width, 969.0, 2.0 * binWidth);

    // A narrow range is widened to 400 HU.
    const std::vector<std::uint16_t> flat(500, 100);
    // All 500 values are 100, so the percentiles fall together and the minimum width takes over.
    EXPECT_EQ(VolumeBuilder::histogramWindow(flat, false, 500, identity).width, 400.0);
    // Too few counted samples, or none at all.
    EXPECT_EQ(VolumeBuilder::histogramWindow(std::vector<std::uint16_t>(100, 5), false, 100, identity),
              (SliceRenderer::Window{400.0, 1500.0}));
    EXPECT_EQ(VolumeBuilder::histogramWindow({}, false, 1, identity), (SliceRenderer::Window{400.0, 1500.0}));
    // Values beyond 8200 HU are not counted; signed data read as signed; each slice its own rescale.
    const std::vector<std::uint16_t> high(500, 9000);
    // There are 500 voxels, but at 9000 HU none of them is counted, so the result is the same as
    // for too few samples.
    EXPECT_EQ(VolumeBuilder::histogramWindow(high, false, 500, identity), (SliceRenderer::Window{400.0, 1500.0}));
    const std::vector<std::uint16_t> minusOne(500, 0xFFFF);
    // Read as signed, 0xFFFF is -1 HU. Read as unsigned it would be 65535 HU, outside the counted
    // range, and give the fallback window.
    const auto signedWindow = VolumeBuilder::histogramWindow(minusOne, true, 500, identity);
    EXPECT_NEAR(signedWindow.center, 0.0, binWidth);
    const std::vector<RescaleTransform> twoSlices{{1.0, 0.0}, {1.0, 3000.0}};
    const std::vector<std::uint16_t> twoFlat(1000, 0);
    // With 500 samples per slice the first half of the voxels uses the first rescale and the
    // second half the other. The stored zeros become 0 and 3000 HU, which gives centre 1500 and
    // width 3000; one rescale for all would collapse them to a single value.
    const auto split = VolumeBuilder::histogramWindow(twoFlat, false, 500, twoSlices);
    EXPECT_NEAR(split.center, 1500.0, binWidth);
    EXPECT_NEAR(split.width, 3000.0, binWidth);
}

} // namespace
} // namespace quor::volume
