// SPDX-License-Identifier: LicenseRef-Quor
// The one-pass windowed slice against the general path (oblique rows, then window/level).
#include "volume/WindowedSlice.h"

#include "VolumeFixture.h"
#include "volume/Volume.h"
#include "volume/WindowTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace quor::volume {
namespace {

using core::Vec3;

/// The general path's bytes: every row sampled by `obliqueSlabRow`, then `renderSlice`.
std::vector<std::uint8_t> generalBytes(const Volume& volume, const SliceGrid& grid, const SliceRenderer::Window& window)
{
    // One value per pixel, row after row. Each call below gets the whole buffer together with its
    // row number.
    std::vector<std::int32_t> values(static_cast<std::size_t>(grid.width) * static_cast<std::size_t>(grid.height));
    for (int row = 0; row < grid.height; ++row)
        volume.obliqueSlabRow(row, grid.width, 1, std::nullopt, false, grid.origin, grid.rowStep, grid.columnStep, {},
                              values);
    // Window/level is applied to samples already reduced to int32. A one-pass renderer must drop
    // the fraction at the same point, or its bytes differ near grey-level steps.
    const auto image = SliceRenderer::renderSlice(values, grid.width, grid.height, volume.rescaleSlope,
                                                  volume.rescaleIntercept, volume.isMonochrome1, window);
    // ASSERT_TRUE returns without a value and so cannot be used in a function that returns a
    // vector. On failure the empty vector is handed back instead.
    EXPECT_TRUE(image);
    return image ? std::vector<std::uint8_t>(image->bytes().begin(), image->bytes().end()) : std::vector<std::uint8_t>{};
}

/// 11 x 9 x 7 voxels of uneven values around 1000, so that most fractions change the byte.
Volume unevenVolume()
{
    return test::makeVolume(11, 9, 7, [](int x, int y, int z) {
        // The remainder keeps the values between 900 and 1099, and the x * y term varies the step
        // between neighbours.
        return static_cast<std::uint16_t>(900 + (x * 37 + y * 91 + z * 53 + x * y * 7) % 200);
    });
}

Volume signedVolume()
{
    Volume volume = test::makeVolume(11, 9, 7, [](int x, int y, int z) {
        // Values run from -120 to 119. Casting through int16 keeps the two's complement bits, so
        // -120 is stored as 65416 and reads correctly only with pixelIsSigned set.
        return static_cast<std::uint16_t>(static_cast<std::int16_t>(-120 + (x * 41 + y * 17 + z * 29) % 240));
    });
    volume.pixelIsSigned = true;
    volume.rescaleSlope = 2.0;
    volume.rescaleIntercept = -24.0;
    return volume;
}

/// Each slice with its own rescale, read through the calibrated domain.
Volume calibratedVolume()
{
    Volume volume = unevenVolume();
    volume.usesCalibratedVoxelDomain = true;
    // The volume-wide intercept defines the common scale, while the per-slice entries below
    // convert the stored values.
    volume.rescaleIntercept = -1000.0;
    // The loop overwrites entries and adds none, so the table must already hold one per slice.
    // Slice 0 gets {1.0, -1000} and slice 6 gets {1.78, -1069}: a stored 1000 means 0 HU in one
    // and 711 HU in the other.
    for (std::size_t z = 0; z < volume.sliceRescaleTransforms.size(); ++z)
        volume.sliceRescaleTransforms[z] = {1.0 + 0.13 * static_cast<double>(z), -1000.0 - 11.5 * static_cast<double>(z)};
    return volume;
}

Volume monochrome1Volume()
{
    Volume volume = unevenVolume();
    volume.isMonochrome1 = true;
    return volume;
}

struct PlaneCase {
    std::string name;
    // In voxel coordinates: the origin, the step from one row to the next, the step from one pixel
    // to the next along a row, then width and height.
    SliceGrid grid;
    bool varied; ///< whether the slice shows more than one byte
};

std::vector<PlaneCase> planeCases()
{
    // At this size most planes overrun the volume. The first starts at x = -1.3 and ends at -1.3 +
    // 28 * 0.5 = 12.7, while voxels span 0 to 10, so its rows enter and leave the data.
    constexpr int w = 29;
    constexpr int h = 23;
    // The planes sit where a shortcut could go wrong. At z = 6.0 the slice above does not exist
    // and must not be needed, z = 6.5 is wholly outside and gives a single byte, and a column step
    // of 1e-12 along y is almost, but not exactly, axial.
    return {
        {"axial on a voxel plane", {{-1.3, -0.7, 3.0}, {0, 0.45, 0}, {0.5, 0, 0}, w, h}, true},
        {"axial between voxel planes", {{-1.3, -0.7, 2.37}, {0, 0.45, 0}, {0.5, 0, 0}, w, h}, true},
        {"axial on the last plane, past the last column", {{0.2, 0.1, 6.0}, {0, 0.4, 0}, {0.37, 0, 0}, w, h}, true},
        {"axial flipped", {{10.0, 8.0, 4.6}, {0, -0.35, 0}, {-0.41, 0, 0}, w, h}, true},
        {"axial on whole voxels", {{0, 0, 2.0}, {0, 1, 0}, {1, 0, 0}, 11, 9}, true},
        {"coronal on a voxel plane", {{-0.5, 4.0, 6.5}, {0, 0, -0.31}, {0.37, 0, 0}, w, h}, true},
        {"coronal between voxel planes", {{-0.5, 4.62, 6.5}, {0, 0, -0.31}, {0.37, 0, 0}, w, h}, true},
        {"sagittal on a voxel plane", {{5.0, -0.4, 6.2}, {0, 0, -0.29}, {0, 0.41, 0}, w, h}, true},
        {"sagittal between voxel planes", {{5.5, -0.4, 6.2}, {0, 0, -0.29}, {0, 0.41, 0}, w, h}, true},
        {"sagittal on the last column", {{10.0, 0.3, 0.1}, {0, 0, 0.29}, {0, 0.33, 0}, w, h}, true},
        {"columns along z", {{-0.2, 3.3, -0.5}, {0.4, 0, 0}, {0, 0, 0.3}, w, h}, true},
        {"rows along x, columns along y", {{-0.2, -0.3, 1.9}, {0.45, 0, 0}, {0, 0.35, 0}, w, h}, true},
        {"beyond the last slice", {{0, 0, 6.5}, {0, 0.4, 0}, {0.4, 0, 0}, w, h}, false},
        {"oblique", {{1.0, -0.5, 0.5}, {-0.1, 0.38, 0.2}, {0.4, 0.1, 0.05}, w, h}, true},
        // Mostly inside, where whole groups of pixels have all their neighbours in the
        // volume, with a row length that is no multiple of the groups.
        {"oblique inside", {{1.2, 1.1, 1.3}, {0.03, 0.21, 0.05}, {0.13, 0.02, 0.07}, 61, h}, true},
        {"oblique inside, steps backwards", {{9.7, 7.6, 5.9}, {-0.02, -0.19, -0.04}, {-0.11, -0.03, -0.06}, 63, h},
         true},
        {"oblique onto the last voxels", {{7.0, 5.0, 3.0}, {0.1, 0.12, 0.11}, {0.09, 0.1, 0.1}, 47, h}, true},
        {"all but axial", {{-0.3, 0.2, 3.0}, {0, 0.4, 0}, {0.5, 1e-12, 0}, w, h}, true},
    };
}

TEST(WindowedSliceTest, EqualsTheGeneralPathOnAxisAndObliquePlanes)
{
    struct VolumeCase {
        std::string name;
        Volume volume;
        SliceRenderer::Window window;
    };
    // Each window suits its volume's rescaled values, so that ramp and clipped ends both occur.
    // The signed volume spans 2 * -120 - 24 = -264 to 2 * 119 - 24 = 214, against a window of
    // about -170 to 130.
    const VolumeCase volumes[] = {{"unsigned", unevenVolume(), {1000, 150}},
                                  {"signed", signedVolume(), {-20, 300}},
                                  {"calibrated", calibratedVolume(), {200, 900}},
                                  {"MONOCHROME1", monochrome1Volume(), {1000, 150}}};
    for (const VolumeCase& v : volumes)
        for (const PlaneCase& plane : planeCases()) {
            SCOPED_TRACE(v.name + ", " + plane.name);
            const std::vector<std::uint8_t> expected = generalBytes(v.volume, plane.grid, v.window);
            // Rows padded by 3 bytes, which must stay as they were.
            const auto width = static_cast<std::size_t>(plane.grid.width);
            const std::size_t stride = width + 3;
            std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(plane.grid.height), 0xA5);
            ASSERT_TRUE(renderWindowedSlice(v.volume, plane.grid, v.window, out, stride));
            for (std::size_t row = 0; row < static_cast<std::size_t>(plane.grid.height); ++row) {
                // The two buffers have different row pitches: with a width of 29, row 2 starts at
                // byte 64 in the padded output and at byte 58 in the expected image.
                const auto first = out.begin() + static_cast<std::ptrdiff_t>(row * stride);
                ASSERT_EQ(std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(width)),
                          std::vector<std::uint8_t>(expected.begin() + static_cast<std::ptrdiff_t>(row * width),
                                                    expected.begin() + static_cast<std::ptrdiff_t>((row + 1) * width)))
                    << "row " << row;
                // A renderer that writes pixels in groups and overruns the row end would hit this
                // byte first.
                EXPECT_EQ(first[static_cast<std::ptrdiff_t>(width)], 0xA5);
            }
            // Two blank images would also be equal, so this proves that the plane really shows
            // structure, or none where none is expected.
            EXPECT_EQ(std::set<std::uint8_t>(expected.begin(), expected.end()).size() > 1, plane.varied);
        }
}

TEST(WindowedSliceTest, RefusesWhatTheGeneralPathRefuses)
{
    const Volume volume = unevenVolume();
    const SliceGrid grid{{0, 0, 2}, {0, 1, 0}, {1, 0, 0}, 4, 3};
    // Exactly 4 * 3 = 12 bytes, the least this grid needs, filled with a marker that the last
    // check looks for.
    std::vector<std::uint8_t> out(12, 7);
    // A window of zero width has no ramp to map samples onto.
    EXPECT_FALSE(renderWindowedSlice(volume, grid, {1000, 0}, out, 4));
    // One byte short of the last row's end.
    EXPECT_FALSE(renderWindowedSlice(volume, grid, {1000, 100}, std::span(out).first(11), 4));
    // With a stride below the width of 4, rows would overlap.
    EXPECT_FALSE(renderWindowedSlice(volume, grid, {1000, 100}, out, 3));
    EXPECT_FALSE(renderWindowedSlice(volume, {{}, {}, {}, 0, 3}, {1000, 100}, out, 4));
    Volume broken = volume;
    // 12 * 9 * 7 = 756 voxels are claimed, but 693 are stored. The copy has its own dimensions, so
    // the original volume stays consistent.
    broken.cols = 12; // the voxels no longer fill the dimensions
    EXPECT_FALSE(renderWindowedSlice(broken, grid, {1000, 100}, out, 4));
    // Every refusal has to be decided before the first byte is written, because callers keep their
    // old contents.
    EXPECT_EQ(out, std::vector<std::uint8_t>(12, 7));
}

TEST(WindowTableTest, MapsEverySampleAsTheCpuMapping)
{
    struct Case {
        double slope;
        double intercept;
        bool isMonochrome1;
        SliceRenderer::Window window;
        // The sample range that the table is built for. Samples outside it must still map
        // correctly.
        std::int32_t low;
        std::int32_t high;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1.0, -1000.0, false, {400, 2000}, 0, 65535},     // the usual CBCT window over unsigned samples
        {1.0, 0.0, false, {40, 3}, -200, 300},            // a window narrower than one step per byte
        {2.5, -1024.0, true, {300, 1500}, -32768, 32767}, // MONOCHROME1 runs downwards
        {-0.75, 10.0, false, {0, 700}, -5000, 5000},      // a negative slope
        {0.0, 50.0, false, {40, 400}, -10, 10},           // a constant mapping
        {1.0, 0.0, false, {1e12, 1e-3}, -100, 100},       // everything below the window
        {1.0, 0.0, false, {nan, 100}, -100, 100},         // no table: every sample computed
        {1.0, 0.0, false, {0, 100}, 0, 1 << 20},          // too wide for a table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slope) + " " + std::to_string(c.window.center) + "/" +
                     std::to_string(c.window.width));
        const WindowTable table(c.slope, c.intercept, c.isMonochrome1, c.window, c.low, c.high);
        // In 64 bits, neither the difference nor the loop's overshoot beyond the range can
        // overflow.
        const std::int64_t span = std::int64_t{c.high} - c.low;
        // Ranges up to 16 bits give 65535 / 70000 = 0 and so a step of 1, testing every sample.
        // The range up to 1 << 20 is tested at every 14th, about 75,000 samples.
        const std::int64_t step = std::max<std::int64_t>(1, span / 70000);
        // Running 300 past both ends also covers lookups that fall outside the table.
        for (std::int64_t s = std::int64_t{c.low} - 300; s <= std::int64_t{c.high} + 300; s += step) {
            const auto sample = static_cast<std::int32_t>(s);
            // The bytes must match exactly, with no tolerance, since the table only replaces the
            // calculation and must not alter the picture.
            ASSERT_EQ(table(sample), SliceRenderer::mapSample(static_cast<double>(sample), c.slope, c.intercept,
                                                              c.isMonochrome1, c.window))
                << sample;
        }
    }
}

} // namespace
} // namespace quor::volume
