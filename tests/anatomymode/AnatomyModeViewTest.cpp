// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/AnatomyModeView.h"

#include "AnatomyFixture.h"
#include "anatomymode/AnatomyView.h"
#include "desktop/GpuContext.h"

#include <gtest/gtest.h>

namespace quor::anatomymode::test {
namespace {

// Opens the mode's view over the fixture's store and checks what it shows against what it writes
// to the anatomy log, for a cached series, a fresh build, a failed build and a refused texture.
// The fixture's failure switches are set before the store is asked to build, since its services
// read them at that moment. Log checks take the log's length first and compare only what was added
// after it. No test here releases the segmentation, so it stays held until TearDown.
class AnatomyModeViewTest : public AnatomyFixture {
protected:
    // The caller owns the view, which has no parent; as a local of the test body it is destroyed
    // before TearDown lets the held segmentation go.
    std::unique_ptr<AnatomyModeView> open()
    {
        auto view = std::make_unique<AnatomyModeView>(series, *store, &defaults);
        view->resize(320, 240);
        view->show();
        return view;
    }

    /// The anatomy log's lines written since `before` (its length then).
    static std::vector<std::string> linesSince(std::size_t before)
    {
        const std::string log = anatomyLog();
        std::vector<std::string> lines;
        std::size_t start = before;
        while (start < log.size()) {
            const std::size_t end = log.find('\n', start);
            // Without a closing newline `end` is npos and substr stops at the log's end, so an
            // unfinished last line is still kept.
            const std::string line = log.substr(start, end - start);
            // "<time> <message>": the message only.
            lines.push_back(line.substr(line.find(' ') + 1));
            if (end == std::string::npos)
                break;
            // After a final newline `start` equals the log's size, so no empty line is added: for
            // "ab\n" it becomes 3 and the loop ends.
            start = end + 1;
        }
        return lines;
    }
};

TEST_F(AnatomyModeViewTest, ACachedSeriesShowsTheWorkspaceAtOnceWithTwoLogLines)
{
    if (!desktop::GpuContext::shared())
        GTEST_SKIP() << "no GPU context";
    const auto [volume, texture] = cachedVolume();
    ASSERT_TRUE(texture);
    // Taken after the cache is filled, so that nothing logged by that build counts as the view's.
    const std::size_t before = anatomyLog().size();
    const auto view = open();
    EXPECT_EQ(linesSince(before), (std::vector<std::string>{"[Anatomy] AnatomyModeView.onAppear series=A cacheHas=true",
                                                            "[Anatomy] AnatomyModeView using cached volume"}));
    // Nothing is waited for since opening: the cached volume and texture must be in place already.
    EXPECT_FALSE(view->hasTask());
    ASSERT_TRUE(view->workspace());
    EXPECT_EQ(view->shownContent(), view->workspace());
    EXPECT_EQ(view->volumeTexture(), texture);
}

TEST_F(AnatomyModeViewTest, ABuildLogsItsStepsAndReportsProgress)
{
    const std::size_t before = anatomyLog().size();
    const auto view = open();
    // Either texture outcome ends the wait, so the test also runs without a GPU context.
    ASSERT_TRUE(waitUntilFor(30000, [&] { return view->volume() && (view->volumeTexture() || view->textureFailed()); }));
    const std::vector<std::string> lines = linesSince(before);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[Anatomy] AnatomyModeView.onAppear series=A cacheHas=false");
    EXPECT_EQ(lines[1], "[Anatomy] AnatomyModeView no cache → building volume");
    EXPECT_EQ(lines[2], "[Anatomy] AnatomyModeView.buildVolume START seriesID=A");
    const std::string texOK = view->volumeTexture() ? "true" : "false";
    EXPECT_EQ(lines[3], "[Anatomy] AnatomyModeView.buildVolume OK cols=64 rows=64 slices=64 texOK=" + texOK);
    // The fixture's builder reports step 3 of 3, hence exactly 1.0.
    EXPECT_EQ(view->buildProgress(), 1.0);
}

TEST_F(AnatomyModeViewTest, ABuildErrorIsShownAndLoggedByItsKindOnly)
{
    buildFailure = LibraryStore::BuildError::Kind::insufficientMemory;
    refuseTexture = true;
    const std::size_t before = anatomyLog().size();
    const auto view = open();
    ASSERT_TRUE(waitUntilFor(30000, [&] { return view->buildError().has_value(); }));
    EXPECT_EQ(*view->buildError(), LibraryStore::BuildError::of(*buildFailure).message());
    // The error wins over everything else; the log names its kind, not its sentence.
    EXPECT_FALSE(view->textureFailed());
    EXPECT_NE(view->shownContent(), nullptr);
    EXPECT_EQ(view->shownContent()->accessibleName().toStdString(), *view->buildError());
    EXPECT_EQ(linesSince(before).back(), "[Anatomy] AnatomyModeView.buildVolume FAIL: insufficientMemory");
}

TEST_F(AnatomyModeViewTest, ACachedVolumeWhoseTextureFailsShowsTheGraphicsCardNote)
{
    // Must precede cachedVolume(), which already asks for the texture.
    refuseTexture = true;
    const auto [volume, texture] = cachedVolume();
    ASSERT_TRUE(volume);
    ASSERT_FALSE(texture);
    const auto view = open();
    ASSERT_TRUE(view->workspace()); // at once, without a texture
    EXPECT_TRUE(view->hasTask());
    ASSERT_TRUE(waitUntilFor(30000, [&] { return view->textureFailed(); }));
    EXPECT_EQ(view->shownContent()->accessibleName(), QString::fromUtf8(AnatomyModeView::textureFailedText));
    EXPECT_FALSE(view->workspace()->isVisible());
}

TEST_F(AnatomyModeViewTest, ShortIDsAndErrorKinds)
{
    // The last ten of 17 characters remain; a shorter ID stays whole.
    EXPECT_EQ(AnatomyModeView::shortID("1.2.840.10008.5.1"), ".10008.5.1");
    EXPECT_EQ(AnatomyModeView::shortID("short"), "short");
    EXPECT_EQ(AnatomyModeView::errorKindName(LibraryStore::BuildError::Kind::sliceDecodeFailed), "sliceDecodeFailed");
}

} // namespace
} // namespace quor::anatomymode::test
