// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PanoramaPicture.h"

#include "WorkspaceTestVolume.h"

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

/// A 40 mm cube (no texture: the CPU draws) whose values rise along x, and an arch across it.
PanoramaPicture::Source cpuSource(const std::shared_ptr<const volume::Volume>& volume)
{
    PanoramaPicture::Source source;
    source.volume = volume;
    source.curve.controlPoints = {{8, 30}, {20, 10}, {32, 30}};
    source.slabMM = 4.0;
    source.window = {1000.0, 2000.0};
    return source;
}

TEST(PanoramaPicture, DrawsOnlyWhenItsSourceChanges)
{
    const auto volume =
        test::testVolume(40, 40, 40, {1, 1, 1}, [](int x, int, int) { return static_cast<std::uint16_t>(x * 40); });
    PanoramaPicture picture;
    const PanoramaPicture::Source source = cpuSource(volume);
    const std::optional<QImage> first = picture.of(source);
    ASSERT_TRUE(first && !first->isNull());
    // A rebuild of the panes with nothing new hands back the very picture, not a copy drawn again.
    EXPECT_EQ(picture.of(source)->cacheKey(), first->cacheKey());

    PanoramaPicture::Source narrower = source;
    narrower.window = {1000.0, 500.0};
    const std::optional<QImage> windowed = picture.of(narrower);
    ASSERT_TRUE(windowed);
    EXPECT_NE(windowed->cacheKey(), first->cacheKey());
    EXPECT_NE(*windowed, *first) << "the new window shows";

    PanoramaPicture::Source moved = narrower;
    moved.curve.controlPoints.front() = {10, 32};
    EXPECT_NE(picture.of(moved)->cacheKey(), windowed->cacheKey());
}

TEST(PanoramaPicture, ANewVolumeDrawsAgainAndADroppedOneDrawsNothing)
{
    auto volume = test::testVolume(40, 40, 40, {1, 1, 1}, [](int, int y, int) { return static_cast<std::uint16_t>(y * 40); });
    PanoramaPicture picture;
    const qint64 drawn = picture.of(cpuSource(volume))->cacheKey();
    // An equal volume in another object is another volume.
    const auto copy = std::make_shared<const volume::Volume>(*volume);
    const std::optional<QImage> fromCopy = picture.of(cpuSource(copy));
    ASSERT_TRUE(fromCopy);
    EXPECT_NE(fromCopy->cacheKey(), drawn);

    const PanoramaPicture::Source gone = cpuSource(volume);
    volume.reset();
    EXPECT_FALSE(picture.of(gone)) << "the picture does not keep the volume alive";

    PanoramaPicture::Source shortArch = cpuSource(copy);
    shortArch.curve.controlPoints.resize(1);
    EXPECT_FALSE(picture.of(shortArch));
}

} // namespace
} // namespace quor::workspace
