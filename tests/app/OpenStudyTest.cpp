// SPDX-License-Identifier: LicenseRef-Quor
// Opening a 400-slice 512 x 512 study from a folder through the program's main window, and
// archives packed by other tools.
#include "ShellOpenHarness.h"

#include "DicomSeriesFixture.h"
#include "render/MprLivePaneView.h"
#include "support/TempDir.h"

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

namespace quor::app::test {
namespace {

/// What the pane shows: the live frame when it draws live, else the pane with its still image.
QImage paneImage(workspace::OrthoPane& pane)
{
    if (pane.usesLiveDrawing() && pane.liveView())
        return pane.liveView()->grabFramebuffer();
    return pane.grabPane();
}

/// The share of pixels brighter than the air around the synthetic head.
double brightShare(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    qint64 bright = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            bright += row[x] > 60 ? 1 : 0;
    }
    return grey.isNull() ? 0.0 : static_cast<double>(bright) / (static_cast<double>(grey.width()) * grey.height());
}

/// The slice files below the library folder.
int copiedSlices(const std::filesystem::path& root)
{
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        count += entry.is_regular_file() && entry.path().extension() == ".dcm" ? 1 : 0;
    return count;
}

TEST(OpenStudyTest, TheLibraryCopyStartsOnlyOnceTheFirstSlicePaneIsPainted)
{
    // The slice panes' GPU path, which a software GL (the test display's) would not take.
    const QByteArray slicePanes = qgetenv("QUOR_SLICE_PANES");
    qputenv("QUOR_SLICE_PANES", "gpu");
    const auto restore = qScopeGuard([&slicePanes] {
        if (slicePanes.isNull())
            qunsetenv("QUOR_SLICE_PANES");
        else
            qputenv("QUOR_SLICE_PANES", slicePanes);
    });
    const auto& series = bench::DicomSeriesFixture::instance();
    const std::filesystem::path folder = series.files().front().parent_path();
    quor::test::TempDir scratch;
    ShellOpenHarness shell(scratch.path(), /*holdCopies=*/true);
    ASSERT_TRUE(shell.showWindow());

    ASSERT_TRUE(shell.openUntilSlicePainted(folder, 300000)) << "no slice pane was painted";
    QPointer<workspace::OrthoPane> pane = shell.paint().pane();
    ASSERT_NE(pane, nullptr);
    // The copy into the library was not even asked for while the slices were drawn; it is
    // asked for right after the first one (and held here): nothing is in the library yet.
    EXPECT_EQ(shell.copiesAsked(), 0);
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return shell.copiesAsked() == 1; }, 300000));
    EXPECT_EQ(shell.copiesFinished(), 0);
    EXPECT_TRUE(shell.studyLibrary().loadStudies().empty());
    // The pane shows the study (the bright disc), not a black or blank pane.
    const QImage shown = paneImage(*pane);
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(brightShare(shown), 0.10);
    ASSERT_EQ(shell.store().openTabs().size(), 1u);
    const auto opened = shell.store().selectedSeries();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->files().size(), static_cast<std::size_t>(bench::DicomSeriesFixture::slices));

    // Let go of the copy: the study lands in the library whole, and the open study stays.
    shell.releaseCopies();
    ASSERT_TRUE(shell.waitForCopies(300000));
    const auto stored = shell.studyLibrary().loadStudies();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored.front()->studies().size(), 1u);
    EXPECT_EQ(stored.front()->studies().front()->series().size(), 1u);
    EXPECT_EQ(copiedSlices(shell.studyLibrary().rootURL()), bench::DicomSeriesFixture::slices);
    EXPECT_EQ(shell.store().lastError(), std::nullopt);
    EXPECT_EQ(shell.store().openTabs().size(), 1u);

    // With a GPU the panes go live once the volume's texture is uploaded.
    if (desktop::GpuContext::shared()) {
        ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return pane && pane->usesLiveDrawing(); }, 300000));
        EXPECT_GT(brightShare(paneImage(*pane)), 0.10);
    }
}

TEST(OpenStudyTest, ArchivesPackedFromInsideTheirFolderOpenAndStayInTheLibrary)
{
    // bsdtar -C folder . writes "./" (ZIP) or "." (7z) as a folder entry of its own.
    for (const char* name : {"bsdtar-head.zip", "bsdtar-head.7z"}) {
        SCOPED_TRACE(name);
        quor::test::TempDir scratch;
        {
            ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
            ASSERT_TRUE(shell.showWindow());
            shell.window().content().openIncoming(std::filesystem::path(QUOR_TEST_DATA_DIR) / "archive" / name);
            ASSERT_TRUE(ShellOpenHarness::runUntil(
                [&] { return shell.store().selectedSeries() != nullptr || shell.store().lastError(); }, 120000));
            ASSERT_EQ(shell.store().lastError(), std::nullopt) << *shell.store().lastError();
            EXPECT_EQ(shell.store().selectedSeries()->files().size(), 14u);
            ASSERT_TRUE(shell.waitForCopies(120000));
        }
        // The next start finds the study in the library with all its slices.
        ShellOpenHarness next(scratch.path(), /*holdCopies=*/false);
        const auto stored = next.studyLibrary().loadStudies();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored.front()->name(), "HELDOUT^HEAD2041");
        EXPECT_EQ(copiedSlices(next.studyLibrary().rootURL()), 14);
    }
}

} // namespace
} // namespace quor::app::test
