// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/OrthoPane.h"

#include "TimedClick.h"

#include "../render/RenderTestSupport.h"
#include "render/MprLivePaneView.h"
#include "render/VolumeTexture.h"
#include "ui/Fonts.h"
#include "workspace/panes/DentalEventCatcherView.h"
#include "workspace/panes/OrthoPaneChrome.h"
#include "workspace/panes/PanePaintLayer.h"
#include "workspace/panes/PaneSliceSource.h"
#include "workspace/panes/PaneText.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace quor::workspace {
namespace {

// Exercises the slice pane from its inputs to its pixels: scroll, zoom and pointer handling, when
// the slice is rendered or reused, the chrome drawn over it, export painting and the regions
// repainted after a change. Tests build an inputs value, hand it to a pane with setInputs and then
// read state, call counters or grabbed images. Many compare two routes to the same picture, such
// as kept against direct, CPU against GPU, or partly repainted against freshly painted. Slice
// images and handle images are kept across calls, so those tests depend on the order of their
// draws. Tests that need a GPU skip themselves when there is none.
struct ScrollLog {
    std::vector<std::array<double, 2>> calls;
};

// The scroll callback holds a reference to the log, so the log must outlive the pane that gets
// these inputs; the tests declare it first. The callback drops the third argument and records only
// the two deltas.
OrthoPaneInputs basicInputs(ScrollLog& log)
{
    OrthoPaneInputs in;
    in.title = "Axial";
    in.titleColor = QColor(140, 191, 255);
    in.sliceLabel = "0.0 мм";
    in.pixelMMperPt = 0.2;
    in.onScroll = [&log](double dx, double dy, bool) { log.calls.push_back({dx, dy}); };
    return in;
}

/// A still-image renderer that counts its calls and draws a blank slice of the asked size.
decltype(OrthoPaneInputs::renderImage) countingRenders(int& renders)
{
    // The counter is captured by reference, so a test can set it back to zero between steps while
    // the pane keeps using the same callback.
    return [&renders](QSizeF size, double) {
        ++renders;
        return std::optional<QImage>(QImage(size.toSize(), QImage::Format_Grayscale8));
    };
}

TEST(OrthoPaneAdapters, SliceReadoutNeverShowsANegativeZero)
{
    // Rounding to one decimal turns -0.049 into zero, which must lose its minus sign, while -0.06
    // rounds to -0.1 and keeps it.
    const struct {
        double millimetres;
        const char* expected;
    } cases[] = {
        {0.0, "0.0 мм"},   {-0.0, "0.0 мм"},   {-0.00001, "0.0 мм"}, {-0.049, "0.0 мм"},
        {0.049, "0.0 мм"}, {-0.06, "-0.1 мм"}, {-12.5, "-12.5 мм"},  {3.26, "3.3 мм"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sliceOffsetLabel(c.millimetres), c.expected) << c.millimetres;
}

TEST(OrthoPaneAdapters, WheelFractionsAreHeldBackUntilWholeSteps)
{
    ScrollLog log;
    OrthoPane pane;
    pane.resize(200, 100);
    pane.setInputs(basicInputs(log));
    // The sum after three calls is 1.2: one whole step is reported and 0.2 stays behind for the
    // next call.
    for (int i = 0; i < 3; ++i)
        pane.scrollAdapter(0, 0.4, false, false);
    ASSERT_EQ(log.calls.size(), 1u) << "three frames of 0.4 give one step on the third";
    EXPECT_EQ(log.calls[0], (std::array<double, 2>{0, 1}));
    EXPECT_NEAR(pane.state().scrollAccY, 0.2, 1e-12);
    // The last argument marks a precise scroll. It reports 0.5 and not 0.5 + 0.2 = 0.7, so a
    // remainder from wheel steps cannot leak into touchpad movement.
    pane.scrollAdapter(0.3, 0.5, false, true);
    EXPECT_EQ(log.calls.back(), (std::array<double, 2>{0.3, 0.5})) << "touchpad deltas pass at full resolution";
    EXPECT_EQ(pane.state().scrollAccY, 0.0) << "a precise scroll discards the remainder";

    log.calls.clear();
    pane.scrollAdapter(0.6, -0.6, false, false);
    EXPECT_TRUE(log.calls.empty());
    // The axes add up separately, to 1.2 and -1.2. The whole part is taken towards zero, which
    // gives steps 1 and -1 and remainders 0.2 and -0.2; rounding down would have given -2 on the
    // second axis.
    pane.scrollAdapter(0.6, -0.6, false, false);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], (std::array<double, 2>{1, -1}));
    EXPECT_NEAR(pane.state().scrollAccX, 0.2, 1e-12);
    EXPECT_NEAR(pane.state().scrollAccY, -0.2, 1e-12);
}

TEST(OrthoPaneAdapters, MagnifyAnchorAndDensityProbe)
{
    ScrollLog log;
    OrthoPaneInputs in = basicInputs(log);
    QPointF anchor;
    in.onMagnify = [&anchor](double, QPointF a) { anchor = a; };
    in.huProbeEnabled = true;
    in.huForPoint = [](QPointF p) { return std::optional<int>(static_cast<int>(p.x() * 100)); };
    OrthoPane pane;
    pane.resize(200, 100);
    pane.setInputs(in);
    // The adapter takes view points and passes on fractions of the pane: (100, 100) in a 200 x 100
    // pane is (0.5, 1.0).
    pane.magnifyAdapter(0.1, {100, 100});
    EXPECT_EQ(anchor, QPointF(0.5, 1.0));
    pane.hoverAdapter(QPointF(0.25, 0.5));
    EXPECT_EQ(pane.state().hoveredHU, 25);
    pane.hoverAdapter(std::nullopt);
    EXPECT_FALSE(pane.state().hoveredHU.has_value()) << "off the image";
    // Puts a value back first, since the previous move already cleared it and the check after
    // switching off would otherwise prove nothing.
    pane.hoverAdapter(QPointF(0.25, 0.5));
    in.huProbeEnabled = false;
    pane.setInputs(in);
    pane.hoverAdapter(QPointF(0.25, 0.5));
    EXPECT_FALSE(pane.state().hoveredHU.has_value()) << "switching the probe off clears it on the next move";
}

TEST(OrthoPaneImage, LiveDrawingReplacesTheStillImage)
{
    ScrollLog log;
    OrthoPaneInputs in = basicInputs(log);
    int renders = 0;
    in.renderImage = countingRenders(renders);
    OrthoPane pane;
    pane.resize(120, 80);
    // New inputs and sizes only mark the image stale: it is rendered once, when asked for.
    pane.setInputs(in);
    pane.resize(100, 60);
    pane.setInputs(in);
    EXPECT_EQ(renders, 0);
    // Asking for the image is what renders it. The size check below asks again, and the count must
    // still be 1 because the second call gets the kept image, made at the latest size.
    ASSERT_TRUE(pane.stillImage().has_value());
    EXPECT_EQ(pane.stillImage()->size(), QSize(100, 60));
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(pane.liveView(), nullptr);

    volume::Volume v = render::test::smoothPhantom(8, {1, 1, 1});
    // A texture object is needed only as a value here; without a GPU the pane shows black.
    in.liveVolume = desktop::GpuContext::shared() ? render::VolumeTexture::make(v, [] { return false; }) : nullptr;
    if (!in.liveVolume)
        GTEST_SKIP() << "no GPU context for a volume texture";
    renders = 0;
    // Live drawing needs both a texture and a parameter callback. With the callback missing the
    // pane has to fall back to the still image, or it would have nothing to show.
    in.liveParams = nullptr;
    pane.setInputs(in);
    EXPECT_TRUE(pane.stillImage().has_value());
    EXPECT_EQ(renders, 1) << "a texture without live parameters still renders the still image";
    in.liveParams = [](QSizeF) { return render::MprLiveParams{}; };
    renders = 0;
    pane.setInputs(in);
    // Once the pane draws live it returns no still image, even when asked, and does not call the
    // renderer.
    EXPECT_FALSE(pane.stillImage().has_value());
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(pane.usesLiveDrawing());
    EXPECT_NE(pane.liveView(), nullptr);
}

TEST(OrthoPaneImage, APaneHiddenInItsGridDrawsItsStillImageOnlyOnceShown)
{
    ScrollLog log;
    OrthoPaneInputs in = basicInputs(log);
    int renders = 0;
    in.renderImage = countingRenders(renders);
    QWidget grid;
    grid.resize(200, 100);
    // The grid is the parent and deletes the pane, so there is no delete here.
    auto* pane = new OrthoPane(&grid);
    pane->setGeometry(0, 0, 120, 80);
    pane->hide();
    grid.show();
    pane->setInputs(in);
    EXPECT_EQ(renders, 0);
    // Asking a pane that is hidden in a visible parent returns nothing and renders nothing. The
    // pane without a parent in the test above does render on request, although it was never shown.
    EXPECT_FALSE(pane->stillImage());
    pane->show();
    ASSERT_TRUE(pane->stillImage());
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(pane->stillImage()->size(), QSize(120, 80));
}

TEST(OrthoPaneInput, ExportPanesTakeNoInputAndBadgesNeedAToothPick)
{
    ScrollLog log;
    OrthoPaneInputs in = basicInputs(log);
    in.showToothLabels = true;
    teeth::ToothLabel label;
    label.id = core::Uuid::random();
    label.centroidMM = {0, 0, 0};
    // Builds a vector holding one copy of the label; the pane shares it as constant data.
    in.toothLabels = std::make_shared<const std::vector<teeth::ToothLabel>>(1, label);
    OrthoPane pane;
    pane.resize(200, 100);
    pane.show();
    pane.setInputs(in);
    EXPECT_EQ(pane.targets().toothBadges.size(), 1u) << "drawn either way";
    // The pane keeps two lists: targets() holds what is drawn, while the catcher holds what can be
    // clicked. Without a pick handler the badge must be missing from the second, so it does not
    // take pointer input for nothing.
    EXPECT_TRUE(pane.catcherView()->catcher().inputs().toothBadges.empty());
    in.onToothPick = [](const core::Uuid&) {};
    pane.setInputs(in);
    EXPECT_EQ(pane.catcherView()->catcher().inputs().toothBadges.size(), 1u);
    EXPECT_TRUE(pane.catcherView()->QWidget::isVisible());
    // The pick handler is still set, so the export flag alone has to hide the view that catches
    // input.
    in.forExport = true;
    pane.setInputs(in);
    EXPECT_FALSE(pane.catcherView()->QWidget::isVisible());
}

TEST(OrthoPaneInput, ADoubleClickIsTimedByItsEventsNotByWhenTheyAreHandled)
{
    ScrollLog log;
    OrthoPaneInputs in = basicInputs(log);
    int resets = 0;
    in.onResetZoom = [&resets] { ++resets; };
    OrthoPane pane;
    pane.resize(200, 100);
    pane.show();
    pane.setInputs(in);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QWidget* view = pane.catcherView();
    const QPointF at(100, 50);
    // Each click carries its own time stamp in milliseconds, separate from the moment it is
    // delivered.
    const auto click = [&](quint64 milliseconds) { timedClick(view, at, milliseconds); };
    click(10'000);
    // The wait makes the clicks 600 ms apart in real time but only 150 ms apart by their stamps. A
    // pane that read the clock on handling would miss the double click.
    QTest::qWait(600); // the main thread busy for longer than a double click lasts
    click(10'150);
    EXPECT_EQ(resets, 1) << "clicks 150 ms apart are a double click however late the second is handled";
    click(11'000);
    EXPECT_EQ(resets, 1) << "850 ms later is a new single click";
}

TEST(OrthoPaneInput, PaneSizeIsReportedWhenShownAndOnChange)
{
    ScrollLog log;
    OrthoPaneInputs in = basicInputs(log);
    std::vector<QSizeF> sizes;
    in.onPaneSize = [&sizes](QSizeF s) { sizes.push_back(s); };
    OrthoPane pane;
    // The pane is not shown yet, so neither these inputs nor the resize below may report a size;
    // the first report comes with show().
    pane.setInputs(in);
    pane.resize(300, 200);
    pane.show();
    // The size is still 300 x 200, so giving the inputs again must not report it twice. Exactly
    // two entries are expected in the end, the second one for 310 x 200.
    pane.setInputs(in);
    pane.resize(310, 200);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], QSizeF(300, 200));
    EXPECT_EQ(sizes[1], QSizeF(310, 200));
}

TEST(OrthoPaneChrome, Texts)
{
    // Without a value the readout shows a dash, so it cannot be mistaken for a density of 0.
    EXPECT_EQ(OrthoPaneChrome::huReadoutText(std::nullopt), QStringLiteral("HU: —"));
    EXPECT_EQ(OrthoPaneChrome::huReadoutText(-1000), QStringLiteral("HU: -1000"));
    EXPECT_EQ(OrthoPaneChrome::huReadoutText(35), QStringLiteral("HU: 35"));
    EXPECT_EQ(OrthoPaneChrome::focusHelpText(false, std::nullopt), QStringLiteral("Раскрыть на весь экран"));
    EXPECT_EQ(OrthoPaneChrome::focusHelpText(true, std::nullopt), QStringLiteral("Свернуть до 4 окон"));
    // A text given by the caller replaces the standard one for the expanded pane.
    EXPECT_EQ(OrthoPaneChrome::focusHelpText(true, std::string("Сравнить")), QStringLiteral("Сравнить"));
    EXPECT_DOUBLE_EQ(OrthoPaneChrome::crossLineReach(400, 300), 480.0);
}

TEST(OrthoPaneChrome, TheHeadingChipIsAsWideAsItsLabelsInTheirOwnFonts)
{
    // The same text as title and as slice label is measured in each one's font, and a label
    // measured before keeps its width when others come between.
    const QFont titleFont = ui::uiFont(12, QFont::Medium);
    const QFont sliceFont = ui::uiFont(11, QFont::Normal, true);
    const QString text = QStringLiteral("-12.5 мм");
    // Returns the chip's width in a 200-point pane. With one label empty, padding and spacing are
    // the same in the compared calls and cancel out in their difference.
    const auto chipWidth = [](const std::string& title, const std::string& slice) {
        OrthoPaneInputs in;
        in.title = title;
        in.sliceLabel = slice;
        return OrthoPaneChrome::headingChipRect(in, 200).width();
    };
    const double asTitle = chipWidth(text.toStdString(), "");
    const double asSlice = chipWidth("", text.toStdString());
    // Since only the font differs between the two calls, the chip widths must differ by exactly
    // the difference of the text's advance in the two fonts.
    EXPECT_NEAR(asTitle - asSlice,
                QFontMetricsF(titleFont).horizontalAdvance(text) - QFontMetricsF(sliceFont).horizontalAdvance(text),
                1e-9);
    // If both fonts gave the same width, the check above would also pass with the wrong font, so
    // the two must really differ.
    EXPECT_NE(asTitle, asSlice);
    const double longer = chipWidth("", "-123.5 мм");
    EXPECT_NEAR(longer - asSlice,
                QFontMetricsF(sliceFont).horizontalAdvance(QStringLiteral("-123.5 мм")) -
                    QFontMetricsF(sliceFont).horizontalAdvance(text),
                1e-9);
    // Another text was measured in between. The first must come back with exactly the same width,
    // and hence the comparison without a tolerance.
    EXPECT_EQ(chipWidth("", text.toStdString()), asSlice);
}

TEST(OrthoPaneChrome, TopItemsStayThirtyTwoPointsDownUnlessAToolbarCoversThem)
{
    struct Case {
        const char* name;
        std::vector<QRectF> covered;
        double top;
    };
    // A 160 x 20 item in a 400-point pane spans x 120...280 at y 32...52.
    const std::vector<Case> cases{
        {"nothing over the pane", {}, 32},
        {"the toolbar beside the item", {QRectF(290, 10, 100, 38)}, 32},
        {"the toolbar over the item", {QRectF(100, 10, 300, 38)}, 54},
        {"a second row under the bar, listed first", {QRectF(150, 54, 80, 30), QRectF(100, 10, 300, 38)}, 90},
        {"an empty frame", {QRectF(0, 0, 400, 0)}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bar ends at y = 48, so the item moves to 48 + 6 = 54. There it meets the second row,
        // which spans 54 to 84, and moves on to 84 + 6 = 90. That row did not touch the item at y
        // 32 to 52 and comes first in the list, so a single pass in list order would leave them
        // overlapping.
        const QRectF rect = OrthoPaneChrome::topItemRect(QSizeF(160, 20), 400, c.covered);
        EXPECT_DOUBLE_EQ(rect.top(), c.top);
        EXPECT_DOUBLE_EQ(rect.left(), 120);
        // Checks the rule itself and not only the expected number: the item overlaps none of the
        // controls.
        for (const QRectF& control : c.covered)
            EXPECT_FALSE(control.intersects(rect));
    }
}

TEST(OrthoPaneChrome, EntryMarkerWithinTwoPointsOfThePlane)
{
    // At 0.5 mm per point two points are 1 mm, so 0.95 mm off the plane is still shown and 1.05 mm
    // is not. The two distances lie on opposite sides, and thus the sign must not matter.
    const PaneGeometry g{100, 100, 0.5, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_TRUE(OrthoPaneChrome::showsEntryMarker(core::Vec3{0, 0, 0.95}, g));
    EXPECT_FALSE(OrthoPaneChrome::showsEntryMarker(core::Vec3{0, 0, -1.05}, g));
    EXPECT_FALSE(OrthoPaneChrome::showsEntryMarker(std::nullopt, g));
}

TEST(OrthoPaneChrome, CrossLinesAndHandlesAreDrawnOverTheImage)
{
    ScrollLog log;
    OrthoPaneInputs in = basicInputs(log);
    // In a 200 x 120 pane this is the point (50, 60). The line's direction (0, 1) makes it
    // vertical through x = 50.
    in.crosshair = {0.25, 0.5};
    in.lines = {{DentalPlane::sagittal, {0, 1}, QColor(255, 140, 140)}};
    in.renderImage = [](QSizeF size, double) {
        QImage image(size.toSize(), QImage::Format_Grayscale8);
        image.fill(100);
        return std::optional<QImage>(image);
    };
    OrthoPane pane;
    pane.resize(200, 120);
    pane.setInputs(in);
    const QImage shot = pane.grabPane().convertToFormat(QImage::Format_RGB32);
    const QColor line = shot.pixelColor(50, 20);
    // The line is centred on a pixel border and mixes with the grey slice there, so the test asks
    // only for clearly more red than blue.
    EXPECT_GT(line.red(), line.blue() + 15) << "the sagittal line crosses at x = 50 (half a pixel each side)";
    EXPECT_EQ(shot.pixelColor(120, 20), QColor(100, 100, 100)) << "the slice elsewhere";
    // Handle centres at (50, 60 +- 50.4): white ring 7 points out.
    EXPECT_GT(shot.pixelColor(57, 10).lightness(), 200);
}

// Returns the largest difference in any channel, alpha included, so 0 means the pictures are
// identical. The second image must be at least as large as the first, because the loops run over
// the size of the first.
int largestHandleDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

TEST(OrthoPaneChrome, KeptHandlesArePaintedAsInPlaceOnesAnywhereWithinAPixel)
{
    std::vector<HandleHit> handles;
    for (const QPointF at : {QPointF(20, 20), QPointF(45.37, 21.5), QPointF(70.81, 40.06), QPointF(30.5, 44.25),
                             QPointF(36.1, 30.9)}) // the last overlaps two others
        handles.push_back(HandleHit{DentalPlane::axial, at, Qt::white});
    // Both pixel ratios are tried because the same position in points falls on a different
    // fraction of a pixel at each: 45.37 becomes 90.74 at a ratio of 2.
    for (const double dpr : {1.0, 2.0}) {
        for (const bool rotated : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "dpr " << dpr << (rotated ? " rotated" : ""));
            // The background varies from pixel to pixel and is partly translucent, so a handle
            // blended wrongly at its soft edges would show up. An even, opaque background could
            // hide it.
            QImage background(QSize(100, 70) * static_cast<int>(dpr), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < background.height(); ++y)
                for (int x = 0; x < background.width(); ++x)
                    background.setPixelColor(x, y, (x / 2 + y / 3) % 2 ? QColor(255 * x / background.width(), 30, 200)
                                                                       : QColor(250, 240, 40, 180));
            background.setDevicePixelRatio(dpr);
            // Paints all handles over a fresh copy of the background, either one by one directly
            // or through the function that keeps images.
            const auto paint = [&](bool direct) {
                QImage image = background;
                QPainter painter(&image);
                // The painter is turned by three degrees, and an upright kept image would no
                // longer match.
                if (rotated)
                    painter.rotate(3);
                if (direct) {
                    for (const HandleHit& handle : handles)
                        OrthoPaneChrome::paintRotateHandleDirect(painter, handle.position);
                } else {
                    OrthoPaneChrome::paintRotateHandles(painter, handles);
                }
                return image;
            };
            const QImage direct = paint(true);
            const QImage first = paint(false);
            // The count is read after the first kept painting, so the check below shows that the
            // second one found all its images and added none.
            const std::size_t kept = OrthoPaneChrome::rotateHandleImageEntries();
            const QImage again = paint(false); // from the kept images
            EXPECT_EQ(OrthoPaneChrome::rotateHandleImageEntries(), kept);
            // Under rotation the result must be identical to direct painting. Upright, a kept
            // image may differ by up to 2 levels out of 255 in a channel.
            EXPECT_LE(largestHandleDifference(direct, first), rotated ? 0 : 2);
            EXPECT_EQ(largestHandleDifference(first, again), 0);
            // Guards the checks above, which would also pass if neither route painted anything.
            EXPECT_GT(largestHandleDifference(direct, background), 100); // the handles were painted
        }
    }
    // The number of kept images stays bounded although every new fraction of a pixel may add one.
    EXPECT_LE(OrthoPaneChrome::rotateHandleImageEntries(), 64u);
}

TEST(PaneSliceSource, RequestAndProbe)
{
    // Stored values are 1000 + 100x and the spacing is 1 mm in x. The middle of the pane lies at x
    // = 2 mm, where the stored 1200 is read as 200.
    auto vol = std::make_shared<volume::Volume>(
        render::test::makeVolume(4, 4, 4, {1, 1, 2}, [](int x, int, int) { return std::uint16_t(1000 + 100 * x); }));
    PaneSliceSource s;
    s.volume = vol;
    s.center = {2, 2, 4};
    s.pixelMMperPt = 0.5;
    // At two pixels per point the pixel size is 0.5 / 2 = 0.25 mm. The empty size is raised to one
    // pixel each way, so the renderer is not asked for an empty image.
    const render::MprRequest r = s.request(QSizeF(0, 0), 2.0);
    EXPECT_EQ(r.widthPx, 1) << "a 0 x 0 pane still asks for one pixel";
    EXPECT_EQ(r.heightPx, 1);
    EXPECT_DOUBLE_EQ(r.pixelMM, 0.25);
    EXPECT_TRUE(s.renderImage(QSizeF(0, 0), 2.0).has_value());
    // A window of zero width cannot map densities to grey, so the source returns no image.
    s.window.width = 0;
    EXPECT_FALSE(s.renderImage(QSizeF(10, 10), 1.0).has_value());

    // Pane 4 x 4 mm around (2, 2, 4): x = 1 is the far face at 4 mm.
    EXPECT_EQ(s.huForPoint({0.5, 0.5}, 4, 4), 200);
    EXPECT_TRUE(s.huForPoint({1.0, 0.5}, 4, 4).has_value()) << "the far face is inside";
    // Points are fractions of the pane. 1.0 is accepted and 1.001 is not, so the far edge counts
    // as inside and anything past it gives no value.
    EXPECT_FALSE(s.huForPoint({1.001, 0.5}, 4, 4).has_value());
    EXPECT_FALSE(s.huForPoint({-0.001, 0.5}, 4, 4).has_value());
    EXPECT_FALSE(s.huForPoint({0.5, -0.01}, 4, 4).has_value());

    // Live parameters carry millimetres and not pixels: 100 x 0.5 = 50 and 60 x 0.5 = 30.
    const render::MprLiveParams live = s.liveParams(QSizeF(100, 60));
    EXPECT_DOUBLE_EQ(live.widthMM, 50.0);
    EXPECT_DOUBLE_EQ(live.heightMM, 30.0);
}

TEST(PaneSliceSource, ACpuSliceIsDrawnAgainOnlyWhenItsRequestOrVolumeChanges)
{
    auto vol = std::make_shared<volume::Volume>(
        render::test::makeVolume(8, 8, 8, {1, 1, 1}, [](int x, int y, int) { return std::uint16_t(900 + 40 * x + 9 * y); }));
    PaneSliceSource s;
    s.volume = vol;
    s.center = {4, 4, 4};
    s.pixelMMperPt = 0.25;
    s.window = {200, 800};
    // This first draw is kept. Copies of one QImage share their cache key, so an equal key below
    // means the same image and not merely equal pixels.
    const auto first = s.renderImage(QSizeF(32, 32), 1.0);
    ASSERT_TRUE(first);
    // Rebuilt panes with the same slice get the very image, not one drawn again.
    EXPECT_EQ(s.renderImage(QSizeF(32, 32), 1.0)->cacheKey(), first->cacheKey());

    // The copy shares the volume pointer, so only the centre differs between the two requests.
    PaneSliceSource moved = s;
    moved.center.z = 5;
    const auto next = moved.renderImage(QSizeF(32, 32), 1.0);
    ASSERT_TRUE(next);
    EXPECT_NE(next->cacheKey(), first->cacheKey());
    PaneSliceSource brighter = s;
    brighter.window = {100, 800};
    const auto windowed = brighter.renderImage(QSizeF(32, 32), 1.0);
    ASSERT_TRUE(windowed);
    // Compares pixels as well, since a different key alone would not show that the new window had
    // any effect.
    EXPECT_NE(*windowed, *first) << "a new window is drawn, not served from the old image";
    // Two other slices were drawn in between, so more than the latest image has to be kept.
    EXPECT_EQ(s.renderImage(QSizeF(32, 32), 1.0)->cacheKey(), first->cacheKey()) << "the first slice is still kept";

    // An equal volume in another object is another volume; a dropped one is not kept alive.
    PaneSliceSource copy = s;
    // The voxels are equal but the object is another one, and volumes are told apart by object and
    // not by content.
    copy.volume = std::make_shared<volume::Volume>(*vol);
    EXPECT_NE(copy.renderImage(QSizeF(32, 32), 1.0)->cacheKey(), first->cacheKey());
    // A weak pointer watches the volume without holding it. The resets below drop every owner in
    // this test, since `copy` has a volume of its own, and `held` can expire only if the kept
    // images hold no owning pointer.
    const std::weak_ptr<const volume::Volume> held = s.volume;
    s.volume.reset();
    moved.volume.reset();
    brighter.volume.reset();
    vol.reset();
    EXPECT_TRUE(held.expired());
}

TEST(PaneSliceSource, GpuAndCpuImagesOfThePaneAgree)
{
    if (!render::test::requireContext())
        GTEST_SKIP() << "no GPU context";
    const int side = 40;
    auto vol = std::make_shared<volume::Volume>(render::test::smoothPhantom(side, {0.5, 0.5, 0.5}));
    PaneSliceSource s;
    s.volume = vol;
    s.center = {10, 8, 10};
    // A slanted plane makes both renderers sample between voxels; a plane along the axes could
    // hide a difference in interpolation.
    const core::Vec3 n = core::Vec3{0.2, -0.3, 1.0}.normalized();
    // The cross products give u and v perpendicular to n and to each other. Both have length 1,
    // because n and u are already normalized when v is made.
    s.u = core::Vec3{0, 1, 0}.cross(n).normalized();
    s.v = n.cross(s.u);
    s.n = n;
    s.pixelMMperPt = 0.2;
    s.window = {400, 1800};
    s.filterMode = 0;
    // A slab of 0 is a single plane and 2 mm a thick one, so both kinds of sampling are compared.
    for (const double slab : {0.0, 2.0}) {
        s.slabMM = slab;
        // Clearing the texture sends the drawing through the CPU. The second pass needs this as
        // well, because the first one leaves a texture set.
        s.texture = nullptr;
        const auto cpu = s.renderImage(QSizeF(60, 40), 1.0);
        s.texture = render::VolumeTexture::make(*vol, [] { return false; });
        const auto gpu = s.renderImage(QSizeF(60, 40), 1.0);
        ASSERT_TRUE(cpu && gpu);
        ASSERT_EQ(cpu->size(), gpu->size());
        int largest = 0;
        for (int y = 0; y < cpu->height(); ++y)
            for (int x = 0; x < cpu->width(); ++x)
                largest = std::max(largest, std::abs(qGray(cpu->pixel(x, y)) - qGray(gpu->pixel(x, y))));
        // Rounding may differ between the two renderers, so 2 grey levels out of 255 are allowed.
        EXPECT_LE(largest, 2) << "slab " << slab;
    }
}

TEST(OrthoPaneImage, LiveAndStillDrawingsOfTheSamePaneAgree)
{
    if (!render::test::requireContext())
        GTEST_SKIP() << "no GPU context";
    auto vol = std::make_shared<volume::Volume>(render::test::smoothPhantom(40, {0.5, 0.5, 0.5}));
    PaneSliceSource s;
    s.volume = vol;
    s.center = {10, 8, 10};
    s.pixelMMperPt = 0.25;
    s.window = {400, 1800};
    ScrollLog log;
    OrthoPaneInputs in = basicInputs(log);
    in.showCrosshair = false;
    in.hasOrientation = true;
    in.pixelMMperPt = s.pixelMMperPt;
    // The source is captured by value, so later changes to `s` would not reach the pane. The live
    // callback below copies the same state, which keeps both drawings on one slice.
    in.renderImage = [s](QSizeF size, double scale) { return s.renderImage(size, scale); };
    OrthoPane pane;
    pane.resize(64, 48);
    pane.show();
    pane.setInputs(in);
    QApplication::processEvents();
    const QImage still = pane.grabPane().convertToFormat(QImage::Format_RGB32);

    in.liveVolume = render::VolumeTexture::make(*vol, [] { return false; });
    in.liveParams = [s](QSizeF size) { return s.liveParams(size); };
    pane.setInputs(in);
    // Several rounds of events give the live view the chance to be set up and drawn before it is
    // grabbed.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(pane.usesLiveDrawing());
    const QImage live = pane.grabPane().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(live.size(), still.size());
    // Compare the middle, away from the rounded corners and the chip.
    int largest = 0;
    for (int y = 8; y < 30; ++y)
        for (int x = 8; x < 56; ++x)
            largest = std::max(largest, std::abs(qGray(live.pixel(x, y)) - qGray(still.pixel(x, y))));
    EXPECT_LE(largest, 3);
    // The comparison alone would also pass if both pictures were black.
    EXPECT_GT(qGray(live.pixel(32, 20)), 0) << "the live slice is not black";
}

TEST(OrthoPaneExport, AStillPaneCoversWhateverWasUnderIt)
{
    // Painted over red or over black, a pane gives the same pixels: its slice or black
    // everywhere, also where a translucent slice leaves it uncovered.
    QImage opaque(200, 160, QImage::Format_Grayscale8);
    opaque.fill(90);
    QImage translucent(200, 160, QImage::Format_ARGB32_Premultiplied);
    translucent.fill(QColor(0, 0, 0, 0));
    // This slice is smaller than the pane and has to be stretched to fill it, so no strip of the
    // background may show along the edges.
    QImage small(70, 50, QImage::Format_RGB32);
    small.fill(QColor(90, 90, 90));
    struct Case {
        const char* name;
        std::optional<QImage> still;
        QRgb centre; ///< what the pane shows halfway across, below the top note
    };
    const std::vector<Case> cases{
        {"opaque slice", opaque, qRgb(90, 90, 90)},
        {"translucent slice", translucent, qRgb(0, 0, 0)},
        {"slice drawn larger", small, qRgb(90, 90, 90)},
        {"no slice", std::nullopt, qRgb(0, 0, 0)},
    };
    OrthoPaneInputs in;
    in.forExport = true;
    in.hasOrientation = true; // direction letters at the edges only
    in.pixelMMperPt = 0.2;
    for (const Case& c : cases) {
        // Fills a larger picture with one colour and paints the pane into it at (7, 9). Any pixel
        // the pane leaves uncovered or translucent keeps some of that colour and differs between
        // the red and the black run.
        const auto paintOver = [&](QColor under) {
            QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
            image.fill(under);
            QPainter painter(&image);
            painter.translate(7, 9); // the pane's place in a picture
            OrthoPane::paintStill(painter, in, QSize(200, 160), c.still);
            return image;
        };
        const QImage overRed = paintOver(Qt::red);
        const QImage overBlack = paintOver(Qt::black);
        const QRect pane(7, 9, 200, 160);
        // Only the pane's own rectangle is compared, because the pictures differ around it on
        // purpose.
        EXPECT_EQ(overRed.copy(pane), overBlack.copy(pane)) << c.name;
        // The sample is halfway across and three quarters of the way down, at y = 9 + 120 = 129,
        // clear of the letters at the edges.
        EXPECT_EQ(overRed.pixel(pane.center().x(), pane.top() + pane.height() * 3 / 4), c.centre) << c.name;
        EXPECT_EQ(overRed.pixel(3, 3), qRgb(255, 0, 0)) << c.name << ": nothing is painted outside the pane";
    }
}

TEST(OrthoPaneExport, AGreySlicePaintsAsItsColourCopyOnEveryPicture)
{
    // Every grey level, on lines whose length is no multiple of four: painted for export it
    // gives the pixels of the slice that Qt turned into colour itself, on pictures where the
    // pane writes its lines, on one where Qt draws the slice, and where the pane reaches past
    // the picture or past the painter's clip (nothing outside them is touched).
    const QSize size(201, 160);
    // Qt pads each line to a multiple of four bytes, so 201 pixels take 204 bytes. Code that took
    // the width for the line length would drift sideways from line to line.
    QImage grey(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            grey.scanLine(y)[x] = static_cast<uchar>((x + y * size.width()) % 256);
    // Qt's own conversion is the reference for the grey slice.
    const QImage colour = grey.convertToFormat(QImage::Format_RGB32);
    OrthoPaneInputs in;
    in.forExport = true;
    in.hasOrientation = true;
    in.pixelMMperPt = 0.2;
    struct Case {
        const char* name;
        QImage::Format format;
        QPoint at;
        QRect clip; ///< the picture's painter clipped to this first, unless empty
    };
    const std::vector<Case> cases{
        {"premultiplied picture", QImage::Format_ARGB32_Premultiplied, QPoint(7, 9), {}},
        {"opaque picture", QImage::Format_RGB32, QPoint(0, 0), {}},
        {"picture Qt converts into", QImage::Format_ARGB32, QPoint(3, 11), {}},
        {"pane reaching past the picture", QImage::Format_ARGB32_Premultiplied, QPoint(-5, 50), {}},
        {"painter clipped within the pane", QImage::Format_ARGB32_Premultiplied, QPoint(7, 9), QRect(20, 0, 130, 200)},
    };
    for (const Case& c : cases) {
        // Paints one slice into a red picture of the case's format. The clip is set before the
        // painter is moved, so it is in picture coordinates and not in those of the pane.
        const auto paint = [&](const QImage& still) {
            QImage image(260, 200, c.format);
            image.fill(Qt::red);
            QPainter painter(&image);
            if (!c.clip.isEmpty())
                painter.setClipRect(c.clip);
            painter.translate(c.at);
            OrthoPane::paintStill(painter, in, size, still);
            return image;
        };
        const QImage fromGrey = paint(grey);
        // Whole pictures are compared, red surroundings included, so writing past the clip or the
        // picture's part of the pane would show up as well.
        EXPECT_EQ(fromGrey, paint(colour)) << c.name;
        // The level here is (100 + 120 x 201) mod 256 = 156. Checking it against the source
        // catches both routes being wrong in the same way. The point lies inside the picture and
        // the clip in all five cases.
        const int level = grey.constScanLine(120)[100];
        EXPECT_EQ(fromGrey.pixel(c.at + QPoint(100, 120)), qRgb(level, level, level)) << c.name;
    }
}

TEST(OrthoPaneExport, AnExportPaneKeepsTheMarkupButNotWhatOnlyTheScreenShows)
{
    // Fills one field of each kind, both those that must survive the export and those that must
    // not, so a field that was not handled would show up below.
    OrthoPaneInputs screen;
    screen.toolbarFramesInRoot = {QRectF(0, 0, 10, 10)};
    screen.selectedMiniscrewID = core::Uuid::random();
    screen.miniscrewEntryMM = core::Vec3{1, 2, 3};
    screen.miniscrewAxisSection = planning::MiniscrewAxisGuide{};
    screen.alignedToothID = core::Uuid::random();
    screen.notedToothIDs = {core::Uuid::random()};
    screen.onToothPick = [](const core::Uuid&) {};
    screen.implants = {planning::DentalImplant{}};
    screen.miniscrews = {planning::DentalImplant{}};
    screen.measurements = {planning::Measurement{}};
    screen.nerveCanals = {planning::NerveCanal{}};
    screen.title = "Axial";
    screen.showToothLabels = true; // as in notes mode with tooth numbers off

    // The second argument says whether the user turned tooth numbers on. It decides about the
    // badges, and not the flag in the screen's inputs, which is true in both calls.
    const OrthoPaneInputs out = exportPaneInputs(screen, false);
    EXPECT_TRUE(out.forExport);
    EXPECT_TRUE(out.toolbarFramesInRoot.empty());
    EXPECT_FALSE(out.selectedMiniscrewID || out.miniscrewEntryMM || out.miniscrewAxisSection || out.alignedToothID);
    EXPECT_TRUE(out.notedToothIDs.empty());
    EXPECT_FALSE(out.onToothPick);
    // The markup lists must come through with their entries, while the selection and the guides
    // around it are dropped.
    EXPECT_EQ(out.implants.size(), 1u);
    EXPECT_EQ(out.miniscrews.size(), 1u) << "the screws themselves are drawn";
    EXPECT_EQ(out.measurements.size(), 1u);
    EXPECT_EQ(out.nerveCanals.size(), 1u);
    EXPECT_EQ(out.title, "Axial");
    EXPECT_FALSE(out.showToothLabels) << "notes mode's badges are the screen's alone";
    EXPECT_TRUE(exportPaneInputs(screen, true).showToothLabels) << "tooth numbers the user turned on are exported";
}

TEST(PaneText, ALabelDrawsThePixelsOfDrawText)
{
    // Every alignment, boxes at fractions of a pixel, boxes too small (drawText clips to them)
    // and too large, two fonts for the same text, on a moved painter: the label's pixels are
    // drawText's, the first time (laid out) and the second (from its layout). Text it does not
    // lay out itself (two lines, a tab, a mnemonic) falls back to drawText as well.
    const std::vector<QString> texts{QStringLiteral("П"), QStringLiteral("Аксиальный"), QStringLiteral("+12.3 мм"),
                                     QStringLiteral("W 400  L 40"), QStringLiteral("два\nряда"),
                                     QStringLiteral("a\tb"), QStringLiteral("&Файл")};
    // The same texts are drawn in both fonts, so a layout kept under the text alone would come
    // back in the wrong font.
    const std::vector<QFont> fonts{ui::uiFont(13, QFont::Black), ui::uiFont(11, QFont::Normal, true)};
    const std::vector<QRectF> boxes{QRectF(10.25, 7.5, 120.5, 31.75), QRectF(40.6, 60.3, 9.2, 8.1),
                                    QRectF(0, 0, 220, 140)};
    const std::vector<int> alignments{Qt::AlignLeft | Qt::AlignTop,        Qt::AlignLeft | Qt::AlignVCenter,
                                      Qt::AlignLeft | Qt::AlignBottom,     Qt::AlignHCenter | Qt::AlignTop,
                                      Qt::AlignCenter,                     Qt::AlignHCenter | Qt::AlignBottom,
                                      Qt::AlignRight | Qt::AlignTop,       Qt::AlignRight | Qt::AlignVCenter,
                                      Qt::AlignRight | Qt::AlignBottom};
    // Paints one label into a fresh picture, with the pane's function or with Qt's. Font, pen,
    // antialiasing and the shift by half a point are the same for both, so any difference comes
    // from the text drawing itself.
    const auto paint = [](const QFont& font, const QRectF& box, int flags, const QString& text, bool ours) {
        QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(70, 80, 90));
        QPainter painter(&image);
        painter.translate(3.5, 2);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font);
        painter.setPen(QColor(230, 240, 250));
        if (ours)
            drawPaneText(painter, box, flags, text);
        else
            painter.drawText(box, flags, text);
        return image;
    };
    int differing = 0;
    for (const QFont& font : fonts)
        for (const QString& text : texts)
            for (const QRectF& box : boxes)
                for (const int flags : alignments) {
                    const QImage expected = paint(font, box, flags, text, false);
                    // Two fonts, seven texts, three boxes and nine alignments give 378
                    // combinations, each drawn twice: round 0 can fill the kept layout and round 1
                    // can use it.
                    for (int round = 0; round < 2; ++round)
                        if (paint(font, box, flags, text, true) != expected) {
                            ++differing;
                            ADD_FAILURE() << text.toStdString() << " at " << box.x() << "," << box.y() << " "
                                          << box.width() << "x" << box.height() << " flags " << flags << " in "
                                          << font.key().toStdString() << ", round " << round;
                        }
                }
    EXPECT_EQ(differing, 0);
    // The label is drawn at all: not the untouched picture.
    EXPECT_NE(paint(fonts[0], boxes[0], Qt::AlignCenter, texts[1], true),
              paint(fonts[0], boxes[0], Qt::AlignCenter, QString(), true));
}

/// A side pane of 300 x 200 points with both cross lines, its handles, a heading chip and the
/// direction letters, over an even grey slice.
OrthoPaneInputs changingPane()
{
    OrthoPaneInputs in;
    in.title = "Sagittal";
    in.titleColor = QColor(255, 140, 140);
    in.sliceLabel = "0.0 мм";
    in.pixelMMperPt = 0.2;
    // In a 300 x 200 pane this is the point (120, 100), where the two lines meet.
    in.crosshair = {0.4, 0.5};
    in.showCrosshair = true;
    in.lines = {{DentalPlane::axial, {1, 0}, QColor(140, 191, 255)},
                {DentalPlane::coronal, {0, 1}, QColor(120, 230, 140)}};
    in.hasOrientation = true;
    in.anatomyTop = "S";
    in.anatomyBottom = "I";
    in.anatomyLeft = "A";
    in.anatomyRight = "P";
    in.focusControlEnabled = true;
    return in;
}

// Paints the pane with an even slice into a transparent picture. The picture holds size x dpr
// pixels and is told its ratio, so the pane is still painted in points.
QImage paintedPane(const OrthoPaneInputs& in, QSize size, double dpr)
{
    QImage image(size * static_cast<int>(dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QImage slice(size * static_cast<int>(dpr), QImage::Format_Grayscale8);
    slice.fill(90);
    QPainter painter(&image);
    OrthoPane::paintStill(painter, in, size, slice);
    // The painter must be finished before the image is returned, since a QImage should not be
    // handed on while it is being painted.
    painter.end();
    return image;
}

TEST(OrthoPaneChanges, NewInputsRepaintEveryPixelThatChangesAndAScrollOnlyThoseNearIt)
{
    const QSize size(300, 200);
    planning::Measurement ruler;
    ruler.id = core::Uuid::random();
    ruler.points = {{-10, 0}, {10, 5}};
    // `wholePane` marks changes for which the entire pane is expected; the others must stay well
    // below that.
    struct Case {
        const char* name;
        std::function<void(OrthoPaneInputs&)> change;
        bool wholePane;
    };
    const std::vector<Case> cases = {
        {"nothing changes", [](OrthoPaneInputs&) {}, false},
        {"a scroll of another plane moves a line",
         [](OrthoPaneInputs& in) {
             // The line moves from y = 100 to 0.537 x 200 = 107.4, a fraction of a point, so the
             // region must also cover partly painted pixels at its border.
             in.crosshair = {0.4, 0.537};
         },
         false},
        {"both lines move",
         [](OrthoPaneInputs& in) {
             in.crosshair = {0.45, 0.4};
         },
         false},
        {"the slice label changes", [](OrthoPaneInputs& in) { in.sliceLabel = "-12.5 мм"; }, false},
        {"a slanted line crosses the whole pane",
         [](OrthoPaneInputs& in) {
             // (0.96, 0.28) has length 1. A slanted line has no narrow upright rectangle around
             // it, so the whole pane is expected.
             in.lines[0].direction = {0.96, 0.28};
         },
         true},
        {"the crosshair hides", [](OrthoPaneInputs& in) { in.showCrosshair = false; }, false},
        {"a ruler shows", [ruler](OrthoPaneInputs& in) { in.measurements = {ruler}; }, true},
        {"a direction letter changes", [](OrthoPaneInputs& in) { in.anatomyTop = "I"; }, true},
    };
    for (const double dpr : {1.0, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", dpr " << dpr);
            const OrthoPaneInputs before = changingPane();
            OrthoPaneInputs after = before;
            c.change(after);
            // Collects what a pane of this size would show for the given inputs, without creating
            // a widget. The two regions below are worked out from such descriptions alone.
            const auto shown = [&size](const OrthoPaneInputs& in) {
                return OrthoPane::shownOf(in, OrthoPane::targetsOf(in, size, {}), OrthoPaneState{}, false, size, {});
            };
            // The layers and the chrome report their changes separately, and only the sum of both
            // covers everything that may look different.
            QRegion changed = OrthoPane::layersChange(shown(before), shown(after));
            changed += OrthoPane::chromeChange(shown(before), shown(after));
            const QImage a = paintedPane(before, size, dpr);
            const QImage b = paintedPane(after, size, dpr);
            int outside = 0;
            int differing = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    if (a.pixel(x, y) != b.pixel(x, y)) {
                        ++differing;
                        // Regions are in points and the pictures in pixels, so at a ratio of 2
                        // pixel 301 belongs to point 150.
                        if (!changed.contains(QPoint(static_cast<int>(x / dpr), static_cast<int>(y / dpr))))
                            ++outside;
                    }
            // A changed pixel outside the region would stay on screen with its old content.
            EXPECT_EQ(outside, 0) << "of " << differing << " changed pixels";
            long long area = 0;
            // The rectangles of a QRegion do not overlap, so their areas can simply be added.
            for (const QRect& r : changed)
                area += static_cast<long long>(r.width()) * r.height();
            const bool unchanged = std::string(c.name) == "nothing changes";
            if (c.wholePane) {
                EXPECT_EQ(changed, QRegion(QRect(QPoint(), size)));
            } else if (unchanged) {
                EXPECT_TRUE(changed.isEmpty());
                EXPECT_EQ(differing, 0);
            } else {
                // The limit is 300 x 200 / 4 = 15000 square points. Without it a region covering
                // the whole pane would pass the check for missed pixels every time.
                EXPECT_LT(area, size.width() * size.height() / 4) << "a quarter of the pane or more";
                // Makes sure the case really changes the picture; otherwise no missed pixel could
                // be found.
                EXPECT_GT(differing, 0) << "the case changes nothing visible";
            }
        }
    }
}

TEST(OrthoPaneChanges, ALivePaneRepaintsItsLayersOnlyWhereTheyChange)
{
    volume::Volume v = render::test::smoothPhantom(8, {1, 1, 1});
    OrthoPaneInputs in = changingPane();
    in.liveVolume = desktop::GpuContext::shared() ? render::VolumeTexture::make(v, [] { return false; }) : nullptr;
    if (!in.liveVolume)
        GTEST_SKIP() << "no GPU context for a volume texture";
    in.liveParams = [](QSizeF) { return render::MprLiveParams{}; };
    QWidget window;
    window.resize(300, 200);
    auto* pane = new OrthoPane(&window);
    pane->setGeometry(0, 0, 300, 200);
    pane->setInputs(in);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Lets the paints that come with showing the window finish before the recording starts.
    QTest::qWait(50);

    /// The regions the layers over the slice are painted in.
    struct Painted final : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(event)->region();
            // Returning false passes the event on, so the layers still paint while their regions
            // are added up.
            return false;
        }
    } painted;
    for (PanePaintLayer* layer : pane->findChildren<PanePaintLayer*>())
        layer->installEventFilter(&painted);
    // Taken before setInputs, while the pane's targets still belong to the old crosshair; the
    // second description is taken after it.
    const OrthoPaneShown before = OrthoPane::shownOf(in, pane->targets(), pane->state(), false, pane->size(), {});
    in.crosshair = {0.4, 0.537};
    pane->setInputs(in);
    const OrthoPaneShown after = OrthoPane::shownOf(in, pane->targets(), pane->state(), false, pane->size(), {});
    QTest::qWait(50);
    const QRegion changed = OrthoPane::layersChange(before, after) + OrthoPane::chromeChange(before, after);
    ASSERT_FALSE(changed.isEmpty());
    // Equality works both ways: a missing part would leave old pixels behind, and an extra part
    // would be needless painting.
    EXPECT_EQ(painted.region, changed);
}

/// The side pane above drawing its still from `source` on the CPU, counting the draws and,
/// with `prefetches`, the draws it starts ahead; with `told` the pane is told what the still
/// is drawn from.
OrthoPaneInputs stillPane(const PaneSliceSource& source, int& renders, bool told, int* prefetches = nullptr)
{
    OrthoPaneInputs in = changingPane();
    in.pixelMMperPt = source.pixelMMperPt;
    // The source is copied into the callback, so a changed source needs inputs built anew. The
    // counter is held by reference and must outlive the pane's use of it.
    in.renderImage = [source, &renders](QSizeF size, double scale) {
        ++renders;
        return source.renderImage(size, scale);
    };
    if (prefetches)
        in.prefetchImage = [source, prefetches](QSizeF size, double scale) {
            ++*prefetches;
            source.prefetchImage(size, scale);
        };
    // Without this the pane has only a callback, which it cannot compare with the previous one, so
    // it has to assume that the slice changed.
    if (told)
        in.stillSource = source;
    return in;
}

TEST(OrthoPaneChanges, AStillPaneRedrawsItsSliceOnlyWhenItsSourceChanges)
{
    PaneSliceSource base;
    base.volume = std::make_shared<const volume::Volume>(render::test::smoothPhantom(16, {1, 1, 1}));
    base.center = {8, 8, 8};
    // The pane spans 300 x 0.06 = 18 mm by 12 mm around the middle of the 16 mm cube.
    base.pixelMMperPt = 0.06;
    base.window = {40.0, 200.0};
    struct Case {
        const char* name;
        std::function<void(PaneSliceSource&, OrthoPaneInputs&)> change;
        bool told;
        bool redraws;
    };
    const std::vector<Case> cases = {
        {"the crosshair moves within the plane",
         [](PaneSliceSource&, OrthoPaneInputs& in) { in.crosshair = {0.45, 0.4}; }, true, false},
        {"the slice label changes", [](PaneSliceSource&, OrthoPaneInputs& in) { in.sliceLabel = "1.0 мм"; }, true,
         false},
        {"the slice moves along the normal", [](PaneSliceSource& s, OrthoPaneInputs&) { s.center.z += 1.5; }, true,
         true},
        {"the window changes", [](PaneSliceSource& s, OrthoPaneInputs&) { s.window.width = 120.0; }, true, true},
        {"the source is not told", [](PaneSliceSource&, OrthoPaneInputs& in) { in.crosshair = {0.45, 0.4}; },
         false, true},
    };
    const QSize size(300, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int renders = 0;
        int prefetches = 0;
        QWidget window;
        window.resize(size);
        auto* pane = new OrthoPane(&window);
        pane->setGeometry(QRect(QPoint(), size));
        // Kept for the whole case, because the old description and the later changes both start
        // from these inputs.
        OrthoPaneInputs before = stillPane(base, renders, c.told, &prefetches);
        pane->setInputs(before);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A loaded machine paints late: wait for the paint itself, then a little for any other.
        ASSERT_TRUE(QTest::qWaitFor([&] { return renders >= 1; }, 10'000));
        QTest::qWait(50);
        // Showing the pane must cost exactly one draw, even if it was painted more than once.
        ASSERT_EQ(renders, 1);

        /// The regions the pane (its still) is painted in.
        struct Painted final : QObject {
            QRegion region;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } painted;
        // Installed only after the first paint, so the region holds just what the change causes.
        pane->installEventFilter(&painted);
        PaneSliceSource source = base;
        OrthoPaneInputs after = before;
        // The change goes to a copy of the source and a copy of the inputs. The callbacks in
        // `after` still hold the old source, so only its crosshair and label are used below.
        c.change(source, after);
        // The slice was started ahead once the pane was shown (not while hidden).
        EXPECT_EQ(prefetches, 1);
        OrthoPaneInputs changed = stillPane(source, renders, c.told, &prefetches);
        changed.crosshair = after.crosshair;
        changed.sliceLabel = after.sliceLabel;
        // Both counters start again from zero, so the numbers below belong to the change alone.
        renders = 0;
        prefetches = 0;
        const auto shown = [&](const OrthoPaneInputs& in) {
            return OrthoPane::shownOf(in, pane->targets(), pane->state(), false, size, {});
        };
        // The lambda reads the pane's current targets, so the old description has to be taken
        // before setInputs and the new one after it.
        const OrthoPaneShown shownBefore = shown(before);
        pane->setInputs(changed);
        const QRegion whole(QRect(QPoint(), size));
        const QRegion moved =
            OrthoPane::layersChange(shownBefore, shown(changed)) + OrthoPane::chromeChange(shownBefore, shown(changed));
        // A new slice needs the entire pane; a kept one needs only the places where lines, handles
        // or labels moved.
        const QRegion expectedRegion = c.redraws ? whole : moved;
        // With an empty region the wait below would end at once and prove nothing.
        ASSERT_FALSE(expectedRegion.isEmpty());
        // Waits until the expected paint has reached the pane (a paint beyond it still fails
        // below), then a little for any paint that should not come.
        EXPECT_TRUE(QTest::qWaitFor([&] { return expectedRegion.subtracted(painted.region).isEmpty(); }, 10'000));
        QTest::qWait(50);
        EXPECT_EQ(renders, c.redraws ? 1 : 0);
        EXPECT_EQ(prefetches, c.redraws ? 1 : 0) << "a new slice is started ahead, a kept one is not";
        // Exact equality also fails on paint beyond the expected region, which the wait above lets
        // through.
        EXPECT_EQ(painted.region, expectedRegion);
        // Drawn by the widgets themselves (other tests' windows share the virtual screen),
        // after the counts: the grab paints the pane once more, from the still it keeps.
        pane->removeEventFilter(&painted);
        // The filter is removed first, so the full paint of the grab is not added to the region.
        const QImage onScreen = window.grab().toImage();
        EXPECT_EQ(renders, c.redraws ? 1 : 0) << "the grab drew the slice again";
        // What the pane shows is what a pane given the new inputs at once shows.
        QWidget fresh;
        fresh.resize(size);
        auto* freshPane = new OrthoPane(&fresh);
        freshPane->setGeometry(QRect(QPoint(), size));
        // A counter of its own keeps the fresh pane's draw out of the number checked above.
        int freshRenders = 0;
        OrthoPaneInputs same = stillPane(source, freshRenders, c.told);
        same.crosshair = changed.crosshair;
        same.sliceLabel = changed.sliceLabel;
        freshPane->setInputs(same);
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        ASSERT_TRUE(QTest::qWaitFor([&] { return freshRenders >= 1; }, 10'000));
        QTest::qWait(50);
        const QImage expected = fresh.grab().toImage();
        ASSERT_FALSE(expected.isNull());
        // The first pane reached this state by a partial repaint and the second by a full one, so
        // any stale or missing pixel shows up as a difference.
        EXPECT_EQ(onScreen, expected);
    }
}

} // namespace
} // namespace quor::workspace
