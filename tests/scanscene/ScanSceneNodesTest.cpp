// SPDX-License-Identifier: LicenseRef-Quor
#include "scanscene/ScanSceneNodes.h"

#include "scans/OrthodonticModelAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quor::scanscene {
namespace {

using render::ScanOverlayShape;
using scans::OrthodonticArchLandmarkKind;
using scans::OrthodonticJaw;
using scans::OrthodonticLandmark;

/// A flat jaw model moved 100 mm along x, so a landmark's world point shows its placement.
scans::LoadedScanModel nodesJaw()
{
    scans::LoadedScanModel model;
    // A fresh id on each call lets a test hold two jaws at once and tell by id alone which of them
    // owns a landmark.
    model.id = core::Uuid::random();
    model.record.role = scans::ScanModelRole::upper;
    scans::ScanMesh mesh;
    mesh.vertices = {{0, 0, 0}, {40, 0, 0}, {0, 40, 0}};
    mesh.bounds = {{0, 0, 0}, {40, 40, 0}};
    model.mesh = std::make_shared<const scans::ScanMesh>(std::move(mesh));
    // Column 3 holds the translation, so the local point (3, 4, 0) is expected at (103, 4, 0) in
    // the world; a node left at x = 3 would show that the transform was skipped.
    model.transform.columns[3] = {100, 0, 0, 1};
    return model;
}

// An empty group counts the shape over the whole list. A given group must match in full, so
// "orthodontic:1" would not count the nodes of "orthodontic:11".
std::size_t countShape(const std::vector<ScanSceneNode>& nodes, ScanOverlayShape shape, const std::string& group = {})
{
    // count_if returns a signed difference; the cast lets callers compare the count with unsigned
    // literals such as 1u.
    return static_cast<std::size_t>(std::ranges::count_if(nodes, [&](const ScanSceneNode& n) {
        return n.overlay.shape == shape && (group.empty() || n.group == group);
    }));
}

TEST(ScanSceneNodes, AMeasurementIsPointsLinesAndItsValueOverTheModels)
{
    const auto jaw = nodesJaw();
    scans::ScanMeasurement ruler;
    ruler.id = core::Uuid::random();
    ruler.modelID = jaw.id;
    // The two points form a 3-4-5 triangle with the axes: sqrt(9 + 16) = 5, which is the value
    // expected in the label.
    ruler.points = {{jaw.id, {0, 0, 0}}, {jaw.id, {3, 4, 0}}};
    // The copy keeps modelID on the loaded jaw, so its second point alone can be the reason it is
    // dropped. One point without its model is enough to leave out the whole measurement, the
    // intact point included.
    scans::ScanMeasurement lost = ruler;
    lost.id = core::Uuid::random();
    lost.points[1].modelID = core::Uuid::random(); // its model is gone: not drawn
    const auto nodes = measurementNodes({ruler, lost}, {jaw});
    // Two end points, one line and one label, all from the first ruler. The order matters as well,
    // since the checks below read the nodes by index; the assertion stops the test before an index
    // could run past the end.
    ASSERT_EQ(nodes.size(), 4u);
    for (const auto& n : nodes) {
        EXPECT_EQ(n.group, "measurement:" + ruler.id.toString());
        EXPECT_EQ(n.categoryMask, ScanCategory::measurement);
        EXPECT_EQ(n.overlay.renderingOrder, 100);
        // With the depth test off, a model surface in front of the ruler cannot hide it, unlike
        // the registration markers in the next test.
        EXPECT_FALSE(n.overlay.depthTested);
    }
    EXPECT_EQ(nodes[0].overlay.a, (Float3{100, 0, 0}));
    EXPECT_EQ(nodes[0].overlay.size, 0.35f);
    EXPECT_EQ(nodes[2].overlay.shape, ScanOverlayShape::segment);
    EXPECT_EQ(nodes[2].overlay.size, 0.11f);
    const auto& label = nodes[3].overlay;
    EXPECT_EQ(label.text, "5.00 мм");
    EXPECT_EQ(label.size, 2.5f);
    // The label hangs on the last point, not on the middle of the line: (3, 4, 0) is (103, 4, 0)
    // in the world, and 0.8 is added on each axis to keep the text off the point.
    EXPECT_EQ(label.a, (Float3{103.8f, 4.8f, 0.8f}));
}

TEST(ScanSceneNodes, RegistrationPointsAreNumberedAndHiddenBehindTheModels)
{
    // The first argument is the number written beside the point; the second picks the side, false
    // for the pink source and true for the cyan target. No model is passed, so the position is
    // used as it stands.
    const auto source = registrationMarker(2, false, {1, 2, 3});
    const auto target = registrationMarker(2, true, {1, 2, 3});
    ASSERT_EQ(source.size(), 2u);
    EXPECT_EQ(source[0].overlay.color, ScanColor::pink);
    EXPECT_EQ(target[0].overlay.color, ScanColor::cyan);
    EXPECT_EQ(source[0].overlay.size, 0.55f);
    EXPECT_EQ(source[1].overlay.text, "2");
    EXPECT_TRUE(source[1].overlay.bold);
    // The number sits 0.7 to the side along x and y, while z stays that of the point.
    EXPECT_EQ(source[1].overlay.a, (Float3{1.7f, 2.7f, 3}));
    for (const auto& n : source) {
        EXPECT_TRUE(n.overlay.depthTested);
        EXPECT_EQ(n.categoryMask, ScanCategory::model); // a press on it takes it instead of the surface
    }
}

TEST(ScanSceneNodes, TheOrthodonticMarkupDrawsOnlyWhatIsPlaced)
{
    const auto jaw = nodesJaw();
    const std::vector models{jaw};
    // No model in the list carries this id, so landmarks that use it cannot be placed in the
    // world.
    const core::Uuid gone = core::Uuid::random();
    scans::OrthodonticModelAnalysis analysis;
    // 11: only its mesial point; 12: both on a model no longer loaded; 13: complete; 14: missing.
    analysis.teeth = {{11, scans::OrthodonticToothState::measuring, OrthodonticLandmark{jaw.id, 1, 1, 0}, std::nullopt},
                      {12, scans::OrthodonticToothState::measuring, OrthodonticLandmark{gone, 1, 1, 0},
                       OrthodonticLandmark{gone, 2, 2, 0}},
                      {13, scans::OrthodonticToothState::measuring, OrthodonticLandmark{jaw.id, 5, 0, 0},
                       OrthodonticLandmark{jaw.id, 13, 0, 0}},
                      {14, scans::OrthodonticToothState::missing, OrthodonticLandmark{jaw.id, 5, 0, 0},
                       OrthodonticLandmark{jaw.id, 9, 0, 0}}};
    // Upper: one space-path point and one canine; lower: both molars without an incisor point.
    scans::OrthodonticArchMeasurement upper;
    upper.spacePath = {{jaw.id, 3, 3, 0}};
    upper.rightCanine = OrthodonticLandmark{jaw.id, 10, 10, 0};
    analysis.upperArch = upper;
    scans::OrthodonticArchMeasurement lower;
    // The upper arch above leaves its jaw at the default, yet its groups are expected to end in
    // ":upper"; the lower one has to name its jaw or it would land in the same group.
    lower.jaw = OrthodonticJaw::lower;
    lower.rightFirstMolar = OrthodonticLandmark{jaw.id, 0, 20, 0};
    lower.leftFirstMolar = OrthodonticLandmark{jaw.id, 30, 20, 0};
    analysis.lowerArch = lower;

    const auto nodes = orthodonticNodes(analysis, ortho::ToothTarget{13}, models);
    EXPECT_EQ(countShape(nodes, ScanOverlayShape::sphere, "orthodontic:11"), 1u);
    // A width needs both the mesial and the distal point, so a tooth with one of them gets neither
    // the line nor the label.
    EXPECT_EQ(countShape(nodes, ScanOverlayShape::segment, "orthodontic:11"), 0u);
    EXPECT_EQ(countShape(nodes, ScanOverlayShape::label, "orthodontic:11"), 0u);
    EXPECT_EQ(std::ranges::count(nodes, std::string("orthodontic:12"), &ScanSceneNode::group), 0);
    // Tooth 14 has two usable points on a loaded model, so here its missing state alone keeps it
    // from being drawn, whereas tooth 12 fails through its model.
    EXPECT_EQ(std::ranges::count(nodes, std::string("orthodontic:14"), &ScanSceneNode::group), 0);
    // The tooth being marked is blue, its width written beside the distal point.
    const auto label = std::ranges::find_if(nodes, [](const ScanSceneNode& n) {
        return n.group == "orthodontic:13" && n.overlay.shape == ScanOverlayShape::label;
    });
    ASSERT_NE(label, nodes.end());
    // The width is the distance between x = 5 and x = 13, so 8.00; the shift of the model moves
    // both points alike and does not change it.
    EXPECT_EQ(label->overlay.text, "13 · 8.00 мм");
    EXPECT_EQ(label->overlay.color, ScanColor::blue);
    // The distal point (13, 0, 0) lies at (113, 0, 0) in the world, and the label is set off from
    // it by 0.6 on each axis.
    EXPECT_EQ(label->overlay.a, (Float3{113.6f, 0.6f, 0.6f}));
    EXPECT_EQ(label->categoryMask, ScanCategory::orthodontic);
    EXPECT_EQ(label->overlay.renderingOrder, 110);
    // One space-path point: its sphere, no line.
    EXPECT_EQ(countShape(nodes, ScanOverlayShape::sphere, "orthodontic:space:upper"), 1u);
    EXPECT_EQ(countShape(nodes, ScanOverlayShape::segment, "orthodontic:space:upper"), 0u);
    // One canine: its sphere, no canine line.
    EXPECT_EQ(countShape(nodes, ScanOverlayShape::sphere, "orthodontic:arch:upper"), 1u);
    EXPECT_EQ(countShape(nodes, ScanOverlayShape::segment, "orthodontic:arch:upper"), 0u);
    // Both molars: the molar line and its width, no depth line.
    EXPECT_EQ(countShape(nodes, ScanOverlayShape::segment, "orthodontic:arch:lower"), 1u);
    const auto molars = std::ranges::find_if(nodes, [](const ScanSceneNode& n) {
        return n.group == "orthodontic:arch:lower" && n.overlay.shape == ScanOverlayShape::label;
    });
    ASSERT_NE(molars, nodes.end());
    // The molars differ in x alone, 0 against 30, which gives the 30.00.
    EXPECT_EQ(molars->overlay.text, "Моляры · 30.00 мм");

    // Another target: the complete tooth turns green, the arch sphere of the target grows blue.
    const auto other = orthodonticNodes(analysis, ortho::ArchLandmarkTarget{OrthodonticJaw::upper,
                                                                            OrthodonticArchLandmarkKind::rightCanine},
                                        models);
    // The search returns the first node of the group. The upper arch has a single landmark, the
    // right canine, so that node can only be its sphere.
    const auto canine = std::ranges::find(other, std::string("orthodontic:arch:upper"), &ScanSceneNode::group);
    ASSERT_NE(canine, other.end());
    EXPECT_EQ(canine->overlay.color, ScanColor::blue);
    EXPECT_EQ(canine->overlay.size, 0.36f);
    const auto tooth = std::ranges::find(other, std::string("orthodontic:13"), &ScanSceneNode::group);
    EXPECT_EQ(tooth->overlay.color, ScanColor::green);
}

TEST(ScanSceneNodes, AHiddenModelTakesItsMeasurementsAndMarkupWithIt)
{
    auto jaw = nodesJaw();
    auto other = nodesJaw();
    other.record.role = scans::ScanModelRole::lower;
    scans::ScanMeasurement onJaw;
    onJaw.id = core::Uuid::random();
    onJaw.modelID = jaw.id;
    onJaw.points = {{jaw.id, {0, 0, 0}}, {jaw.id, {3, 4, 0}}};
    // The copy still names the jaw as its model, but its points lie on two models, so hiding
    // either one must remove it.
    scans::ScanMeasurement across = onJaw; // from the jaw to the other model
    across.id = core::Uuid::random();
    across.points[1].modelID = other.id;
    scans::ScanMeasurement onOther = onJaw;
    onOther.id = core::Uuid::random();
    onOther.modelID = other.id;
    onOther.points = {{other.id, {0, 0, 0}}, {other.id, {0, 6, 0}}};
    scans::OrthodonticModelAnalysis analysis;
    analysis.teeth = {{13, scans::OrthodonticToothState::measuring, OrthodonticLandmark{jaw.id, 5, 0, 0},
                       OrthodonticLandmark{jaw.id, 13, 0, 0}},
                      {43, scans::OrthodonticToothState::measuring, OrthodonticLandmark{other.id, 5, 0, 0},
                       OrthodonticLandmark{other.id, 12, 0, 0}}};
    scans::OrthodonticArchMeasurement upper;
    upper.spacePath = {{jaw.id, 3, 3, 0}, {jaw.id, 9, 3, 0}};
    upper.rightCanine = OrthodonticLandmark{jaw.id, 0, 10, 0};
    upper.leftCanine = OrthodonticLandmark{jaw.id, 30, 10, 0};
    analysis.upperArch = upper;
    // Names the group of each run of neighbouring nodes once. Comparing the result with a one-name
    // list therefore proves that no node of another group is present, however many nodes the group
    // has.
    auto groups = [](const std::vector<ScanSceneNode>& nodes) {
        std::vector<std::string> names;
        for (const auto& n : nodes)
            if (names.empty() || names.back() != n.group)
                names.push_back(n.group);
        return names;
    };

    // Three measurements of four nodes each. This count with both models shown is the baseline:
    // what is absent later is absent because of the hiding, not because it could never be drawn.
    ASSERT_EQ(measurementNodes({onJaw, across, onOther}, {jaw, other}).size(), 12u);
    ASSERT_EQ(std::ranges::count(orthodonticNodes(analysis, std::nullopt, {jaw, other}), ScanOverlayShape::segment,
                                 [](const ScanSceneNode& n) { return n.overlay.shape; }),
              4); // the two widths, the space path and the canine line
    // The braced lists copy the models on each call, so the change reaches only the calls below.
    jaw.isVisible = false;
    // Only what lies wholly on the model still shown is drawn: its measurement and its tooth.
    const auto measured = measurementNodes({onJaw, across, onOther}, {jaw, other});
    EXPECT_EQ(groups(measured), std::vector<std::string>{"measurement:" + onOther.id.toString()});
    const auto marked = orthodonticNodes(analysis, std::nullopt, {jaw, other});
    // The upper arch goes along with tooth 13, because the points of its space path and both
    // canines lie on the hidden jaw.
    EXPECT_EQ(groups(marked), std::vector<std::string>{"orthodontic:43"});
}

TEST(ScanSceneNodes, TheFootOfAPerpendicularOnALine)
{
    // The share along the line is (3 * 10) / (10 * 10) = 0.3, which puts the foot at x = 3.
    EXPECT_EQ(projectOntoLine({3, 4, 0}, {0, 0, 0}, {10, 0, 0}), (Float3{3, 0, 0}));
    // The share is -0.5 here and is not clamped to 0: the two points give a direction, not the
    // ends of a segment.
    EXPECT_EQ(projectOntoLine({-5, 1, 2}, {0, 0, 0}, {10, 0, 0}), (Float3{-5, 0, 0})); // beyond the ends
    // Points this close define no dependable direction, so the result is empty and callers must
    // check it before use.
    EXPECT_FALSE(projectOntoLine({1, 1, 1}, {2, 2, 2}, {2.0005f, 2, 2}));            // points 0.0005 apart
}

} // namespace
} // namespace quor::scanscene
