// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/CpuSliceStills.h"

#include "../render/RenderTestSupport.h"
#include "render/CpuFallbackRenderer.h"
#include "volume/Volume.h"

#include <gtest/gtest.h>

#include <memory>

namespace quor::workspace {
namespace {

std::shared_ptr<const volume::Volume> phantom()
{
    return std::make_shared<const volume::Volume>(render::test::smoothPhantom(24, {1, 1, 1}));
}

/// A sagittal slice through `x` of the phantom, 120 x 90 pixels.
render::MprRequest sagittalAt(double x)
{
    render::MprRequest r;
    r.centerMM = {x, 12, 12};
    r.uMM = {0, 1, 0};
    r.vMM = {0, 0, -1};
    r.nMM = {1, 0, 0};
    r.widthPx = 120;
    r.heightPx = 90;
    r.pixelMM = 0.2;
    r.window = {40.0, 200.0};
    return r;
}

TEST(CpuSliceStills, ASliceStartedAheadIsTheSliceDrawnOnTheSpotAndIsDrawnOnce)
{
    const auto volume = phantom();
    CpuSliceStills stills;
    const render::MprRequest first = sagittalAt(9.3);
    const render::MprRequest second = sagittalAt(14.6);
    // Two panes start their slices, the second queued behind the first.
    stills.prefetch(volume, first);
    stills.prefetch(volume, second);
    stills.prefetch(volume, first); // asked again while under way: not started twice
    EXPECT_EQ(stills.size(), 2U);
    EXPECT_EQ(stills.drawsUnderWay(), 2U);

    for (const render::MprRequest& request : {second, first}) {
        const std::optional<QImage> taken = stills.image(volume, request);
        const std::optional<QImage> drawn = render::CpuFallbackRenderer::mpr(*volume, request);
        ASSERT_TRUE(taken && drawn);
        EXPECT_EQ(*taken, *drawn);
    }
    EXPECT_EQ(stills.drawsUnderWay(), 0U);
    // Taken once, the image is the one kept: asking ahead again or drawing gives the very image.
    const qint64 key = stills.image(volume, first)->cacheKey();
    stills.prefetch(volume, first);
    EXPECT_EQ(stills.drawsUnderWay(), 0U);
    EXPECT_EQ(stills.image(volume, first)->cacheKey(), key);
    EXPECT_EQ(stills.size(), 2U);
}

TEST(CpuSliceStills, AFailedDrawIsNotKeptAndAStillDoesNotHoldItsVolume)
{
    auto volume = phantom();
    CpuSliceStills stills;
    render::MprRequest blank = sagittalAt(10);
    blank.window.width = 0; // not drawable
    stills.prefetch(volume, blank);
    EXPECT_FALSE(stills.image(volume, blank).has_value());
    EXPECT_EQ(stills.size(), 0U);

    // A still drawn ahead and taken does not hold its volume, and goes with it.
    const std::weak_ptr<const volume::Volume> held = volume;
    stills.prefetch(volume, sagittalAt(10));
    ASSERT_TRUE(stills.image(volume, sagittalAt(10)).has_value());
    volume.reset();
    EXPECT_TRUE(held.expired());
    stills.prefetch(phantom(), sagittalAt(12));
    EXPECT_EQ(stills.size(), 1U);
}

TEST(CpuSliceStills, OnlyTheMostRecentStillsAreKeptAndDrawsBeyondThemAreFinished)
{
    const auto volume = phantom();
    CpuSliceStills stills;
    for (std::size_t i = 0; i < CpuSliceStills::kKept + 3; ++i)
        stills.prefetch(volume, sagittalAt(4.0 + static_cast<double>(i)));
    EXPECT_EQ(stills.size(), CpuSliceStills::kKept);
    // The oldest kept one is still there; the first ones were finished and dropped.
    const render::MprRequest oldestKept = sagittalAt(4.0 + 3.0);
    const std::optional<QImage> kept = stills.image(volume, oldestKept);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, *render::CpuFallbackRenderer::mpr(*volume, oldestKept));
    EXPECT_EQ(stills.size(), CpuSliceStills::kKept);
}

} // namespace
} // namespace quor::workspace
