// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonExport.h"

#include "comparisonview/ComparisonMPRGrid.h"
#include "comparisonview/ComparisonTexts.h"
#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "library/LibraryStore.h"
#include "render/MprRenderer.h"

#include <QLabel>
#include <QPainter>
#include <QRegion>

#include <ctime>
#include <memory>

namespace quor::comparisonview {

namespace {

// Draws the present comparison into an off-screen image and makes its file name and title. It
// first checks that both sides show their assigned series, then sets up one grid for the
// superimposition or two side by side. All panes are requested in advance, then painted in the
// same order, and the badges follow at the end. The result is empty when a check fails or the
// image cannot be allocated.
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

ComparisonGridOptions exportOptions(const ComparisonView& view, std::string title)
{
    ComparisonGridOptions options;
    // The option is a callback, so the lambda owns the text and can be called after this function
    // has returned.
    options.title = [title = std::move(title)] { return title; };
    options.windowLevelEnabled = [] { return false; };
    options.filterMode = view.filterMode();
    options.filterStrength = view.filterStrength();
    options.forExport = true;
    return options;
}

} // namespace

std::string comparisonExportName(std::chrono::system_clock::time_point now)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    // The reentrant form fills a local structure instead of the buffer that `gmtime` shares
    // between callers.
    gmtime_r(&seconds, &utc);
    // The stamp takes 20 characters and a terminator, well within 32.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return std::string("Сравнение_") + text;
}

std::string superimposedExportTitle(const std::string& left, const std::string& right)
{
    return left + "  +  " + right + " (янтарный)";
}

std::optional<QImage> renderComparisonPicture(const ComparisonView& view)
{
    ComparisonWorkspace& ws = view.workspace();
    const auto leftID = ws.primarySeriesID();
    const auto rightID = ws.secondarySeriesID();
    if (!leftID || !rightID)
        return std::nullopt;
    const auto& patients = view.store().patients();
    // Both series must still be in the library, since the titles below are looked up there.
    if (!findLibrarySeries(patients, *leftID) || !findLibrarySeries(patients, *rightID))
        return std::nullopt;
    // A side that is still loading, or shows another series, would put a picture under the wrong
    // title.
    if (!ws.primaryMPR().hasLoaded(leftID) || !ws.secondaryMPR().hasLoaded(rightID))
        return std::nullopt;
    const std::string leftTitle = comparisonStudyTitle(view.store(), *leftID);
    const std::string rightTitle = comparisonStudyTitle(view.store(), *rightID);

    // A black picture with one grid or two, each drawing its still slices.
    std::vector<ComparisonGridPicture> grids;
    // Room for both grids at once, so adding the second does not relocate the first.
    grids.reserve(2);
    // The superimposed layout alone is not enough: without the overlay's volume and texture the
    // picture falls back to two grids.
    const bool superimposed = view.isSuperimposedLayout() && ws.secondaryMPR().volume() && ws.secondaryMPR().texture();
    if (superimposed) {
        ComparisonGridOptions options = exportOptions(view, superimposedExportTitle(leftTitle, rightTitle));
        ComparisonOverlayInput overlay;
        overlay.side = &ws.secondaryMPR();
        overlay.superimposition = &ws.superimposition();
        overlay.densityMap = ws.secondaryDensityMap();
        options.overlay = std::move(overlay);
        grids.emplace_back(ws, ws.primaryMPR(), std::move(options), QRect(0, 0, kWidth, kHeight));
    } else {
        // (1600 - 1) / 2 gives 799, so the left grid covers columns 0 to 798 and the right 801 to
        // 1599. Columns 799 and 800 stay as a black divider.
        const int half = (kWidth - 1) / 2;
        grids.emplace_back(ws, ws.primaryMPR(), exportOptions(view, leftTitle), QRect(0, 0, half, kHeight));
        ComparisonGridOptions rightOptions = exportOptions(view, rightTitle);
        // Holds the workspace by reference, which is enough because the grids do not outlive this
        // function.
        rightOptions.densityMap = [&ws] { return ws.secondaryDensityMap(); };
        grids.emplace_back(ws, ws.secondaryMPR(), std::move(rightOptions), QRect(kWidth - half, 0, half, kHeight));
    }
    // The GPU draws all slices in the order they are painted, each while the panes before
    // it are painted (the grids do not overlap, the badges lie over their panes). A slice
    // whose draw the renderer forgot would be drawn twice.
    static_assert(render::MprRenderer::pendingLimit >= 2 * ComparisonGridPicture::paneCount);
    // Pane outside, grid inside: the painting loop below must keep this same nesting, or the draws
    // would be awaited out of order.
    for (std::size_t pane = 0; pane < ComparisonGridPicture::paneCount; ++pane)
        for (const ComparisonGridPicture& grid : grids)
            grid.prefetchPane(pane);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // Every pane paints all of its pixels (its slice or black): only the rest starts black.
    QRegion gaps(image.rect());
    for (const ComparisonGridPicture& grid : grids)
        gaps -= grid.paneArea();
    QPainter painter(&image);
    for (const QRect& gap : gaps)
        painter.fillRect(gap, Qt::black);
    for (std::size_t pane = 0; pane < ComparisonGridPicture::paneCount; ++pane)
        for (const ComparisonGridPicture& grid : grids)
            grid.paintPane(painter, pane);
    // One label serves all grids, and it is painted after the last pane so that no pane covers it.
    const std::unique_ptr<QLabel> badge = ComparisonGridPicture::makeBadge();
    for (const ComparisonGridPicture& grid : grids)
        grid.paintBadge(painter, *badge);
    // Painting has to end before the image is handed out, as the painter is still alive at the
    // return.
    painter.end();
    return image;
}

} // namespace quor::comparisonview
