// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephInteractLayer.h"
#include "cephview/OrtoCephMagnifier.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include <vector>

namespace quor::cephview {
namespace {

using ceph::CephLandmark;

/// A 1000 × 500 layer with S at (100, 100) and the calls it reports.
struct InteractLayerFixture {
    OrtoCephInteractLayer layer;
    std::vector<std::string> calls;
    std::vector<std::pair<CephLandmark, core::Vec2>> moves;

    explicit InteractLayerFixture(bool pointsVisible = true, ceph::CephLandmarkSet hidden = {})
    {
        layer.resize(1000, 500);
        OrtoCephInteractLayer::Inputs inputs;
        inputs.landmarks = {{CephLandmark::S, {0.1, 0.2}}};
        inputs.activeLandmark = CephLandmark::N;
        inputs.pointsVisible = pointsVisible;
        inputs.hidden = std::move(hidden);
        layer.setInputs(inputs);
        layer.setCallbacks({[this] { calls.push_back("begin"); },
                            [this](CephLandmark l, core::Vec2 p) {
                                calls.push_back("move");
                                moves.emplace_back(l, p);
                            },
                            [this](CephLandmark l, core::Vec2 p) {
                                calls.push_back("place");
                                moves.emplace_back(l, p);
                            },
                            [this] { calls.push_back("commit"); }});
    }

    void drag(QPointF start, QPointF end)
    {
        layer.gestureChanged(start, start);
        layer.gestureChanged(start, end);
        layer.gestureEnded(start, end);
    }
};

TEST(OrtoCephInteractLayerTest, ClicksPlaceTheActiveLandmarkAndDragsMoveTheHitOne)
{
    {
        InteractLayerFixture f; // a click near S never selects it: N goes there
        f.drag({100, 111.9}, {100, 111.9});
        EXPECT_EQ(f.calls, (std::vector<std::string>{"place"}));
        EXPECT_EQ(f.moves.front().first, CephLandmark::N);
        EXPECT_NEAR(f.moves.front().second.y, 111.9 / 500, 1e-12);
    }
    {
        InteractLayerFixture f;
        f.drag({100, 111.9}, {200, 200});
        EXPECT_EQ(f.calls, (std::vector<std::string>{"begin", "move", "commit"}));
        EXPECT_EQ(f.moves.front(), std::pair(CephLandmark::S, core::Vec2{0.2, 0.4}));
    }
    {
        InteractLayerFixture f; // 12 points away: the drag moves nothing and is no click
        f.drag({100, 112}, {200, 200});
        EXPECT_TRUE(f.calls.empty());
    }
    {
        InteractLayerFixture f; // 3.9 points: no move, the release is a click at the release point
        f.drag({100, 100}, {103.9, 100});
        EXPECT_EQ(f.calls, (std::vector<std::string>{"place"}));
        EXPECT_EQ(f.moves.front().second, (core::Vec2{0.1039, 0.2}));
    }
    {
        InteractLayerFixture f(false); // points hidden: no drag, clicks still place
        f.drag({100, 100}, {200, 200});
        EXPECT_TRUE(f.calls.empty());
        f.drag({100, 100}, {100, 100});
        EXPECT_EQ(f.calls, (std::vector<std::string>{"place"}));
    }
    {
        InteractLayerFixture f(true, {CephLandmark::S}); // a hidden landmark cannot be hit
        f.drag({100, 100}, {200, 200});
        EXPECT_TRUE(f.calls.empty());
    }
    {
        InteractLayerFixture f; // an unavailable or missing active landmark: a click does nothing
        auto inputs = f.layer.inputs();
        inputs.unavailable = {CephLandmark::N};
        f.layer.setInputs(inputs);
        f.drag({500, 300}, {500, 300});
        inputs.activeLandmark.reset();
        f.layer.setInputs(inputs);
        f.drag({500, 300}, {500, 300});
        EXPECT_TRUE(f.calls.empty());
    }
}

TEST(OrtoCephInteractLayerTest, UnitPointsStayOnTheImage)
{
    const QSizeF fit(1000, 500);
    EXPECT_EQ(OrtoCephInteractLayer::unitPoint({-20, 600}, fit), (core::Vec2{0, 1}));
    EXPECT_EQ(OrtoCephInteractLayer::unitPoint({250, 125}, fit), (core::Vec2{0.25, 0.25}));
    // Below one point of size the location itself is used, limited.
    EXPECT_EQ(OrtoCephInteractLayer::unitPoint({0.5, 3}, QSizeF(0.5, 0)), (core::Vec2{0.5, 1}));
    EXPECT_EQ(OrtoCephInteractLayer::unitPoint({std::nan(""), 0}, fit), (core::Vec2{0, 0}));
    ceph::CephPoints points{{CephLandmark::S, {0.1, 0.2}}, {CephLandmark::N, {0.1, 0.21}}};
    EXPECT_EQ(OrtoCephInteractLayer::hitLandmark(points, {}, true, {100, 104}, fit), CephLandmark::N);
    EXPECT_EQ(OrtoCephPointVisibility{{CephLandmark::S}}.visiblePoints(points).size(), 1u);
}

TEST(OrtoCephMagnifierTest, PlacementAndSize)
{
    OrtoCephMagnifier magnifier;
    magnifier.imageSize = QSizeF(1000, 800);
    magnifier.visibleRect = QRectF(100, 200, 600, 400);
    magnifier.cursor = QPointF(300, 210); // 10 points below the top of the visible part
    const QRectF below = magnifier.frame();
    EXPECT_EQ(below.width(), 160);
    EXPECT_GT(below.top(), magnifier.cursor.y());
    magnifier.cursor = QPointF(300, 500);
    EXPECT_LT(magnifier.frame().bottom(), magnifier.cursor.y());
    magnifier.diameter = 1000;
    EXPECT_EQ(magnifier.size(), 392); // the visible height minus 8
    magnifier.visibleRect = QRectF(0, 0, 5, 5);
    EXPECT_EQ(magnifier.size(), 1);
    magnifier.visibleRect = QRectF();
    EXPECT_EQ(magnifier.bounds(), QRectF(0, 0, 1000, 800));

    // Drawn: the centre shows the image pixel under the cursor, the labels the display codes.
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 36; y < 45; ++y)
        for (int x = 46; x < 55; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    ceph::CephPoints points{{CephLandmark::PogS, {0.9, 0.9}}};
    OrtoCephMagnifier drawn;
    drawn.image = &image;
    drawn.imageSize = QSizeF(100, 80);
    drawn.cursor = QPointF(50.5, 40.5);
    drawn.diameter = 60;
    drawn.landmarks = &points;
    QImage canvas(100, 80, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    drawn.paint(painter);
    painter.end();
    const QPointF centre = drawn.frame().center();
    const QColor middle = canvas.pixelColor(int(centre.x()) + 4, int(centre.y()) + 4); // beside the cross-hair
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 80);
}

} // namespace
} // namespace quor::cephview
