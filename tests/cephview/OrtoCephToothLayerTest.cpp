// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephPointTools.h"
#include "cephview/OrtoCephToothLayer.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

namespace quor::cephview {
namespace {

using ceph::OrtoCephToothContours::Contour;
using ceph::OrtoCephToothContours::Tooth;
using ceph::OrtoCephToothEditing::Grip;

/// A square silhouette from (0.1, 0.1) to (0.3, 0.3) of a 1000 × 1000 layer, grips outside it.
Contour square(Tooth tooth)
{
    // The last point, (0.35, 0.2), is pixel (350, 200) of the layer. The gesture test presses
    // exactly there, so moving it changes the expected "drag 2 from 0.350000".
    return {tooth, {{0.1, 0.1}, {0.3, 0.1}, {0.3, 0.3}, {0.1, 0.3}}, {0.2, 0.2}, {0.2, 0.05}, {0.35, 0.2}, 0};
}

// Writes each callback as one string into a single list, so a test can compare order and arguments
// together. The lambdas capture this, so a fixture has to stay where it was built and is not to be
// copied.
struct ToothLayerFixture {
    OrtoCephToothLayer layer;
    std::vector<std::string> calls;

    ToothLayerFixture()
    {
        layer.resize(1000, 1000);
        layer.setContours({square(Tooth::upperMolar)});
        // std::to_string prints six decimals, hence "0.350000" for a start at pixel 350. The
        // drag's second position is left unnamed and unrecorded, so two drags from one start give
        // equal strings.
        layer.setCallbacks({[this] { calls.push_back("begin"); },
                            [this](const OrtoCephToothLayer::Target& target, core::Vec2 start, core::Vec2) {
                                calls.push_back("drag " + std::to_string(int(target.grip)) + " from " +
                                                std::to_string(start.x));
                            },
                            [this](const QString& name) { calls.push_back(name.toStdString()); }});
    }
};

TEST(OrtoCephToothLayerTest, HoverKeepsTheHighlightOnTheWayToAGrip)
{
    ToothLayerFixture f;
    f.layer.hoverMoved(QPointF(200, 200));
    EXPECT_EQ(f.layer.hovered(), Tooth::upperMolar);
    f.layer.hoverMoved(QPointF(340, 200)); // outside the outline, inside the grown box
    EXPECT_EQ(f.layer.hovered(), Tooth::upperMolar);
    f.layer.hoverMoved(QPointF(600, 600));
    EXPECT_FALSE(f.layer.hovered());

    // A grip of a tooth that is not hovered is not grabbed.
    f.layer.gestureChanged(QPointF(350, 200), QPointF(360, 200));
    // Ending a gesture that grabbed nothing must stay silent too: neither a begin nor a name may
    // be reported.
    f.layer.gestureEnded();
    EXPECT_TRUE(f.calls.empty());

    // Hovering comes first again, because the same press was ignored while no tooth was hovered.
    f.layer.hoverMoved(QPointF(200, 200));
    f.layer.gestureChanged(QPointF(350, 200), QPointF(360, 200));
    // The pointer returns to its start, and this still counts as a drag report of its own.
    f.layer.gestureChanged(QPointF(350, 200), QPointF(350, 200));
    f.layer.gestureEnded();
    // Two moves give one "begin", sent before the first drag, and the name arrives once, when the
    // gesture ends.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"begin", "drag 2 from 0.350000", "drag 2 from 0.350000",
                                                 "Размер силуэта"}));
    EXPECT_EQ(f.layer.hovered(), Tooth::upperMolar);
    EXPECT_FALSE(f.layer.dragging());
}

TEST(OrtoCephToothLayerTest, DrawingAndPointTools)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // At 100 × 100 the square spans pixels 10 to 30, so (20, 10) is the middle of its top edge and
    // (20, 20) lies inside, where alpha 0 proves there is no fill. The second contour has no
    // outline points, and drawing has to cope with that.
    drawCephToothContours(painter, {square(Tooth::upperIncisor), {Tooth::lowerIncisor, {}, {}, {}, {}, 0}},
                          QSizeF(100, 100));
    painter.end();
    EXPECT_GT(image.pixelColor(20, 10).lightness(), 200); // on the outline, white over dark
    EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);

    OrtoCephPointTools tools;
    int clears = 0;
    tools.setCallbacks({{}, {}, [&] { ++clears; }});
    tools.setState({0, 12, false, false, false});
    EXPECT_EQ(tools.countText(), QStringLiteral("0/12"));
    EXPECT_FALSE(tools.undoButton()->isEnabled());
    EXPECT_FALSE(tools.clearButton()->isEnabled());
    // This state hides the points: the eye is crossed out, the button is active and its help text
    // offers to show them.
    EXPECT_EQ(tools.pointsButton()->icon(), QStringLiteral("eye.slash"));
    EXPECT_TRUE(tools.pointsButton()->active());
    EXPECT_EQ(tools.pointsButton()->help(), QStringLiteral("Показать точки и построения (Ctrl+Alt)"));
    tools.setState({3, 12, true, true, true});
    EXPECT_TRUE(tools.clearButton()->isEnabled());
    // Emitting the signal directly runs the connected handler before the next line, without a
    // mouse event.
    emit tools.clearButton()->clicked();
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(tools.pointsButton()->icon(), QStringLiteral("eye"));
}

} // namespace
} // namespace quor::cephview
