// SPDX-License-Identifier: LicenseRef-Quor
#include "scanscene/ScanSceneCamera.h"
#include "scanscene/ScanSceneController.h"
#include "scanscene/ScanScenePicking.h"
#include "scanscene/ScanSceneView.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::scanscene {
namespace {

using scans::Float3;
using scans::Float4;
using scans::ScanModelRole;

scans::LoadedScanModel boxModel(Float3 minimum, Float3 maximum, ScanModelRole role = ScanModelRole::upper)
{
    scans::LoadedScanModel model;
    model.id = core::Uuid::random();
    model.record.role = role;
    scans::ScanMesh mesh;
    mesh.vertices = {minimum, maximum};
    mesh.bounds = {minimum, maximum};
    model.mesh = std::make_shared<const scans::ScanMesh>(std::move(mesh));
    return model;
}

TEST(ScanSceneController, RegistrationPromptsFollowTheSteps)
{
    ScanSceneController c;
    c.beginPointPlacement();
    EXPECT_EQ(c.registrationMessage(), "Сначала выберите верхнюю или нижнюю челюсть");
    c.startRegistration();
    EXPECT_TRUE(c.registrationActive());
    EXPECT_EQ(c.registrationMessage(), "Выберите верхнюю или нижнюю челюсть для сопоставления");
    c.selectRegistrationRole(ScanModelRole::buccalLeft); // not a jaw: nothing
    EXPECT_FALSE(c.registrationRole());
    c.selectRegistrationRole(ScanModelRole::lower);
    EXPECT_EQ(c.registrationMessage(), "Выбрана: Нижняя челюсть. Настройте ракурс и нажмите «Поставить точку»");
    c.beginPointPlacement();
    EXPECT_EQ(c.tool(), ScanTool::registration);
    EXPECT_EQ(c.registrationMessage(), "Точка 1: выберите поверхность «Нижняя челюсть»");
    c.appendRegistrationSource({1, 2, 3});
    c.beginPointPlacement();
    EXPECT_EQ(c.registrationMessage(), "Выберите соответствующую точку на поверхности КТ");
    c.appendRegistrationTarget({1, 2, 3});
    c.beginPointPlacement();
    EXPECT_EQ(c.registrationMessage(), "Точка 2: выберите поверхность «Нижняя челюсть»");
    c.resetRegistrationPoints();
    EXPECT_EQ(c.tool(), ScanTool::navigate);
    EXPECT_TRUE(c.registrationSource().empty());
    EXPECT_EQ(c.registrationMessage(), "Точки сброшены. Выберите ракурс и нажмите «Поставить точку»");
    c.cancelRegistration();
    EXPECT_FALSE(c.registrationActive());
    EXPECT_FALSE(c.registrationMessage());
}

TEST(ScanSceneCamera, TheTopViewFitsTheBoundsToTheViewsAspect)
{
    // Visible bounds of extent (60, 50, 20) on a view of 800 x 400.
    const std::vector models{boxModel({-10, 0, 5}, {50, 50, 25})};
    const auto camera = fitStandardView(scans::ScanStandardView::top, models, 800.0 / 400.0);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->target, (Float3{20, 25, 15}));
    EXPECT_EQ(camera->position, (Float3{20, 25, 15 + 144}));
    EXPECT_EQ(camera->right, (Float3{-1, 0, 0}));
    EXPECT_EQ(camera->up, (Float3{0, -1, 0}));
    EXPECT_FLOAT_EQ(camera->orthoScale, 75.0f);
    // A small scan still sits 80 mm away and is never magnified beyond a scale of 10.
    const auto small = fitStandardView(scans::ScanStandardView::anterior, {boxModel({0, 0, 0}, {4, 4, 4})}, 1.0);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->position, (Float3{2, 2 - 80, 2}));
    EXPECT_EQ(small->orthoScale, 10.0f);
    EXPECT_FALSE(fitStandardView(scans::ScanStandardView::top, {}, 1.0));
}

TEST(ScanSceneCamera, TheBackdropIsTheGradientOfItsFormula)
{
    const QImage& image = scanSceneBackdropImage();
    ASSERT_EQ(image.size(), QSize(256, 256));
    const QColor top = image.pixelColor(128, 0);
    EXPECT_EQ(top, QColor(17, 21, 31, 255));
    // Darker towards the bottom and into the corners.
    EXPECT_LT(image.pixelColor(128, 255).blue(), top.blue());
    EXPECT_LT(image.pixelColor(0, 0).blue(), top.blue());
}

TEST(ScanSceneCamera, OcclusionColoursRampFromContactToTheThreshold)
{
    struct Case {
        float d, t;
        Float4 colour;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.06f, 0.15f, {1.0f, 0.124444f, 0.0f, 0.981111f}}, // r = 0.4
        {-0.2f, 0.15f, {0.78f, 0.17f, 0.95f, 0.99f}},       // overlap
        {0.2f, 0.15f, {0, 0, 0, 0}},                        // beyond the threshold
        {0.0f, 0.15f, {1, 0, 0, 0.99f}},                    // contact
        {0.45f, 1.0f, {1, 0.14f, 0, 0.98f}},                // orange
        {0.75f, 1.0f, {1, 0.88f, 0, 0.96f}},                // yellow
        {1.0f, 1.0f, {0, 0.82f, 0.16f, 0.93f}},             // green at the threshold
        {nan, 0.15f, {0, 0, 0, 0}},
        {-0.2f, 0.0f, {0, 0, 0, 0}},                        // no threshold: nothing, not violet
    };
    for (const Case& c : cases) {
        const Float4 got = occlusionColor(c.d, c.t);
        SCOPED_TRACE(testing::Message() << c.d << " of " << c.t);
        EXPECT_NEAR(got.x, c.colour.x, 1e-5f);
        EXPECT_NEAR(got.y, c.colour.y, 1e-5f);
        EXPECT_NEAR(got.z, c.colour.z, 1e-5f);
        EXPECT_NEAR(got.w, c.colour.w, 1e-5f);
    }
}

TEST(ScanSceneCamera, PendingPointsHiddenOrBehindThePlaneAreCut)
{
    auto model = boxModel({0, 0, 0}, {10, 10, 10});
    const std::pair<Float3, Float3> plane{{5, 5, 5}, {1, 0, 0}}; // keeps x >= 5
    const std::vector<scans::ScanMeasurementPoint> kept{{model.id, {6, 1, 1}}, {model.id, {5, 9, 9}}};
    EXPECT_FALSE(pendingPointsCut({}, {model}, plane));
    EXPECT_FALSE(pendingPointsCut(kept, {model}, plane));
    EXPECT_TRUE(pendingPointsCut({{model.id, {4.9f, 1, 1}}}, {model}, plane));
    EXPECT_TRUE(pendingPointsCut({{core::Uuid::random(), {6, 1, 1}}}, {model}, plane));
    model.isVisible = false;
    EXPECT_TRUE(pendingPointsCut(kept, {model}, plane));
}

/// A closed cube of side 10 from the origin, faces wound outwards.
scans::LoadedScanModel cube()
{
    std::vector<Float3> v{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    std::vector<std::uint32_t> i{0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    auto model = boxModel({0, 0, 0}, {10, 10, 10});
    model.mesh = std::make_shared<const scans::ScanMesh>(*scans::ScanMesh::build(std::move(v), {}, std::nullopt, std::nullopt, std::move(i)));
    return model;
}

TEST(ScanSceneCamera, TheSectionPlaneKeepsTheSideItsNormalPointsToAndPicksThroughTheCut)
{
    const std::vector models{cube()};
    ScanSceneController c;
    EXPECT_FALSE(clipPlaneInWorld(c, models));
    c.setClippingEnabled(true);
    c.setClippingAxis(ScanClipAxis::y);
    c.setClippingFraction(0.3f);
    auto plane = clipPlaneInWorld(c, models);
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->first, (Float3{5, 3, 5}));
    EXPECT_EQ(plane->second, (Float3{0, 1, 0}));
    c.setClippingFlipped(true);
    EXPECT_EQ(clipPlaneInWorld(c, models)->second, (Float3{0, -1, 0}));

    // Looking along +y from the front: uncut, the front face (y = 0) is hit.
    ScanModelIndexCache cache;
    const ScanCamera camera;
    auto pick = [&](const std::vector<scans::LoadedScanModel>& ms, Float3 from, Float3 along,
                    const std::optional<std::pair<Float3, Float3>>& clip, const std::vector<ScanSceneNode>& nodes = {}) {
        return hitTestModels(ms, nodes, from, along, clip, camera, cache);
    };
    const Float3 origin{4, -50, 6}, along{0, 1, 0};
    const auto front = pick(models, origin, along, std::nullopt);
    ASSERT_TRUE(front);
    EXPECT_NEAR(front->world.y, 0.0f, 1e-5f);
    EXPECT_EQ(front->modelID, models[0].id);
    // Keeping y >= 3 cuts the front face away: the inside of the back face is hit.
    c.setClippingFlipped(false);
    const auto through = pick(models, origin, along, clipPlaneInWorld(c, models));
    ASSERT_TRUE(through);
    EXPECT_NEAR(through->world.y, 10.0f, 1e-5f);
    EXPECT_EQ(through->modelID, models[0].id);
    EXPECT_NEAR(through->local.y, 10.0f, 1e-5f);
    // Keeping y <= 3 leaves the front face.
    c.setClippingFlipped(true);
    EXPECT_NEAR(pick(models, origin, along, clipPlaneInWorld(c, models))->world.y, 0.0f, 1e-5f);

    // A model read with its index is picked through that one; none is made for it.
    auto indexed = models;
    indexed[0].id = core::Uuid::random();
    scans::indexSurface(indexed[0]);
    EXPECT_EQ(&cache.indexFor(indexed[0]), indexed[0].surfaceIndex.get());
    EXPECT_NEAR(pick(indexed, origin, along, std::nullopt)->world.y, 0.0f, 1e-5f);
    // Uncut, a surface seen from behind is passed through: from inside the cube nothing is hit.
    EXPECT_FALSE(pick(models, {4, 5, 6}, along, std::nullopt));
    // A moved model is hit where it is drawn: the cube shifted by 20 mm along x.
    auto moved = models;
    moved[0].transform.columns[3] = {20, 0, 0, 1};
    const auto shifted = pick(moved, {24, -50, 6}, along, std::nullopt);
    ASSERT_TRUE(shifted);
    EXPECT_NEAR(shifted->world.x, 24.0f, 1e-5f);
    EXPECT_NEAR(shifted->local.x, 4.0f, 1e-5f);
    EXPECT_FALSE(pick(moved, origin, along, std::nullopt));
    // A registration point in front of the surface takes the press and belongs to no model.
    const auto marker = registrationMarker(1, true, {4, -2, 6});
    const auto blocked = pick(models, origin, along, std::nullopt, marker);
    ASSERT_TRUE(blocked);
    EXPECT_FALSE(blocked->modelID);
    // Measurement lines are not pickable as models, but found by their own category.
    const std::vector<ScanSceneNode> line{makeSegmentNode({0, -5, 6}, {8, -5, 6}, 0.5f)};
    EXPECT_EQ(pick(models, origin, along, std::nullopt, line)->modelID, models[0].id);
    EXPECT_TRUE(hitTestNodes(line, ScanCategory::measurement, origin, along, camera));
    EXPECT_FALSE(hitTestNodes(line, ScanCategory::orthodontic, origin, along, camera));
    EXPECT_FALSE(hitTestNodes(line, ScanCategory::measurement, {4, -50, 8}, along, camera));
}

TEST(ScanSceneController, DisplayQualitySetsTheMultisampling)
{
    const std::pair<ScanDisplayQuality, int> cases[] = {
        {ScanDisplayQuality::full, 4}, {ScanDisplayQuality::medium, 2}, {ScanDisplayQuality::fast, 0}};
    for (const auto& [quality, samples] : cases)
        EXPECT_EQ(qualitySamples(quality), samples);
    EXPECT_STREQ(qualityTitle(ScanDisplayQuality::medium), "Среднее");
}

} // namespace
} // namespace quor::scanscene
